#include "attendance/outbox_schema.h"

#include <sqlite3.h>

#include <utility>

void checkSqlite(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString detail =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(
        QStringLiteral("SQLite error %1 (%2): %3").arg(code).arg(QLatin1String(what), detail),
        code);
}

OutboxStatement::OutboxStatement(sqlite3* db, const char* sql)
    : db_(db) {
    checkSqlite(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
                "prepare");
}

OutboxStatement::~OutboxStatement() {
    sqlite3_finalize(stmt_);
}

OutboxStatement::OutboxStatement(OutboxStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , stmt_(std::exchange(other.stmt_, nullptr)) {}

OutboxStatement& OutboxStatement::operator=(OutboxStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

OutboxStatement& OutboxStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return *this;
}

OutboxStatement& OutboxStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    checkSqlite(
        db_, sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
        "bind");
    return *this;
}

OutboxStatement& OutboxStatement::bind(int index, qint64 value) {
    checkSqlite(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

OutboxStatement& OutboxStatement::bindBlob(int index, const QByteArray& bytes) {
    checkSqlite(
        db_,
        sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
        "bind");
    return *this;
}

OutboxStatement& OutboxStatement::bindNull(int index) {
    checkSqlite(db_, sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

bool OutboxStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset here so the statement does not keep a read transaction open after a failure.
    sqlite3_reset(stmt_);
    checkSqlite(db_, rc, "step");
    return false;
}

void OutboxStatement::run() {
    while (step()) {
    }
}

QString OutboxStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<QString> OutboxStatement::optionalText(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

qint64 OutboxStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QByteArray OutboxStatement::blob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, column));
}

OutboxDatabase OutboxDatabase::open(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    OutboxDatabase database(db);
    if (rc != SQLITE_OK)
        checkSqlite(db, rc, "open");
    sqlite3_extended_result_codes(db, 1);
    return database;
}

OutboxDatabase::~OutboxDatabase() {
    close();
}

OutboxDatabase::OutboxDatabase(OutboxDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

OutboxDatabase& OutboxDatabase::operator=(OutboxDatabase&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void OutboxDatabase::close() {
    // sqlite3_close_v2 defers the close until every statement is finalised, so an owner
    // that still holds cached statements cannot leak the handle.
    if (db_)
        sqlite3_close_v2(std::exchange(db_, nullptr));
}

void OutboxDatabase::exec(const char* sql) {
    checkSqlite(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), "exec");
}

qint64 OutboxDatabase::changes() const {
    return sqlite3_changes64(db_);
}

void initializeOutbox(OutboxDatabase& database) {
    OutboxStatement version(database.handle(), "PRAGMA user_version");
    const qint64 current = version.step() ? version.integer(0) : 0;
    version = OutboxStatement();
    if (current != 0 && current != 1)
        throw StateError(QStringLiteral("Unsupported outbox database version."));

    database.exec("PRAGMA busy_timeout = 5000");
    database.exec("PRAGMA journal_mode = WAL");
    database.exec("PRAGMA synchronous = FULL");
    database.exec("CREATE TABLE IF NOT EXISTS attendance_outbox ("
                  "scope TEXT NOT NULL, "
                  "id TEXT NOT NULL, "
                  "payload BLOB NOT NULL, "
                  "fingerprint TEXT NOT NULL, "
                  "status TEXT NOT NULL DEFAULT 'pending' "
                  "CHECK(status IN ('pending', 'sending', 'failed', 'confirmed')), "
                  "retries INTEGER NOT NULL DEFAULT 0 CHECK(retries >= 0), "
                  "lease TEXT, "
                  "lease_until INTEGER NOT NULL DEFAULT 0, "
                  "not_before INTEGER NOT NULL DEFAULT 0, "
                  "receipt TEXT, "
                  "PRIMARY KEY (scope, id))");
    // Confirmed rows stay for good, so claims and lease releases would otherwise step over
    // every one of them. This index holds only the rows still in play, in insertion order
    // within a scope; a file made before it simply gains it here, and IF NOT EXISTS keeps a
    // later opening free of writes.
    database.exec("CREATE INDEX IF NOT EXISTS attendance_outbox_open "
                  "ON attendance_outbox (scope) WHERE status <> 'confirmed'");
    // Written only when it changes: a second opening then takes no write lock at all.
    if (current != 1)
        database.exec("PRAGMA user_version = 1");
}

OutboxTransactionStatements::OutboxTransactionStatements(sqlite3* db)
    : begin(db, "BEGIN IMMEDIATE")
    , commit(db, "COMMIT")
    , rollback(db, "ROLLBACK") {}

OutboxTransaction::OutboxTransaction(OutboxTransactionStatements& statements)
    : statements_(statements) {
    // run() resets the statement itself when it fails.
    statements_.begin.reset().run();
    statements_.begin.reset();
}

OutboxTransaction::~OutboxTransaction() {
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

void OutboxTransaction::commit() {
    statements_.commit.reset().run();
    statements_.commit.reset();
    open_ = false;
}
