// The team board routes of the demo service, through the board: a believable day whose
// punches, cancellations and decisions show in the next load.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "attendance/team/team_attendance_card.h"
#include "attendance/team/team_attendance_tab.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_test_support.h"
#include "design_system/liquid_glass_background.h"
#include "design_system/state_view.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "support/demo_team_attendance_routes.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Shows a board in a real navigator against the demo service. Requests from the board and from a
// separate API client reach the same service, so a change made by one can be seen by the other
// after a load.
class DemoTeamTest : public ::testing::Test {
protected:
    FakeService service;
    PageNavigator navigator;
    // A guarded pointer, because opening another board replaces the home page and the old widget
    // may be destroyed.
    QPointer<TeamAttendanceTab> board;
    // The pending counts reported by the board, in order of arrival.
    std::vector<std::optional<qint64>> counts;

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        // Two tokens are known. Both stand for user 14 of store 1 and differ only in role, so the
        // refusal of "staff" depends on the role alone. Another token gives no employee, which the
        // board shows as "Unauthenticated."
        installTeamAttendanceDemo(service,
                                  [](const std::string& token) -> std::optional<DemoEmployee> {
                                      if (token != "manager" && token != "staff")
                                          return std::nullopt;
                                      DemoEmployee who;
                                      who.userId = 14;
                                      who.role = token == "manager" ? "manager" : "staff";
                                      who.storeId = 1;
                                      return who;
                                  });
        navigator.resize(900, 1000);
        navigator.show();
    }
    // Language and queued dialog answers are shared by the whole program. Left as they are, they
    // would reach into the next test.
    void TearDown() override {
        TextInputDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Replaces the current board and returns after its first load, whether that ended with content
    // or with an error.
    void open(const QString& token) {
        MobileSession session;
        session.token = token;
        session.cafeId = 1;
        board = new TeamAttendanceTab(session, service.origin(), false,
                                      [this](std::optional<qint64> n) { counts.push_back(n); });
        navigator.setHome(board);
        ASSERT_TRUE(waitUntil([&] { return !board->isLoading(); }));
    }
    // Loads again and requires that loadEnded was sent before the task finished.
    void reload() {
        bool ended = false;
        // The lambda writes to a local variable, so the connection must be cut before this method
        // returns.
        const QMetaObject::Connection watch = QObject::connect(board, &TeamAttendanceTab::loadEnded,
                                                               board, [&ended] { ended = true; });
        runTask(board->load());
        QObject::disconnect(watch);
        ASSERT_TRUE(ended);
    }
    // Finds the first shift with this status; extra shifts are skipped unless asked for. The
    // pointer leads into the board's current answer and is good only until the next load, so
    // callers copy the shift. It is null when nothing matches.
    const TeamAttendanceShift* shiftOf(const QString& key, bool extra = false) const {
        for (const TeamAttendanceShift& s : board->answer()->shifts)
            if (s.statusKey == key && s.isExtra == extra)
                return &s;
        return nullptr;
    }
};

} // namespace

TEST_F(DemoTeamTest, ABelievableDayThatPunchesCancellationsAndDecisionsChange) {
    open(QStringLiteral("manager"));
    ASSERT_EQ(board->stateView()->state(), StateView::State::Content);
    // A reference into the board's answer. Values needed after a later load, such as the pending
    // count, are copied first.
    const TeamAttendanceResponse& day = *board->answer();
    EXPECT_EQ(day.date, day.today);
    EXPECT_EQ(day.branches.size(), 2);
    EXPECT_FALSE(board->branchBox()->isHidden());
    QSet<QString> keys;
    bool extra = false;
    for (const TeamAttendanceShift& s : day.shifts) {
        keys.insert(s.statusKey);
        extra = extra || s.isExtra;
    }
    // Checks that each status is present, not how often, so the demo day may gain shifts without
    // breaking this.
    for (const char* key : {"present", "completed", "late", "incomplete", "absent", "review",
                            "excused", "cancelled", "scheduled"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(extra);
    ASSERT_EQ(board->looseCards().size(), 1) << "one review of a shift that is not on the board";
    const qint64 pending = day.pendingCount;
    EXPECT_EQ(pending, 3);
    // One load makes one report: the list holds a single 3, with no earlier empty value.
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{3}));

    // A branch narrows the shifts.
    board->branchBox()->activated(2);
    // Both conditions are needed: the loading flag alone could be read before the new choice has
    // taken hold.
    ASSERT_TRUE(waitUntil([&] { return !board->isLoading() && board->chosenBranch() == 2; }));
    for (const TeamAttendanceShift& s : board->answer()->shifts)
        EXPECT_EQ(s.branchId, 2);
    // Entry 0 stands for all branches, so the chosen branch becomes empty again. The steps below
    // need the full list of shifts.
    board->branchBox()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !board->isLoading() && !board->chosenBranch(); }));

    // The manual punch of the absent shift shows in the next load.
    const TeamAttendanceShift absent = *shiftOf(QStringLiteral("absent"));
    // The punch goes straight to the service, past the board, so the board can show it only by
    // loading again.
    TeamAttendanceApi api(service.origin(), QStringLiteral("manager"));
    Json body = Json::object();
    body["user_id"] = absent.userId;
    body["date"] = absent.workDate.toStdString();
    body["branch_id"] = absent.branchId;
    body["shift_id"] = *absent.shiftId;
    body["clock_in"] = "09:02";
    body["reason"] = "تسجيل حضور يدوي معتمد من الإدارة";
    runTask(api.saveManualAttendance(body));
    reload();
    // Stays false when the shift is missing from the new answer, so a vanished shift fails the
    // test too.
    bool punched = false;
    for (const TeamAttendanceShift& s : board->answer()->shifts)
        if (s.shiftId == absent.shiftId)
            punched = s.clockIn.has_value() && s.statusKey == QStringLiteral("present");
    EXPECT_TRUE(punched);

    // Cancelling the scheduled shift through its card.
    const TeamAttendanceShift scheduled = *shiftOf(QStringLiteral("scheduled"));
    // The answer must be queued before the call, since cancelShift() asks for the reason while it
    // runs.
    TextInputDialog::setNextAnswer(QStringLiteral("إغلاق مبكر للفرع"));
    runTask(board->cancelShift(scheduled));
    // No reload() here: by the time the task ends, the board has already taken in the changed
    // shift.
    for (const TeamAttendanceShift& s : board->answer()->shifts)
        if (s.shiftId == scheduled.shiftId)
            EXPECT_EQ(s.state, QStringLiteral("cancelled"));

    // Approving the loose review lowers the pending count.
    board->looseCards().front()->approveButton()->click();
    // Waits for the card to go as well as for the board to be idle, because a click returns before
    // the request has finished.
    ASSERT_TRUE(waitUntil([&] { return !board->isBusy() && board->looseCards().isEmpty(); }));
    // The count goes from 3 to 2 here and to 1 after the rejection below.
    EXPECT_EQ(board->answer()->pendingCount, pending - 1);
    EXPECT_EQ(counts.back(), std::optional<qint64>(pending - 1));

    // Rejecting the review inside the review shift.
    const TeamAttendanceShift review = *shiftOf(QStringLiteral("review"));
    ASSERT_EQ(review.pendingRequests.size(), 1);
    // The id is copied out before the review call, which brings in a new answer.
    const qint64 requestId = review.pendingRequests[0].id;
    runTask(board->review(requestId, QStringLiteral("reject"), std::nullopt));
    EXPECT_EQ(board->answer()->pendingCount, pending - 2);

    // Earlier days are finished, coming ones scheduled.
    const QDate today = QDate::fromString(board->answer()->today, Qt::ISODate);
    const TeamAttendanceResponse earlier =
        runTask(api.fetchTeam(std::nullopt, today.addDays(-2).toString(Qt::ISODate)));
    EXPECT_NE(earlier.date, earlier.today);
    for (const TeamAttendanceShift& s : earlier.shifts)
        EXPECT_TRUE(s.statusKey == QStringLiteral("completed") ||
                    s.statusKey == QStringLiteral("absent"));
}

TEST_F(DemoTeamTest, StaffAndStrangersAreRefused) {
    open(QStringLiteral("staff"));
    EXPECT_EQ(board->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(board->stateView()->message(), QStringLiteral("This action is unauthorized."));
    // The second open() puts a new board in place, so this message cannot be left over from the
    // staff attempt.
    open(QStringLiteral("stranger"));
    EXPECT_EQ(board->stateView()->message(), QStringLiteral("Unauthenticated."));
}

// Pictures of the board and the manual punch dialog in both directions (KAVELORA_TEST_OUTPUT),
// and the header mirrored: the day button leads, at the right in Arabic, at the left in English.
TEST_F(DemoTeamTest, PicturesOfTheBoardAndTheDialogInBothDirections) {
    // Turns animations down, so that the pictures do not depend on the moment they are taken.
    KitMotion::setReducedMotion(true);
    // Direction and style sheet belong to the whole application and are changed in the loop; both
    // are put back at the end.
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    const QString styleSheet = qApp->styleSheet();
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const QString code = QString::fromLatin1(language);
        kittest::applyTheme(ThemeMode::Light, code);
        setAppLanguage(code);
        MobileSession session;
        session.token = QStringLiteral("manager");
        session.cafeId = 1;
        // As the workspace shows it: over the app's backdrop, the whole height.
        auto* page = new LiquidGlassBackground;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* tab = new TeamAttendanceTab(session, service.origin(), false, {});
        column->addWidget(tab);
        navigator.setHome(page);
        navigator.resize(1000, 1100);
        ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->answer().has_value(); }));
        // Pending layout events must be handled first, or the buttons would still be at their old
        // places when measured.
        deliverPostedEvents();
        // Both positions are mapped to the tab, as the buttons may sit in different parents and
        // their own x values could not be compared.
        const int dateX = tab->dateButton()->mapTo(tab, QPoint(0, 0)).x();
        const int refreshX = tab->refreshButton()->mapTo(tab, QPoint(0, 0)).x();
        if (code == QLatin1String("ar"))
            EXPECT_GT(dateX, refreshX);
        else
            EXPECT_LT(dateX, refreshX);
        EXPECT_EQ(tab->columns(), 2);
        const QString folder = kittest::outputDir(QStringLiteral("team-attendance"));
        EXPECT_TRUE(navigator.grab().save(folder + QStringLiteral("/board-") + code + ".png"));

        // The first shift with a clock-in and no clock-out, so the dialog opens on a punch that is
        // half filled.
        const TeamAttendanceShift* punched = nullptr;
        for (const TeamAttendanceShift& s : tab->answer()->shifts)
            if (s.clockIn && !s.clockOut && !punched)
                punched = &s;
        ASSERT_TRUE(punched);
        tab->openManualEdit(*punched);
        TeamManualPunchDialog* dialog = nullptr;
        // The dialog is searched for below the navigator, and repeatedly, since it need not exist
        // yet when openManualEdit() returns.
        ASSERT_TRUE(waitUntil([&] {
            dialog = navigator.findChild<TeamManualPunchDialog*>();
            return dialog != nullptr;
        }));
        // A few event rounds let the new dialog be laid out and painted before it is grabbed.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(
            navigator.grab().save(folder + QStringLiteral("/manual-punch-") + code + ".png"));
        // Closed before the next language, so that the search there cannot find this dialog.
        dialog->close();
        deliverPostedEvents();
    }
    // An empty value removes the override instead of forcing motion on.
    KitMotion::setReducedMotion(std::nullopt);
    // The other tests of this program run without the app's theme.
    qApp->setStyleSheet(styleSheet);
    QGuiApplication::setLayoutDirection(direction);
}
