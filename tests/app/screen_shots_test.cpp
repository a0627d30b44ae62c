// Pictures of the first pages of the app as the root shows them, in every language and
// appearance at the desktop's default and smallest window sizes (support/picture_set.h says
// which are drawn and where they go), for a person to look at. Each picture also shows what the
// frame promises: the page's main action in view, and nothing drawn outside the window.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "auth/sign_in_panel.h"
#include "auth/sign_in_screen.h"
#include "auth/signed_in_actions.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_test_support.h"
#include "design_system/kit_text_field.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "onboarding/store_application_screen.h"
#include "support/app_harness.h"
#include "support/demo_employee_routes.h"
#include "support/picture_set.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace harness;

namespace {

using pictures::kSizes;
using pictures::Look;

// Each look gets a fresh fixture, since googletest builds one per test: its own service, its own
// stores and so its own saved language and mode. A test prepares the answers and the stores,
// builds a root with makeRoot, waits with ready and then takes pictures with shoot. The roots are
// locals of the test bodies, so they are gone before TearDown runs and before the service and the
// stores are destroyed.
class ScreenShots : public ::testing::TestWithParam<Look> {
protected:
    FakeService service;
    Stores stores;

    void SetUp() override {
        // A skip here returns from SetUp and the test body does not run, but TearDown still does.
        // What TearDown resets must therefore not depend on the lines below having run.
        if (!pictures::drawn(GetParam()))
            GTEST_SKIP() << "drawn only into the full picture set (KAVELORA_PICTURES)";
        useServiceOrigin(service.origin());
        // Without motion a picture does not catch a transition half way, so the same page gives
        // the same picture on each run.
        KitMotion::setReducedMotion(true);
        // The look reaches the root through the preferences handed to its constructor, so both
        // values have to be stored before makeRoot is called.
        stores.preferences->setString("app.language", QString::fromLatin1(GetParam().language));
        stores.preferences->setBool("app.darkMode", GetParam().mode == ThemeMode::Dark);
    }
    void TearDown() override {
        // An empty optional takes the override away again instead of forcing motion on. Motion,
        // theme and language belong to the process and not to the fixture, so without these resets
        // the next test in the same binary would start with this look.
        KitMotion::setReducedMotion(std::nullopt);
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }

    // The size is set before the window is shown, so the first page is laid out at that size from
    // the start. FailedSignInAndSignOut relies on this when it passes each size in turn.
    std::unique_ptr<KaveloraApp> makeRoot(QSize size = kSizes[0]) {
        auto root = std::make_unique<KaveloraApp>(stores.preferences, stores.secure, nullptr);
        root->resize(size);
        root->show();
        return root;
    }

    // Home is read again on each try because the root may not have put its first page there yet.
    // The signed-in tests use this too: the hub and the platform dashboard are reached with the
    // sign-in screen still as home. False means that the wait ran out.
    static bool ready(KaveloraApp& root) {
        return waitUntil([&] {
            auto* screen = qobject_cast<SignInScreen*>(root.navigator()->home());
            return screen && !screen->isBusy();
        });
    }

    // Call it before makeRoot. It drops the remembered identity and stores a token, so the next
    // root has a session to ask about, and the service then answers that question with `answer`.
    void restoreAs(const Json& answer) {
        stores.identityStore().clearCurrent();
        PlatformSessionStorage(stores.options()).writeToken(QString::fromStdString(kToken));
        service.on("GET", "/api/v1/auth/session", FakeResponse::json(200, answer));
    }

    // Saves the root at every size; `mainAction` (if any) must be in view at each.
    void shoot(KaveloraApp& root, const QString& page, const QString& mainAction = {},
               QList<QSize> sizes = pictures::sizes()) {
        // The root keeps the last size after the loop, so a later step of the test works in that
        // window and not in the one makeRoot made.
        for (const QSize size : sizes) {
            SCOPED_TRACE(page.toStdString() + " " + std::to_string(size.width()));
            root.resize(size);
            // One pass is not enough: handling the resize can post further layout and paint
            // events, which are only handled by a later pass.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            if (!mainAction.isEmpty()) {
                // The search starts at the top page, so a widget of the same name on a page
                // beneath it does not count as the action in view.
                QWidget* action = shown<QWidget>(root.navigator()->top(), mainAction);
                // A failed ASSERT returns from shoot only; the calling test goes on with its next
                // line.
                ASSERT_NE(action, nullptr);
                // The action's own corner is mapped into the root's coordinates, and the whole
                // rectangle has to fit. In a window 720 high, a button 40 high at y 700 would end
                // at 740 and fail, although its top half is visible.
                const QRect inRoot(action->mapTo(&root, QPoint()), action->size());
                EXPECT_TRUE(root.rect().contains(inRoot))
                    << mainAction.toStdString() << " at " << inRoot.y();
            }
            const QImage image = root.grab().toImage();
            const QString path = pictures::path(page, GetParam(), size);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // The size is read back from the disk, so this also notices a save that reported
            // success but left next to nothing in the file.
            EXPECT_GT(QFileInfo(path).size(), 2000);
        }
    }
};

} // namespace

// The form's button has to be in view at each size. The application page is given no main action,
// so its pictures are taken without that check.
TEST_P(ScreenShots, SignInAndTheStoreApplication) {
    auto root = makeRoot();
    ASSERT_TRUE(ready(*root));
    shoot(*root, QStringLiteral("sign-in"), QStringLiteral("SignInSubmit"));
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("StoreApplicationEntryButton")));
    // Declared outside the wait so that the page found by the last try can still be used after it;
    // the same pattern returns in the other tests.
    StoreApplicationScreen* application = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        application = qobject_cast<StoreApplicationScreen*>(root->navigator()->top());
        return application && !application->isBusy();
    }));
    shoot(*root, QStringLiteral("store-application"));
}

TEST_P(ScreenShots, SignInWhileItWaits) {
    FakeResponse stalled;
    // A stalled answer keeps the request open, so the screen stays busy for as long as the
    // pictures take. With a normal answer the waiting state could be over before the first one.
    stalled.stall = true;
    service.on("POST", "/api/v1/auth/login", stalled);
    auto root = makeRoot();
    ASSERT_TRUE(ready(*root));
    auto* screen = qobject_cast<SignInScreen*>(root->navigator()->home());
    screen->emailField()->setText(QStringLiteral("salma@kavlora.test"));
    screen->passwordField()->setText(QStringLiteral("secret"));
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
    // There is no wait here: the click itself has to make the screen busy before it returns.
    ASSERT_TRUE(screen->isBusy());
    shoot(*root, QStringLiteral("sign-in-waiting"), QStringLiteral("SignInSubmit"));
}

TEST_P(ScreenShots, FailedSignInAndSignOut) {
    // At each size from the start: the message shows where the window is when it appears.
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    // The sign-out answer is set up once for all sizes, next to the failing sign-in; each round
    // uses both.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(500, Json::object()));
    for (const QSize size : pictures::sizes()) {
        SCOPED_TRACE(size.width());
        {
            // The second half of the previous round leaves a token behind. Without clearing it and
            // the identity, the next root would restore that session and show the hub instead of
            // the form.
            stores.identityStore().clearCurrent();
            PlatformSessionStorage(stores.options()).deleteToken();
            // The enclosing block ends this root's life before the second one is built, so two
            // roots never work on the same stores at once.
            auto root = makeRoot(size);
            ASSERT_TRUE(ready(*root));
            auto* screen = qobject_cast<SignInScreen*>(root->navigator()->home());
            screen->emailField()->setText(QStringLiteral("salma@kavlora.test"));
            screen->passwordField()->setText(QStringLiteral("wrong"));
            ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
            ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
            // Only the current size is passed on: resizing this root to the others would show a
            // message that had appeared in a different window.
            shoot(*root, QStringLiteral("sign-in-failed"), QStringLiteral("SignInErrorBanner"),
                  {size});
        }
        restoreAs(sessionJson("Salma Haddad", "manager", std::nullopt));
        auto root = makeRoot(size);
        ASSERT_TRUE(ready(*root));
        auto* screen = qobject_cast<SignInScreen*>(root->navigator()->home());
        ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignedInSignOut")));
        // Both conditions are needed. Not being busy would also hold for a sign-out that ended
        // without a message, and the message is what the picture is about.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->error().isEmpty(); }));
        shoot(*root, QStringLiteral("hub-sign-out-failed"), QStringLiteral("SignInErrorBanner"),
              {size});
    }
}

TEST_P(ScreenShots, SignedInHub) {
    restoreAs(sessionJson("Salma Haddad", "manager", std::nullopt));
    auto root = makeRoot();
    ASSERT_TRUE(ready(*root));
    ASSERT_NE(shown<SignedInActions>(root.get()), nullptr);
    shoot(*root, QStringLiteral("hub"), QStringLiteral("SignedInSignOut"));

    FakeResponse stalled;
    stalled.stall = true;
    // Set only now, after the restored hub has been drawn, so the sign-out that follows hangs and
    // its button stays busy for the picture.
    service.on("DELETE", "/api/v1/auth/session", stalled);
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignedInSignOut")));
    // The button is looked up again after the click, which also proves that it is still shown
    // while the sign-out runs.
    auto* signOut = shown<KitButton>(root.get(), QStringLiteral("SignedInSignOut"));
    ASSERT_NE(signOut, nullptr);
    EXPECT_TRUE(signOut->isBusy());
    shoot(*root, QStringLiteral("hub-signing-out"), QStringLiteral("SignedInSignOut"), {kSizes[0]});
}

TEST_P(ScreenShots, PlatformDashboard) {
    restoreAs(sessionJson("Salma Haddad", "owner", std::nullopt, true));
    auto root = makeRoot();
    ASSERT_TRUE(ready(*root));
    shoot(*root, QStringLiteral("platform-dashboard"), QStringLiteral("PlatformManageStores"));
}

TEST_P(ScreenShots, EmployeeHome) {
    // The owner of two stores gets the statistics first; a cashier gets today's shift first.
    for (const char* role : {"owner", "cashier"}) {
        SCOPED_TRACE(role);
        // The demo gets the same employee whatever string it asks with. `role` is captured by
        // value, and as it points to a string literal it stays valid for as long as the service
        // keeps the function.
        installEmployeeDemo(service, [role](const std::string&) {
            DemoEmployee who;
            // The comparison goes through std::string because `==` on two char pointers would
            // compare addresses and not the text.
            who.userId = std::string(role) == "owner" ? 13 : 11; // people of the demo's board
            who.name = "ليلى حسن";
            who.email = "layla@demo.kavlora.test";
            who.role = role;
            who.storeId = 1;
            who.stores = {{1, "فرع المنصور"}};
            if (std::string(role) == "owner")
                who.stores.emplace_back(2, "فرع الكرادة");
            return std::optional<DemoEmployee>(who);
        });
        restoreAs(sessionJson("ليلى حسن", role, 1));
        auto root = makeRoot();
        EmployeeShell* shell = nullptr;
        // The card is part of the condition, since a shell that has finished loading may not have
        // laid out its home page yet.
        ASSERT_TRUE(waitUntil([&] {
            shell = shown<EmployeeShell>(root.get());
            return shell && !shell->isLoading() && shown<QWidget>(shell, "HomeProfileCard");
        }));
        // The role becomes part of the file name, as in employee-home-owner, so the second round
        // does not overwrite the pictures of the first.
        shoot(*root, QStringLiteral("employee-home-") + QString::fromLatin1(role),
              QStringLiteral("HomeProfileCard"));
    }
}

// Each look in the list becomes a test of its own; SetUp then skips those the current picture set
// leaves out. The look's name is used as the suffix, so a single look can be run with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Looks, ScreenShots, ::testing::ValuesIn(pictures::kLooks),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             return info.param.name();
                         });
