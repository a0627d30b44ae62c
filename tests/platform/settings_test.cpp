/*
 * Checks how settings are built from defaults and environment variables, and how the settings in
 * effect decide the application's folders. The environment tests first clear the overrides, then
 * set some and compare what is read back. The folder tests replace the process-wide settings
 * instead, and the fixture puts the earlier ones back so that later tests are not affected.
 */
#include "platform/app_paths.h"
#include "platform/settings.h"

#include "platform_test_util.h"
#include "shared/errors.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Both the clearing and the blank-value check walk this list. A new override has to be added here,
// or a value from the caller's shell would leak into the tests.
const char* const kVariables[] = {
    "KAVELORA_SERVICE_ORIGIN", "KAVELORA_RELEASE_HOST", "KAVELORA_LEGAL_SITE",  "KAVELORA_MAP_HOST",
    "KAVELORA_DATA_DIR",       "KAVELORA_CACHE_DIR",    "KAVELORA_SECURE_STORE"};

// Clears every override for the test and restores the caller's environment after.
struct CleanEnvironment {
    // Each variable is unset through its own guard, so the guard exists before the value is
    // touched. The object must stay alive for the whole test, which is why the tests hold it in a
    // named local.
    CleanEnvironment() {
        for (const char* name : kVariables) {
            guards.push_back(std::make_unique<EnvGuard>(name));
            guards.back()->unset();
        }
    }
    // Held by pointer, so a growing vector moves the pointers and not the guards themselves.
    std::vector<std::unique_ptr<EnvGuard>> guards;
};

TEST(Settings, Defaults) {
    CleanEnvironment clean;
    // With no override set, reading the environment has to give exactly the built-in defaults, so
    // both go through the same checks.
    for (const Settings& s : {Settings::defaults(), Settings::fromEnvironment()}) {
        EXPECT_EQ(s.serviceOrigin, QUrl(QStringLiteral("https://app.kavlora.com")));
        EXPECT_EQ(s.releaseFeedHost, QStringLiteral("app.kavlora.com"));
        EXPECT_EQ(s.legalSite, QUrl(QStringLiteral("https://kavlora.com")));
        EXPECT_EQ(s.mapServiceHost, QStringLiteral("mivoro.com"));
        EXPECT_EQ(s.dataDir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/Kavlora"));
        EXPECT_EQ(s.cacheDir,
                  QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      QStringLiteral("/Kavlora"));
        EXPECT_EQ(s.secureStore, SecureStoreKind::Platform);
    }
}

TEST(Settings, EnvironmentOverrides) {
    CleanEnvironment clean;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString cache = dir.filePath(QStringLiteral("cache"));

    qputenv("KAVELORA_SERVICE_ORIGIN", "http://127.0.0.1:8123");
    qputenv("KAVELORA_RELEASE_HOST", "127.0.0.1:8124");
    // The spaces around the address are meant: the value is expected back trimmed.
    qputenv("KAVELORA_LEGAL_SITE", " http://localhost:9000 ");
    qputenv("KAVELORA_MAP_HOST", "maps.example.test");
    // Given with a slash at the end and expected back without it, so that paths built from the
    // folder do not depend on how it was typed.
    qputenv("KAVELORA_DATA_DIR", QFile::encodeName(data + QStringLiteral("/")));
    qputenv("KAVELORA_CACHE_DIR", QFile::encodeName(cache));
    qputenv("KAVELORA_SECURE_STORE", "keyfile");

    const Settings s = Settings::fromEnvironment();
    EXPECT_EQ(s.serviceOrigin, QUrl(QStringLiteral("http://127.0.0.1:8123")));
    EXPECT_EQ(s.releaseFeedHost, QStringLiteral("127.0.0.1:8124"));
    EXPECT_EQ(s.legalSite, QUrl(QStringLiteral("http://localhost:9000")));
    EXPECT_EQ(s.mapServiceHost, QStringLiteral("maps.example.test"));
    EXPECT_EQ(s.dataDir, data);
    EXPECT_EQ(s.cacheDir, cache);
    EXPECT_EQ(s.secureStore, SecureStoreKind::KeyFile);

    // Blank values keep the defaults.
    for (const char* name : kVariables)
        qputenv(name, "  ");
    // The loop has overwritten the overrides set above, so one that still held would differ from
    // the defaults here.
    const Settings blank = Settings::fromEnvironment();
    EXPECT_EQ(blank.serviceOrigin, Settings::defaults().serviceOrigin);
    EXPECT_EQ(blank.dataDir, Settings::defaults().dataDir);
    EXPECT_EQ(blank.secureStore, SecureStoreKind::Platform);
}

TEST(Settings, ReleaseHostFollowsTheServiceOriginInEffect) {
    CleanEnvironment clean;
    const struct {
        const char* origin; // nullptr: unset
        const char* releaseHost;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "app.kavlora.com"},
        {"http://127.0.0.1:8123", nullptr, "127.0.0.1"},
        {"https://staging.example.test", nullptr, "staging.example.test"},
        {"http://127.0.0.1:8123", "releases.example.test", "releases.example.test"},
        {nullptr, "releases.example.test", "releases.example.test"},
    };
    // Variables outlive a loop round, so both are unset first; the last row would otherwise run
    // with the origin of the row before it.
    for (const auto& c : cases) {
        qunsetenv("KAVELORA_SERVICE_ORIGIN");
        qunsetenv("KAVELORA_RELEASE_HOST");
        if (c.origin)
            qputenv("KAVELORA_SERVICE_ORIGIN", c.origin);
        if (c.releaseHost)
            qputenv("KAVELORA_RELEASE_HOST", c.releaseHost);
        EXPECT_EQ(Settings::fromEnvironment().releaseFeedHost, QString::fromLatin1(c.expected))
            << (c.origin ? c.origin : "-") << " " << (c.releaseHost ? c.releaseHost : "-");
    }
}

// Upper and lower case do not matter for "keyfile". Any other word here, even the near miss
// "key-file", gives the platform store without an error.
TEST(Settings, SecureStoreChoice) {
    CleanEnvironment clean;
    const struct {
        const char* value;
        SecureStoreKind kind;
    } cases[] = {
        {"keyfile", SecureStoreKind::KeyFile},   {"KeyFile", SecureStoreKind::KeyFile},
        {"platform", SecureStoreKind::Platform}, {"key-file", SecureStoreKind::Platform},
        {"1", SecureStoreKind::Platform},
    };
    for (const auto& c : cases) {
        qputenv("KAVELORA_SECURE_STORE", c.value);
        EXPECT_EQ(Settings::fromEnvironment().secureStore, c.kind) << c.value;
    }
}

// The settings are shared by the whole process. TearDown runs even when a test stops at a failed
// assertion, so the saved copy is put back in that case too.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = appSettings(); }
    void TearDown() override { setAppSettings(saved); }
    Settings saved;
};

TEST_F(AppSettingsTest, ReplacedSettingsDriveTheFolders) {
    QTemporaryDir dir;
    Settings s = Settings::defaults();
    // Neither "support" nor "deep" exists yet, so the missing parent has to be made as well.
    s.dataDir = dir.filePath(QStringLiteral("support/deep"));
    s.cacheDir = dir.filePath(QStringLiteral("cache"));
    s.mapServiceHost = QStringLiteral("maps.test");
    setAppSettings(s);
    EXPECT_EQ(appSettings().mapServiceHost, QStringLiteral("maps.test"));

    // Putting settings in effect creates nothing; the folder appears with the first call that asks
    // for it.
    EXPECT_FALSE(QDir(s.dataDir).exists());
    EXPECT_EQ(appPaths::applicationSupport(), s.dataDir);
    EXPECT_TRUE(QDir(s.dataDir).exists());
#ifndef Q_OS_WIN
    EXPECT_EQ(fileMode(s.dataDir), 0700);
#endif
    EXPECT_EQ(appPaths::cache(), s.cacheDir);
    EXPECT_TRUE(QDir(s.cacheDir).exists());
    // The temporary folder is the system's own and does not follow the replaced settings.
    EXPECT_EQ(appPaths::temporary(), QDir::tempPath());

#ifndef Q_OS_WIN
    // A folder that already exists is taken as it is.
    ASSERT_TRUE(QFile::setPermissions(s.dataDir, QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadGroup |
                                                     QFile::ExeGroup));
    // The folder was made with 0700 above and has just been widened to 0750. A call that set the
    // mode each time, and not only on creation, would turn it back to 0700.
    EXPECT_EQ(appPaths::applicationSupport(), s.dataDir);
    EXPECT_EQ(fileMode(s.dataDir), 0750);
#endif
}

// A plain file stands where the parent folder should be, so creation fails for any user, root
// included; a folder without write permission would not stop root.
TEST_F(AppSettingsTest, FolderThatCannotBeMadeRaises) {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("file")), "x");
    Settings s = Settings::defaults();
    s.dataDir = dir.filePath(QStringLiteral("file/support"));
    s.cacheDir = dir.filePath(QStringLiteral("file/cache"));
    setAppSettings(s);
    // The error comes from asking for the folder, not from setting it, so each of the two calls
    // has to raise its own.
    EXPECT_THROW(appPaths::applicationSupport(), StorageError);
    EXPECT_THROW(appPaths::cache(), StorageError);
}

} // namespace
