/*
 * Wraps SQLite's C handles in owning C++ objects and turns failing result codes into SqliteError.
 * A database is opened first, statements are prepared on its raw handle, and a cached statement is
 * then reset, bound, stepped and read by column. Transactions run three such prepared statements.
 * The connection is opened with SQLITE_OPEN_NOMUTEX, so it and its statements must not be used by
 * two threads at once.
 */
#include "platform/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

void checkSqlite(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // The handle describes only its latest failure, so the check must follow the failing call
    // directly. Without a handle only the generic text for rc is available.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString detail =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(
        QStringLiteral("SQLite error %1 (%2): %3").arg(code).arg(QLatin1String(what), detail),
        code);
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
    : db_(db) {
    // The length -1 reads the SQL up to its terminator. On failure SQLite sets stmt_ to null, so
    // nothing leaks although a throwing constructor never reaches the destructor.
    checkSqlite(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
                "prepare");
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Moving a statement onto itself would otherwise finalise it and then keep the dead pointer.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement& SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bindings, so without this call a parameter left unbound in the next
    // use would silently carry its old value instead of NULL.
    sqlite3_clear_bindings(stmt_);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when this
    // method returns.
    checkSqlite(
        db_, sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
        "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    checkSqlite(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const QByteArray& bytes) {
    checkSqlite(
        db_,
        sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
        "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    checkSqlite(db_, sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset here so the statement does not keep a read transaction open after a failure.
    sqlite3_reset(stmt_);
    // sqlite3_reset reports the error of the failed step again, so the handle still holds the
    // right message here.
    checkSqlite(db_, rc, "step");
    return false;
}

void SqliteStatement::run() {
    while (step()) {
    }
}

QString SqliteStatement::text(int column) const {
    // The text is fetched before its size so that the byte count is that of the UTF-8 form. A NULL
    // column gives an empty string; optionalText() tells the two apart.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

qint64 SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QByteArray SqliteStatement::blob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, column));
}

SqliteDatabase SqliteDatabase::open(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails. Taking ownership before the
    // check lets the throw close it.
    SqliteDatabase database(db);
    if (rc != SQLITE_OK)
        checkSqlite(db, rc, "open");
    sqlite3_extended_result_codes(db, 1);
    return database;
}

SqliteDatabase::~SqliteDatabase() {
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void SqliteDatabase::close() {
    // sqlite3_close_v2 defers the close until every statement is finalised, so an owner
    // that still holds cached statements cannot leak the handle.
    if (db_)
        sqlite3_close_v2(std::exchange(db_, nullptr));
}

void SqliteDatabase::exec(const char* sql) {
    checkSqlite(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), "exec");
}

qint64 SqliteDatabase::changes() const {
    return sqlite3_changes64(db_);
}

SqliteTransactionStatements::SqliteTransactionStatements(sqlite3* db)
    : begin(db, "BEGIN IMMEDIATE")
    , commit(db, "COMMIT")
    , rollback(db, "ROLLBACK") {}

SqliteTransaction::SqliteTransaction(SqliteTransactionStatements& statements)
    : statements_(statements) {
    // run() resets the statement itself when it fails.
    statements_.begin.reset().run();
    statements_.begin.reset();
}

SqliteTransaction::~SqliteTransaction() {
    if (!open_)
        return;
    // A failed COMMIT may already have ended the transaction; then there is nothing to roll
    // back and the error of ROLLBACK is not the one to report.
    try {
        statements_.rollback.reset().run();
    } catch (const SqliteError&) {
    }
    statements_.rollback.reset();
}

void SqliteTransaction::commit() {
    statements_.commit.reset().run();
    statements_.commit.reset();
    // Cleared last, so a COMMIT that throws, for example on a busy database, leaves the destructor
    // to roll back.
    open_ = false;
}
