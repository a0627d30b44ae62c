// The workspace body against the loopback fake: the skeleton while the overview loads, the
// error card when there is none, else the tab views, and nothing standing beside them.
#include "app/page_navigator.h"
#include "design_system/kit_button.h"
#include "employee/employee_app_bar.h"
#include "employee/employee_error_card.h"
#include "employee/employee_shell.h"
#include "employee/employee_tab_bar.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"
#include "support/workspace_home.h"

#include <QAbstractButton>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace harness;

class EmployeeShellBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        navigator.resize(1280, 720);
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("shell-token");
        s.name = QStringLiteral("Lina");
        s.userId = 9;
        s.cafeId = 5;
        s.role = QStringLiteral("manager");
        s.origin = service.origin();
        return s;
    }

    // What the user can press below the top bar.
    static QStringList bodyButtons(const EmployeeShell* shell) {
        QStringList names;
        for (QAbstractButton* button : shell->findChildren<QAbstractButton*>())
            if (button->isVisible() && !shell->appBar()->isAncestorOf(button))
                names.append(button->objectName());
        names.sort();
        return names;
    }

    FakeService service;
    PageNavigator navigator;
};

TEST_F(EmployeeShellBodyTest, SkeletonThenErrorCardThenTabsWithNothingBeside) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    service.on("GET", kOverviewPath, [released, &calls](const RecordedRequest&) {
        if (calls++ == 0) {
            released.wait_for(std::chrono::seconds(30));
            return FakeResponse::json(500, Json::object());
        }
        return FakeResponse::json(200, workspaceOverview(5, 9));
    });
    int signOuts = 0;
    auto* shell = new EmployeeShell(
        session(), [&] { ++signOuts; }, std::nullopt, nullptr);
    navigator.setHome(shell);
    navigator.show();

    // Loading: the skeleton fills the body, and there is nothing to press under the bar.
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    ASSERT_TRUE(shell->isLoading());
    QWidget* skeleton = shell->bodyContent();
    EXPECT_TRUE(skeleton->isVisible());
    EXPECT_EQ(qobject_cast<EmployeeErrorCard*>(skeleton), nullptr);
    EXPECT_NE(skeleton, static_cast<QWidget*>(shell->views()));
    EXPECT_GT(skeleton->height(), shell->height() * 3 / 4);
    EXPECT_EQ(bodyButtons(shell), QStringList());

    // No overview: the error card with its retry and its one sign-out.
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
    auto* card = qobject_cast<EmployeeErrorCard*>(shell->bodyContent());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(bodyButtons(shell), (QStringList{QStringLiteral("EmployeeErrorRetry"),
                                               QStringLiteral("EmployeeErrorSignOut")}));
    card->signOutButton()->click();
    EXPECT_EQ(signOuts, 1);

    // An overview: the tabs.
    card->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shell->overview().has_value() && !shell->isLoading(); }));
    EXPECT_EQ(shell->bodyContent(), static_cast<QWidget*>(shell->views()));
    EXPECT_FALSE(bodyButtons(shell).contains(QStringLiteral("EmployeeErrorSignOut")));
    EXPECT_TRUE(shell->tabBar()->isVisible());
}

} // namespace
