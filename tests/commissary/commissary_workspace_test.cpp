// The workspace's Commissary tab hands the screen the root's preferences and its offline flag.
#include "commissary/commissary_screen.h"
#include "commissary_test_support.h"
#include "design_system/confirm_dialog.h"
#include "employee/employee_views_stack.h"
#include "platform/preferences.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPointer>
#include <gtest/gtest.h>

// Updates one employee stack twice with the same session, service and preferences, online and then
// offline, and checks that the second update keeps the Commissary screen. The online load has to
// finish first, because the offline half reads the dashboard it brought and picks up that
// dashboard's first manifest. The test holds the same preferences object as the stack, so what the
// screen stores can be read back directly.
TEST(CommissaryWorkspaceTab, KeepsTheStoresScreenAndFollowsTheOfflineFlag) {
    FakeService service;
    service.on("GET", "/api/v1/commissary/dashboard",
               FakeResponse::json(200, commissaryTest::dashboardJson()));
    auto preferences = Preferences::open(QString());
    EmployeeViewsStack stack;
    stack.resize(1000, 800);
    stack.show();
    const auto args = [&](bool offline) {
        EmployeeViewsStack::Args a;
        a.session = commissaryTest::session();
        a.api = MobileAuthApi(service.origin());
        a.offline = offline;
        a.storage.preferences = preferences;
        a.shownIndex = 2; // Home, Attendance, Commissary, My Account
        return a;
    };
    stack.update(args(false));
    // A QPointer becomes null if the stack deletes the screen, so the comparison after the second
    // update cannot match a stale address.
    QPointer<CommissaryScreen> screen =
        qobject_cast<CommissaryScreen*>(stack.body(EmployeeTab::Commissary));
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isOffline());
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // The catalog went to the root's preferences.
    EXPECT_TRUE(preferences->contains("commissary_cached_items"));

    stack.update(args(true));
    deliverPostedEvents();
    EXPECT_EQ(stack.body(EmployeeTab::Commissary), screen.data()) << "same store, same screen";
    EXPECT_TRUE(screen->isOffline());
    EXPECT_EQ(screen->dashboard()->activeManifests.size(), 2) << "what it shows stays";
    // A write now goes to the outbox in the root's preferences.
    ConfirmDialog::setNextAnswer(true);
    runTask(screen->handlePickup(screen->dashboard()->activeManifests.first()));
    ConfirmDialog::clearNextAnswers();
    EXPECT_EQ(screen->pendingCount(), 1);
    EXPECT_TRUE(preferences->getString("commissary_offline_outbox")
                    .value_or("")
                    .contains("pickup_transit"));
    // Together with the outbox check this shows that the pickup was queued instead of posted, not
    // queued as well as posted.
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/commissary/manifests/41/pickup").empty());
}
