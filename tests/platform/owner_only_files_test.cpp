// The files and folders that the stores make are their owner's alone whatever the umask, and
// only the app's own existing folders are narrowed.
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "platform/app_paths.h"
#include "platform/atomic_file.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "platform_test_util.h"
#include "shared/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void setMode(const QString& path, int mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The lock file's mode while a writer holds it (it is gone once the writer lets go).
QString lockPath;
int lockModeSeen = -1;
void recordLockMode(const char* step) {
    if (std::string(step) == "lock-taken")
        lockModeSeen = fileMode(lockPath);
}

const mode_t kUmasks[] = {0022, 0002, 0000, 0077, 0277};

} // namespace

TEST(OwnerOnlyFiles, StoresMakeEveryFileAndFolderOwnerOnlyWhateverTheUmask) {
    for (const mode_t mask : kUmasks) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mask);
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QString data = top.filePath(QStringLiteral("a/b/data"));
        UmaskScope umaskScope(mask);

        Settings settings = settingsIn(top, SecureStoreKind::KeyFile);
        settings.dataDir = data;
        lockPath = data + QStringLiteral("/secure-store.lock");
        lockModeSeen = -1;
        atomicFile::setStepHookForTests(recordLockMode);
        openSecureStorage(settings)->write(QStringLiteral("k"), QStringLiteral("v"));
        atomicFile::setStepHookForTests(nullptr);
        Preferences::open(data + QStringLiteral("/preferences.sqlite"))
            ->setString(QStringLiteral("app.language"), QStringLiteral("en"));

        EXPECT_EQ(lockModeSeen, 0600);
        for (const char* name : {"secure-store.bin", "secure-store.key", "preferences.sqlite"})
            EXPECT_EQ(fileMode(data + QLatin1Char('/') + QLatin1String(name)), 0600) << name;
        // Every level the store made, the parents too.
        for (const char* folder : {"a", "a/b", "a/b/data"})
            EXPECT_EQ(fileMode(top.filePath(QLatin1String(folder))), 0700) << folder;
    }
}

TEST(OwnerOnlyFiles, HelperCreatesOwnerOnlyAndNarrowsWiderFiles) {
    for (const mode_t mask : kUmasks) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mask);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        UmaskScope umaskScope(mask);
        const QString what = QStringLiteral("The test file");

        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        atomicFile::makeOwnerOnlyFile(fresh, what);
        EXPECT_EQ(fileMode(fresh), 0600);
        EXPECT_EQ(readAll(fresh), QByteArray());

        // An older, wider file keeps its bytes and loses the others' access.
        const QString older = dir.filePath(QStringLiteral("older"));
        {
            UmaskScope wide(0);
            writeAll(older, "kept");
        }
        setMode(older, 0666);
        atomicFile::makeOwnerOnlyFile(older, what);
        EXPECT_EQ(fileMode(older), 0600);
        EXPECT_EQ(readAll(older), QByteArray("kept"));

        setMode(older, 0644);
        QFile file;
        atomicFile::openOwnerOnly(file, older, QIODevice::WriteOnly | QIODevice::Append, what);
        EXPECT_EQ(fileMode(older), 0600);
        file.write("+more");
        file.close();
        EXPECT_EQ(readAll(older), QByteArray("kept+more"));

        const QString replaced = dir.filePath(QStringLiteral("replaced"));
        writeAll(replaced, "old");
        setMode(replaced, 0644);
        atomicFile::write(replaced, "new", what);
        EXPECT_EQ(fileMode(replaced), 0600);
        EXPECT_EQ(readAll(replaced), QByteArray("new"));

        EXPECT_THROW(
            atomicFile::makeOwnerOnlyFile(dir.filePath(QStringLiteral("missing/file")), what),
            StorageError);

        // A companion another process may have removed meanwhile is narrowed when it is there.
        setMode(older, 0644);
        atomicFile::restrictToOwnerIfPresent(older, what);
        EXPECT_EQ(fileMode(older), 0600);
        EXPECT_NO_THROW(atomicFile::restrictToOwnerIfPresent(dir.filePath("gone-wal"), what));
        EXPECT_THROW(atomicFile::restrictToOwner(dir.filePath("gone-wal"), what), StorageError);
    }
}

// A folder that exists is kept as it is unless it is the app's own; a folder made here is
// owner-only at every level.
TEST(OwnerOnlyFiles, FoldersAreMadeOwnerOnlyAndOnlyOwnOnesNarrowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UmaskScope umaskScope(0022);
    const QString what = QStringLiteral("The test folder");
    const struct {
        const char* what;
        atomicFile::ExistingFolder existing;
        int expected;
    } cases[] = {
        {"kept", atomicFile::ExistingFolder::Keep, 0755},
        {"narrowed", atomicFile::ExistingFolder::Narrow, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString existing = dir.filePath(QLatin1String(c.what));
        ASSERT_TRUE(QDir().mkdir(existing));
        setMode(existing, 0755);
        atomicFile::makeFolder(existing, what, c.existing);
        EXPECT_EQ(fileMode(existing), c.expected);

        atomicFile::makeFolder(existing + QStringLiteral("/x/y"), what, c.existing);
        EXPECT_EQ(fileMode(existing), c.expected) << "a parent that exists is not touched";
        EXPECT_EQ(fileMode(existing + QStringLiteral("/x")), 0700);
        EXPECT_EQ(fileMode(existing + QStringLiteral("/x/y")), 0700);
    }
    writeAll(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_THROW(atomicFile::makeFolder(dir.filePath(QStringLiteral("file")), what), StorageError);
    EXPECT_THROW(atomicFile::makeFolder(dir.filePath(QStringLiteral("file/sub")), what),
                 StorageError);
}

// The per-user folders that the app names itself are its own and narrowed; a folder named
// through the environment may be shared and is kept (see AppSettingsTest).
TEST(OwnerOnlyFiles, DefaultAppFoldersAreNarrowed) {
    const Settings saved = appSettings();
    const Settings defaults = Settings::defaults();
    setAppSettings(defaults);
    for (const auto& [folder, make] : {std::pair{defaults.dataDir, &appPaths::applicationSupport},
                                       std::pair{defaults.cacheDir, &appPaths::cache}}) {
        SCOPED_TRACE(folder.toStdString());
        // The test mode of QStandardPaths keeps these out of the user's real folders.
        ASSERT_TRUE(folder.contains(QStringLiteral("qttest"))) << folder.toStdString();
        const bool existed = QFileInfo::exists(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        setMode(folder, 0755);
        EXPECT_EQ(make(), folder);
        EXPECT_EQ(fileMode(folder), 0700);
        if (!existed)
            QDir().rmdir(folder);
    }
    setAppSettings(saved);
}

#endif
