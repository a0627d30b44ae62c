// The application root against the loopback fake: language and appearance with the window
// theme channel, the choice of the first screen, and the sign-in, sign-out and store switch
// paths through the real screens.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "app/start_page.h"
#include "auth/sign_in_app_bar.h"
#include "auth/sign_in_panel.h"
#include "auth/sign_in_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_setup_screen.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "support/workspace_home.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace harness;

namespace {

// Roots are locals of the test bodies, so they are destroyed before these members. That order
// matters: each root holds a pointer to the messenger in chrome and uses the stores until its end.
// Keeping the stores in the fixture also lets a test build a second root on the same data, which
// stands for a restart of the app.
class RootTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;
    ChromeRecorder chrome;

    // The default origin has to point at the fake before any root exists. Screens whose identity
    // names no origin fall back to it, as the station page does for a record with an empty origin.
    void SetUp() override { useServiceOrigin(service.origin()); }

    // Returns as soon as the window is shown, while the stored identity is still unread, so
    // callers wait for settled() or for a route before they look at the first real screen.
    // Preferences and identities a test wants the root to start with must be written before this
    // call.
    std::unique_ptr<KaveloraApp> makeRoot() {
        auto root =
            std::make_unique<KaveloraApp>(stores.preferences, stores.secure, &chrome.messenger);
        root->resize(1100, 760);
        root->show();
        return root;
    }

    // A home page alone does not prove that the choice is made, because the start page is already
    // the home while the identity is being read.
    static bool settled(KaveloraApp& root) {
        return root.identityChecked() && root.navigator()->home();
    }

    // Writes the two parts of a remembered sign-in, the identity record and the token, each
    // through its own storage class. The root is not told about it, so this comes before
    // makeRoot().
    void saveIdentity(const LocalIdentityRecord& record) {
        stores.identityStore().saveCurrent(record);
        PlatformSessionStorage(stores.options()).writeToken(record.token);
    }

    // Builds an identity for user 42 with the shared token. The overview answers in these tests
    // are built for the same user number. A cafeId of 0 stands for a user without a store, and an
    // empty origin for a record that names no server.
    static LocalIdentityRecord record(qint64 cafeId, std::optional<QString> role,
                                      bool platformAdmin = false, bool kiosk = false,
                                      QString origin = {}) {
        LocalIdentityRecord r;
        r.token = QString::fromStdString(kToken);
        r.name = QStringLiteral("Salma");
        r.userId = 42;
        r.cafeId = cafeId;
        r.role = std::move(role);
        r.isPlatformAdmin = platformAdmin;
        r.isKiosk = kiosk;
        r.origin = std::move(origin);
        return r;
    }

    // Fills the panel of the sign-in screen and presses "Sign in".
    static void submit(QWidget& root, const QString& email, const QString& password) {
        // A failed ASSERT in here ends only this helper and not the calling test, which goes on to
        // its own wait for the outcome.
        auto* screen = shown<SignInScreen>(&root);
        ASSERT_NE(screen, nullptr);
        // The screen can still be busy just after it appears, so the fields are filled only once
        // it is idle.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        ASSERT_TRUE(clickShown(&root, QStringLiteral("SignInSubmit")));
    }
};

} // namespace

TEST_F(RootTest, UnknownLanguageStartsInArabicAndEachChangeIsSentAndStored) {
    // "fr" is none of the three languages the app cycles through, so the root has to fall back to
    // Arabic. The value must be stored before the root is built, since it is read at the start.
    stores.preferences->setString("app.language", "fr");
    auto root = makeRoot();

    EXPECT_EQ(root->locale(), "ar");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(waitUntil([&] { return chrome.themes.size() == 1; }));
    EXPECT_EQ(chrome.methods[0], "setWindowTheme");
    const QVariantMap first = chrome.themes[0];
    // QVariantMap returns its keys sorted, so this list is alphabetical whatever order the sender
    // filled the map in. Comparing the whole list also catches an extra key.
    EXPECT_EQ(first.keys(), (QStringList{"dark", "title"}));
    EXPECT_EQ(first.value("dark"), QVariant(false));
    EXPECT_EQ(first.value("title"), QVariant(QStringLiteral("كافلورا")));

    struct Step {
        const char* language;
        const char* title;
        Qt::LayoutDirection direction;
    };
    // The order is part of the check: from the Arabic start, one change each leads to English,
    // Urdu and back to Arabic. Urdu shares the Arabic title and direction, so the language itself
    // is compared as well.
    const Step cycle[] = {{"en", "Kavlora", Qt::LeftToRight},
                          {"ur", "كافلورا", Qt::RightToLeft},
                          {"ar", "كافلورا", Qt::RightToLeft}};
    // The loop looks for the bar of the sign-in screen, which does not exist while the start page
    // is up.
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    // Counts the messages already seen, starting with the one sent at startup. It is therefore
    // also the index of the next message: the change to English must bring the list to 2 entries
    // and is read at index 1.
    size_t sent = 1;
    for (const Step& step : cycle) {
        SCOPED_TRACE(step.language);
        root->changeLanguage();
        EXPECT_EQ(root->locale(), step.language);
        // The free function is checked beside the root's own locale, because code without a
        // pointer to the root reads the language there.
        EXPECT_EQ(appLanguage(), step.language);
        EXPECT_EQ(QGuiApplication::layoutDirection(), step.direction);
        EXPECT_EQ(stores.preferences->getString("app.language"), QString(step.language));
        ASSERT_TRUE(waitUntil([&] { return chrome.themes.size() == sent + 1; }));
        EXPECT_EQ(chrome.themes[sent].value("title").toString(), QString::fromUtf8(step.title));
        // The bar's title stands at the start of the reading direction, Latin or not.
        auto* bar = shown<SignInAppBar>(root.get());
        ASSERT_NE(bar, nullptr);
        // The label's alignment may carry vertical flags too, so the mask leaves just left or
        // right for the comparison.
        EXPECT_EQ(bar->titleLabel()->alignment() & (Qt::AlignLeft | Qt::AlignRight),
                  step.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        ++sent;
    }
}

// Qt's own texts: the right-click menu of a text field and the file chooser's labels.
TEST_F(RootTest, QtsOwnTextsSpeakArabicOnlyWhileTheAppDoes) {
    // Looks at the Unicode script of the characters instead of at fixed words, so the test does
    // not depend on the exact wording of Qt's translation. One Arabic letter is enough.
    const auto hasArabic = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.script() == QChar::Script_Arabic; });
    };
    const auto menuTexts = [](QWidget& root) {
        auto* screen = shown<SignInScreen>(&root);
        // Qt hands the ownership of this menu to the caller, hence the unique_ptr. The menu is
        // built anew on each call because its texts are set when it is created, so an older menu
        // would still show the earlier language.
        std::unique_ptr<QMenu> menu(screen->emailField()->lineEdit()->createStandardContextMenu());
        QString all;
        for (QAction* action : menu->actions())
            all += action->text();
        return all;
    };
    const auto chooserLabel = [] {
        QFileDialog chooser;
        // Only Qt's own dialog has child labels to search; a native chooser would bring the
        // platform's texts instead. The label is found by the object name Qt gives it, and if
        // there is none the empty result counts as not Arabic. The Arabic expectations are thus
        // the ones that prove the label was found.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        return label ? label->text() : QString();
    };
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    ASSERT_EQ(root->locale(), "ar");
    EXPECT_TRUE(hasArabic(menuTexts(*root))) << menuTexts(*root).toStdString();
    EXPECT_TRUE(hasArabic(chooserLabel())) << chooserLabel().toStdString();
    // English and Urdu get Qt's English: there is no Urdu translation, and Urdu never falls
    // back to Arabic.
    for (const char* language : {"en", "ur"}) {
        SCOPED_TRACE(language);
        // One change per pass, from Arabic to English and then to Urdu. The single call after the
        // loop closes the round to Arabic.
        root->changeLanguage();
        ASSERT_EQ(root->locale(), language);
        EXPECT_FALSE(hasArabic(menuTexts(*root))) << menuTexts(*root).toStdString();
        EXPECT_FALSE(hasArabic(chooserLabel())) << chooserLabel().toStdString();
    }
    root->changeLanguage();
    ASSERT_EQ(root->locale(), "ar");
    EXPECT_TRUE(hasArabic(menuTexts(*root)));
    // An appearance change keeps them.
    root->changeAppearance();
    EXPECT_TRUE(hasArabic(chooserLabel()));
    // The second toggle returns to the appearance the test began with.
    root->changeAppearance();
}

TEST_F(RootTest, AppearanceTogglesAndPersists) {
    stores.preferences->setString("app.language", "en");
    // Both values differ from what an empty store gives, Arabic and light, so the expectations
    // below can hold only if the root reads them.
    stores.preferences->setBool("app.darkMode", true);
    auto root = makeRoot();
    EXPECT_EQ(root->mode(), ThemeMode::Dark);
    ASSERT_TRUE(waitUntil([&] { return chrome.themes.size() == 1; }));
    // The whole map is compared, so a missing or additional entry fails as well.
    EXPECT_EQ(chrome.themes[0], (QVariantMap{{"dark", true}, {"title", "Kavlora"}}));

    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    auto* bar = shown<SignInAppBar>(root.get());
    ASSERT_NE(bar, nullptr);
    // The symbol of the appearance a tap leads to.
    EXPECT_EQ(bar->appearanceButton()->iconName(), "light_mode");

    root->changeAppearance();
    EXPECT_EQ(root->mode(), ThemeMode::Light);
    // Reads the bar found before the change, so this test also relies on the bar living through an
    // appearance change and updating its symbol in place.
    EXPECT_EQ(bar->appearanceButton()->iconName(), "dark_mode");
    EXPECT_EQ(stores.preferences->getBool("app.darkMode"), false);
    // The message is waited for and not read at once, since it reaches the recorder through the
    // channel after changeAppearance() has returned.
    ASSERT_TRUE(waitUntil([&] { return chrome.themes.size() == 2; }));
    EXPECT_EQ(chrome.themes[1].value("dark"), QVariant(false));

    root->changeAppearance();
    EXPECT_EQ(stores.preferences->getBool("app.darkMode"), true);
}

// The control that changed the language or the appearance keeps the keyboard focus through
// the rebuilt screens: the next Space presses it again, not the top bar's refresh or the tab
// bar.
TEST_F(RootTest, FocusStaysOnTheControlThatChangedTheLook) {
    // The setting is static and would carry over into later tests, so the last line of this test
    // hands it back with nullopt.
    KitMotion::setReducedMotion(true);
    stores.preferences->setString("app.language", "en");
    const auto pressKeepsFocus = [](KaveloraApp& root, const QString& name) {
        QWidget* control = nullptr;
        // The control is looked up by name on every press, because the press before may have
        // rebuilt the screen and left an older pointer dangling.
        ASSERT_TRUE(waitUntil([&] { return (control = shown<QWidget>(&root, name)) != nullptr; }));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Space);
        // Whatever the key press has queued must run before the focus is read; otherwise the old
        // control could still hold it and the check would prove nothing.
        deliverPostedEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << name.toStdString();
        // Compares names and not pointers: after a rebuild the focused widget may be a new one
        // that took over the role of the one pressed.
        EXPECT_EQ(focused->objectName(), name);
        EXPECT_TRUE(focused->isVisible());
    };
    {
        auto root = makeRoot();
        // A widget has the keyboard focus only while its window is the active one, so without this
        // step hasFocus() would be false from the start.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
        // Three presses make a full round of the languages, English to Urdu to Arabic to English,
        // so the locale check below also proves that each press changed the language exactly once.
        for (int i = 0; i < 3; ++i)
            pressKeepsFocus(*root, QStringLiteral("SignInLanguageButton"));
        for (int i = 0; i < 2; ++i)
            pressKeepsFocus(*root, QStringLiteral("SignInAppearanceButton"));
        EXPECT_EQ(root->locale(), "en");
    }
    // A store of its own: the workspace keeps what it loaded for the next run of that store.
    saveIdentity(record(6, QStringLiteral("staff"), false, false, service.origin().toString()));
    // The overview is for store 6 and user 42, matching the saved identity, and lets the workspace
    // finish loading instead of ending on its error card.
    service.on("GET", kOverviewPath, FakeResponse::json(200, workspaceOverview(6, 42)));
    auto root = makeRoot();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::Workspace; }));
    auto* shell = qobject_cast<EmployeeShell*>(root->navigator()->home());
    ASSERT_NE(shell, nullptr);
    // The presses start only when the first load has ended, so a late answer cannot change the
    // page in the middle of the focus checks.
    ASSERT_TRUE(waitUntil([&] { return shell->overview().has_value() && !shell->isLoading(); }));
    shell->openAccount();
    for (int i = 0; i < 3; ++i)
        pressKeepsFocus(*root, QStringLiteral("AccountLanguageTile"));
    for (int i = 0; i < 2; ++i)
        pressKeepsFocus(*root, QStringLiteral("AccountAppearanceTile"));
    EXPECT_EQ(root->locale(), "en");
    KitMotion::setReducedMotion(std::nullopt);
}

TEST_F(RootTest, ChannelFailuresAreIgnored) {
    // Nobody answers the channel, then a handler that fails: the root neither waits nor cares.
    chrome.messenger.setHandler(QString::fromLatin1(windowChrome::kChannel), {});
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return settled(*root); }));
    // Replaces the handler under a running root, so the next theme message meets an exception
    // where the first one met no handler at all.
    chrome.messenger.setHandler(QString::fromLatin1(windowChrome::kChannel),
                                [](const QString&, const QVariant&) -> MethodResponse {
                                    throw std::runtime_error("host gone");
                                });
    root->changeLanguage();
    // The expected outcome is that nothing happens, so there is no condition to wait for. The
    // short spin gives the failing call time to come back before the locale is read.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(root->locale(), "en");

    // A root may be built with no messenger at all. Nothing is stored for the appearance, so it
    // starts light and one change must lead to dark.
    KaveloraApp withoutHost(stores.preferences, stores.secure, nullptr);
    withoutHost.changeAppearance();
    EXPECT_EQ(withoutHost.mode(), ThemeMode::Dark);
}

TEST_F(RootTest, StartPageShowsUntilTheIdentityHasBeenRead) {
    saveIdentity(record(5, QStringLiteral("staff")));
    auto root = makeRoot();
    // These checks depend on no event loop turn between makeRoot() and here. A wait added above
    // them would let the identity be read and the start page be replaced.
    EXPECT_FALSE(root->identityChecked());
    EXPECT_EQ(root->route(), KaveloraApp::Route::Start);
    EXPECT_NE(qobject_cast<StartPage*>(root->navigator()->home()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::Workspace; }));
}

TEST_F(RootTest, FirstScreenFollowsTheStoredIdentity) {
    struct Case {
        const char* name;
        std::optional<LocalIdentityRecord> identity;
        KaveloraApp::Route route;
    };
    // Differs from the fake's origin, so the station check below can tell a stored origin from the
    // default one.
    const QString storeOrigin = QStringLiteral("https://cafe.kavlora.test");
    // A store number of 0 leads to sign-in only for a platform administrator; the plain user
    // without a store still gets the workspace. The row with the refused origin has to stay last,
    // because the checks after the loop look at what that row leaves in the stores.
    const Case cases[] = {
        {"no identity", std::nullopt, KaveloraApp::Route::SignIn},
        {"platform administrator without a store", record(0, QStringLiteral("owner"), true),
         KaveloraApp::Route::SignIn},
        {"platform administrator in store 5", record(5, QStringLiteral("owner"), true),
         KaveloraApp::Route::Workspace},
        {"kiosk role without the kiosk flag", record(3, QStringLiteral("kiosk")),
         KaveloraApp::Route::StationSetup},
        {"kiosk flag", record(3, QStringLiteral("staff"), false, true, storeOrigin),
         KaveloraApp::Route::StationSetup},
        {"plain user with a store", record(3, QStringLiteral("cashier"), false, false, storeOrigin),
         KaveloraApp::Route::Workspace},
        {"plain user without a store", record(0, std::nullopt), KaveloraApp::Route::Workspace},
        {"identity whose origin breaks the rules",
         record(3, QStringLiteral("staff"), false, false, QStringLiteral("http://example.com")),
         KaveloraApp::Route::SignIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the record of the row before, so a row without an identity really starts with
        // none. The other rows then overwrite both the record and the token.
        stores.identityStore().clearCurrent();
        if (c.identity)
            saveIdentity(*c.identity);
        auto root = makeRoot();
        // Waits for any settled screen and not for the expected route, so a wrong choice shows up
        // as two differing routes instead of a timeout.
        ASSERT_TRUE(waitUntil([&] { return settled(*root); }));
        EXPECT_EQ(root->route(), c.route);
        QWidget* home = root->navigator()->home();
        switch (c.route) {
        case KaveloraApp::Route::SignIn:
            EXPECT_NE(qobject_cast<SignInScreen*>(home), nullptr);
            break;
        case KaveloraApp::Route::Workspace: {
            auto* shell = qobject_cast<EmployeeShell*>(home);
            ASSERT_NE(shell, nullptr);
            // Reading the identity is valid here because each row that expects the workspace has
            // one.
            EXPECT_EQ(shell->session().token, c.identity->token);
            // The workspace makes its own client; the root gives it every callback.
            EXPECT_FALSE(shell->api().has_value());
            EXPECT_TRUE(shell->hasIdentityStore());
            EXPECT_TRUE(shell->hasSessionChanged());
            EXPECT_TRUE(shell->hasLanguageAction());
            EXPECT_FALSE(shell->hasCapture());
            break;
        }
        case KaveloraApp::Route::StationSetup: {
            auto* station = qobject_cast<StationSetupScreen*>(home);
            ASSERT_NE(station, nullptr);
            // The row with the kiosk role has no origin and must get the default one, the fake's;
            // the row with the kiosk flag names storeOrigin and must keep it.
            const QUrl expected =
                c.identity->origin.isEmpty() ? service.origin() : QUrl(storeOrigin);
            EXPECT_EQ(station->api().origin(), expected);
            EXPECT_TRUE(station->isKioskMode());
            break;
        }
        // No row expects the start page, so there is nothing to check for it.
        case KaveloraApp::Route::Start:
            break;
        }
    }
    // The refused identity was signed out locally.
    EXPECT_FALSE(stores.identityStore().loadCurrent().has_value());
    EXPECT_FALSE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
}

TEST_F(RootTest, FullSignInThenAnOfflineRestart) {
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(200, sessionJson("Salma", "manager", 7)));
    {
        // The inner scope destroys the first root before the second is built, so the two share
        // nothing but the stores.
        auto root = makeRoot();
        ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
        // The spaces around the address are there on purpose: the request below must carry it
        // trimmed, while the password has to arrive with its inner space untouched.
        submit(*root, "  salma@kavlora.test ", "s3cret pass");
        ASSERT_TRUE(waitUntil([&] { return shown<EmployeeShell>(root.get()) != nullptr; }));
        auto* shell = shown<EmployeeShell>(root.get());
        EXPECT_EQ(shell->session().cafeId, 7);
        EXPECT_EQ(shell->session().name, "Salma");

        const auto login = service.requestsTo("POST", "/api/v1/auth/login");
        // An ASSERT, because the next line reads element 0 and must not run on an empty list.
        ASSERT_EQ(login.size(), 1u);
        EXPECT_EQ(login[0].json(),
                  (Json{{"email", "salma@kavlora.test"}, {"password", "s3cret pass"}}));
        // A successful sign-in leaves the token, the identity with its origin, and the sign-in
        // store in the stores. The restart below has only these to go by.
        EXPECT_EQ(stores.secret(PlatformSessionStorage::kTokenKey), QString::fromStdString(kToken));
        const auto identity = stores.identityStore().loadCurrent();
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(identity->cafeId, 7);
        EXPECT_EQ(identity->origin, service.origin().toString());
        EXPECT_EQ(stores.secret(StoreApplicationEntry::kSignInStoreKey),
                  service.origin().toString());
        // Remember is on by default: the credentials are kept, in secure storage only.
        EXPECT_EQ(stores.secret(PlatformSessionStorage::kPasswordKey), QString("s3cret pass"));
        // filter() matches the text anywhere in a key, so no plain preference may have "kavelora."
        // in its name.
        EXPECT_TRUE(stores.preferences->keys().filter("kavelora.").isEmpty());
    }

    // Stopped before the second root exists, so the workspace and its store 7 can come only from
    // the saved identity and not from a server answer.
    service.stop();
    auto second = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return settled(*second); }));
    EXPECT_EQ(second->route(), KaveloraApp::Route::Workspace);
    auto* shell = qobject_cast<EmployeeShell*>(second->navigator()->home());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->session().cafeId, 7);
}

TEST_F(RootTest, TwoQuickPressesSendOneRequest) {
    FakeResponse slow = FakeResponse::json(200, sessionJson("Salma", "staff", 3));
    // Holds the first answer back long enough for the second press and the direct call to arrive
    // while the request is still open.
    slow.delayMs = 300;
    service.on("POST", "/api/v1/auth/login", slow);
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    submit(*root, "a@b.test", "pw");
    // The result is not checked, since the test holds whether the busy button takes the press or
    // not. What counts is the number of requests at the end.
    clickShown(root.get(), QStringLiteral("SignInSubmit"));
    auto* screen = shown<SignInScreen>(root.get());
    ASSERT_NE(screen, nullptr);
    // Calls the screen directly and so goes round the button: signIn() itself has to refuse with
    // false while another sign-in is running.
    EXPECT_FALSE(runTask(screen->signIn()));
    ASSERT_TRUE(waitUntil([&] { return shown<EmployeeShell>(root.get()) != nullptr; }));
    // Counted only after the workspace has appeared, when the slow first request has been
    // answered.
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/auth/login").size(), 1u);
}

TEST_F(RootTest, RefusedSignInShowsTheTextAndWritesNothing) {
    stores.preferences->setString("app.language", "en");
    // The empty object brings no message from the server, so the text expected below is the app's
    // own, in the English chosen above.
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    submit(*root, "a@b.test", "wrong");
    auto* screen = shown<SignInScreen>(root.get());
    ASSERT_TRUE(waitUntil([&] { return !screen->error().isEmpty(); }));
    EXPECT_EQ(screen->error(), "Check details.");
    // Inside the panel's card, and the typed fields stay.
    auto* panel = shown<SignInPanel>(root.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(shown<QWidget>(panel, QStringLiteral("SignInErrorBanner")), nullptr);
    EXPECT_EQ(screen->passwordField()->text(), "wrong");
    // The whole secure store must be empty, which covers the token, the sign-in store and the
    // password that a successful sign-in would have kept.
    EXPECT_TRUE(stores.secure->keys().isEmpty());
}

TEST_F(RootTest, SignOutOfTheSignedInWorkspace) {
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(200, sessionJson("Salma", "manager", 7)));
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
    submit(*root, "salma@kavlora.test", "pw-1");
    ASSERT_TRUE(waitUntil([&] { return shown<EmployeeShell>(root.get()) != nullptr; }));
    // After a sign-in through the form, the sign-out also runs through this screen, so its busy
    // state and session tell how far it has come. The pointer is used until the end of the test
    // and relies on the screen living on beneath the workspace.
    auto* screen = shown<SignInScreen>(root.get());

    // A refusal other than 401 keeps everything, and the workspace shows nothing of it.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(500, Json::object()));
    // The overview is not served here: the workspace's error card holds the sign-out.
    ASSERT_TRUE(
        waitUntil([&] { return clickShown(root.get(), QStringLiteral("EmployeeErrorSignOut")); }));
    // Both halves are needed. The screen is idle before the sign-out starts as well, and the
    // request is counted before its answer has been handled, so either half alone could let the
    // checks run too early.
    ASSERT_TRUE(waitUntil([&] {
        return service.requestsTo("DELETE", "/api/v1/auth/session").size() == 1 &&
               !screen->isBusy();
    }));
    EXPECT_TRUE(screen->session().has_value());
    EXPECT_NE(shown<EmployeeShell>(root.get()), nullptr);
    EXPECT_TRUE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
    EXPECT_TRUE(stores.identityStore().loadCurrent().has_value());
    EXPECT_EQ(service.requestsTo("DELETE", "/api/v1/auth/session")[0].header("authorization"),
              "Bearer " + kToken);

    // 401: the session is already gone on the server, which counts as signed out.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    // The same button can be pressed again because the refused sign-out left the workspace and its
    // error card standing.
    ASSERT_TRUE(
        waitUntil([&] { return clickShown(root.get(), QStringLiteral("EmployeeErrorSignOut")); }));
    ASSERT_TRUE(waitUntil([&] { return shown<SignInPanel>(root.get()) != nullptr; }));
    EXPECT_FALSE(screen->session().has_value());
    EXPECT_FALSE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
    EXPECT_FALSE(stores.identityStore().loadCurrent().has_value());
    // Signing out ends the session but leaves the form filled, so the user can sign in again
    // without typing.
    EXPECT_EQ(screen->emailField()->text(), "salma@kavlora.test");
    EXPECT_EQ(screen->passwordField()->text(), "pw-1");
}

TEST_F(RootTest, RootSignOutIsBestEffortAndAlwaysEndsAtSignIn) {
    // A second server beside the default one, so that a sign-out sent to the identity's own origin
    // can be told from one sent to the default origin.
    FakeService store;
    struct Case {
        const char* name;
        QString origin;
        int status;
        size_t serverCalls;
    };
    // The answer's status must make no difference to the outcome. Only the missing origin changes
    // the count: with no server to ask, 0 requests are sent and the sign-out is purely local.
    const Case cases[] = {
        {"answered 204", store.origin().toString(), 204, 1},
        {"answered 500", store.origin().toString(), 500, 1},
        {"no origin", QString(), 204, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all rows, so its list is emptied first; otherwise the second row
        // would count 2 requests where 1 is expected.
        store.clearRequests();
        FakeResponse answer;
        answer.status = c.status;
        store.on("DELETE", "/api/v1/auth/session", answer);
        saveIdentity(record(4, QStringLiteral("staff"), false, false, c.origin));
        auto root = makeRoot();
        ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::Workspace; }));
        // No overview is served, so the workspace ends on its error card. The click is tried again
        // until the button is there.
        ASSERT_TRUE(waitUntil(
            [&] { return clickShown(root.get(), QStringLiteral("EmployeeErrorSignOut")); }));
        ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::SignIn; }));
        EXPECT_EQ(store.requestsTo("DELETE", "/api/v1/auth/session").size(), c.serverCalls);
        EXPECT_FALSE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
        EXPECT_FALSE(stores.identityStore().loadCurrent().has_value());
        // The workspace loads its overview from the default origin; no sign-out goes there.
        EXPECT_TRUE(service.requestsTo("DELETE", "/api/v1/auth/session").empty());
    }
}

TEST_F(RootTest, StoreSwitchOfTheWorkspaceIsStoredAndShown) {
    saveIdentity(record(4, QStringLiteral("staff"), false, false, service.origin().toString()));
    service.on("GET", kOverviewPath, FakeResponse::json(200, workspaceOverview(4, 42)));
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::Workspace; }));

    // The record is built without an origin, so the session made from it has none either, which is
    // what the first half of the test needs.
    MobileSession switched = record(9, QStringLiteral("manager")).toSession();
    switched.token = QStringLiteral("store-nine-token");
    // Without an origin the switch fails and nothing is stored.
    EXPECT_THROW(runTask(root->sessionChanged(switched)), StateError);
    // The old token is still in place, so the failed switch has not written even a part of the new
    // session.
    EXPECT_EQ(stores.secret(PlatformSessionStorage::kTokenKey), QString::fromStdString(kToken));

    // The switch as the workspace makes it: the new store answers at its own origin.
    FakeService other;
    other.on("GET", kOverviewPath, FakeResponse::json(200, workspaceOverview(9, 42)));
    // The answer comes from the old store's server but names the other fake as origin, so
    // everything after the switch must go to that second server.
    service.on("POST", "/api/v1/employee/switch-store",
               FakeResponse::json(200, {{"token", "store-nine-token"},
                                        {"cafe_id", 9},
                                        {"role", "manager"},
                                        {"origin", other.origin().toString().toStdString()},
                                        {"store", {{"id", 9}, {"name", "Karrada"}}}}));
    // A QPointer turns null when its widget is destroyed. The check after the switch can therefore
    // prove that the workspace was kept, where a plain pointer would be left dangling.
    QPointer<EmployeeShell> shell = qobject_cast<EmployeeShell*>(root->navigator()->home());
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shell->overview().has_value() && !shell->isLoading(); }));
    shell->openAccount();
    // Remembered before the switch, to compare with the tab shown afterwards.
    const int account = shell->shownIndex();
    runTask(shell->handleSwitchStore(9));

    EXPECT_EQ(stores.secret(PlatformSessionStorage::kTokenKey), QString("store-nine-token"));
    EXPECT_EQ(stores.secret(StoreApplicationEntry::kSignInStoreKey), other.origin().toString());
    EXPECT_EQ(stores.identityStore().loadCurrent()->cafeId, 9);
    // The same workspace carries on with the new session, on the tab it was on, and says so.
    ASSERT_FALSE(shell.isNull());
    EXPECT_EQ(root->navigator()->home(), shell.data());
    EXPECT_EQ(shell->session().cafeId, 9);
    EXPECT_EQ(shell->overview()->store.id, 9);
    EXPECT_EQ(shell->shownIndex(), account);
    // The store name stands between U+2068 and U+2069, the Unicode isolate marks, which keep a
    // Latin name from upsetting the order of the Arabic sentence around it.
    EXPECT_EQ(shell->page()->snackBars()->currentText(), "تم الانتقال إلى \u2068Karrada\u2069");
    // Lets a queued further load start before the requests are counted. One load for each store is
    // expected, each at its own origin.
    deliverPostedEvents();
    EXPECT_EQ(service.requestsTo("GET", kOverviewPath).size(), 1u) << "the first store's one load";
    EXPECT_EQ(other.requestsTo("GET", kOverviewPath).size(), 1u);

    // The root's sign-out now ends the new store's session.
    other.on("DELETE", "/api/v1/auth/session", statusOnly(204));
    // runTask() carries the sign-out through to its end, so the request and the route can be
    // checked at once without waiting.
    runTask(root->signOut());
    ASSERT_EQ(other.requestsTo("DELETE", "/api/v1/auth/session").size(), 1u);
    EXPECT_EQ(other.requestsTo("DELETE", "/api/v1/auth/session")[0].header("authorization"),
              "Bearer store-nine-token");
    EXPECT_EQ(root->route(), KaveloraApp::Route::SignIn);
}

TEST_F(RootTest, StoreSwitchToAKioskRoleOpensStationSetup) {
    saveIdentity(record(4, QStringLiteral("staff"), false, false, service.origin().toString()));
    service.on("GET", kOverviewPath, FakeResponse::json(200, workspaceOverview(4, 42)));
    // The answer names no origin, and still the switch has to be stored and lead to the station
    // page.
    service.on(
        "POST", "/api/v1/employee/switch-store",
        FakeResponse::json(200, {{"token", "kiosk-token"}, {"cafe_id", 9}, {"role", "kiosk"}}));
    auto root = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::Workspace; }));
    auto* shell = qobject_cast<EmployeeShell*>(root->navigator()->home());
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
    // The last use of the shell: the kiosk role replaces the workspace, so the pointer must not be
    // touched after this call.
    runTask(shell->handleSwitchStore(9));
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::StationSetup; }));
    EXPECT_NE(qobject_cast<StationSetupScreen*>(root->navigator()->home()), nullptr);
    EXPECT_EQ(stores.identityStore().loadCurrent()->role, QStringLiteral("kiosk"));
    deliverPostedEvents();
    // The one request is the load for store 4 from before the switch.
    EXPECT_EQ(service.requestsTo("GET", kOverviewPath).size(), 1u)
        << "the replaced workspace loads nothing more";
}

// On the station page a language or appearance picked with the mouse keeps the keyboard focus
// on the button picked, as a pick with the keyboard does, however the screens were rebuilt
// for the new look: not on the sign-out button that had it, where the next Space would sign
// the station out.
TEST_F(RootTest, StationPageKeepsTheFocusOnTheLookButtonPickedWithTheMouse) {
    // Static like in the other focus test, so it is handed back at the end.
    KitMotion::setReducedMotion(true);
    stores.preferences->setString("app.language", "en");
    // The role is plain staff; the kiosk flag alone sends this identity to the station page.
    saveIdentity(record(3, QStringLiteral("staff"), false, true, service.origin().toString()));
    auto root = makeRoot();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    ASSERT_TRUE(waitUntil([&] { return root->route() == KaveloraApp::Route::StationSetup; }));
    // Looks the button up anew for every pick, since the screens may have been rebuilt in between.
    // It returns a value, so it cannot use ASSERT, which needs a void function; on failure it
    // returns null and the loop checks for that.
    const auto control = [&](const char* name) {
        QWidget* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            return (found = shown<QWidget>(root.get(), name)) != nullptr;
        })) << name;
        return found;
    };
    struct Pick {
        const char* button;
        bool mouse;
    };
    // The order mixes the two buttons and the two ways of pressing them, so a mouse pick follows a
    // key pick and the other way round. Language comes up three times, a full round that must end
    // at the locale it started from.
    const Pick picks[] = {{"StationSetupLanguage", true},  {"StationSetupAppearance", true},
                          {"StationSetupLanguage", true},  {"StationSetupAppearance", false},
                          {"StationSetupLanguage", false}, {"StationSetupAppearance", true}};
    const QString locale = root->locale();
    for (const Pick& pick : picks) {
        SCOPED_TRACE(std::string(pick.button) + (pick.mouse ? " by mouse" : " by key"));
        QWidget* signOut = control("StationSetupSignOut");
        QWidget* button = control(pick.button);
        ASSERT_TRUE(signOut && button);
        if (pick.mouse) {
            // Puts the focus on the sign-out button first, so that a mouse pick has to move it.
            // Without this the picked button could still hold the focus from an earlier pass and
            // the check would pass for nothing.
            signOut->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(signOut->hasFocus());
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        } else {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        }
        deliverPostedEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Compared by name, because the rebuilt page may hold a new button in place of the one
        // that was pressed.
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(pick.button));
        EXPECT_TRUE(focused->isVisible());
    }
    // Three language picks went round the three languages.
    EXPECT_EQ(root->locale(), locale);
    KitMotion::setReducedMotion(std::nullopt);
}
