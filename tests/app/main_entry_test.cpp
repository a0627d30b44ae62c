// The application's entry: it opens its stores where the settings say, and when no secure
// storage is available it shows why instead of running without one.
#include "app/kavelora_app.h"
#include "app/startup_error_page.h"
#include "design_system/inline_banner.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "main.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Restores what the entry changes for the whole process: the settings, the language of the
// texts and the theme.
struct EntryScope {
    // Taken when the scope is made, so an EntryScope has to stand above a test's first
    // setAppSettings; below it, the test's own settings would be saved and put back.
    Settings saved = appSettings();
    // Also runs when a failed ASSERT returns early. Only the settings go back to what they were;
    // language and theme go to fixed values, Arabic and light, whatever was active before.
    ~EntryScope() {
        setAppSettings(saved);
        setAppLanguage(QStringLiteral("ar"));
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    }
};

// Sets a variable for the scope of one test.
struct EnvScope {
    // A null value removes the variable for the scope. The old value and whether it was set are
    // both read in the initialisers, before the body changes anything.
    EnvScope(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name)) {
        // isNull, not isEmpty: QByteArray() unsets the variable, while QByteArray("") sets it to
        // an empty text.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // An unset variable and one set to nothing both read as empty, so wasSet_ decides between
    // putting the old text back and removing the variable.
    ~EnvScope() {
        if (wasSet_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the scope; the tests pass literals.
    const char* name_;
    QByteArray saved_;
    bool wasSet_;
};

// Starts from the current settings and moves only the folders and the store kind. The data folder
// is the temporary folder itself, so the databases lie directly in it. The QTemporaryDir must
// outlive whatever uses these settings, because it deletes the folder when it goes.
Settings keyFileSettings(const QTemporaryDir& folder) {
    Settings settings = appSettings();
    settings.dataDir = folder.path();
    settings.cacheDir = folder.filePath("cache");
    settings.secureStore = SecureStoreKind::KeyFile;
    return settings;
}

} // namespace

TEST(MainEntry, OpensThePreferencesAndTheChosenSecureStore) {
    EntryScope scope;
    QTemporaryDir folder;
    setAppSettings(keyFileSettings(folder));

    // Declared after the folder and the scope, so it is destroyed first: the application closes
    // before its folder is deleted and the settings are put back.
    std::unique_ptr<QWidget> root(createKaveloraApplication(nullptr, nullptr));
    // The entry returns a plain QWidget that may be the application or the error page; the cast
    // tells which one came.
    auto* app = qobject_cast<KaveloraApp*>(root.get());
    ASSERT_NE(app, nullptr);
    // The file is looked for only after a preference has been changed, so the check does not
    // depend on whether opening alone creates it.
    app->changeLanguage();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("preferences.sqlite")));
}

// The reason reads in the language of the preferences; the technical detail, in English and
// naming the variable to set, is below it, left to right.
TEST(MainEntry, WithoutAKeyringTheAppSaysWhyInTheUsersLanguage) {
    // Each row's language is written to the preferences, and the other two texts are what the page
    // must then show.
    const struct {
        const char* language;
        QString reason;
        QString title;
    } cases[] = {
        {"ar", QStringLiteral("لا يتوفر على هذا الجهاز مخزن آمن تُحفظ فيه جلستك."),
         QStringLiteral("تعذّر تشغيل كافلورا")},
        {"en", QStringLiteral("There is no secure storage on this device to keep your session in."),
         QStringLiteral("Kavlora could not start")},
        {"ur", QStringLiteral("اس ڈیوائس پر آپ کا سیشن رکھنے کے لیے کوئی محفوظ اسٹور دستیاب نہیں۔"),
         QStringLiteral("كافلورا شروع نہیں ہو سکا")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Made anew in each pass: a row starts with the restored settings, Arabic texts and an
        // empty folder, so the language of the row before cannot make it pass.
        EntryScope scope;
        QTemporaryDir folder;
        Settings settings = appSettings();
        settings.dataDir = folder.path();
        settings.secureStore = SecureStoreKind::Platform;
        setAppSettings(settings);
        // Written before the entry runs, to the same path that the entry derives from dataDir,
        // because the page's language is chosen while it is being made.
        Preferences::open(folder.filePath("preferences.sqlite"))
            ->setString(QString::fromLatin1(KaveloraApp::kLanguageKey), c.language);
        // No session bus to find a keyring on.
        EnvScope bus("DBUS_SESSION_BUS_ADDRESS",
                     "unix:path=" + QFile::encodeName(folder.filePath("no-bus")));

        std::unique_ptr<QWidget> root(createKaveloraApplication(nullptr, nullptr));
        auto* page = qobject_cast<StartupErrorPage*>(root.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->reason(), c.reason);
        // The same English text is expected in all three rows, since the detail is not translated.
        EXPECT_TRUE(page->detail().contains("KAVELORA_SECURE_STORE=keyfile"))
            << page->detail().toStdString();
        EXPECT_EQ(page->findChild<QLabel*>("StartupErrorTitle")->text(), c.title);
        auto* banner = page->findChild<InlineBanner*>();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->message(), c.reason);
        auto* detail = page->findChild<QLabel*>("StartupErrorDetail");
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->text(), page->detail());
        // Checked in the Arabic and Urdu rows too, where the surrounding texts run right to left.
        EXPECT_EQ(detail->layoutDirection(), Qt::LeftToRight);

        // Both texts are shown whole in the window's smallest size.
        page->resize(900, 620);
        page->show();
        // Sizes mean nothing until the page has been shown and laid out, so the measurements wait
        // for that.
        ASSERT_TRUE(waitUntil([&] { return detail->isVisible(); }));
        QCoreApplication::processEvents();
        // heightForWidth is the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last lines.
        EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
        EXPECT_LE(detail->width(), 560);
        EXPECT_LE(banner->width(), 560);
        // The failure must not quietly end in a file store: none may appear in the data folder.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("secure-store.bin")));
    }
}

TEST(MainEntry, SavesAPictureOfTheFirstScreenOnceItIsUp) {
    EntryScope scope;
    QTemporaryDir folder;
    setAppSettings(keyFileSettings(folder));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is passed as the parent and owns the application, so there is no unique_ptr here,
    // unlike in the tests above.
    auto* app = qobject_cast<KaveloraApp*>(createKaveloraApplication(nullptr, &window));
    ASSERT_NE(app, nullptr);
    layout->addWidget(app);
    window.resize(900, 620);
    window.show();
    const QString path = folder.filePath("first-screen.png");
    saveFirstScreen(&window, path);

    // The picture is saved from the event loop after the call has returned, so the test waits for
    // the file to appear.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }, std::chrono::seconds(30)));
    // By the time the picture exists the identity check must be over; with nothing stored in the
    // fresh folder it leads to the sign-in route.
    EXPECT_TRUE(app->identityChecked());
    EXPECT_EQ(app->route(), KaveloraApp::Route::SignIn);
    const QImage shot(path);
    // The picture is in device pixels: at a ratio of 2 the 900 by 620 window gives 1800 by 1240.
    EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
}

// Qt warns on every start without XDG_RUNTIME_DIR; the process makes a private one instead.
TEST(MainEntry, WithoutARuntimeFolderTheProcessMakesAPrivateOne) {
    // The null array unsets the variable; at the end the scope also undoes the value that the
    // process sets for itself below.
    EnvScope unset("XDG_RUNTIME_DIR", QByteArray());
    providePrivateRuntimeDir();
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(folder.isEmpty());
    const QFile::Permissions permissions = QFile::permissions(folder);
    // QFile::permissions can report further bits for the current user, so the owner and the others
    // are compared through masks and not as one whole value.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(permissions & owner, owner);
    EXPECT_EQ(permissions & others, QFile::Permissions()) << "nobody else may enter";

    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing. Cleared so that a repeated run starts empty.
    static QStringList warnings;
    warnings.clear();
    // Installed around this single call, which is where Qt examines the folder and would warn. The
    // previous handler is back before the expectations run.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(location, folder);
}
