// The secure store's lock across processes: a holder that is killed at any moment never blocks
// the next writer and never leaves a damaged file; a live holder keeps others out until it ends.
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include "platform/atomic_file.h"
#include "platform/secure_storage.h"
#include "platform/secure_storage_file.h"
#include "platform/settings.h"
#include "platform_test_util.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/forked_child.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kInUse =
    QStringLiteral("The secure storage is in use by another process; try again.");

// Where a child stops: the `nth` time it reaches `step` (a point named by the stores' step hook).
struct StopPoint {
    const char* step = nullptr;
    int nth = 0;
};

// Each child here reports 'b' as its body begins.
struct Child : ForkedChild {
    Child(StopPoint stop, const std::function<void()>& body)
        : ForkedChild(body, stop.step, stop.nth, Begin::Reported) {}
};

class StoreLockAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    void TearDown() override { secureFile::setStoreLockWaitForTests(10000); }

    Settings settingsFor(const QString& folder) const {
        Settings settings = settingsIn(root, SecureStoreKind::KeyFile);
        settings.dataDir = folder;
        return settings;
    }
    std::shared_ptr<SecureStorage> open(const QString& folder) const {
        return openSecureStorage(settingsFor(folder));
    }

    QTemporaryDir root;
};

// 200 children, each SIGKILLed at a moment chosen by a seeded generator: stopped exactly at a
// named point (lock file created but not yet locked, lock taken, data or key twin half written)
// or after a random delay while it writes in a loop. Every fifth round starts in a fresh folder,
// so the kill also lands in the first open's key set-up. After each kill the parent opens and
// writes with no wait at all, so a lock left behind would fail at once, and finds the old value
// or one of the child's, never a damaged file, and no half-written twin left after its write.
TEST_F(StoreLockAcrossProcesses, KilledHolderNeverBlocksTheNextWriterNorDamagesTheFile) {
    const char* const steps[] = {"lock-opened", "lock-taken", "twin-half-written", nullptr};
    const QString filler(8192, QLatin1Char('x'));
    std::mt19937 random(20261219);
    QString folder;
    std::optional<QString> old;
    for (int round = 0; round < 200; ++round) {
        if (round % 5 == 0) {
            folder = root.filePath(QStringLiteral("round-%1").arg(round));
            old.reset();
        }
        const StopPoint stop{steps[random() % 4], int(random() % 3) + 1};
        const int delayUs = int(random() % 3000);
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ", " << (stop.step ? stop.step : "delay") << " #"
                     << stop.nth << ", " << delayUs << " us");
        const QString prefix = QStringLiteral("v%1-").arg(round);
        {
            secureFile::setStoreLockWaitForTests(10000);
            Child child(stop, [&] {
                auto store = open(folder);
                for (int i = 0; stop.step ? i < 2 : true; ++i)
                    store->write(QStringLiteral("k"), prefix + QString::number(i) + filler);
            });
            ASSERT_EQ(child.nextReport(), 'b');
            if (stop.step) {
                const char what = child.nextReport();
                ASSERT_TRUE(what == 's' || what == 'd') << what;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            }
            child.kill();
        }

        secureFile::setStoreLockWaitForTests(0);
        std::shared_ptr<SecureStorage> store;
        ASSERT_NO_THROW(store = open(folder));
        std::optional<QString> found;
        ASSERT_NO_THROW(found = store->read(QStringLiteral("k")));
        if (found != old) {
            ASSERT_TRUE(found);
            EXPECT_TRUE(found->startsWith(prefix) && found->endsWith(filler))
                << found->left(40).toStdString();
        }
        const QString mine = QStringLiteral("p%1").arg(round);
        ASSERT_NO_THROW(store->write(QStringLiteral("k"), mine));
        ASSERT_EQ(store->read(QStringLiteral("k")), mine);
        // Twins the child left half-written are gone with the next write.
        for (const QString& name : folderEntries(folder))
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        old = mine;
    }
}

// A live holder is waited for and then refused with the in-use error, leaving the file as it
// was; once it goes on, its write and the refused writer's retry both land. Stopped after it
// has read the file and while it writes the new one, it shows that no writer can put back a
// copy older than another's write.
TEST_F(StoreLockAcrossProcesses, LiveHolderKeepsOthersOutUntilItEnds) {
    for (const char* step : {"lock-taken", "twin-half-written"}) {
        SCOPED_TRACE(step);
        const QString folder = root.filePath(QString::fromLatin1(step));
        open(folder)->write(QStringLiteral("before"), QStringLiteral("0"));
        const QByteArray bytes = readAll(folder + QStringLiteral("/secure-store.bin"));

        Child child({step, 1},
                    [&] { open(folder)->write(QStringLiteral("a"), QStringLiteral("child")); });
        ASSERT_EQ(child.nextReport(), 'b');
        ASSERT_EQ(child.nextReport(), 's');

        secureFile::setStoreLockWaitForTests(50);
        auto store = open(folder);
        EXPECT_EQ(errorOf<StorageError>(
                      [&] { store->write(QStringLiteral("b"), QStringLiteral("parent")); }),
                  kInUse);
        EXPECT_EQ(errorOf<StorageError>([&] { store->remove(QStringLiteral("before")); }), kInUse);
        EXPECT_EQ(readAll(folder + QStringLiteral("/secure-store.bin")), bytes);

        child.goOn();
        ASSERT_EQ(child.nextReport(), 'd');
        EXPECT_TRUE(child.finishedCleanly());

        secureFile::setStoreLockWaitForTests(0);
        store->write(QStringLiteral("b"), QStringLiteral("parent"));
        EXPECT_EQ(store->read(QStringLiteral("a")), QStringLiteral("child"));
        EXPECT_EQ(store->read(QStringLiteral("b")), QStringLiteral("parent"));
        EXPECT_EQ(store->read(QStringLiteral("before")), QStringLiteral("0"));
    }
}

// What a killed holder of earlier versions left behind (an empty lock file, or one naming a
// process, even a live one) holds nothing: the next writer goes ahead at once.
TEST_F(StoreLockAcrossProcesses, LeftoverLockFileHoldsNothing) {
    const QByteArray contents[] = {
        QByteArray(),
        QByteArray::number(qint64(::getpid())) + "\ntest_platform\n" + QByteArray("localhost\n"),
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        const QString folder = root.filePath(QStringLiteral("leftover-%1").arg(content.size()));
        open(folder)->write(QStringLiteral("k"), QStringLiteral("1"));
        writeAll(folder + QStringLiteral("/secure-store.lock"), content);

        secureFile::setStoreLockWaitForTests(0);
        auto store = open(folder);
        EXPECT_NO_THROW(store->write(QStringLiteral("k"), QStringLiteral("2")));
        EXPECT_EQ(store->read(QStringLiteral("k")), QStringLiteral("2"));
        secureFile::setStoreLockWaitForTests(10000);
    }
}

// Writers in threads of one process keep out of each other as writers in processes do: none
// of their keys is lost.
TEST_F(StoreLockAcrossProcesses, WritersInThreadsLoseNoKey) {
    const QString folder = root.filePath(QStringLiteral("threads"));
    open(folder);
    // Long enough for every other writer to finish first, however slow the machine.
    secureFile::setStoreLockWaitForTests(300000);
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            auto store = open(folder);
            for (int i = 0; i < kKeysEach; ++i) {
                try {
                    store->write(QStringLiteral("w%1.%2").arg(w).arg(i), QStringLiteral("x"));
                } catch (const StorageError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(open(folder)->keys().size(), kWriters * kKeysEach);
}

// A reader while another process replaces the file in a loop (a twin renamed over it, as every
// write does, here as fast as it goes: two files the store wrote, in turn) always finds the
// stored key: the old file or the new one, never nothing. An existence check before the open
// missed the file now and then as its last link went.
TEST_F(StoreLockAcrossProcesses, ReadDuringAnotherProcesssRewriteAlwaysFindsTheValue) {
    const QString folder = root.filePath(QStringLiteral("race"));
    const QString path = folder + QStringLiteral("/secure-store.bin");
    auto store = open(folder);
    store->write(QStringLiteral("k"), QStringLiteral("stored again"));
    const QByteArray second = readAll(path);
    store->write(QStringLiteral("k"), QStringLiteral("stored"));
    const QByteArray first = readAll(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray twin = QFile::encodeName(folder + QStringLiteral("/.secure-store.bin.racing"));

    // The writer's count of replaces, shared with the child.
    auto* replaces = static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                            PROT_READ | PROT_WRITE,
                                                            MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(replaces, MAP_FAILED);
    new (replaces) std::atomic<long>(0);
    Child writer({}, [&] {
        for (long i = 0;; ++i) {
            const QByteArray& bytes = i % 2 ? first : second;
            const int fd = ::open(twin.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
                ::close(fd) != 0 || ::rename(twin.constData(), target.constData()) != 0)
                throw std::runtime_error("replace");
            ++*replaces;
        }
    });
    ASSERT_EQ(writer.nextReport(), 'b');

    // A fixed number of reads, however fast the writer goes.
    constexpr long kReads = 200000;
    long reads = 0;
    long missing = 0;
    long failed = 0;
    for (; reads < kReads; ++reads) {
        try {
            if (!store->read(QStringLiteral("k")))
                ++missing;
        } catch (const StorageError&) {
            ++failed;
        }
    }
    const long replaced = replaces->load();
    writer.kill();
    ::munmap(replaces, sizeof(std::atomic<long>));
    std::cout << "[          ] " << reads << " reads during " << replaced
              << " replaces: " << missing << " without the value" << std::endl;
    EXPECT_GT(replaced, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(failed, 0);
}

// Writers of files outside the stores' lock (exports, downloads) are killed half-way at random:
// the next write of the same file leaves no twin behind, keeps nothing but whole contents and
// leaves every file owner-only. A twin still being written by a live writer is never taken.
TEST_F(StoreLockAcrossProcesses, KilledFileWritersLeaveNoTwinAfterTheNextWrite) {
    const QString path = root.filePath(QStringLiteral("export/report.xlsx"));
    const QString what = QStringLiteral("The test file");
    const QByteArray filler(64 * 1024, 'x');
    std::mt19937 random(20261224);
    QByteArray acknowledged;
    for (int round = 0; round < 40; ++round) {
        const bool streamed = round % 2 == 1;
        SCOPED_TRACE(::testing::Message() << "round " << round << (streamed ? " stream" : ""));
        {
            const QByteArray theirs = "child " + QByteArray::number(round) + filler;
            Child child({"twin-half-written", 1}, [&] {
                if (!streamed) {
                    atomicFile::write(path, theirs, what);
                    return;
                }
                atomicFile::Stream stream(path, what);
                stream.append(theirs.left(theirs.size() / 2));
                atomicFile::reachStep("twin-half-written");
                stream.append(theirs.mid(theirs.size() / 2));
                stream.commit();
            });
            ASSERT_EQ(child.nextReport(), 'b');
            if (random() % 2) {
                ASSERT_EQ(child.nextReport(), 's');
            }
            child.kill();
        }
        const QByteArray found = readAll(path);
        if (found != acknowledged)
            EXPECT_TRUE(found.startsWith("child " + QByteArray::number(round)) &&
                        found.endsWith(filler));

        acknowledged = "parent " + QByteArray::number(round);
        if (streamed) {
            atomicFile::Stream stream(path, what);
            stream.append(acknowledged);
            stream.commit();
        } else {
            atomicFile::write(path, acknowledged, what);
        }
        EXPECT_EQ(readAll(path), acknowledged);
        EXPECT_EQ(folderEntries(QFileInfo(path).path()), QStringList{"report.xlsx"});
        EXPECT_EQ(fileMode(path), 0600);
    }

    // A live writer's twin stays through another writer's clean-up, and its commit lands.
    atomicFile::Stream live(path, what);
    live.append("live");
    atomicFile::removeLeftTwins(path);
    atomicFile::write(path, "other", what);
    EXPECT_EQ(folderEntries(QFileInfo(path).path()).size(), 2);
    ASSERT_NO_THROW(live.commit());
    EXPECT_EQ(readAll(path), "live");
    EXPECT_EQ(folderEntries(QFileInfo(path).path()), QStringList{"report.xlsx"});
}

} // namespace

#endif
