#include "attendance/outbox_files.h"
#include "outbox_test_support.h"
#include "platform/secure_storage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

using namespace outboxTest;

namespace {

// The child: enqueue until killed, reporting each id only after enqueue has returned. It
// touches no event loop and leaves through _exit, so nothing of the parent's state runs.
[[noreturn]] void enqueueUntilKilled(const QString& folder, MemorySecureStorage storage, int round,
                                     int reportFd) {
    ::signal(SIGPIPE, SIG_IGN);
    try {
        auto outbox = openAttendanceOutboxUnlocked(scope(), storage, OutboxOpenOptions{folder, {}});
        for (int i = 0; i < 100'000; ++i) {
            // Plain concatenation: QString::arg would reach into QLocale in a forked child.
            const QString id =
                QLatin1Char('r') + QString::number(round) + QLatin1Char('-') + QString::number(i);
            outbox->enqueue(signedOperation(id));
            const QByteArray line = id.toLatin1() + '\n';
            if (::write(reportFd, line.constData(), size_t(line.size())) != line.size())
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

// Reads complete lines until `wanted` ids arrived, then kills the child and drains what it
// had already reported. Gives the ids, or stops early when the child goes quiet.
QStringList runRound(pid_t child, int fd, int wanted) {
    QStringList ids;
    QByteArray buffer;
    bool killed = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20'000) <= 0) {
            ADD_FAILURE() << "child went quiet";
            ::kill(child, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break; // the child is gone and the pipe is drained
        buffer.append(chunk, n);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            ids << QString::fromLatin1(buffer.left(end));
            buffer.remove(0, end + 1);
        }
        if (!killed && ids.size() >= wanted) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    return ids; // a half-written last line never reached the list
}

} // namespace

TEST(OutboxDurability, EveryReturnedEnqueueSurvivesAKill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MemorySecureStorage storage;
    // The key is made once up front; each child inherits a copy of the storage.
    openAttendanceOutboxUnlocked(scope(), storage, OutboxOpenOptions{dir.path(), {}});

    std::set<QString> returned;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            enqueueUntilKilled(dir.path(), storage, round, fds[1]);
        }
        ::close(fds[1]);
        // Kill after a varying number of reports, so the kill lands at many points of a write.
        const QStringList ids = runRound(child, fds[0], 1 + (round * 7) % 23);
        ::close(fds[0]);
        EXPECT_FALSE(ids.isEmpty());
        returned.insert(ids.begin(), ids.end());
    }

    auto outbox = openAttendanceOutboxUnlocked(scope(), storage, OutboxOpenOptions{dir.path(), {}});
    const OutboxListing listing = outbox->listOperations();
    EXPECT_TRUE(listing.damaged.isEmpty());
    std::map<QString, AttendanceOperation> stored;
    for (const auto& op : listing.operations)
        stored.emplace(op.id, op);
    for (const QString& id : returned) {
        const auto it = stored.find(id);
        ASSERT_NE(it, stored.end()) << id.toStdString();
        EXPECT_EQ(it->second, signedOperation(id));
    }
    // At most one unreported enqueue per round may have committed before the kill.
    EXPECT_LE(stored.size(), returned.size() + kRounds);
    outbox->close();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(outboxDatabasePath(dir.path()).toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
