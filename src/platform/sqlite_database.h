#pragma once

// The SQLite handle, statement and transaction wrappers every local database shares.

#include "shared/errors.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite; `code` is the extended result code.
class SqliteError : public StorageError {
public:
    SqliteError(const QString& message, int code)
        : StorageError(message)
        , code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One prepared statement, finalised with its owner. Binding is by 1-based position.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Clears earlier bindings and results so a cached statement starts fresh.
    SqliteStatement& reset();
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bindBlob(int index, const QByteArray& bytes);
    SqliteStatement& bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs to completion, for statements without results.
    void run();

    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    qint64 integer(int column) const;
    QByteArray blob(int column) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// An open database handle; closed by close() or by the destructor, whichever comes first.
class SqliteDatabase {
public:
    // Opens, creating the file when missing. SqliteError on failure (the handle is closed).
    static SqliteDatabase open(const QString& path);

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Runs statements without results (results of PRAGMAs are read and dropped).
    void exec(const char* sql);
    qint64 changes() const;

private:
    explicit SqliteDatabase(sqlite3* db)
        : db_(db) {}
    sqlite3* db_ = nullptr;
};

// Raises SqliteError for a failing SQLite result code on this handle.
void checkSqlite(sqlite3* db, int rc, const char* what);

// "BEGIN IMMEDIATE", "COMMIT" and "ROLLBACK", prepared once per handle like every other
// statement of a store instead of being parsed again for each transaction.
struct SqliteTransactionStatements {
    explicit SqliteTransactionStatements(sqlite3* db);
    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement rollback;
};

// A "BEGIN IMMEDIATE" transaction that rolls back unless committed: the write lock is taken
// up front so a read-then-write cannot be split by another handle.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteTransactionStatements& statements);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteTransactionStatements& statements_;
    bool open_ = true;
};
