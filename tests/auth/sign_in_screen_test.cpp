// The sign-in screen against the loopback fake: validation and failure texts, remembered
// credentials, the routing of restored sessions, sign-out, store switches and the origin
// that the next start restores against.
#include "app/page_navigator.h"
#include "auth/platform_dashboard.h"
#include "auth/sign_in_app_bar.h"
#include "auth/sign_in_panel.h"
#include "auth/sign_in_screen.h"
#include "auth/signed_in_actions.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/progress_ring.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Drives a real screen in a window against the fake. A test programs answers and plants stored
// data first, then opens the screen, which starts a restore, and goes on once that has ended.
// Tests act through the fields and buttons or run the screen's tasks directly, then look at the
// error text, the page shown, the stores and the fake's request log. Calling open() again puts a
// new screen over the same stores, which stands for the next program start.
class SignInScreenTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;
    std::unique_ptr<PageNavigator> navigator;
    SignInScreen* screen = nullptr;
    int languageCalls = 0;

    // The screen is given no origin when built; it finds the fake through this application-wide
    // setting, which therefore has to be in place before open().
    void SetUp() override {
        useServiceOrigin(service.origin());
        setAppLanguage(QStringLiteral("ar"));
    }
    // The language outlives the fixture, so a test that changed it puts Arabic back for the next
    // one.
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Opens the screen as the home page and waits for its restore to end.
    void open() {
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 1000);
        screen = new SignInScreen(
            stores.options(), stores.identityStore(),
            std::make_shared<SecureEmployeeLocalStore>(stores.options()),
            [this] { ++languageCalls; }, [] {});
        navigator->setHome(screen);
        navigator->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    }

    // Opens the screen above a home page, as the store flow does, so its bar offers Back, and
    // makes its window the active one so that keys reach the focused field.
    void openAbovePage() {
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 1000);
        navigator->setHome(new QLabel(QStringLiteral("below")));
        screen = new SignInScreen(
            stores.options(), stores.identityStore(),
            std::make_shared<SecureEmployeeLocalStore>(stores.options()), [] {}, [] {});
        navigator->push(screen);
        navigator->show();
        navigator->activateWindow();
        // QApplication::focusWidget() answers null while no window of the program is active, so
        // the focus checks depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        ASSERT_TRUE(screen->appBar()->isBackVisible());
    }

    // Plants a token and the answer to the restore that sends it, but no identity record; an
    // offline start needs that saved separately. Call it before open(), and register a different
    // answer after it if the restore is to fail.
    void storeSession(const std::string& answerRole, std::optional<long> cafeId,
                      bool platformAdmin = false, bool kiosk = false) {
        PlatformSessionStorage(stores.options()).writeToken(QString::fromStdString(kToken));
        service.on("GET", "/api/v1/auth/session",
                   FakeResponse::json(
                       200, sessionJson("Salma", answerRole, cafeId, platformAdmin, kiosk)));
    }

    // Runs the screen's sign-in task to its end without the button, so the outcome can be checked
    // on the next line. A test that must see the busy state has to click instead.
    void signIn(const QString& email, const QString& password) {
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        runTask(screen->signIn());
    }
};

} // namespace

TEST_F(SignInScreenTest, MissingEmailOrPasswordSendsNothing) {
    open();
    // The blank e-mail is trimmed and so counts as missing. The password is not trimmed: "" is
    // missing, while the single space used further down is not.
    const std::pair<const char*, const char*> inputs[] = {
        {"   ", "pw"}, {"a@b.test", ""}, {"", ""}};
    for (const auto& [email, password] : inputs) {
        SCOPED_TRACE(email);
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        EXPECT_FALSE(runTask(screen->signIn()));
        EXPECT_FALSE(screen->isBusy());
        EXPECT_EQ(screen->error(), QStringLiteral("أدخل البريد وكلمة المرور."));
    }
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/auth/login").empty());
    // The password is taken as typed: a blank one still goes to the service.
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    signIn(" a@b.test ", " ");
    ASSERT_EQ(service.requestsTo("POST", "/api/v1/auth/login").size(), 1u);
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/auth/login")[0].json(),
              (Json{{"email", "a@b.test"}, {"password", " "}}));
}

TEST_F(SignInScreenTest, EnterInThePasswordOrCodeFieldSignsIn) {
    enum class Field { Email, Password, Code };
    struct Case {
        const char* name;
        Field field;
        const char* email;
        const char* password;
        bool sends;
        Field focusAfter;
    };
    // Return in the e-mail field moves on instead of submitting. In the other two it submits, and
    // if something is missing no request goes out and the focus lands on the empty field.
    const Case cases[] = {
        {"e-mail: on to the password", Field::Email, "a@b.test", "pw", false, Field::Password},
        {"password", Field::Password, "a@b.test", "pw", true, Field::Password},
        {"verification code", Field::Code, "a@b.test", "pw", true, Field::Password},
        {"password without an e-mail", Field::Password, "", "pw", false, Field::Email},
        {"code without a password", Field::Code, "a@b.test", "", false, Field::Password},
    };
    const auto fieldOf = [&](Field f) {
        return f == Field::Email      ? screen->emailField()
               : f == Field::Password ? screen->passwordField()
                                      : screen->codeField();
    };
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    openAbovePage();
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->emailField()->setText(QString::fromLatin1(c.email));
        screen->passwordField()->setText(QString::fromLatin1(c.password));
        KitTextField* field = fieldOf(c.field);
        field->lineEdit()->setFocus();
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        if (c.sends) {
            ++sent;
            // The request count alone is not enough: it rises while the answer is still on its way
            // and the fields are disabled. Waiting for idle as well lets the next row set the
            // focus.
            ASSERT_TRUE(waitUntil([&] {
                return service.requestsTo("POST", "/api/v1/auth/login").size() == sent &&
                       !screen->isBusy();
            }));
            EXPECT_EQ(
                service.requestsTo("POST", "/api/v1/auth/login").back().json().value("email", ""),
                "a@b.test");
        } else {
            EXPECT_EQ(QApplication::focusWidget(), fieldOf(c.focusAfter)->lineEdit());
            EXPECT_FALSE(screen->isBusy());
        }
        // Rows that send nothing are checked too, against the unchanged count: it runs 0, 1, 2, 2,
        // 2.
        EXPECT_EQ(service.requestsTo("POST", "/api/v1/auth/login").size(), sent);
    }
}

TEST_F(SignInScreenTest, RefusedSignInLeavesTheFocusOffBack) {
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    openAbovePage();
    screen->emailField()->setText(QStringLiteral("a@b.test"));
    screen->passwordField()->setText(QStringLiteral("wrong"));
    // Return is pressed in a field that is then disabled for the length of the request, and Qt
    // moves the focus off a disabled widget. If it came to rest on Back, the next Return would
    // leave the page.
    screen->passwordField()->lineEdit()->setFocus();
    QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
    // Idle is also true before a request starts, so the error text is what shows that the answer
    // has come in.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->error().isEmpty(); }));
    EXPECT_EQ(screen->error(), QStringLiteral("بيانات غير صحيحة."));

    // Again and again: neither Enter nor Space leaves the page; each tries once more.
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter};
    // Starts at 1 for the request sent from the password field and ends at 4.
    std::size_t sent = 1;
    for (const Qt::Key key : keys) {
        SCOPED_TRACE(int(key));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, screen->appBar()->backButton());
        EXPECT_EQ(focused, shown<KitButton>(screen, QStringLiteral("SignInSubmit")))
            << "the focus stays on the pressed button";
        QTest::keyClick(focused, key);
        ++sent;
        ASSERT_TRUE(waitUntil([&] {
            return service.requestsTo("POST", "/api/v1/auth/login").size() == sent &&
                   !screen->isBusy();
        }));
        EXPECT_EQ(navigator->depth(), 2);
        EXPECT_EQ(navigator->top(), screen);
    }
}

TEST_F(SignInScreenTest, FailureTextsInEachLanguage) {
    struct Case {
        const char* language;
        FakeResponse answer;
        bool stopService;
        QString expected;
    };
    const QString fallbackEn =
        QStringLiteral("The request could not be completed. Check the connection and try again.");
    // The text is picked in this order: a message from the service, trimmed and otherwise shown as
    // it came; the text for 422; the text with the status number for the other failures; and the
    // fallback when there is no usable answer, be it no connection or a body that is not JSON.
    // Arabic and Urdu wrap the number in U+2066 and U+2069, which isolate it as left-to-right
    // inside right-to-left text; the English text has no such marks.
    const Case cases[] = {
        {"ar", FakeResponse::json(422, Json::object()), false, QStringLiteral("بيانات غير صحيحة.")},
        {"en", FakeResponse::json(422, Json::object()), false, QStringLiteral("Check details.")},
        {"ur", FakeResponse::json(422, Json::object()), false,
         QStringLiteral("معلومات درست نہیں ہیں۔")},
        {"ar", FakeResponse::json(500, Json::object()), false,
         QStringLiteral("تعذّر الطلب (\u2066500\u2069).")},
        {"en", FakeResponse::json(503, Json::object()), false, QStringLiteral("Failed (503).")},
        {"ur", FakeResponse::json(500, Json::object()), false,
         QStringLiteral("درخواست ناکام (\u2066500\u2069).")},
        {"en", FakeResponse::json(422, {{"message", "  Account locked.  "}}), false,
         QStringLiteral("Account locked.")},
        {"ar", FakeResponse::json(500, {{"message", "خطأ في الخادم"}}), false,
         QStringLiteral("خطأ في الخادم")},
        {"en", FakeResponse::json(200, Json::object()), true, fallbackEn},
        {"en", FakeResponse::text(200, "not json"), false, fallbackEn},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.expected.toStdString());
        setAppLanguage(QString::fromLatin1(c.language));
        service.on("POST", "/api/v1/auth/login", c.answer);
        if (c.stopService)
            service.stop();
        signIn(QStringLiteral("a@b.test"), QStringLiteral("pw"));
        EXPECT_EQ(screen->error(), c.expected);
        EXPECT_FALSE(screen->session().has_value());
        // The next row needs a connection again, since it checks a body that does not parse and
        // expects the same text.
        if (c.stopService)
            service.restart();
    }
    EXPECT_TRUE(stores.secure->keys().isEmpty());
}

TEST_F(SignInScreenTest, BusyDisablesEveryControlAndShowsTheSpinner) {
    FakeResponse slow = FakeResponse::json(422, Json::object());
    // Holds the answer back for 400 ms, the time in which the checks of the busy state have to
    // run.
    slow.delayMs = 400;
    service.on("POST", "/api/v1/auth/login", slow);
    open();
    screen->emailField()->setText("a@b.test");
    screen->passwordField()->setText("pw");
    // Clicked and not run through runTask, which would return after the answer. The next line
    // expects the screen to be busy as soon as the click returns.
    ASSERT_TRUE(clickShown(navigator.get(), QStringLiteral("SignInSubmit")));
    ASSERT_TRUE(screen->isBusy());
    EXPECT_FALSE(screen->canGoBack());
    EXPECT_NE(shown<ProgressRing>(screen, QStringLiteral("SignInSpinner")), nullptr);
    EXPECT_FALSE(shown<KitButton>(screen, QStringLiteral("SignInSubmit"))->isEnabled());
    EXPECT_FALSE(screen->emailField()->isEnabled());
    EXPECT_FALSE(screen->codeField()->isEnabled());
    EXPECT_FALSE(shown<QCheckBox>(screen, QStringLiteral("SignInRememberBox"))->isEnabled());
    EXPECT_FALSE(shown<QWidget>(screen, QStringLiteral("StoreApplicationEntry"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_TRUE(screen->emailField()->isEnabled());
    EXPECT_EQ(shown<ProgressRing>(screen, QStringLiteral("SignInSpinner")), nullptr);
    EXPECT_TRUE(screen->canGoBack());
}

TEST_F(SignInScreenTest, RememberedCredentialsFillOnlyEmptyFields) {
    PlatformSessionStorage(stores.options()).writeSavedCredentials("kept@b.test", "kept-pw");
    open();
    EXPECT_EQ(screen->emailField()->text(), "kept@b.test");
    EXPECT_EQ(screen->passwordField()->text(), "kept-pw");

    // Each field is judged by itself: the empty e-mail is filled from the saved pair and the typed
    // password stays, even though the two then do not belong together.
    screen->emailField()->setText({});
    screen->passwordField()->setText("typed");
    screen->loadSavedCredentials();
    EXPECT_EQ(screen->emailField()->text(), "kept@b.test");
    EXPECT_EQ(screen->passwordField()->text(), "typed");
}

TEST_F(SignInScreenTest, RememberOffForgetsTheCredentials) {
    PlatformSessionStorage(stores.options()).writeSavedCredentials("old@b.test", "old-pw");
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(200, sessionJson("Salma", "staff", std::nullopt)));
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    open();
    shown<QCheckBox>(screen, QStringLiteral("SignInRememberBox"))->click();
    EXPECT_FALSE(screen->remember());
    screen->codeField()->setText(" 123456 ");
    signIn(QStringLiteral("new@b.test"), QStringLiteral("new-pw"));
    ASSERT_TRUE(screen->session().has_value());
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/auth/login")[0].json().value("code", ""),
              "123456");
    // Signing in with the box off does more than skip the save: it deletes the pair stored
    // earlier.
    EXPECT_FALSE(PlatformSessionStorage(stores.options()).readSavedCredentials().has_value());
    // Password and code are emptied at once; the e-mail stays.
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_EQ(screen->codeField()->text(), "");

    // Sign-out brings the panel back with the e-mail still in it. The password stays empty, as the
    // saved pair is gone and there is nothing to refill it from.
    ASSERT_TRUE(runTask(screen->signOut(*screen->session())));
    EXPECT_NE(shown<SignInPanel>(screen), nullptr);
    EXPECT_EQ(screen->emailField()->text(), "new@b.test");
    EXPECT_EQ(screen->passwordField()->text(), "");
}

TEST_F(SignInScreenTest, RestoredSessionsRouteByStoreIdFirst) {
    enum class Shows { Dashboard, Hub, Workspace };
    struct Case {
        const char* name;
        std::string role;
        std::optional<long> cafeId;
        bool platformAdmin;
        bool kiosk;
        Shows shows;
    };
    // A store id above 0 opens the workspace whatever the role or flags, so the administrator in
    // store 2 lands there. With no id at all an administrator gets the dashboard. The rest get the
    // hub, and that includes an administrator with id 0: an id that is present but not positive is
    // not the same as none.
    const Case cases[] = {
        {"platform administrator, no store id", "owner", std::nullopt, true, false,
         Shows::Dashboard},
        {"platform administrator, store id 0", "owner", 0, true, false, Shows::Hub},
        {"manager without a store", "manager", std::nullopt, false, false, Shows::Hub},
        {"staff with store id -1", "staff", -1, false, false, Shows::Hub},
        {"kiosk with store 3", "kiosk", 3, false, true, Shows::Workspace},
        {"platform administrator in store 2", "owner", 2, true, false, Shows::Workspace},
        {"cashier with store 3", "cashier", 3, false, false, Shows::Workspace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSession(c.role, c.cafeId, c.platformAdmin, c.kiosk);
        open();
        ASSERT_TRUE(screen->session().has_value());
        EXPECT_EQ(shown<PlatformDashboard>(screen) != nullptr, c.shows == Shows::Dashboard);
        EXPECT_EQ(shown<SignedInActions>(screen) != nullptr, c.shows == Shows::Hub);
        EXPECT_EQ(shown<EmployeeShell>(screen) != nullptr, c.shows == Shows::Workspace);
        EXPECT_EQ(shown<SignInPanel>(screen), nullptr);
        // Nobody leaves a signed-in screen by going back.
        EXPECT_FALSE(screen->canGoBack());
        if (c.shows == Shows::Workspace) {
            auto* shell = shown<EmployeeShell>(screen);
            EXPECT_FALSE(shell->api().has_value());
            EXPECT_TRUE(shell->hasIdentityStore());
            EXPECT_TRUE(shell->hasSessionChanged());
            EXPECT_FALSE(shell->hasCapture());
            // No sign-in top bar around the workspace: it stands alone.
            EXPECT_EQ(shown<SignInAppBar>(screen), nullptr);
        }
    }
}

TEST_F(SignInScreenTest, RestoreOutcomes) {
    // Refused: token and identity go, the panel shows.
    storeSession("staff", 3);
    // Saved so that the refusal has an identity to remove; with a token alone the identity check
    // further down would pass for nothing.
    stores.identityStore().saveCurrent(LocalIdentityRecord::fromSession(
        MobileSession::fromJson(sessionJson("Salma", "staff", 3), service.origin()),
        service.origin()));
    // Replaces the 200 that storeSession registered for the same route.
    service.on("GET", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    open();
    EXPECT_FALSE(screen->session().has_value());
    EXPECT_FALSE(screen->api().has_value());
    EXPECT_NE(shown<SignInPanel>(screen), nullptr);
    EXPECT_FALSE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
    EXPECT_FALSE(stores.identityStore().loadCurrent().has_value());

    // Unreachable: the stored identity's session carries on offline.
    storeSession("staff", 3);
    stores.identityStore().saveCurrent(LocalIdentityRecord::fromSession(
        MobileSession::fromJson(sessionJson("Salma", "staff", 3), service.origin()),
        service.origin()));
    service.stop();
    open();
    ASSERT_TRUE(screen->session().has_value());
    EXPECT_EQ(screen->session()->cafeId, 3);
    EXPECT_NE(shown<EmployeeShell>(screen), nullptr);
}

TEST_F(SignInScreenTest, SignInOriginDecidesTheClientAndTheNextRestore) {
    // A second service on its own origin, playing the store that the sign-in answer points to.
    FakeService store;
    Json answer = sessionJson("Salma", "staff", std::nullopt);
    answer["origin"] = store.origin().toString().toStdString();
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, answer));
    open();
    signIn("s@b.test", "pw");
    ASSERT_TRUE(screen->api().has_value());
    EXPECT_EQ(screen->api()->origin(), store.origin());
    // The origin named in the answer does two things: the screen's client moves to it at once, and
    // it is stored under this key for the next start.
    EXPECT_EQ(stores.secret(StoreApplicationEntry::kSignInStoreKey), store.origin().toString());

    // The next start restores against that store, not the default service origin.
    store.on("GET", "/api/v1/auth/session",
             FakeResponse::json(200, sessionJson("Salma", "staff", std::nullopt)));
    open();
    // One request here and none at the default fake shows that the stored origin is read before
    // the restore is sent, not corrected after a first try elsewhere.
    EXPECT_EQ(store.requestsTo("GET", "/api/v1/auth/session").size(), 1u);
    EXPECT_TRUE(service.requestsTo("GET", "/api/v1/auth/session").empty());
    EXPECT_EQ(screen->api()->origin(), store.origin());

    // An answer naming the default origin keeps the default client.
    answer["origin"] = service.origin().toString().toStdString();
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, answer));
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    store.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    ASSERT_TRUE(runTask(screen->signOut(*screen->session())));
    signIn("s@b.test", "pw");
    EXPECT_EQ(screen->api()->origin(), service.origin());
    // The default origin is written as well. If the key were left alone, the next start would
    // still go to the store used before.
    EXPECT_EQ(stores.secret(StoreApplicationEntry::kSignInStoreKey), service.origin().toString());
}

TEST_F(SignInScreenTest, HubSignOutFailureShowsTheBannerUnderTheHub) {
    storeSession("manager", std::nullopt);
    open();
    ASSERT_NE(shown<SignedInActions>(screen), nullptr);
    // A 500 leaves the session in place: the hub stays, the banner joins it and the token is kept,
    // so the same button can be pressed again.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(500, Json::object()));
    shown<KitButton>(screen, QStringLiteral("SignedInSignOut"))->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->error().isEmpty(); }));
    EXPECT_EQ(screen->error(), QStringLiteral("تعذّر الطلب (\u2066500\u2069)."));
    EXPECT_NE(shown<SignedInActions>(screen), nullptr);
    EXPECT_NE(shown<QWidget>(screen, QStringLiteral("SignInErrorBanner")), nullptr);
    EXPECT_TRUE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());

    service.on("DELETE", "/api/v1/auth/session", statusOnly(204));
    shown<KitButton>(screen, QStringLiteral("SignedInSignOut"))->click();
    ASSERT_TRUE(waitUntil([&] { return shown<SignInPanel>(screen) != nullptr; }));
    EXPECT_FALSE(stores.secret(PlatformSessionStorage::kTokenKey).has_value());
    EXPECT_EQ(service.requestsTo("DELETE", "/api/v1/auth/session").size(), 2u);
}

TEST_F(SignInScreenTest, StoreChangedStoresTheNewSessionOnly) {
    storeSession("staff", 3);
    open();
    ASSERT_NE(shown<EmployeeShell>(screen), nullptr);
    MobileSession next = *screen->session();
    next.cafeId = 8;
    next.token = QStringLiteral("store-eight");
    // A session without an origin is refused with StateError before the token is replaced; the
    // stored one is still the old one afterwards.
    next.origin.reset();
    EXPECT_THROW(runTask(screen->storeChanged(next)), StateError);
    EXPECT_EQ(stores.secret(PlatformSessionStorage::kTokenKey), QString::fromStdString(kToken));

    FakeService store;
    next.origin = store.origin();
    runTask(screen->storeChanged(next));
    EXPECT_EQ(stores.secret(PlatformSessionStorage::kTokenKey), QString("store-eight"));
    EXPECT_EQ(stores.secret(StoreApplicationEntry::kSignInStoreKey), store.origin().toString());
    EXPECT_EQ(screen->api()->origin(), store.origin());
    // The shell is looked up again on each poll, so the check holds whether the screen updates the
    // old shell or puts in a new one.
    ASSERT_TRUE(waitUntil([&] {
        auto* shell = shown<EmployeeShell>(screen);
        return shell && shell->session().cafeId == 8;
    }));
}

TEST_F(SignInScreenTest, ReturnedStoreClearsPasswordCodeAndError) {
    open();
    screen->emailField()->setText("a@b.test");
    screen->passwordField()->setText("pw");
    screen->codeField()->setText("1");
    runTask(screen->signIn()); // 404 from the fake: an error to clear
    ASSERT_FALSE(screen->error().isEmpty());
    ASSERT_TRUE(clickShown(screen, QStringLiteral("StoreApplicationEntryButton")));
    ASSERT_EQ(navigator->depth(), 2);
    // Closes the page that the entry opened and hands its result, a store address, back to this
    // screen. The screen then drops the password, the code and the error of the failed try, keeps
    // the e-mail, and does not sign in by itself.
    navigator->pop(QUrl(QStringLiteral("https://new-store.kavlora.test")));
    EXPECT_EQ(screen->emailField()->text(), "a@b.test");
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_EQ(screen->codeField()->text(), "");
    EXPECT_EQ(screen->error(), "");
    EXPECT_FALSE(screen->session().has_value());
}

TEST_F(SignInScreenTest, TextsFollowTheLanguage) {
    open();
    struct Case {
        const char* language;
        const char* title;
        const char* welcome;
        const char* emailLabel;
        // Names the next language in a round, in its own script: Arabic offers English, English
        // offers Urdu, Urdu offers Arabic.
        const char* languageTip;
        const char* submit;
    };
    // The bar and the panel follow the Arabic flag alone, so Urdu keeps the English "Sign in"
    // button although the table knows an Urdu form; the field labels go through appTr.
    const Case cases[] = {
        {"ar", "كافلورا", "أهلًا بك في كافلورا", "البريد الإلكتروني", "English", "تسجيل الدخول"},
        {"en", "Kavlora", "Welcome to Kavlora", "Email address", "اردو", "Sign in"},
        {"ur", "Kavlora", "Welcome to Kavlora", "ای میل", "العربية", "Sign in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        // Sent by hand to the navigator window; the texts checked below sit in widgets inside it,
        // so the change has to be passed down to them.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(navigator.get(), &change);
        EXPECT_EQ(screen->appBar()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(shown<QLabel>(screen, QStringLiteral("SignInTitle"))->text(),
                  QString::fromUtf8(c.welcome));
        EXPECT_EQ(screen->emailField()->labelWidget()->text(), QString::fromUtf8(c.emailLabel));
        EXPECT_EQ(screen->appBar()->languageButton()->toolTip(), QString::fromUtf8(c.languageTip));
        EXPECT_EQ(shown<KitButton>(screen, QStringLiteral("SignInSubmit"))->text(),
                  QString::fromUtf8(c.submit));
    }
    // The click must reach the callback given in open(), and just once although several language
    // changes came before it.
    screen->appBar()->languageButton()->click();
    EXPECT_EQ(languageCalls, 1);
    // The home page has nothing below it: no back control.
    EXPECT_FALSE(screen->appBar()->isBackVisible());
}
