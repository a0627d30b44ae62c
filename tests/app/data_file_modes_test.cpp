// Every file and folder that the app's everyday flows leave in its data and cache folders is
// its owner's alone, whatever the umask: a sign-in, an outbox enqueue and image loads, run for
// real against the loopback fake, under the common umask 0022.
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "attendance/outbox_files.h"
#include "attendance/outbox_test_support.h"
#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "auth/session_controller.h"
#include "auth/session_storage.h"
#include "design_system/local_image_cache.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "support/file_modes.h"

namespace {

const QString kToken(64, QLatin1Char('a'));

QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Path relative to `root` -> permission bits, for every entry below it (not following links).
std::map<QString, int> modesBelow(const QString& root) {
    std::map<QString, int> modes;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            modes[QDir(root).relativeFilePath(path)] =
                int(st.st_mode & 07777) | (S_ISDIR(st.st_mode) ? 01000000 : 0);
    }
    return modes;
}

struct SettingsScope {
    Settings saved = appSettings();
    ~SettingsScope() {
        LocalImageCache::configure({});
        setAppSettings(saved);
    }
};

} // namespace

TEST(DataFileModes, SignInEnqueueAndImageLoadLeaveOnlyOwnerOnlyFilesAndFolders) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    SettingsScope settingsScope;
    Settings settings = appSettings();
    settings.dataDir = top.filePath(QStringLiteral("data"));
    settings.cacheDir = top.filePath(QStringLiteral("cache"));
    settings.secureStore = SecureStoreKind::KeyFile;
    setAppSettings(settings);
    LocalImageCache::configure({});
    UmaskScope umaskScope(0022);

    FakeService service;
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(200, Json::parse(R"({"token":")" + kToken.toStdString() +
                                                   R"(","cafe_id":7,"user":{"id":42,"name":)"
                                                   R"("Salma","role":"manager"}})")));
    const QByteArray image = png();
    for (const char* path : {"/logo.png", "/api/v1/files/photo.png"})
        service.on("GET", path, FakeResponse::text(200, image.toStdString(), "image/png"));

    // Sign-in, as the app does it: the secure store and the preferences in the data folder.
    auto preferences =
        Preferences::open(QDir(settings.dataDir).filePath(QStringLiteral("preferences.sqlite")));
    auto secure = openSecureStorage(settings);
    const StorageOptions storage{secure, preferences};
    SessionController controller(MobileAuthApi(service.origin()), PlatformSessionStorage(storage),
                                 SecureLocalIdentityStore(storage));
    runTask(controller.signIn(QString(), QStringLiteral("s@x.iq"), QStringLiteral("secret")));
    preferences->setString(QStringLiteral("app.language"), QStringLiteral("en"));

    // An enqueue into the outbox in the data folder; its handle stays open, so SQLite's
    // companion files are there to be looked at.
    auto outbox = runTask(openAttendanceOutbox(
        outboxTest::scope(), storage,
        OutboxOpenOptions{QString(), outboxTest::environment(outboxTest::FakeClock())}));
    outbox->enqueue(outboxTest::signedOperation());

    // A public and a private image through the cache folder.
    const QString origin = service.origin().toString();
    EXPECT_EQ(runTask(LocalImageCache::load(origin + QStringLiteral("/logo.png"), std::nullopt)),
              image);
    EXPECT_EQ(runTask(LocalImageCache::load(origin + QStringLiteral("/api/v1/files/photo.png"),
                                            kToken, service.origin())),
              image);
    QCoreApplication::processEvents(); // the sweeps the stores queued

    const std::map<QString, int> data = modesBelow(settings.dataDir);
    const std::map<QString, int> cache = modesBelow(settings.cacheDir);
    // The flows did write what is looked at here.
    for (const char* name :
         {"secure-store.bin", "secure-store.key", "preferences.sqlite", "attendance-outbox-v1.sqlite",
          "attendance-outbox-v1.sqlite-wal", "attendance-outbox-v1.sqlite-shm"})
        EXPECT_EQ(data.count(QString::fromLatin1(name)), 1u) << name;
    int images = 0;
    for (const auto& [path, mode] : cache)
        images += (mode & 01000000) ? 0 : 1;
    EXPECT_EQ(images, 2);

    const auto ownerOnly = [](const QString& root, const std::map<QString, int>& modes) {
        SCOPED_TRACE(root.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "the folder itself";
        for (const auto& [path, mode] : modes) {
            const bool folder = mode & 01000000;
            EXPECT_EQ(mode & 07777, folder ? 0700 : 0600)
                << path.toStdString() << " is 0" << std::oct << (mode & 07777);
        }
    };
    ownerOnly(settings.dataDir, data);
    ownerOnly(settings.cacheDir, cache);
}

#endif
