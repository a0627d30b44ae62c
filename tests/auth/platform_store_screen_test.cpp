// The platform administrator's store picker against two loopback fakes (the platform and a
// store): the list states, a store visit with its sign-out, the failures that show the
// snack bar, and the store token that must not outlive a picker closed mid-switch.
#include "app/page_navigator.h"
#include "auth/platform_dashboard.h"
#include "auth/platform_store_screen.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_page.h"
#include "design_system/kit_button.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "employee/account_deletion_entry.h"
#include "employee/employee_shell.h"
#include "employee/platform_account_entries.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Only North and South are well formed: the second entry has a text id and the third no name. The
// counts of two stores in the tests below rest on this.
const Json kTwoStores = Json::parse(
    R"({"stores":[{"id":1,"name":"North"},{"id":"2","name":"Bad id"},{"id":3},{"id":4,"name":"South"}]})");

// Two separate fakes let a test tell which server a token was sent to. The navigator is declared
// after the services and the stores, so it is destroyed before them.
class StorePickerTest : public ::testing::Test {
protected:
    FakeService platform;
    FakeService store;
    Stores stores;
    PageNavigator navigator;
    // Turns null once the screen is destroyed, which is how a test sees that a closed picker is
    // really gone.
    QPointer<PlatformStoreScreen> picker;

    // English is set because the tests compare visible texts. The store's sign-out answers 204
    // unless a test replaces it.
    void SetUp() override {
        useServiceOrigin(platform.origin());
        setAppLanguage(QStringLiteral("en"));
        platform.on("GET", "/api/v1/auth/stores", FakeResponse::json(200, kTwoStores));
        store.on("DELETE", "/api/v1/auth/session", statusOnly(204));
        navigator.setHome(new QLabel("dashboard"));
        navigator.resize(700, 800);
        navigator.show();
    }
    // The language is set through a free function and outlives the fixture, so it must not stay
    // English for the tests that follow.
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    static MobileSession admin() {
        MobileSession s;
        s.token = QStringLiteral("platform-token");
        s.name = QStringLiteral("Platform Admin");
        s.userId = 1;
        s.role = QStringLiteral("owner");
        s.isPlatformAdmin = true;
        return s;
    }

    // Returns once the picker has left Loading, whatever state came next, so the caller checks
    // which. A time-out here fails the test but only leaves this helper; the caller's next lines
    // still run.
    void openPicker() {
        picker =
            new PlatformStoreScreen(MobileAuthApi(platform.origin()), admin(),
                                    std::make_shared<SecureEmployeeLocalStore>(stores.options()));
        navigator.push(picker);
        ASSERT_TRUE(
            waitUntil([&] { return picker->stateView()->state() != StateView::State::Loading; }));
    }

    // The store id is 4 whichever tile was tapped. Tests that need a broken answer change a single
    // field of a copy.
    Json switchAnswer() const {
        return {{"origin", store.origin().toString().toStdString()},
                {"token", "store-token"},
                {"cafe_id", 4},
                {"role", "owner"}};
    }

    // Null when no tile for that id is left showing, which ListStates uses to prove that a
    // malformed entry got no tile. isHidden() looks at the tile itself, while isVisible() would
    // also be false when a parent is not shown.
    GlassListTile* storeTile(qint64 id) const {
        // Also while the workspace covers the picker; deleted-later tiles are hidden.
        for (auto* tile :
             picker->findChildren<GlassListTile*>(QStringLiteral("PlatformStore-%1").arg(id)))
            if (!tile->isHidden())
                return tile;
        return nullptr;
    }

    QString snack() const {
        SnackBarHost* host = picker->page()->snackBars();
        return host->isShowing() ? host->currentText() : QString();
    }
};

} // namespace

TEST_F(StorePickerTest, ListStates) {
    openPicker();
    ASSERT_EQ(picker->stateView()->state(), StateView::State::Content);
    QStringList names;
    for (const PlatformStore& s : picker->stores())
        names << s.name;
    EXPECT_EQ(names, (QStringList{"North", "South"}));
    EXPECT_NE(storeTile(1), nullptr);
    EXPECT_NE(storeTile(4), nullptr);
    EXPECT_EQ(storeTile(2), nullptr);

    struct Case {
        const char* name;
        FakeResponse answer;
        StateView::State state;
        QString message;
    };
    // An empty list and a missing one differ: the first is the Empty state with its text, the
    // second an Error. The server's "boom" is not passed on; the message stays empty.
    const Case cases[] = {
        {"empty list", FakeResponse::json(200, {{"stores", Json::array()}}),
         StateView::State::Empty, QStringLiteral("No stores available.")},
        {"service failure", FakeResponse::json(500, {{"message", "boom"}}), StateView::State::Error,
         QString()},
        {"no list", FakeResponse::json(200, Json::object()), StateView::State::Error, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.on("GET", "/api/v1/auth/stores", c.answer);
        // Back to the home page first, so each case gets a new picker that loads the answer set
        // just above.
        navigator.popUntil(navigator.home());
        openPicker();
        EXPECT_EQ(picker->stateView()->state(), c.state);
        EXPECT_EQ(picker->stateView()->message(), c.message);
    }

    // The failure shows only "Try again", which asks again.
    ASSERT_EQ(picker->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(picker->stateView()->retryButton()->text(), "Try again");
    // The good answer has to be in place before the click, which sends the new request.
    platform.on("GET", "/api/v1/auth/stores", FakeResponse::json(200, kTwoStores));
    picker->stateView()->retryButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return picker->stateView()->state() == StateView::State::Content; }));
    const auto asked = platform.requestsTo("GET", "/api/v1/auth/stores");
    EXPECT_EQ(asked.back().header("authorization"), "Bearer platform-token");
}

TEST_F(StorePickerTest, VisitSignsTheStoreSessionOutAfterwards) {
    platform.on("POST", "/api/v1/employee/switch-store", FakeResponse::json(200, switchAnswer()));
    store.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    openPicker();
    tap(storeTile(4));
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<EmployeeShell*>(navigator.top()) != nullptr; }));
    // The picker counts as opening for the whole visit, not just during the switch request, and
    // its other tile stays busy until the visit is over.
    EXPECT_TRUE(picker->isOpening());
    EXPECT_TRUE(storeTile(1)->isBusy());

    const auto switches = platform.requestsTo("POST", "/api/v1/employee/switch-store");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].json(), (Json{{"store_id", 4}}));
    EXPECT_EQ(switches[0].header("authorization"), "Bearer platform-token");

    auto* shell = qobject_cast<EmployeeShell*>(navigator.top());
    // A blend of two sources: token, store id and origin come from the switch answer; name, user
    // id and administrator flag match admin(). The role is "owner" in both, so it doesn't show
    // which one was used. Read the session before signOut() below, which takes the shell off the
    // navigator.
    const MobileSession& visit = shell->session();
    EXPECT_EQ(visit.token, "store-token");
    EXPECT_EQ(visit.cafeId, 4);
    EXPECT_EQ(visit.role, QString("owner"));
    EXPECT_EQ(visit.origin, store.origin());
    EXPECT_EQ(visit.name, "Platform Admin");
    EXPECT_EQ(visit.userId, 1);
    EXPECT_TRUE(visit.isPlatformAdmin);
    EXPECT_FALSE(visit.isKiosk || visit.canViewMenu || visit.canManageMenu);
    EXPECT_FALSE(shell->api().has_value());
    EXPECT_FALSE(shell->hasIdentityStore());
    EXPECT_FALSE(shell->hasSessionChanged());
    EXPECT_FALSE(shell->hasLanguageAction());
    // Nothing of the visit is stored.
    EXPECT_TRUE(stores.secure->keys().isEmpty());

    // The picker is on top again at once, while the DELETE to the store may still be running;
    // hence the wait for isOpening() to drop before the requests are counted.
    shell->signOut();
    EXPECT_EQ(navigator.top(), picker);
    ASSERT_TRUE(waitUntil([&] { return !picker->isOpening(); }));
    const auto signOuts = store.requestsTo("DELETE", "/api/v1/auth/session");
    ASSERT_EQ(signOuts.size(), 1u);
    EXPECT_EQ(signOuts[0].header("authorization"), "Bearer store-token");
    // The administrator's own session has to survive the visit, so the platform gets no sign-out.
    EXPECT_TRUE(platform.requestsTo("DELETE", "/api/v1/auth/session").empty());
    // 401 counts as signed out: no message.
    EXPECT_EQ(snack(), "");
    EXPECT_FALSE(storeTile(1)->isBusy());
}

TEST_F(StorePickerTest, FailuresShowTheSnackBar) {
    struct Case {
        const char* name;
        FakeResponse switchAnswer;
        int storeSignOut;
        bool visits;
    };
    Json noOrigin = switchAnswer();
    noOrigin.erase("origin");
    Json refusedOrigin = switchAnswer();
    refusedOrigin["origin"] = "http://example.com";
    Json textStoreId = switchAnswer();
    textStoreId["cafe_id"] = "4";
    // The first four end without a visit. In the last the visit works, and the store's 500 to the
    // sign-out brings up the same message.
    const Case cases[] = {
        {"answer without origin", FakeResponse::json(200, noOrigin), 204, false},
        {"refused origin", FakeResponse::json(200, refusedOrigin), 204, false},
        {"store id as text", FakeResponse::json(200, textStoreId), 204, false},
        {"switch refused", FakeResponse::json(403, {{"message", "no"}}), 204, false},
        {"store sign-out failed", FakeResponse::json(200, switchAnswer()), 500, true},
    };
    openPicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message left by the previous case could satisfy the check below even
        // if this case showed none.
        picker->page()->snackBars()->hideCurrent();
        platform.on("POST", "/api/v1/employee/switch-store", c.switchAnswer);
        store.on("DELETE", "/api/v1/auth/session", statusOnly(c.storeSignOut));
        tap(storeTile(1));
        if (c.visits) {
            ASSERT_TRUE(waitUntil([&] { return qobject_cast<EmployeeShell*>(navigator.top()); }));
            qobject_cast<EmployeeShell*>(navigator.top())->signOut();
        }
        ASSERT_TRUE(waitUntil([&] { return !picker->isOpening(); }));
        EXPECT_EQ(navigator.top(), picker);
        EXPECT_EQ(snack(), "Could not open the store.");
        EXPECT_EQ(picker->page()->snackBars()->currentDuration(), std::chrono::milliseconds(4000));
        // A failed visit leaves the loaded list in place, so the next case can tap the same tile.
        EXPECT_EQ(picker->stores().size(), 2);
    }
}

TEST_F(StorePickerTest, StoreTokenIsSignedOutWhenThePickerClosedDuringTheSwitch) {
    FakeResponse slow = FakeResponse::json(200, switchAnswer());
    // Keeps the switch request in flight long enough to close the picker before the answer, and
    // with it the store token, arrives.
    slow.delayMs = 300;
    platform.on("POST", "/api/v1/employee/switch-store", slow);
    openPicker();
    tap(storeTile(4));
    ASSERT_TRUE(picker->isOpening());
    // Back is allowed while opening; the opening goes on without the page.
    ASSERT_TRUE(navigator.maybePop());
    // Waits on the store's log and not on the picker, which may already be destroyed; the sign-out
    // has to be sent without it.
    ASSERT_TRUE(
        waitUntil([&] { return store.requestsTo("DELETE", "/api/v1/auth/session").size() == 1; }));
    EXPECT_EQ(store.requestsTo("DELETE", "/api/v1/auth/session")[0].header("authorization"),
              "Bearer store-token");
    // Only the home page is left, so the late answer did not open a shell.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(picker.isNull());
}

TEST_F(StorePickerTest, DashboardOpensThePickerAndListsTheAdministratorEntries) {
    auto* home = new QWidget;
    int signOuts = 0;
    // The false is the busy flag; the second dashboard below passes true. Both callbacks raise the
    // same counter.
    auto* dashboard = new PlatformDashboard(
        MobileAuthApi(platform.origin()), admin(), false, [&] { ++signOuts; },
        std::make_shared<SecureEmployeeLocalStore>(stores.options()), home);
    navigator.setHome(home);
    EXPECT_EQ(shown<QLabel>(dashboard)->text(), "Kavlora platform dashboard");
    QStringList entries;
    // The names are compared as a whole list, so a missing, extra or moved entry fails.
    for (auto* tile : dashboard->findChildren<GlassListTile*>())
        entries << tile->objectName();
    EXPECT_EQ(entries, (QStringList{"PlatformDashboardHeader", "PlatformManageStores",
                                    "StoreApplicationReviewEntry", "ReleaseManagementEntry",
                                    "AccountDeletionRequestsEntry", "AccountDeletionEntry"}));
    dashboard->signOutButton()->click();
    EXPECT_EQ(signOuts, 1);

    tap(dashboard->findChild<GlassListTile*>("PlatformManageStores"));
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_NE(qobject_cast<PlatformStoreScreen*>(navigator.top()), nullptr);

    // While the sign-in screen is busy neither the sign-out nor the stores entry reacts.
    navigator.popUntil(home);
    auto* busyHome = new QWidget;
    auto* busy = new PlatformDashboard(
        MobileAuthApi(platform.origin()), admin(), true, [&] { ++signOuts; },
        std::make_shared<SecureEmployeeLocalStore>(stores.options()), busyHome);
    navigator.setHome(busyHome);
    EXPECT_FALSE(busy->signOutButton()->isEnabled());
    // The tile is still there to tap while busy, but it must push nothing, so the depth stays at
    // 1.
    tap(busy->findChild<GlassListTile*>("PlatformManageStores"));
    EXPECT_EQ(navigator.depth(), 1);
}
