// The demo service that `make demo` runs, driven through the real root: each demo account
// signs in and reaches its first screen. Screenshots go to KAVELORA_TEST_OUTPUT when set.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "auth/platform_dashboard.h"
#include "auth/platform_store_screen.h"
#include "auth/sign_in_screen.h"
#include "auth/signed_in_actions.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kit_text_field.h"
#include "design_system/state_view.h"
#include "employee/employee_error_card.h"
#include "employee/employee_shell.h"
#include "station/station_setup_screen.h"
#include "support/app_harness.h"
#include "support/demo_process.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Does nothing without the output folder. The result of saving is not checked, so a picture that
// cannot be written does not fail the test.
void saveShot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + ".png"));
}

} // namespace

// Runs every account against one demo service, each with its own stores and a new application
// root. The common part signs in through the real form; the switch then follows the first screen
// expected for the account, and the kiosk account gets a second start on the same stores. A failed
// ASSERT ends the whole test, so the accounts after it are not tried.
TEST(DemoAccounts, EachReachesItsFirstScreen) {
    DemoProcess demo;
    // A missing service binary skips the test, while one that is there but yields no valid origin
    // fails it with the service's output.
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    // Must come before the first root is built, so that its requests go to the demo service.
    useServiceOrigin(demo.origin());

    enum class First { Workspace, Hub, Dashboard };
    struct Account {
        const char* email;
        const char* password;
        First first;
        // Set for an account whose second start opens station setup. Its first start still reaches
        // the screen in `first`: the kiosk row expects the workspace, then the station.
        bool stationNextStart;
    };
    const Account accounts[] = {
        {"staff@demo.kavlora.test", "demo-staff-2026", First::Workspace, false},
        {"manager@demo.kavlora.test", "demo-manager-2026", First::Hub, false},
        {"admin@demo.kavlora.test", "demo-admin-2026", First::Dashboard, false},
        {"kiosk@demo.kavlora.test", "demo-kiosk-2026", First::Workspace, true},
        {"owner@demo.kavlora.test", "demo-owner-2026", First::Workspace, false},
        {"commissary@demo.kavlora.test", "demo-commissary-2026", First::Workspace, false},
        {"driver@demo.kavlora.test", "demo-driver-2026", First::Workspace, false},
        {"lead@demo.kavlora.test", "demo-lead-2026", First::Workspace, false},
    };
    for (const Account& account : accounts) {
        SCOPED_TRACE(account.email);
        // New for each account, so no session or identity carries over from the one before. They
        // are declared outside the inner block because the second start reads what the first one
        // left.
        Stores stores;
        // Fixes the interface language before the root reads it; the "Staff" tab is looked up by
        // its English label below.
        stores.preferences->setString("app.language", "en");
        {
            // Lives in a block of its own, so this root is destroyed before a second one opens the
            // same stores.
            KaveloraApp root(stores.preferences, stores.secure, nullptr);
            root.resize(1280, 720);
            root.show();
            ASSERT_TRUE(waitUntil([&] { return root.route() == KaveloraApp::Route::SignIn; }));
            auto* screen = qobject_cast<SignInScreen*>(root.navigator()->home());
            // The form is filled only once the screen has finished its own start-up work.
            ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
            screen->emailField()->setText(account.email);
            screen->passwordField()->setText(account.password);
            ASSERT_TRUE(clickShown(&root, "SignInSubmit"));
            // Both conditions are needed: a session alone may be there while the screen is still
            // working. When the wait runs out, the screen's error text is printed.
            ASSERT_TRUE(waitUntil([&] {
                return screen->session().has_value() && !screen->isBusy();
            })) << screen->error().toStdString();
            // The part before the @, so owner@... gives "owner". It names the screenshots and
            // decides the tab expectation below.
            const QString name = QString::fromLatin1(account.email).section('@', 0, 0);
            switch (account.first) {
            case First::Workspace:
                ASSERT_TRUE(waitUntil([&] { return shown<EmployeeShell>(&root) != nullptr; }));
                EXPECT_EQ(shown<EmployeeShell>(&root)->session().cafeId, 1);
                // The demo serves every store session's overview, so the tabs show.
                ASSERT_TRUE(waitUntil([&] {
                    // Looked up again on each poll, so no pointer to a shell is kept across event
                    // processing, and a moment without one counts as not ready.
                    auto* shell = shown<EmployeeShell>(&root);
                    return shell && shell->overview().has_value() && !shell->isLoading();
                }));
                // Checked both ways: the tab must be there for owner and lead, and must be absent
                // for staff, kiosk, commissary and driver.
                EXPECT_EQ(shown<EmployeeShell>(&root)->tabLabels().contains("Staff"),
                          name == "owner" || name == "lead");
                break;
            case First::Hub: {
                // No wait here: the hub has to be in place as soon as the session is set and the
                // screen is idle.
                ASSERT_NE(shown<SignedInActions>(&root), nullptr);
                EXPECT_NE(root.findChild<QWidget*>("HubApprovals"), nullptr);
                // The workspace of a session without a store has no overview to show: its
                // error card, and the session stays.
                tap(root.findChild<QWidget*>("HubEmployee"));
                auto* shell = qobject_cast<EmployeeShell*>(root.navigator()->top());
                ASSERT_NE(shell, nullptr);
                // The error card is built from the outcome of loading, so the body is read only
                // after loading has ended.
                ASSERT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
                auto* card = qobject_cast<EmployeeErrorCard*>(shell->bodyContent());
                ASSERT_NE(card, nullptr);
                EXPECT_EQ(card->messageLabel()->text(),
                          "تعذّر تحميل البيانات. اتصل بالإنترنت أول مرة.");
                // The failed load must neither close the page nor end the session held by the
                // sign-in screen underneath.
                EXPECT_EQ(root.navigator()->top(), shell);
                EXPECT_TRUE(screen->session().has_value());
                saveShot(&root, "demo-manager-workspace");
                // Back to the hub, so the shared screenshot after the switch shows the manager's
                // first screen and not the workspace.
                root.navigator()->pop();
                break;
            }
            case First::Dashboard: {
                ASSERT_NE(shown<PlatformDashboard>(&root), nullptr);
                // Taken here because the steps below leave the dashboard; the shared screenshot
                // after the switch skips this case for the same reason.
                saveShot(&root, "demo-" + name);
                tap(root.findChild<GlassListTile*>("PlatformManageStores"));
                auto* picker = qobject_cast<PlatformStoreScreen*>(root.navigator()->top());
                ASSERT_NE(picker, nullptr);
                // The list is loaded asynchronously, so the store count and the tile for store 2
                // are only reliable in the Content state.
                ASSERT_TRUE(waitUntil(
                    [&] { return picker->stateView()->state() == StateView::State::Content; }));
                EXPECT_EQ(picker->stores().size(), 2);
                saveShot(&root, "demo-admin-stores");
                tap(picker->findChild<GlassListTile*>("PlatformStore-2"));
                ASSERT_TRUE(waitUntil([&] {
                    return qobject_cast<EmployeeShell*>(root.navigator()->top()) != nullptr;
                }));
                saveShot(&root, "demo-admin-store-2");
                // Signs out of the store's shell that lies on top of the picker.
                qobject_cast<EmployeeShell*>(root.navigator()->top())->signOut();
                // The picker must still exist after the sign-out, and its opening must have ended
                // before the block destroys the root.
                ASSERT_TRUE(waitUntil([&] { return !picker->isOpening(); }));
                break;
            }
            }
            if (account.first != First::Dashboard)
                saveShot(&root, "demo-" + name);
        }
        if (account.stationNextStart) {
            // A kiosk identity opens station setup from the next start on.
            KaveloraApp again(stores.preferences, stores.secure, nullptr);
            again.resize(1280, 720);
            again.show();
            // The route is compared only after the stored identity has been looked at; before that
            // it would not yet reflect the kiosk sign-in of the first start.
            ASSERT_TRUE(waitUntil([&] { return again.identityChecked(); }));
            EXPECT_EQ(again.route(), KaveloraApp::Route::StationSetup);
            // It registers, shows its pairing code, refreshes into the station display and
            // opens the menu.
            auto* station = qobject_cast<StationSetupScreen*>(again.navigator()->home());
            ASSERT_NE(station, nullptr);
            // Waits for the button as well as for the end of both loading phases, since the click
            // that follows is tried just once.
            ASSERT_TRUE(waitUntil([&] {
                return !station->isInitializing() && !station->isLoading() &&
                       shown<QAbstractButton>(station, "StationRegister");
            }));
            ASSERT_TRUE(clickShown(station, "StationRegister"));
            // Registration is complete for the test when the code is on screen, not merely when
            // the station stops being busy.
            ASSERT_TRUE(waitUntil([&] {
                return !station->isBusy() && shown<QLabel>(station, "StationPairCode");
            })) << station->error().toStdString();
            saveShot(&again, "demo-kiosk-station-code");
            ASSERT_TRUE(clickShown(station, "StationRefreshStatus"));
            // The display is created by the status refresh and is null until then, so it is
            // fetched only after this wait.
            ASSERT_TRUE(waitUntil([&] { return station->stationDisplay() != nullptr; }))
                << station->error().toStdString();
            QWidget* display = station->stationDisplay();
            // The polled condition does the clicking itself. Either form of the menu button will
            // do, and the wait ends at the first click that succeeds, so the menu is opened once.
            ASSERT_TRUE(waitUntil([&] {
                return clickShown(display, "StationMenuButton") ||
                       clickShown(display, "StationMenuIconButton");
            }));
            auto* menu = qobject_cast<KioskMenuScreen*>(again.navigator()->top());
            ASSERT_NE(menu, nullptr);
            // The end of loading says nothing about success, so the catalog is checked separately.
            ASSERT_TRUE(waitUntil([&] { return !menu->isLoading(); }));
            EXPECT_TRUE(menu->catalog().has_value());
            saveShot(&again, "demo-kiosk-menu");
        }
    }
}
