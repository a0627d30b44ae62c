// The team attendance card as tables: status colour, initial, the detail line, the punch
// cells, the actions by permission and state, and pending requests with and without review.
#include "approvals/approval_attendance_card.h"
#include "attendance/team/team_attendance_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "scoped_time_zone.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds cards with defaults that keep each test on the one thing it varies. The language is set
// for the whole application, not for a card, so it must be English before a card is made, and
// Arabic is put back for whichever test runs next.
class TeamCardTest : public ::testing::Test {
protected:
    void SetUp() override { setAppLanguage(QStringLiteral("en")); }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Every permission on, so a test can switch off the one it is about.
    static TeamAttendancePermissions all() {
        TeamAttendancePermissions p;
        p.canManual = p.canReview = p.canCancel = p.canViewStaff = true;
        return p;
    }
    std::unique_ptr<TeamAttendanceCard> card(const TeamAttendanceShift& shift,
                                             TeamAttendancePermissions p = all(),
                                             TeamAttendanceCard::Actions actions = {}) {
        // The profile button needs an opener as well as the permission. Filling in an empty one
        // lets the tests see the permission's effect alone; the other callbacks stay as given. The
        // actions arrive by value, so the caller's copy is not changed.
        if (!actions.onOpenProfile)
            actions.onOpenProfile = [] {};
        return std::make_unique<TeamAttendanceCard>(shift, p, false, std::move(actions));
    }
};

} // namespace

// A pending request turns even "present" from green to amber. Keys are compared exactly, so
// "Present" and an empty key fall to violet, the colour that "on_leave" has too.
TEST_F(TeamCardTest, StatusColour) {
    struct Case {
        const char* key;
        bool pending;
        QColor color;
    };
    const Case cases[] = {
        {"present", true, TeamAttendanceCard::kAmber},
        {"present", false, TeamAttendanceCard::kGreen},
        {"review", false, TeamAttendanceCard::kAmber},
        {"completed", false, TeamAttendanceCard::kIndigo},
        {"late", false, TeamAttendanceCard::kAmber},
        {"incomplete", false, TeamAttendanceCard::kAmber},
        {"absent", false, TeamAttendanceCard::kRed},
        {"excused", false, TeamAttendanceCard::kBlue},
        {"cancelled", false, TeamAttendanceCard::kGrey},
        {"on_leave", false, TeamAttendanceCard::kViolet},
        {"", false, TeamAttendanceCard::kViolet},
        {"Present", false, TeamAttendanceCard::kViolet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.pending ? " with a request" : ""));
        TeamAttendanceShift s;
        s.statusKey = QString::fromLatin1(c.key);
        s.status = QStringLiteral("Label");
        s.hasPendingRequest = c.pending;
        EXPECT_EQ(TeamAttendanceCard::statusColor(s), c.color);
        // The temporary card lives until the end of this statement, so its pill may be used here
        // but must not be kept.
        EXPECT_EQ(card(s)->statusPill()->color(), c.color) << "the pill in the same colour";
    }
}

TEST_F(TeamCardTest, InitialAndDetailLine) {
    // Outer spaces are skipped and the first character is put in upper case. A name with nothing
    // left gives the Arabic question mark.
    const std::pair<QString, QString> initials[] = {
        {QStringLiteral("   sara"), QStringLiteral("S")},
        {QStringLiteral("ali hassan"), QStringLiteral("A")},
        {QStringLiteral("   "), QStringLiteral("؟")},
        {QString(), QStringLiteral("؟")},
        {QStringLiteral("سلمى"), QStringLiteral("س")},
        // One letter with its combining mark is one character on screen.
        {QStringLiteral("e\u0301mile"), QStringLiteral("E\u0301")},
    };
    for (const auto& [name, initial] : initials) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(TeamAttendanceCard::initial(name), initial);
    }

    struct Case {
        std::optional<QString> job;
        QString role;
        QString line;
    };
    // The job title wins over the role, but one of spaces only counts as missing. With neither,
    // the branch stands alone without the separating dot.
    const Case lines[] = {
        {QStringLiteral("   "), QStringLiteral("Cashier"), QStringLiteral("Cashier · Main")},
        {QStringLiteral("   "), QString(), QStringLiteral("Main")},
        {std::nullopt, QStringLiteral("Cashier"), QStringLiteral("Cashier · Main")},
        {QStringLiteral("Head Barista"), QStringLiteral("Cashier"),
         QStringLiteral("Head Barista · Main")},
    };
    for (const Case& c : lines) {
        TeamAttendanceShift s;
        s.jobTitle = c.job;
        s.userRoleLabel = c.role;
        s.branchName = QStringLiteral("Main");
        // Each part isolated, the line in the language's direction.
        EXPECT_EQ(card(s)->detailText(), inReadingDirection(c.line, Qt::LeftToRight));
    }
}

TEST_F(TeamCardTest, PunchCellsShiftRowAndLateness) {
    // The cards show local time, so the zone is fixed for the whole test. In UTC 14:30 reads
    // "02:30 PM"; three hours further east it would read "05:30 PM".
    const ScopedTimeZone utc("UTC");
    struct Case {
        const char* what;
        std::optional<QString> in;
        std::optional<QString> out;
        QString inText;
        std::optional<QColor> inColor;
        QString outText;
        std::optional<QColor> outColor;
        const char* manual;
        bool cancel;
    };
    const QString t1 = QStringLiteral("2025-01-31T06:05:00Z");
    const QString t2 = QStringLiteral("2025-01-31T14:30:00Z");
    // The text for a missing punch depends on the other one. With no punch at all both cells show
    // a dash in no colour of their own; a lone check-out gives "No check-in", and a lone check-in
    // "On duty", both amber. Either punch alone is enough to change "Record Punch" to "Edit Punch"
    // and to remove the cancel button.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, QStringLiteral("—"), std::nullopt,
         QStringLiteral("—"), std::nullopt, "Record Punch", true},
        {"only out", std::nullopt, t2, QStringLiteral("No check-in"), TeamAttendanceCard::kAmber,
         QStringLiteral("02:30 PM"), TeamAttendanceCard::kIndigo, "Edit Punch", false},
        {"only in", t1, std::nullopt, QStringLiteral("06:05 AM"), TeamAttendanceCard::kGreen,
         QStringLiteral("On duty"), TeamAttendanceCard::kAmber, "Edit Punch", false},
        {"both", t1, t2, QStringLiteral("06:05 AM"), TeamAttendanceCard::kGreen,
         QStringLiteral("02:30 PM"), TeamAttendanceCard::kIndigo, "Edit Punch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeamAttendanceShift s;
        s.clockIn = c.in;
        s.clockOut = c.out;
        const auto view = card(s);
        EXPECT_EQ(view->inCell()->label(), QStringLiteral("In:"));
        EXPECT_EQ(view->inCell()->value(), c.inText);
        EXPECT_EQ(view->inCell()->color(), c.inColor);
        EXPECT_EQ(view->outCell()->label(), QStringLiteral("Out:"));
        EXPECT_EQ(view->outCell()->value(), c.outText);
        EXPECT_EQ(view->outCell()->color(), c.outColor);
        // Stops the test if the button is missing, as the next line dereferences it.
        ASSERT_TRUE(view->manualButton());
        EXPECT_EQ(view->manualButton()->text(), QString::fromLatin1(c.manual));
        EXPECT_EQ(view->cancelButton() != nullptr, c.cancel);
    }

    TeamAttendanceShift s;
    s.workDate = QStringLiteral("2025-01-31");
    // Without start and end times the line falls back to the work date. Once both are set below,
    // the time range replaces it.
    EXPECT_EQ(card(s)->shiftLine(), QStringLiteral("Shift: 2025-01-31"));
    // Zero minutes late gives an empty text, not "0 m late".
    EXPECT_TRUE(card(s)->latenessText().isEmpty());
    s.startsAt = QStringLiteral("2025-01-31T06:00:00Z");
    s.endsAt = QStringLiteral("2025-01-31T14:00:00Z");
    s.lateMinutes = 12;
    EXPECT_EQ(card(s)->shiftLine(), QStringLiteral("Shift: 06:00 AM – 02:00 PM"));
    EXPECT_EQ(card(s)->latenessText(), QStringLiteral("12 m late"));
}

// The rows separate the rules for each button. A punch needs can_manual and a shift that is not
// cancelled. Cancelling needs can_cancel, the state "scheduled", no extra shift and no punch. The
// profile depends on can_view_staff and not on the state.
TEST_F(TeamCardTest, ActionsFollowPermissionsAndState) {
    struct Case {
        const char* what;
        QString state;
        bool extra;
        bool punched;
        TeamAttendancePermissions p;
        bool manual;
        bool cancel;
        bool profile;
    };
    // Relies on permissions being off by default, as do the two below, which switch on one each.
    TeamAttendancePermissions none;
    TeamAttendancePermissions cancelOnly;
    cancelOnly.canCancel = true;
    TeamAttendancePermissions staffOnly;
    staffOnly.canViewStaff = true;
    const QString scheduled = QStringLiteral("scheduled");
    const Case cases[] = {
        {"all allowed on a scheduled shift", scheduled, false, false, all(), true, true, true},
        {"a cancelled shift offers no punch", QStringLiteral("cancelled"), false, false, all(),
         false, false, true},
        {"an extra shift is never cancelled", scheduled, true, false, all(), true, false, true},
        {"a punched shift is not cancelled", scheduled, false, true, all(), true, false, true},
        {"another state is not cancelled", QStringLiteral("active"), false, false, all(), true,
         false, true},
        {"cancel needs can_cancel", scheduled, false, false, staffOnly, false, false, true},
        {"cancel alone", scheduled, false, false, cancelOnly, false, true, false},
        {"nothing allowed", scheduled, false, false, none, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeamAttendanceShift s;
        s.state = c.state;
        s.isExtra = c.extra;
        if (c.punched)
            s.clockIn = QStringLiteral("2025-01-31T06:05:00Z");
        const auto view = card(s, c.p);
        EXPECT_EQ(view->manualButton() != nullptr, c.manual);
        EXPECT_EQ(view->cancelButton() != nullptr, c.cancel);
        EXPECT_EQ(view->profileButton() != nullptr, c.profile);
        EXPECT_EQ(view->extraBadge() != nullptr, c.extra);
    }

    // Without an opener there is no profile button, whatever the permission.
    TeamAttendanceShift s;
    // Built directly, because the fixture's helper would fill in an opener and bring the button
    // back.
    const auto bare =
        std::make_unique<TeamAttendanceCard>(s, all(), false, TeamAttendanceCard::Actions{});
    EXPECT_FALSE(bare->profileButton());
    // While the board is busy the punch and cancel buttons wait; the profile does not.
    const auto busy = std::make_unique<TeamAttendanceCard>(
        s, all(), true, TeamAttendanceCard::Actions{{}, {}, {}, [] {}});
    EXPECT_FALSE(busy->manualButton()->isEnabled());
    EXPECT_FALSE(busy->cancelButton()->isEnabled());
    EXPECT_TRUE(busy->profileButton()->isEnabled());
}

TEST_F(TeamCardTest, PendingRequestsWithAndWithoutReview) {
    TeamAttendanceShift s;
    ApprovalAttendanceItem item;
    item.id = 33;
    item.kindLabel = QStringLiteral("Missed punch");
    item.reason = QStringLiteral("Phone died");
    s.pendingRequests = {item};
    s.hasPendingRequest = true;

    // Taking away review alone shows that the request stays visible, reduced from a card with
    // buttons to one line of kind and reason.
    TeamAttendancePermissions noReview = all();
    noReview.canReview = false;
    const auto plain = card(s, noReview);
    ASSERT_EQ(plain->pendingBoxes().size(), 1);
    EXPECT_FALSE(plain->pendingBoxes()[0]->approvalCard());
    EXPECT_EQ(plain->pendingBoxes()[0]->text(), QStringLiteral("Missed punch: Phone died"));

    // Declared before the card because the callback writes to it by reference, so it must outlive
    // the card.
    std::vector<std::string> calls;
    TeamAttendanceCard::Actions actions;
    actions.onReview = [&](qint64 id, QString decision, std::optional<QString> note) {
        calls.push_back(std::to_string(id) + " " + decision.toStdString() + " " +
                        note.value_or(QStringLiteral("<none>")).toStdString());
    };
    const auto reviewed = card(s, all(), actions);
    ASSERT_EQ(reviewed->pendingBoxes().size(), 1);
    ApprovalAttendanceCard* approval = reviewed->pendingBoxes()[0]->approvalCard();
    // The click below needs a real card, so a missing one has to end the test here.
    ASSERT_TRUE(approval);
    approval->approveButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"33 approve <none>"}));
}
