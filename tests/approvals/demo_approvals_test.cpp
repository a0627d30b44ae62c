// The approvals routes of the demo service, through the attendance reviews page and the
// approvals center.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "approvals/approvals_list_view.h"
#include "approvals/approvals_screen.h"
#include "approvals/attendance_review_card.h"
#include "approvals/attendance_reviews_screen.h"
#include "design_system/choice_chip.h"
#include "design_system/kit_button.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "platform/http_engine.h"
#include "shared/json.h"
#include "support/demo_approvals_routes.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// Runs the real screens against the demo routes. Both screens talk to the same service in a test,
// so a decision made in one is visible in the other and in pending().
class DemoApprovalsTest : public ::testing::Test {
protected:
    FakeService service;
    PageNavigator navigator;
    QPointer<AttendanceReviewsScreen> screen;
    std::function<long(long store)> pending; // what the managers' overviews report

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        // "demo" is the demo manager (user 12), "admin" the administrator.
        pending =
            installApprovalsDemo(service, [](const std::string& token) -> std::optional<long> {
                // Turns a session's token into a user id. The id matters beyond access: the routes
                // use it to mark a profile request as the user's own.
                if (token == "demo")
                    return 12;
                if (token == "admin")
                    return 1;
                // Any other token belongs to nobody, and the routes refuse it; the tests use
                // "stranger" for this.
                return std::nullopt;
            }).reviews;
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(600, 900);
        navigator.show();
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Also returns for a refused session, because a failed load ends the loading state too.
    void open(const QString& token) {
        MobileSession session;
        session.token = token;
        screen = new AttendanceReviewsScreen(session, service.origin());
        navigator.push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }

    QPointer<ApprovalsScreen> center;
    // May be called more than once in a test; center then refers to the newest screen.
    void openCenter(const QString& token) {
        MobileSession session;
        session.token = token;
        center = new ApprovalsScreen(session, service.origin());
        navigator.push(center);
        settleCenter();
    }
    // Both are needed: a decision first keeps the screen busy and may then load the lists again.
    void settleCenter() {
        ASSERT_TRUE(waitUntil([&] { return !center->isLoading() && !center->isBusy(); }));
    }
    QStringList chipTexts() const {
        QStringList texts;
        // Section 0 holds devices, 1 profiles and 2 shifts, the same indexes the tests click.
        for (int i = 0; i < 3; ++i)
            texts << center->sectionChip(i)->text();
        return texts;
    }

    // Collects the badges of all cards into one list, so a test can look for a text without
    // knowing which card carries it.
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
    // Five of the eight reviews are on the first page, which is why a next button must exist.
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
    EXPECT_EQ(pending(1), 8);

    // Read before the click, since the card may be reused or deleted once the decision reloads the
    // page.
    const qint64 decided = screen->cards().front()->item().id;
    screen->cards().front()->card()->approveButton()->click();
    // Runs repeatedly while the page is being reloaded, so the line is checked for null before its
    // text is read.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->isLoading() && screen->storeLine() &&
               screen->storeLine()->text() == QStringLiteral("Current store · 7");
    }));
    for (AttendanceReviewCard* card : screen->cards())
        EXPECT_NE(card->item().id, decided);
    EXPECT_EQ(pending(1), 7) << "the Home tab's count follows the decisions";
}

TEST_F(DemoApprovalsTest, UnknownSessionIsRefused) {
    open(QStringLiteral("stranger"));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
}

TEST_F(DemoApprovalsTest, TheCenterServesEverySectionAndDecisionsChangeIt) {
    openCenter(QStringLiteral("demo"));
    ASSERT_EQ(center->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(chipTexts(),
              (QStringList{QStringLiteral("Devices (3)"), QStringLiteral("Profiles (3)"),
                           QStringLiteral("Shifts (2)")}));
    ApprovalsListView* list = center->listView();
    QStringList statuses;
    QStringList unlinks;
    for (ApprovalDeviceCard* card : list->deviceCards()) {
        statuses << card->statusPill()->text();
        unlinks << card->unlinkText();
    }
    // Four cards against "Devices (3)": the chip counts the two pending ones and the approved one
    // with an unlink request, but not the revoked one.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Pending"), QStringLiteral("Pending"),
                                     QStringLiteral("Approved"), QStringLiteral("Revoked")}));
    EXPECT_TRUE(unlinks[2].startsWith(QStringLiteral("Unlink requested: ")) &&
                unlinks[2].size() > QStringLiteral("Unlink requested: ").size())
        << "the unlink request carries a reason";

    // Approving a pending device takes it off the list; revoking the unlinked one keeps it.
    list->deviceCards()[0]->actionButton()->click();
    settleCenter();
    EXPECT_EQ(list->deviceCards().size(), 3);
    EXPECT_EQ(center->sectionChip(0)->text(), QStringLiteral("Devices (2)"));
    // With the first pending card gone, the unlinked device has moved from index 2 to 1.
    ApprovalDeviceCard* unlinked = list->deviceCards()[1];
    ASSERT_EQ(unlinked->action(), QStringLiteral("revoke"));
    unlinked->actionButton()->click();
    settleCenter();
    // Fetched again from the list, because the earlier pointer may not outlive the reload. The
    // card stays, but without an unlink request it no longer counts, so the chip drops from 2 to
    // 1.
    EXPECT_EQ(list->deviceCards()[1]->statusPill()->text(), QStringLiteral("Revoked"));
    EXPECT_EQ(list->deviceCards()[1]->unlinkText(), QString());
    EXPECT_EQ(center->sectionChip(0)->text(), QStringLiteral("Devices (1)"));

    // The manager's own profile request is shown without buttons; another one is rejected.
    center->sectionChip(1)->click();
    // Checked right after the click: switching sections shows data already loaded and needs no
    // wait.
    ASSERT_EQ(list->profileCards().size(), 3);
    int own = 0;
    for (ApprovalProfileCard* card : list->profileCards())
        own += card->item().isSelf ? 1 : 0;
    EXPECT_EQ(own, 1);
    // Decides by id, without a card or a dialog; the task has ended before the list is counted.
    runTask(center->handleProfile(61, QStringLiteral("reject"), QStringLiteral("blurred")));
    EXPECT_EQ(list->profileCards().size(), 2);
    EXPECT_EQ(center->sectionChip(1)->text(), QStringLiteral("Profiles (2)"));

    // An attendance request decided here leaves the reviews page too.
    center->sectionChip(2)->click();
    ASSERT_EQ(list->attendanceCards().size(), 2);
    list->attendanceCards()[0]->approveButton()->click();
    settleCenter();
    EXPECT_EQ(list->attendanceCards().size(), 1);
    EXPECT_EQ(center->sectionChip(2)->text(), QStringLiteral("Shifts (1)"));
    // Opens the reviews page on the same service. Its count was 8 at the start, and the one
    // attendance decision made above leaves 7.
    open(QStringLiteral("demo"));
    EXPECT_EQ(screen->storeLine()->text(), QStringLiteral("Current store · 7"));
}

TEST_F(DemoApprovalsTest, OnlyTheManagersOwnRequestIsHisOwn) {
    openCenter(QStringLiteral("admin"));
    int own = 0;
    // Reads the loaded data instead of the cards, so the section does not have to be opened first.
    for (const ApprovalProfileItem& item : center->data()->profileRequests)
        own += item.isSelf ? 1 : 0;
    EXPECT_EQ(own, 0) << "the administrator may review every request";
    runTask(center->handleProfile(62, QStringLiteral("approve")));
    EXPECT_EQ(center->data()->profileRequests.size(), 2);

    openCenter(QStringLiteral("stranger"));
    EXPECT_EQ(center->stateView()->state(), StateView::State::Error);
    // This screen shows the service's own text, whereas the reviews page keeps the text of a
    // failed load to itself.
    EXPECT_EQ(center->stateView()->message(), QStringLiteral("Unauthenticated."));
}

// A decision whose choice is missing, unknown or no text is refused field by field, and the
// entry stays for a proper decision.
TEST_F(DemoApprovalsTest, DecisionRoutesRefuseABadChoiceAndKeepTheEntry) {
    using namespace std::chrono_literals;
    HttpPolicy policy;
    policy.connectTimeout = 10s;
    policy.overallTimeout = 15s;
    // Sends straight through the HTTP layer, so that bodies the screens would not build can reach
    // the routes.
    const auto post = [&](const std::string& path, const QByteArray& body) {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(service.origin().toString() + QString::fromStdString(path));
        request.headers = {{"Authorization", "Bearer demo"}, {"Content-Type", "application/json"}};
        request.body = body;
        return runTask(httpSend(request, policy));
    };
    struct Route {
        std::string path;
        const char* field;
        const char* good;
    };
    const Route routes[] = {
        {"/api/v1/admin/approvals/attendance-request/301", "decision", "reject"},
        {"/api/v1/admin/approvals/device/51", "action", "approve"},
        {"/api/v1/admin/approvals/profile-request/61", "decision", "reject"}};
    // In order: no choice at all, JSON that is not an object, no JSON, a number where text
    // belongs, and an unknown word. Both field names are in the last two, so every body fits every
    // route.
    const QByteArray bad[] = {"{}", "[]", "not json", R"({"decision": 1, "action": 1})",
                              R"({"decision": "maybe", "action": "maybe"})"};
    for (const Route& route : routes) {
        for (const QByteArray& body : bad) {
            const HttpResponse answer = post(route.path, body);
            EXPECT_EQ(answer.status, 422) << route.path << " " << body.constData();
            // Parsed without exceptions: a reply that is not JSON becomes a discarded value, fails
            // is_object() and is reported as a failed check instead of ending the test.
            const Json reply = Json::parse(answer.body.toStdString(), nullptr, false);
            EXPECT_TRUE(reply.is_object() && reply.contains("errors") &&
                        reply["errors"].contains(route.field))
                << route.path << " " << body.constData();
        }
        // For the device route this gives {"action": "approve"}.
        const QByteArray good = QByteArray("{\"") + route.field + "\": \"" + route.good + "\"}";
        // The 200 also proves that the five refusals before it left the entry in place. The same
        // request sent again finds nothing and gets 404.
        EXPECT_EQ(post(route.path, good).status, 200) << route.path;
        EXPECT_EQ(post(route.path, good).status, 404) << route.path << " decided once";
    }
}
