// The application's entry: it opens its stores where the settings say, and when no secure
// storage is available it shows why instead of running without one.
#include "app/kavelora_app.h"
#include "app/startup_error_page.h"
#include "design_system/inline_banner.h"
#include "main.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct SettingsScope {
    Settings saved = appSettings();
    ~SettingsScope() { setAppSettings(saved); }
};

} // namespace

TEST(MainEntry, OpensThePreferencesAndTheChosenSecureStore) {
    SettingsScope scope;
    QTemporaryDir folder;
    Settings settings = appSettings();
    settings.dataDir = folder.path();
    settings.cacheDir = folder.filePath("cache");
    settings.secureStore = SecureStoreKind::KeyFile;
    setAppSettings(settings);

    std::unique_ptr<QWidget> root(createKaveloraApplication(nullptr, nullptr));
    auto* app = qobject_cast<KaveloraApp*>(root.get());
    ASSERT_NE(app, nullptr);
    app->changeLanguage();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("preferences.json")));
}

TEST(MainEntry, WithoutAKeyringTheAppSaysWhy) {
    SettingsScope scope;
    QTemporaryDir folder;
    Settings settings = appSettings();
    settings.dataDir = folder.path();
    settings.secureStore = SecureStoreKind::Platform;
    setAppSettings(settings);
    // No session bus to find a keyring on.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus").toUtf8());

    std::unique_ptr<QWidget> root(createKaveloraApplication(nullptr, nullptr));
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    auto* page = qobject_cast<StartupErrorPage*>(root.get());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->message().contains("KAVELORA_SECURE_STORE=keyfile"))
        << page->message().toStdString();
    auto* banner = page->findChild<InlineBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->message(), page->message());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("secure-store.bin")));
}
