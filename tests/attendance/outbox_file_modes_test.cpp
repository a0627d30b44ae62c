// The outbox database and SQLite's companion files are their owner's alone whatever the umask,
// also when an older version left them readable by others.
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "outbox_fixture.h"
#include "support/file_modes.h"

#include <sys/stat.h>

namespace {

const char* const kFiles[] = {"", "-wal", "-shm"};

class OutboxFileModes : public OutboxFixture {};

TEST_F(OutboxFileModes, DatabaseAndCompanionsAreOwnerOnly) {
    UmaskScope umaskScope(0022);
    auto outbox = open();
    outbox->enqueue(outboxTest::signedOperation());
    for (const char* suffix : kFiles)
        EXPECT_EQ(fileMode(path() + QLatin1String(suffix)), 0600) << "file" << suffix;
}

TEST_F(OutboxFileModes, WiderFilesOfAnOlderVersionAreNarrowedOnOpen) {
    auto first = open();
    first->enqueue(outboxTest::signedOperation());
    // While this handle is open, the companions stay; they are widened as an older version
    // created them.
    for (const char* suffix : kFiles)
        ASSERT_EQ(::chmod(QFile::encodeName(path() + QLatin1String(suffix)).constData(), 0644), 0);

    auto second = open();
    for (const char* suffix : kFiles)
        EXPECT_EQ(fileMode(path() + QLatin1String(suffix)), 0600) << "file" << suffix;
    EXPECT_EQ(second->listOperations().operations.size(), 1);
}

} // namespace

#endif
