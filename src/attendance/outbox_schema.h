#pragma once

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
class OutboxStatement {
public:
    OutboxStatement() = default;
    OutboxStatement(sqlite3* db, const char* sql);
    ~OutboxStatement();
    OutboxStatement(OutboxStatement&& other) noexcept;
    OutboxStatement& operator=(OutboxStatement&& other) noexcept;
    OutboxStatement(const OutboxStatement&) = delete;
    OutboxStatement& operator=(const OutboxStatement&) = delete;

    // Clears earlier bindings and results so a cached statement starts fresh.
    OutboxStatement& reset();
    OutboxStatement& bind(int index, const QString& text);
    OutboxStatement& bind(int index, qint64 value);
    OutboxStatement& bindBlob(int index, const QByteArray& bytes);
    OutboxStatement& bindNull(int index);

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
class OutboxDatabase {
public:
    // Opens, creating the file when missing. SqliteError on failure (the handle is closed).
    static OutboxDatabase open(const QString& path);

    OutboxDatabase() = default;
    ~OutboxDatabase();
    OutboxDatabase(OutboxDatabase&& other) noexcept;
    OutboxDatabase& operator=(OutboxDatabase&& other) noexcept;
    OutboxDatabase(const OutboxDatabase&) = delete;
    OutboxDatabase& operator=(const OutboxDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Runs statements without results (results of PRAGMAs are read and dropped).
    void exec(const char* sql);
    qint64 changes() const;

private:
    explicit OutboxDatabase(sqlite3* db)
        : db_(db) {}
    sqlite3* db_ = nullptr;
};

// Raises SqliteError for a failing SQLite result code on this handle.
void checkSqlite(sqlite3* db, int rc, const char* what);

// The schema step of every opening: refuses any user_version but 0 and 1 with StateError
// "Unsupported outbox database version." before anything is written, then sets the busy
// time-out, write-ahead logging and full synchronous commits, creates the table and the
// index of unconfirmed rows ("attendance_outbox_open") and marks the file as version 1. An
// opening of a file that already has all of it writes nothing.
void initializeOutbox(OutboxDatabase& database);

// "BEGIN IMMEDIATE", "COMMIT" and "ROLLBACK", prepared once per handle like every other
// statement of the outbox instead of being parsed again for each transaction.
struct OutboxTransactionStatements {
    explicit OutboxTransactionStatements(sqlite3* db);
    OutboxStatement begin;
    OutboxStatement commit;
    OutboxStatement rollback;
};

// A "BEGIN IMMEDIATE" transaction that rolls back unless committed: the write lock is taken
// up front so a read-then-write cannot be split by another handle.
class OutboxTransaction {
public:
    explicit OutboxTransaction(OutboxTransactionStatements& statements);
    ~OutboxTransaction();
    OutboxTransaction(const OutboxTransaction&) = delete;
    OutboxTransaction& operator=(const OutboxTransaction&) = delete;
    void commit();

private:
    OutboxTransactionStatements& statements_;
    bool open_ = true;
};
