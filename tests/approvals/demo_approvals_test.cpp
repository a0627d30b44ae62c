// The approvals routes of the demo service, through the attendance reviews page.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/attendance_review_card.h"
#include "approvals/attendance_reviews_screen.h"
#include "design_system/kit_button.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "support/demo_approvals_routes.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class DemoApprovalsTest : public ::testing::Test {
protected:
    FakeService service;
    PageNavigator navigator;
    QPointer<AttendanceReviewsScreen> screen;
    std::function<long()> pending; // what the managers' overviews report

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        pending =
            installApprovalsDemo(service, [](const std::string& token) { return token == "demo"; });
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(600, 900);
        navigator.show();
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    void open(const QString& token) {
        MobileSession session;
        session.token = token;
        screen = new AttendanceReviewsScreen(session, service.origin());
        navigator.push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }

    QStringList badgeTexts() const {
        QStringList texts;
        for (AttendanceReviewCard* card : screen->cards())
            for (ApprovalStatusBadge* badge : card->card()->badges())
                texts << badge->text();
        return texts;
    }
};

} // namespace

TEST_F(DemoApprovalsTest, PagesOfBelievableReviewsThatDecisionsRemove) {
    open(QStringLiteral("demo"));
    ASSERT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(screen->cards().size(), 5);
    ASSERT_TRUE(screen->nextButton()) << "more than one page";
    const QStringList badges = badgeTexts();
    EXPECT_TRUE(badges.contains(QStringLiteral("Within radius (35 m)")));
    EXPECT_TRUE(badges.contains(QStringLiteral("Outside radius: 240 m")));
    EXPECT_TRUE(badges.contains(QStringLiteral("Location unavailable")));
    bool request = false;
    for (AttendanceReviewCard* card : screen->cards())
        request = request || card->item().kind != QLatin1String("location");
    EXPECT_TRUE(request) << "an attendance request among the reviews";
    const QString before = screen->storeLine()->text();
    EXPECT_EQ(before, QStringLiteral("Current store · 8"));
    EXPECT_EQ(pending(), 8);

    const qint64 decided = screen->cards().front()->item().id;
    screen->cards().front()->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return !screen->isLoading() && screen->storeLine() &&
               screen->storeLine()->text() == QStringLiteral("Current store · 7");
    }));
    for (AttendanceReviewCard* card : screen->cards())
        EXPECT_NE(card->item().id, decided);
    EXPECT_EQ(pending(), 7) << "the Home tab's count follows the decisions";
}

TEST_F(DemoApprovalsTest, UnknownSessionIsRefused) {
    open(QStringLiteral("stranger"));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
}
