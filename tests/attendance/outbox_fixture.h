#pragma once

#include "attendance/outbox_files.h"
#include "outbox_test_support.h"
#include "platform/secure_storage.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

// A temporary folder with its own outbox file, an in-memory secure storage and a settable
// clock; raw SQL reaches behind the outbox where a test must set or look at a column.
class OutboxFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStorage> secure = std::make_shared<MemorySecureStorage>();
    outboxTest::FakeClock clock;
    // One source for every handle of a test, so tokens and nonces never repeat across them.
    std::function<QByteArray(int)> random = outboxTest::countingRandom();

    OutboxOpenOptions options() const {
        return OutboxOpenOptions{dir.path(),
                                 OutboxEnvironment{[c = clock.current] { return *c; }, random}};
    }

    std::shared_ptr<SqliteAttendanceOutbox>
    open(const AttendanceOutboxScope& scope = outboxTest::scope()) {
        return runTask(openAttendanceOutbox(scope, StorageOptions{secure, nullptr}, options()));
    }

    QString path() const { return outboxDatabasePath(dir.path()); }

    QByteArray fileBytes(const QString& suffix = {}) const {
        QFile file(path() + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs SQL on a separate raw handle and gives the first column of the first row.
    QString sql(const QString& statement) const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &stmt, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        QString out;
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out = text ? QString::fromUtf8(text) : QStringLiteral("NULL");
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

    QString column(const QString& id, const char* name) const {
        return sql(QStringLiteral("SELECT %1 FROM attendance_outbox WHERE id = '%2'")
                       .arg(QLatin1String(name), id));
    }
};
