// Files written piece by piece appear under their name only whole, and a broken write leaves
// whatever the name held before.
#include "platform/atomic_file.h"
#include "shared/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A file that cannot be opened gives the marker "<missing>", which keeps it apart from an empty
// file, whose content is an empty array.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Replaces any earlier content. The file is closed on return, so the data is on its way to disk
// before the test goes on.
void put(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Names in the folder besides the target.
QStringList othersIn(const QString& folder, const QString& target) {
    // Hidden and system files are listed too, so a leftover twin is found even if its name starts
    // with a dot.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(target);
    return names;
}

} // namespace

TEST(AtomicStream, NameShowsTheOldFileUntilTheWholeNewOneIsCommitted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.xlsx");
    put(path, "old good file");

    atomicFile::Stream stream(path, "Report");
    stream.append("new ");
    stream.append("content");
    EXPECT_EQ(contentOf(path), "old good file");
    // The twin sits in the target's own folder. A rename replaces a name in one step only within
    // one file system, which a shared temporary folder would not ensure.
    EXPECT_EQ(QFileInfo(stream.twinPath()).absolutePath(), QFileInfo(path).absolutePath());
    // 4 bytes of "new " and 7 of "content".
    EXPECT_EQ(stream.size(), 11);
    stream.commit();
    EXPECT_EQ(contentOf(path), "new content");
    EXPECT_TRUE(othersIn(dir.path(), "report.xlsx").isEmpty());
}

TEST(AtomicStream, AbandonedOrDestroyedStreamsLeaveNoTwinAndTheOldFile) {
    // Both ways of giving up must end the same: an explicit abandon(), and a stream that just goes
    // out of scope.
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "abandoned" : "destroyed");
        QTemporaryDir dir;
        const QString path = dir.filePath("report.xlsx");
        put(path, "old good file");
        {
            // The inner block ends the stream's life before the folder is checked. In the explicit
            // round the destructor still runs after abandon() and must cope with that.
            atomicFile::Stream stream(path, "Report");
            stream.append("half of a new");
            if (explicitly)
                stream.abandon();
        }
        EXPECT_EQ(contentOf(path), "old good file");
        EXPECT_TRUE(othersIn(dir.path(), "report.xlsx").isEmpty());
    }
    // Without an earlier file nothing at all is left.
    QTemporaryDir dir;
    { atomicFile::Stream(dir.filePath("new.xlsx"), "Report").append("part"); }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A file is absent only when its open finds nothing there; an empty file is there, and every
// other failure is an error rather than an absence.
TEST(AtomicRead, AbsentOnlyWhenTheOpenFindsNoFile) {
    QTemporaryDir dir;
    const QString what = QStringLiteral("The test file");
    EXPECT_FALSE(atomicFile::readIfPresent(dir.filePath("missing"), what));
    // A missing parent folder counts as absent too, not as an error.
    EXPECT_FALSE(atomicFile::readIfPresent(dir.filePath("no-folder/missing"), what));

    const QString empty = dir.filePath("empty");
    put(empty, "");
    // The result is set but holds no bytes, so callers must test the optional and not the length
    // to learn whether the file exists.
    const auto none = atomicFile::readIfPresent(empty, what);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->bytes, QByteArray());

    const QString path = dir.filePath("data");
    put(path, "0123456789");
    const auto whole = atomicFile::readIfPresent(path, what);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, "0123456789");
    EXPECT_EQ(whole->size, 10);
    // The time is given in UTC, hence the conversion of Qt's local time before comparing.
    EXPECT_EQ(whole->modified, QFileInfo(path).lastModified().toUTC());
    // The limit cuts the bytes and not the reported size: 4 of 10 bytes are returned, and size
    // still says 10. Comparing the two tells a caller that the content was cut.
    const auto capped = atomicFile::readIfPresent(path, what, 4);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->bytes, "0123");
    EXPECT_EQ(capped->size, 10);

#ifndef Q_OS_WIN
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    // Something is there in both cases, a folder and a regular file used as if it were a folder,
    // so neither may pass as absent.
    for (const QString& unreadable : {folder, path + "/below-a-file"}) {
        SCOPED_TRACE(unreadable.toStdString());
        try {
            atomicFile::readIfPresent(unreadable, what);
            ADD_FAILURE() << "read as absent or present";
        } catch (const StorageError& error) {
            // The caller's description opens the message, so it has to read well as the start of a
            // sentence.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(what + " could not be read: "))
                << error.what();
        }
    }
#endif
}

#ifndef Q_OS_WIN
TEST(AtomicStream, TwinIsOwnerOnlyAndAPlantedLinkIsReplacedNotFollowed) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    put(victim, "someone else's file");
    const QString path = dir.filePath("report.xlsx");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()),
              0);

    // With the umask cleared, the mode seen below is exactly the one the stream asked for. The
    // umask belongs to the whole process, so it is put back right after the twin is created.
    const mode_t before = ::umask(0);
    atomicFile::Stream stream(path, "Report");
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(stream.twinPath()).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    stream.append("workbook");
    stream.commit();

    EXPECT_EQ(contentOf(victim), "someone else's file");
    // The commit replaces the link itself. Writing through it would have changed the victim file
    // instead.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contentOf(path), "workbook");
}

TEST(AtomicStream, FailuresAreStorageErrors) {
    QTemporaryDir dir;
    const QString blocked = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(blocked));
    ::chmod(QFile::encodeName(blocked).constData(), 0500);
    // Mode 0500 takes away the right to create files in the folder. It is restored afterwards so
    // that the temporary directory can be removed.
    if (::geteuid() != 0) // root writes anywhere
        EXPECT_THROW(atomicFile::Stream(blocked + "/x.xlsx", "Report"), StorageError);
    ::chmod(QFile::encodeName(blocked).constData(), 0700);

    atomicFile::Stream stream(dir.filePath("x.xlsx"), "Report");
    // Committing with nothing appended is allowed. After it the stream is finished, and both calls
    // below must throw instead of touching the committed file.
    stream.commit();
    EXPECT_THROW(stream.append("late"), StorageError);
    EXPECT_THROW(stream.commit(), StorageError);
}
#endif
