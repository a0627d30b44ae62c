// The team attendance board offscreen against the loopback fake service: offline, the header,
// filters and search, loose reviews, columns, decisions, cancellation, manual punches, the
// staff profile and overlapping loads.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "attendance/team/team_attendance_card.h"
#include "attendance/team/team_attendance_tab.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/date_picker.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "staff/staff_detail_screen.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

// Lets the zero-time timers started so far run (a queued dialog answer is one): a marker timer
// started now fires after them.
void runPendingZeroTimers() {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    // An ASSERT in a helper returns from the helper alone, so after a timeout the test is marked
    // failed but the calling test still runs on.
    ASSERT_TRUE(waitUntil([&] { return fired; }));
}

// The first three are exact paths. kDecision is a pattern ending in the review id, so it is
// registered through onPattern, and a test that counts the decisions on one review asks for the
// path written out with its id.
const std::string kTeam = "/api/v1/admin/attendance/team";
const std::string kCancel = "/api/v1/admin/attendance/team/cancel-shift";
const std::string kManual = "/api/v1/admin/attendance/team/manual";
const std::string kDecision = "/api/v1/admin/approvals/attendance-request/[0-9]+";

// Holds a fake answer until the test lets it go (the fake answers on its own threads).
class Gate {
public:
    // Runs on the fake's answering thread. The predicate covers both a gate opened before anyone
    // waits and a spurious wake-up. The 30 second limit lets the thread go even when a test fails
    // before it reaches open().
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    void open() {
        {
            // The flag has to change under the mutex: otherwise a waiter could check it, find it
            // false and go to sleep just after the notification. The inner block ends the lock
            // before notify_all, so a woken thread does not run straight into a held mutex. Once
            // open, the gate stays open for later waiters.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Builds one shift of the service's answer. The other ids are derived from the shift id, so shift
// 4 has schedule 104 and user 14; the cancellation body and the staff profile test count on these
// sums.
Json shift(long id, const std::string& name, const std::string& statusKey, Json extra = {}) {
    Json s = {{"shift_id", id},
              {"schedule_id", id + 100},
              {"user_id", id + 10},
              {"user_name", name},
              {"branch_id", 1},
              {"branch_name", "Main Street"},
              {"work_date", "2025-01-31"},
              {"state", "scheduled"},
              {"status", statusKey},
              {"status_key", statusKey}};
    // Entries of extra are written last and replace the defaults, so {"branch_name", "Airport"}
    // takes the place of Main Street. When extra is left out it is not an object, and the defaults
    // stand.
    if (extra.is_object())
        for (const auto& [key, value] : extra.items())
            s[key] = value;
    return s;
}

// The service's day, per asked date; answers for a date can be held back by a gate.
struct Day {
    // serve() runs on the fake's threads while the test thread edits the fields below, so serve()
    // reads them under this lock.
    std::mutex mutex;
    // The answer for a date that has no entry in byDate, and also for the first load, which names
    // no date.
    Json answer;
    std::map<std::string, Json> byDate;
    // Shared pointers, because serve() keeps using a gate after it has let go of the mutex.
    std::map<std::string, std::shared_ptr<Gate>> holds;
    // Any value but zero makes every load fail with that status. It is tested before the gates and
    // the dates, so it applies whatever day is asked for.
    int failStatus = 0;

    // Answers a load of the board in two locked steps with an unlocked wait between them. The date
    // is what selects the answer; a branch in the query changes nothing here, so tests check the
    // branch in the recorded query instead.
    FakeResponse serve(const RecordedRequest& r) {
        std::string date;
        const std::string prefix = "date=";
        // The date is recognised as the first parameter only, and ten characters are taken:
        // "date=2025-01-31&branch_id=2" gives 2025-01-31. An empty query leaves the date empty,
        // which matches no dated entry.
        if (r.query.rfind(prefix, 0) == 0)
            date = r.query.substr(prefix.size(), 10);
        // The gate is picked up under the lock but waited on without it. Waiting with the mutex
        // held would also stop the answers for other dates and block a test that wants to edit the
        // day, and then two loads could not overlap.
        std::shared_ptr<Gate> hold;
        {
            std::lock_guard lock(mutex);
            if (failStatus)
                return FakeResponse::json(failStatus, {{"message", "Service down"}});
            const auto it = holds.find(date);
            if (it != holds.end())
                hold = it->second;
        }
        if (hold)
            hold->wait();
        // The answer is looked up after the wait, so a held request gets what the day contains
        // when it is let go, not what it contained when the request arrived.
        std::lock_guard lock(mutex);
        const auto it = byDate.find(date);
        return FakeResponse::json(200, it != byDate.end() ? it->second : answer);
    }
};

// The default day. Review 71 belongs to shift 1, which is on the board; review 72 names shift 999,
// which is not, and so it is the one loose review. The summary is written by hand and not counted
// from the shifts: it says one is late although no shift here has late minutes.
Json standardDay() {
    return Json{
        {"date", "2025-01-31"},
        {"today", "2025-01-31"},
        {"pending_count", 2},
        {"summary", {{"total", 4}, {"present", 2}, {"late", 1}, {"absent", 1}, {"incomplete", 0}}},
        {"permissions",
         {{"can_manual", true},
          {"can_review", true},
          {"can_cancel", true},
          {"can_view_staff", true}}},
        {"branches", Json::array({{{"id", 1}, {"name", "Main Street"}}})},
        {"pending_reviews", Json::array({{{"id", 71}, {"shift_id", 1}, {"user_name", "Ali"}},
                                         {{"id", 72}, {"shift_id", 999}, {"user_name", "Huda"}}})},
        {"shifts", Json::array({shift(1, "Ali Hassan", "present", {{"has_pending_request", true}}),
                                shift(2, "Sara", "completed"), shift(3, "Omar", "absent"),
                                shift(4, "Zaid", "scheduled")})},
    };
}

// `count` reviews of shifts that are not on the board, ids from `firstId` in the server's order.
Json looseReviewsOf(int count, long firstId) {
    Json reviews = Json::array();
    // With firstId 1000 the third review has id 1002 and shift 51002. The offset of 50000 keeps
    // these shift ids away from the small ones the tests put on the board, so none of the reviews
    // finds its shift there.
    for (int n = 0; n < count; ++n)
        reviews.push_back({{"id", firstId + n},
                           {"shift_id", 50000 + firstId + n},
                           {"user_name", "Loose " + std::to_string(n)},
                           {"reason", "Outside the branch"}});
    return reviews;
}

// Keeps the order of the cards, so comparing the result checks the order as well as the ids.
QList<qint64> idsOf(const QList<ApprovalAttendanceCard*>& cards) {
    QList<qint64> ids;
    for (ApprovalAttendanceCard* card : cards)
        ids << card->item().id;
    return ids;
}

// Each test puts a real board into a shown navigator, lets it talk to the fake service, and then
// checks three sides: the widgets, the recorded requests and the counts reported through the
// callback. A test that needs another day changes `day` before open() or before the next load.
class TeamBoardTest : public ::testing::Test {
protected:
    // Declared before the navigator, so it is destroyed after it: the service still exists while
    // the widgets are torn down.
    FakeService service;
    PageNavigator navigator;
    // A guarded pointer that turns null if the board is destroyed. The board is handed to the
    // navigator by setHome(), and the fixture does not delete it itself.
    QPointer<TeamAttendanceTab> board;
    // Shared with the GET handler, which holds its own copy, so the day outlives the fixture's
    // pointer for as long as the handler exists.
    std::shared_ptr<Day> day = std::make_shared<Day>();
    // Collects, in order, each value the board passes to its count callback. Tests compare the
    // whole list, so a report too many fails them just like a wrong number.
    std::vector<std::optional<qint64>> counts;

    void SetUp() override {
        // The tests compare English texts, so the language is set before any board is made.
        // TearDown sets it to Arabic again.
        setAppLanguage(QStringLiteral("en"));
        day->answer = standardDay();
        service.on("GET", kTeam, [day = day](const RecordedRequest& r) { return day->serve(r); });
        service.on("POST", kCancel, FakeResponse::json(200, {{"ok", true}}));
        service.on("POST", kManual, FakeResponse::json(200, {{"ok", true}}));
        // Tests that need a held or a failing decision register the same pattern again and expect
        // the newer handler to answer.
        service.onPattern("POST", kDecision,
                          [](const RecordedRequest&) { return FakeResponse::json(200, {}); });
        // 700 is below the 760 from which the board uses two columns, so the tests about columns
        // call giveListWidth() first.
        navigator.resize(700, 900);
        navigator.show();
    }
    void TearDown() override {
        // Prepared answers are static to the dialog classes. One left unused by a test that
        // stopped early would otherwise answer a dialog of the next test.
        TextInputDialog::clearNextAnswers();
        DatePicker::clearNextAnswers();
        TeamManualPunchDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Creates the board and waits for its first load to end. A failed or refused load ends too, so
    // the error tests use the same helper. The service's day has to be set up before the call.
    void open(bool offline = false, TeamAttendanceTabOptions options = {}) {
        MobileSession session;
        session.token = QStringLiteral("manager-token");
        session.cafeId = 1;
        board = new TeamAttendanceTab(
            session, service.origin(), offline,
            [this](std::optional<qint64> n) { counts.push_back(n); }, nullptr, std::move(options));
        navigator.setHome(board);
        ASSERT_TRUE(waitUntil([&] { return !board->isLoading(); }));
    }
    // Returns a snapshot of the recorded loads, failed ones included, because they too reached the
    // service. Its size is how the tests prove that a reload did or did not happen.
    std::vector<RecordedRequest> loads() const { return service.requestsTo("GET", kTeam); }
    QString snackText() const { return SnackBarHost::forWidget(board)->currentText(); }
    bool snackShowing() const { return SnackBarHost::forWidget(board)->isShowing(); }
    // Reads the cards and not the answer. The list makes cards for the rows on screen, so with
    // many rows this gives the shifts scrolled into view, not the whole day.
    QStringList shownNames() const {
        QStringList names;
        for (TeamAttendanceCard* card : board->cards())
            names << card->shift().userName;
        return names;
    }
    // The number of requests is taken before the click. Waiting for isLoading() alone could
    // succeed before the reload has begun; asking for one more request as well ties the wait to
    // this very load.
    void loadAgain() {
        const size_t before = loads().size();
        board->refreshButton()->click();
        ASSERT_TRUE(waitUntil([&] { return loads().size() > before && !board->isLoading(); }));
    }
    // Sizes the board so that its cards get exactly `width`.
    void giveListWidth(int width) {
        // The list can be narrower than the navigator, so the navigator is resized by the
        // difference: with a list of 680 in a navigator of 700, asking for 760 gives 780. As the
        // difference may itself change with the new size, this is tried up to three times. A wait
        // that runs out is ignored here, because the assertion below decides.
        for (int i = 0; i < 3 && board->listWidth() != width; ++i) {
            navigator.resize(navigator.width() + width - board->listWidth(), 900);
            waitUntil([&] { return board->listWidth() == width; }, std::chrono::seconds(2));
        }
        ASSERT_EQ(board->listWidth(), width);
    }
};

} // namespace

TEST_F(TeamBoardTest, OfflineSendsNothingAndRetryShowsItAgain) {
    open(true);
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(board->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(board->stateView()->message(), QStringLiteral("Internet connection required."));
    EXPECT_EQ(board->stateView()->retryButton()->text(), QStringLiteral("Retry"));
    // The offline flag is still set, so Retry ends in the same message and still sends no request.
    // An offline load reports no count either, not even an empty one.
    board->stateView()->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !board->isLoading(); }));
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(board->stateView()->message(), QStringLiteral("Internet connection required."));
    EXPECT_TRUE(counts.empty());
}

TEST_F(TeamBoardTest, OfflineRefreshKeepsTheDayAndSaysWhy) {
    open();
    ASSERT_EQ(board->stateView()->state(), StateView::State::Content);
    board->setOffline(true);
    EXPECT_EQ(loads().size(), 1u) << "a change of the flag alone loads nothing";
    // With a day already on the board, the refusal goes to the snack bar and the state view stays
    // on its content. Without one, as in the test above, the message takes the place of the
    // content.
    board->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackShowing(); }));
    EXPECT_EQ(loads().size(), 1u);
    EXPECT_EQ(board->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(shownNames().size(), 4);
    EXPECT_EQ(snackText(), QStringLiteral("Internet connection required."));
}

TEST_F(TeamBoardTest, FailedFirstLoadShowsItsTextAndAFailedReloadKeepsTheDay) {
    // Set before open(), so the very first load fails while there is no day to keep, and the
    // service's own message fills the state view.
    day->failStatus = 503;
    open();
    EXPECT_EQ(board->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(board->stateView()->message(), QStringLiteral("Service down"));
    day->failStatus = 0;
    board->stateView()->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return board->answer().has_value() && !board->isLoading(); }));
    // A single 2, from the retry that worked. Had the failed first load reported anything, there
    // would be an entry in front of it.
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{2}));

    day->failStatus = 500;
    loadAgain();
    EXPECT_EQ(board->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(shownNames().size(), 4);
    ASSERT_TRUE(snackShowing());
    EXPECT_EQ(snackText(), QStringLiteral("Service down"));
    EXPECT_EQ(counts.size(), 1u) << "a failed load reports no count";
}

TEST_F(TeamBoardTest, HeaderFollowsTheDayAndTheBranches) {
    open();
    EXPECT_EQ(board->dateButton()->text(), QStringLiteral("Today · 2025-01-31"));
    EXPECT_TRUE(board->todayButton()->isHidden());
    EXPECT_TRUE(board->branchBox()->isHidden()) << "one branch: no drop-down";
    ASSERT_EQ(loads().front().query, "") << "the first load asks for the service's own day";
    // The first query was empty; the board took over the date of the answer, and this is what the
    // next load sends.
    EXPECT_EQ(board->chosenDate(), std::optional<QString>(QStringLiteral("2025-01-31")));

    // The service now answers with another day than the one asked for. The header goes by the
    // answer: 2025-01-30 is not its "today", so the word Today disappears and the Today button
    // comes up.
    day->answer["date"] = "2025-01-30";
    day->answer["branches"] =
        Json::array({{{"id", 1}, {"name", "Main Street"}}, {{"id", 2}, {"name", "Airport"}}});
    loadAgain();
    EXPECT_EQ(loads().back().query, "date=2025-01-31");
    EXPECT_EQ(board->dateButton()->text(), QStringLiteral("2025-01-30"));
    EXPECT_FALSE(board->todayButton()->isHidden());
    ASSERT_FALSE(board->branchBox()->isHidden());
    QStringList items;
    for (int i = 0; i < board->branchBox()->count(); ++i)
        items << board->branchBox()->itemText(i);
    EXPECT_EQ(items, (QStringList{"All Branches", "Main Street", "Airport"}));

    const size_t before = loads().size();
    // Emits the signal directly in place of a user's choice. Row 0 is All Branches, so row 2 is
    // Airport, whose id happens to be 2 as well.
    board->branchBox()->activated(2);
    ASSERT_TRUE(waitUntil([&] { return loads().size() > before && !board->isLoading(); }));
    // The date is still 2025-01-31: the answer's 2025-01-30 changed the header but not the day the
    // board asks for.
    EXPECT_EQ(loads().back().query, "date=2025-01-31&branch_id=2");
    // All Branches leaves branch_id out of the query altogether. The waits from here on count from
    // `before`, so each one expects one more load than the last.
    board->branchBox()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return loads().size() > before + 1 && !board->isLoading(); }));
    EXPECT_EQ(loads().back().query, "date=2025-01-31");

    day->answer["date"] = "2025-01-31";
    board->todayButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads().size() > before + 2 && !board->isLoading(); }));
    EXPECT_EQ(loads().back().query, "date=2025-01-31");
}

TEST_F(TeamBoardTest, DatePickerRangeAndPick) {
    TeamAttendanceTabOptions options;
    // The clock is injected and differs from the service's today on purpose. The last day to pick
    // is 2025-02-10, seven days after this clock; counted from the service's 2025-01-31 it would
    // be 2025-02-07. The picker still starts on the day the board shows.
    options.now = [] { return QDateTime(QDate(2025, 2, 3), QTime(23, 0)); };
    open(false, options);
    // The prepared answer has to be in place before the click, because it stands in for the dialog
    // that the click would open.
    DatePicker::setNextAnswer(QDate(2025, 1, 20));
    board->dateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2 && !board->isLoading(); }));
    EXPECT_EQ(loads().back().query, "date=2025-01-20");
    ASSERT_TRUE(DatePicker::lastOptions());
    EXPECT_EQ(DatePicker::lastOptions()->initial, QDate(2025, 1, 31));
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2024, 1, 1));
    EXPECT_EQ(DatePicker::lastOptions()->last, QDate(2025, 2, 10));

    DatePicker::setNextAnswer(std::nullopt);
    board->dateButton()->click();
    // A check that nothing was sent proves something only after the queued dismissal has been
    // handled, so posted events and zero timers run first.
    deliverPostedEvents();
    runPendingZeroTimers();
    EXPECT_EQ(loads().size(), 2u) << "a dismissed picker changes nothing";
}

TEST_F(TeamBoardTest, FiltersAndSearch) {
    // Lateness is a matter of minutes and not of the status: this shift has the status present and
    // passes both "late" and "present". In the same way the pending request below passes "review"
    // while its status is absent.
    TeamAttendanceShift late;
    late.statusKey = QStringLiteral("present");
    late.lateMinutes = 3;
    TeamAttendanceShift completed;
    completed.statusKey = QStringLiteral("completed");
    TeamAttendanceShift pending;
    pending.statusKey = QStringLiteral("absent");
    pending.hasPendingRequest = true;
    TeamAttendanceShift incomplete;
    incomplete.statusKey = QStringLiteral("incomplete");
    struct Case {
        const char* what;
        const TeamAttendanceShift* shift;
        const char* filter;
        bool passes;
    };
    const Case cases[] = {
        {"late takes present with 3 late minutes", &late, "late", true},
        {"present takes present", &late, "present", true},
        {"present takes completed", &completed, "present", true},
        {"late leaves completed", &completed, "late", false},
        {"review takes a pending request whatever the status", &pending, "review", true},
        {"absent takes absent", &pending, "absent", true},
        {"incomplete takes incomplete", &incomplete, "incomplete", true},
        {"incomplete leaves absent", &pending, "incomplete", false},
        {"all takes everything", &incomplete, "all", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // passes() is static, so the rules are checked without a board. The last argument is the
        // search text, left empty here so that the filter alone decides.
        EXPECT_EQ(TeamAttendanceTab::passes(*c.shift, QString::fromLatin1(c.filter), {}), c.passes);
    }

    day->answer["shifts"] = Json::array(
        {shift(1, "Ali Hassan", "present", {{"job_title", "Barista"}}),
         shift(2, "Sara", "completed", {{"branch_name", "Main Street"}}),
         shift(3, "Omar", "absent", {{"branch_name", "Airport"}, {"job_title", "Maintenance"}}),
         shift(4, "Huda", "present", {{"branch_name", "Airport"}, {"late_minutes", 3}})});
    open();
    EXPECT_EQ(shownNames(), (QStringList{"Ali Hassan", "Sara", "Omar", "Huda"}));
    // The search ignores case and the spaces around the text. Omar works at Airport and is found
    // through "Maintenance"; Huda, at Airport without a job title, drops out.
    board->searchField()->lineEdit()->setText(QStringLiteral("  MAIN  "));
    EXPECT_EQ(shownNames(), (QStringList{"Ali Hassan", "Sara", "Omar"}))
        << "the branch Main Street, also without a job title, and a job title holding main";
    board->searchField()->lineEdit()->setText(QString());
    // Chips are found by their key, since their texts contain counts that change with the answer.
    for (FilterChipPill* chip : board->chips())
        if (chip->property("filterKey") == QStringLiteral("late"))
            chip->click();
    EXPECT_EQ(board->filter(), QStringLiteral("late"));
    EXPECT_EQ(shownNames(), (QStringList{"Huda"}));
    board->setFilter(QStringLiteral("incomplete"));
    EXPECT_TRUE(shownNames().isEmpty());
    ASSERT_TRUE(board->emptyNote());
    EXPECT_EQ(board->emptyNote()->text(), QStringLiteral("No matching attendance records."));
    // Lays the list out at once, so that the positions and heights read below belong to the empty
    // result and not to the rows before it.
    board->list()->relayoutNow();
    EXPECT_TRUE(board->emptyNote()->isVisibleTo(board->list()));
    EXPECT_GT(board->emptyNote()->height(), 0);
    EXPECT_GT(board->emptyNote()->mapTo(board->list()->viewport(), QPoint(0, 0)).y(),
              board->list()->header()->geometry().bottom())
        << "below the controls, where the shifts would be";
    EXPECT_EQ(loads().size(), 1u) << "filters and search send nothing";

    QStringList labels;
    for (FilterChipPill* chip : board->chips())
        labels << chip->text();
    // Three of these shifts pass "present" (Ali, Sara and Huda), yet the chip says 2, as the
    // summary does.
    EXPECT_EQ(labels, (QStringList{"All (4)", "Review (2)", "Present (2)", "Late (1)",
                                   "Incomplete (0)", "Absent (1)"}))
        << "the answer's counts, not the shifts shown";
}

TEST_F(TeamBoardTest, LooseReviewsAreThoseOfNoShiftOnTheBoard) {
    open();
    ASSERT_EQ(board->looseCards().size(), 1);
    EXPECT_EQ(board->looseCards()[0]->item().id, 72);
    EXPECT_EQ(board->looseHeading(), QStringLiteral("Pending attendance reviews (1)"));
    // Loose reviews belong to the filters "all" and "review". Under "present" both the cards and
    // their heading go.
    board->setFilter(QStringLiteral("review"));
    EXPECT_EQ(board->looseCards().size(), 1);
    board->setFilter(QStringLiteral("present"));
    EXPECT_TRUE(board->looseCards().isEmpty());
    EXPECT_TRUE(board->looseHeading().isEmpty());

    // A shift filtered away still claims its review.
    board->setFilter(QStringLiteral("all"));
    board->setSearchText(QStringLiteral("Zaid"));
    ASSERT_EQ(board->looseCards().size(), 1);
    EXPECT_EQ(board->looseCards()[0]->item().id, 72);
}

TEST_F(TeamBoardTest, HundredsOfLooseReviewsMakeCardsOnlyForTheRowsOnScreen) {
    day->answer["pending_reviews"] = looseReviewsOf(300, 1000);
    open();
    board->list()->relayoutNow();
    EXPECT_EQ(board->looseHeading(), QStringLiteral("Pending attendance reviews (300)"));
    const QList<qint64> first = idsOf(board->looseCards());
    ASSERT_FALSE(first.isEmpty());
    // A generous limit, so the test does not depend on the exact height of a card: it has to tell
    // a screenful from 300.
    EXPECT_LT(first.size(), 40) << "cards only for the reviews on screen";
    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], 1000 + i) << "the server's order, from the first";
    EXPECT_TRUE(board->cards().isEmpty()) << "the shifts come after the loose reviews";

    // The shifts are the last rows, so scrolling to the end brings all four into view with the
    // tail of the reviews above them. The last review is 1299, that is 1000 + 299.
    board->list()->scrollToRow(board->list()->model()->rowCount() - 1);
    board->list()->relayoutNow();
    EXPECT_EQ(shownNames(), (QStringList{"Ali Hassan", "Sara", "Omar", "Zaid"}));
    const QList<qint64> last = idsOf(board->looseCards());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LT(last.size(), 40);
    EXPECT_EQ(last.back(), 1299);
    // In row order every loose card is above every shift card.
    bool shiftSeen = false;
    // The list hands out its row wrappers, and contentOf() gets at the card inside. A row that is
    // neither kind fails both casts and has no influence on the check.
    for (QWidget* card : board->list()->cards()) {
        const bool loose = qobject_cast<ApprovalAttendanceCard*>(KitListView::contentOf(card));
        EXPECT_FALSE(loose && shiftSeen);
        shiftSeen = shiftSeen || qobject_cast<TeamAttendanceCard*>(KitListView::contentOf(card));
    }
}

TEST_F(TeamBoardTest, ADecisionAndBusyKeepTheOtherLooseCardsAndTheShiftCards) {
    // Holding the decision keeps the board busy for as long as the test needs to look at the
    // buttons.
    auto gate = std::make_shared<Gate>();
    service.onPattern("POST", kDecision, [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(200, {});
    });
    day->answer["pending_reviews"] = looseReviewsOf(4, 81);
    open();
    board->list()->relayoutNow();
    const QList<ApprovalAttendanceCard*> before = board->looseCards();
    ASSERT_EQ(idsOf(before), (QList<qint64>{81, 82, 83, 84}));
    const QList<TeamAttendanceCard*> shiftCards = board->cards();
    ASSERT_FALSE(shiftCards.isEmpty());

    {
        std::lock_guard lock(day->mutex);
        // Takes out the second review, id 82, before it is approved: the reload after the decision
        // then gets the list as a service would give it once that review is decided.
        day->answer["pending_reviews"].erase(1);
    }
    before[1]->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return board->isBusy(); }));
    // The lists hold pointers, so equality means the same widgets in the same order, not just
    // cards with equal content.
    EXPECT_EQ(board->looseCards(), before) << "busy makes no card anew";
    for (ApprovalAttendanceCard* card : before) {
        EXPECT_FALSE(card->approveButton()->isEnabled());
        EXPECT_FALSE(card->rejectButton()->isEnabled());
    }
    // A card need not offer the manual punch, so the button can be null.
    for (TeamAttendanceCard* card : shiftCards)
        if (card->manualButton())
            EXPECT_FALSE(card->manualButton()->isEnabled());
    EXPECT_EQ(board->cards(), shiftCards);

    gate->open();
    // Two loads are the one from open() and the reload after the decision. Waiting for both
    // conditions makes sure that the new list is in before the cards are compared.
    ASSERT_TRUE(waitUntil([&] { return !board->isBusy() && loads().size() == 2; }));
    ASSERT_EQ(service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/82").size(),
              1u);
    board->list()->relayoutNow();
    EXPECT_EQ(board->looseCards(), (QList<ApprovalAttendanceCard*>{before[0], before[2], before[3]}))
        << "the decided review's card goes, the others stay as they were";
    for (ApprovalAttendanceCard* card : board->looseCards())
        EXPECT_TRUE(card->approveButton()->isEnabled());
    EXPECT_EQ(board->looseHeading(), QStringLiteral("Pending attendance reviews (3)"));
    // A row less above them may bring one more shift into view.
    EXPECT_EQ(board->cards().mid(0, shiftCards.size()), shiftCards)
        << "shifts that did not change keep their cards";
}

TEST_F(TeamBoardTest, AFilterSwitchHidesAndShowsTheLooseReviewsAndKeepsTheShiftCards) {
    open();
    board->list()->relayoutNow();
    ASSERT_EQ(idsOf(board->looseCards()), (QList<qint64>{72}));
    // Ali passes all, present and review; Sara all and present.
    const QList<TeamAttendanceCard*> all = board->cards();
    ASSERT_EQ(shownNames(), (QStringList{"Ali Hassan", "Sara", "Omar", "Zaid"}));
    struct Step {
        const char* filter;
        bool loose;
        // The shift cards expected to be the same widgets as at the start. An empty list means
        // this is not compared: back at "all", Omar and Zaid return after being filtered out, and
        // their cards may be new ones.
        QList<TeamAttendanceCard*> shifts;
    };
    const Step steps[] = {
        {"present", false, {all[0], all[1]}},
        {"review", true, {all[0]}},
        {"all", true, {}},
    };
    QList<ApprovalAttendanceCard*> reviewCards;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.filter);
        board->setFilter(QString::fromLatin1(step.filter));
        board->list()->relayoutNow();
        if (!step.loose) {
            EXPECT_TRUE(board->looseCards().isEmpty());
            EXPECT_TRUE(board->looseHeading().isEmpty());
        } else {
            EXPECT_EQ(idsOf(board->looseCards()), (QList<qint64>{72}));
            // Empty until the first step that shows the review, because the "present" step before
            // it had removed the card. From then on the card has to survive the switch.
            if (!reviewCards.isEmpty())
                EXPECT_EQ(board->looseCards(), reviewCards) << "from review to all it stays";
            reviewCards = board->looseCards();
            EXPECT_EQ(board->looseHeading(), QStringLiteral("Pending attendance reviews (1)"));
        }
        if (!step.shifts.isEmpty())
            EXPECT_EQ(board->cards(), step.shifts) << "shift cards that pass again are kept";
    }
    EXPECT_EQ(board->cards().value(0), all[0]) << "Ali passed every filter and kept his card";
    EXPECT_EQ(loads().size(), 1u);
}

TEST_F(TeamBoardTest, LooseReviewsTakeWholeLinesAboveTheGridInBothDirections) {
    day->answer["pending_reviews"] = looseReviewsOf(2, 81);
    // Each round opens a board of its own, so the language and direction are in force from its
    // first layout.
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool arabic = QString::fromLatin1(language) == QLatin1String("ar");
        setAppLanguage(QString::fromLatin1(language));
        navigator.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        open();
        giveListWidth(760);
        ASSERT_EQ(board->columns(), 2);
        board->list()->relayoutNow();
        QWidget* viewport = board->list()->viewport();
        const auto box = [&](QWidget* card) {
            // Translates to viewport coordinates, so the edges of different cards can be compared
            // whatever their parent widgets are.
            return QRect(card->mapTo(viewport, QPoint(0, 0)), card->size());
        };
        const QList<ApprovalAttendanceCard*> loose = board->looseCards();
        ASSERT_EQ(loose.size(), 2);
        ASSERT_GE(board->cards().size(), 2);
        for (ApprovalAttendanceCard* card : loose)
            EXPECT_EQ(box(card).width(), 760 - 2 * 16) << "a whole line each";
        EXPECT_LT(box(loose[0]).bottom(), box(loose[1]).top());
        const QRect first = box(board->cards()[0]);
        const QRect second = box(board->cards()[1]);
        EXPECT_EQ(first.width(), 358);
        EXPECT_GT(first.top(), box(loose[1]).bottom()) << "the grid starts on a line of its own";
        EXPECT_EQ(first.top(), second.top());
        if (arabic)
            EXPECT_GT(first.left(), second.left()) << "the first shift at the right";
        else
            EXPECT_LT(first.left(), second.left());
        // Replaces the board with an empty page, so the next round does not start with this one
        // still as the home page.
        navigator.setHome(new QWidget);
    }
}

TEST_F(TeamBoardTest, TwoColumnsFrom760) {
    EXPECT_EQ(TeamAttendanceTab::columnsFor(759), 1);
    EXPECT_EQ(TeamAttendanceTab::columnsFor(760), 2);
    // Two margins of 16 leave 728 of the 760, the gap of 12 leaves 716, and half of that is 358.
    EXPECT_EQ(TeamAttendanceTab::cardWidthFor(760), 358);
    open();
    giveListWidth(759);
    EXPECT_EQ(board->columns(), 1);
    giveListWidth(760);
    EXPECT_EQ(board->columns(), 2);
    // The list can have its new width before the cards are laid out again, so the width of a card
    // is waited for as well.
    ASSERT_TRUE(waitUntil([&] { return board->cards().front()->width() == 358; }));
    for (TeamAttendanceCard* card : board->cards())
        EXPECT_EQ(card->width(), 358);
    const auto x = [&](int i) {
        return board->cards()[i]->mapTo(board->list()->viewport(), QPoint(0, 0)).x();
    };
    // From one card's left edge to the next is a card and a gap, 370. The absolute value makes the
    // check independent of the reading direction.
    EXPECT_EQ(std::abs(x(1) - x(0)), 358 + 12);
}

TEST_F(TeamBoardTest, ApprovingALooseReviewSendsTheBoardsNoteOnceAndReloads) {
    auto gate = std::make_shared<Gate>();
    service.onPattern("POST", kDecision, [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(200, {});
    });
    open();
    // Changed after the first load, so the 2 of the opening and the 1 of the reload can be told
    // apart in the counts.
    day->answer["pending_count"] = 1;
    board->looseCards()[0]->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return board->isBusy(); }));
    EXPECT_FALSE(board->looseCards()[0]->approveButton()->isEnabled());
    // A second decision while one runs sends nothing.
    runTask(board->review(71, QStringLiteral("reject"), std::nullopt));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !board->isBusy(); }));
    const std::vector<RecordedRequest> decisions =
        service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/72");
    ASSERT_EQ(decisions.size(), 1u);
    // An approval given without a note carries the board's own, which is Arabic even while the app
    // runs in English.
    EXPECT_EQ(decisions[0].json()["note"], "معتمد من لوحة حضور اليوم");
    EXPECT_EQ(decisions[0].json()["decision"], "approve");
    EXPECT_TRUE(
        service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/71").empty());
    EXPECT_EQ(loads().size(), 2u);
    EXPECT_EQ(snackText(), QStringLiteral("Request approved."));
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{2, 1}));
}

TEST_F(TeamBoardTest, RejectionsAndFailedDecisions) {
    open();
    runTask(board->review(71, QStringLiteral("reject"), QStringLiteral("Wrong branch")));
    // Without a note of the manager's, the rejection gets the board's own text; the one above
    // passes the given note on unchanged.
    runTask(board->review(72, QStringLiteral("reject"), std::nullopt));
    const auto bodies = service.requests();
    std::vector<std::string> sent;
    for (const RecordedRequest& r : bodies)
        if (r.method == "POST")
            sent.push_back(r.body);
    // The bodies are compared as raw text, so an extra field or another order of the keys would
    // fail too.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"({"decision":"reject","note":"Wrong branch"})",
                        R"({"decision":"reject","note":"مرفوض من لوحة حضور اليوم"})"}));
    EXPECT_EQ(snackText(), QStringLiteral("Request rejected."));

    // A validation error: the snack bar has to show the text found under "errors", not a general
    // failure message.
    service.onPattern("POST", kDecision, [](const RecordedRequest&) {
        return FakeResponse::json(422, {{"errors", {{"note", {"Too late to decide"}}}}});
    });
    const size_t before = loads().size();
    runTask(board->review(72, QStringLiteral("approve"), std::nullopt));
    EXPECT_EQ(snackText(), QStringLiteral("Too late to decide"));
    EXPECT_EQ(loads().size(), before) << "nothing is reloaded after a failure";
    // The busy state has to end after a failure as well, because the decision buttons are disabled
    // while it lasts.
    EXPECT_FALSE(board->isBusy());
}

TEST_F(TeamBoardTest, CancelDialogNeedsFiveLettersAndReloads) {
    open();
    TeamAttendanceCard* zaid = nullptr;
    for (TeamAttendanceCard* card : board->cards())
        if (card->shift().userName == QStringLiteral("Zaid"))
            zaid = card;
    ASSERT_TRUE(zaid);
    ASSERT_TRUE(zaid->cancelButton());
    const TeamAttendanceShift zaidShift = zaid->shift(); // the card goes with the next load
    zaid->cancelButton()->click();
    TextInputDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = navigator.findChild<TextInputDialog*>();
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->text(), QStringLiteral("إلغاء وردية من الإدارة"));
    ASSERT_TRUE(TextInputDialog::lastOptions());
    EXPECT_EQ(TextInputDialog::lastOptions()->title, QStringLiteral("Cancel Shift"));
    // One letter short of the minimum. The dialog stays open without an error text, and nothing is
    // sent.
    dialog->setText(QStringLiteral("abcd"));
    dialog->submit();
    deliverPostedEvents();
    EXPECT_FALSE(dialog->isClosing()) << "four letters do nothing";
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "and show nothing";
    EXPECT_TRUE(service.requestsTo("POST", kCancel).empty());
    // Exactly five letters once the spaces are removed. The body below shows that the trimmed text
    // is what gets sent.
    dialog->setText(QStringLiteral("  abcde  "));
    day->answer["pending_count"] = 5;
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2 && !board->isBusy(); }));
    const std::vector<RecordedRequest> cancels = service.requestsTo("POST", kCancel);
    ASSERT_EQ(cancels.size(), 1u);
    // 104 is the schedule id that shift() derives from shift 4.
    EXPECT_EQ(cancels[0].body,
              R"({"shift_id":4,"schedule_id":104,"date":"2025-01-31","reason":"abcde"})");
    EXPECT_EQ(snackText(), QStringLiteral("Shift cancelled."));
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{2, 5}));

    // Back sends nothing.
    TextInputDialog::setNextAnswer(std::nullopt);
    runTask(board->cancelShift(zaidShift));
    EXPECT_EQ(service.requestsTo("POST", kCancel).size(), 1u);
}

TEST_F(TeamBoardTest, ManualPunchSavedReloadsAndCancelledChangesNothing) {
    open();
    TeamAttendanceCard* ali = board->cards().front();
    ASSERT_TRUE(ali->manualButton());
    ali->manualButton()->click();
    TeamManualPunchDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = navigator.findChild<TeamManualPunchDialog*>();
        return dialog != nullptr;
    }));
    dialog->cancelButton()->click();
    deliverPostedEvents();
    // The dialog's answer is queued, so it has to be delivered before the missing reload and the
    // missing snack bar mean anything.
    runPendingZeroTimers();
    EXPECT_EQ(loads().size(), 1u);
    EXPECT_FALSE(snackShowing());

    board->cards().front()->manualButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        dialog = navigator.findChild<TeamManualPunchDialog*>();
        // The dialog closed before may still be a child of the navigator, so one that is closing
        // does not count as the new one.
        return dialog != nullptr && !dialog->isClosing();
    }));
    static_cast<QAbstractButton*>(dialog->closeButton())->click();
    deliverPostedEvents();
    runPendingZeroTimers();
    EXPECT_EQ(loads().size(), 1u);
    EXPECT_FALSE(snackShowing());

    board->cards().front()->manualButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        dialog = navigator.findChild<TeamManualPunchDialog*>();
        return dialog != nullptr && !dialog->isClosing();
    }));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2 && !board->isLoading(); }));
    ASSERT_EQ(service.requestsTo("POST", kManual).size(), 1u);
    // The punch is sent with the token of the session the board was opened with.
    EXPECT_EQ(service.requestsTo("POST", kManual)[0].header("authorization"),
              "Bearer manager-token");
    EXPECT_EQ(snackText(), QStringLiteral("Attendance updated."));
    // The second 2 equals the first, so a reload reports its count even when it has not changed.
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{2, 2})) << "the reload reports its count";
}

TEST_F(TeamBoardTest, ProfileOpensTheStaffDetailAndItsCloseReloads) {
    open();
    ASSERT_TRUE(board->cards().front()->profileButton());
    board->cards().front()->profileButton()->click();
    ASSERT_EQ(navigator.depth(), 2);
    auto* detail = qobject_cast<StaffDetailScreen*>(navigator.top());
    ASSERT_TRUE(detail);
    // The user id of shift 1, which shift() sets to 1 + 10. The shift id itself would open another
    // person.
    EXPECT_EQ(detail->staffId(), 11);
    EXPECT_EQ(detail->origin(), service.origin());
    EXPECT_EQ(detail->session().token, QStringLiteral("manager-token"));
    // Leaving the profile triggers the reload, since no other action of the board happens here.
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2 && !board->isLoading(); }));

    // The permission is read from each answer: after the next load the cards have no profile
    // button at all, not a disabled one.
    day->answer["permissions"]["can_view_staff"] = false;
    loadAgain();
    for (TeamAttendanceCard* card : board->cards())
        EXPECT_FALSE(card->profileButton());
}

TEST_F(TeamBoardTest, OnlyTheLatestLoadShowsItsAnswerAndReportsItsCount) {
    open();
    Json dayA = standardDay();
    dayA["date"] = "2025-01-20";
    dayA["pending_count"] = 7;
    dayA["shifts"] = Json::array({shift(9, "From A", "present")});
    Json dayB = standardDay();
    dayB["date"] = "2025-01-21";
    dayB["pending_count"] = 3;
    dayB["shifts"] = Json::array({shift(8, "From B", "present")});
    // Only the answer for 2025-01-20 is held back. The later request for 2025-01-21 can then
    // overtake it, which makes the order of the two answers certain.
    auto holdA = std::make_shared<Gate>();
    {
        std::lock_guard lock(day->mutex);
        day->byDate["2025-01-20"] = dayA;
        day->byDate["2025-01-21"] = dayB;
        day->holds["2025-01-20"] = holdA;
    }
    // Drops the 2 reported by open(), so the final comparison covers the two overlapping loads
    // alone.
    counts.clear();
    DatePicker::setNextAnswer(QDate(2025, 1, 20));
    board->pickDate();
    // The first request has to have reached the service before the second date is picked, or the
    // two loads might not overlap.
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2; }));
    DatePicker::setNextAnswer(QDate(2025, 1, 21));
    board->pickDate();
    bool ended = false;
    bool overtaken = false;
    // loadEnded says whether the load that ended was shown: true sets `ended`, false sets
    // `overtaken`. The lambda refers to local variables, so the connection is cut at the end of
    // the test.
    const QMetaObject::Connection watch =
        QObject::connect(board, &TeamAttendanceTab::loadEnded, board,
                         [&](bool shown) { (shown ? ended : overtaken) = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(shownNames(), (QStringList{"From B"}));
    EXPECT_FALSE(overtaken);
    // Now the older answer arrives last. Its shift "From A" and its count of 7 must both be
    // dropped, which leaves the names, the date and the single 3 of the newer load.
    holdA->open();
    ASSERT_TRUE(waitUntil([&] { return overtaken; }));
    EXPECT_EQ(shownNames(), (QStringList{"From B"}));
    EXPECT_EQ(board->answer()->date, QStringLiteral("2025-01-21"));
    EXPECT_EQ(counts, (std::vector<std::optional<qint64>>{3}));
    EXPECT_FALSE(board->isLoading());
    QObject::disconnect(watch);
}

// A manual punch for one person, opened from the keyboard: the reload after it makes every
// card anew (every shift changed), and the focus is on that person's «Edit attendance» again,
// or on the list, never on another person's; Space then opens no one else's dialog.
TEST_F(TeamBoardTest, AfterAManualPunchTheFocusStaysWithThatPersonsCard) {
    open();
    navigator.activateWindow();
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null for reasons that have nothing to do with the board.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    const auto cardOf = [&](const QString& name) -> TeamAttendanceCard* {
        for (TeamAttendanceCard* card : board->cards())
            if (card->shift().userName == name)
                return card;
        return nullptr;
    };
    ASSERT_TRUE(cardOf(QStringLiteral("Omar")));
    {
        std::lock_guard lock(day->mutex);
        // Edited after the first load, so the cards on screen still hold the old shifts and the
        // reload finds every one of them different.
        for (Json& s : day->answer["shifts"])
            s["late_minutes"] = 7;
    }
    KitButton* manual = cardOf(QStringLiteral("Sara"))->manualButton();
    ASSERT_TRUE(manual);
    manual->setFocus(Qt::TabFocusReason);
    QTest::keyClick(manual, Qt::Key_Space);
    TeamManualPunchDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = navigator.findChild<TeamManualPunchDialog*>();
        return dialog != nullptr && !dialog->isClosing();
    }));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2 && !board->isLoading(); }));
    // The dialog has to be gone before the focus is read, because until then the focus may still
    // be inside it.
    ASSERT_TRUE(waitUntil([&] { return !navigator.findChild<TeamManualPunchDialog*>(); }));
    deliverPostedEvents();
    runPendingZeroTimers();
    board->list()->relayoutNow();
    // Confirms that Sara's card shows the reloaded shift; otherwise the focus check could pass on
    // the old cards.
    ASSERT_EQ(cardOf(QStringLiteral("Sara"))->shift().lateMinutes, 7);

    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // Null when the focus is not inside a card. Then the list itself has to hold it, which is the
    // second outcome the test accepts.
    QWidget* card = board->list()->cardContaining(focused);
    if (card) {
        auto* holder = qobject_cast<TeamAttendanceCard*>(KitListView::contentOf(card));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->shift().userName, QStringLiteral("Sara"));
        EXPECT_EQ(focused, holder->manualButton());
    } else {
        EXPECT_EQ(focused, board->list());
    }
    // Sent to whichever widget has the focus. On Sara's button it opens her dialog again; on the
    // list it may open none, so the dialog is looked for without waiting and its absence is
    // accepted.
    QTest::keyClick(focused, Qt::Key_Space);
    deliverPostedEvents();
    if (TeamManualPunchDialog* opened = navigator.findChild<TeamManualPunchDialog*>()) {
        EXPECT_EQ(TeamManualPunchDialog::lastOptions()->shift.userName, QStringLiteral("Sara"));
        opened->cancelButton()->click();
        deliverPostedEvents();
        runPendingZeroTimers();
    }
}

// The reject dialog of a loose review is open while the board scrolls on: the card shows
// another review when the manager confirms, and the rejection goes to the one it was asked for.
TEST_F(TeamBoardTest, ALooseRejectionGoesToItsReviewAfterTheCardMovedOn) {
    day->answer["pending_reviews"] = looseReviewsOf(40, 1000);
    open();
    board->list()->relayoutNow();
    ApprovalAttendanceCard* asked = nullptr;
    for (ApprovalAttendanceCard* card : board->looseCards())
        if (card->item().id == 1002)
            asked = card;
    ASSERT_NE(asked, nullptr);
    // Forgets the first load, so the single GET waited for below is the reload after the
    // rejection.
    service.clearRequests();
    asked->rejectButton()->click();
    auto* dialog = navigator.findChild<TextInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Scrolls far enough for review 1002 to leave the screen while its dialog stays open; the
    // taller window then makes the list lay out again.
    board->list()->scrollToRow(25);
    navigator.resize(700, 1000);
    board->list()->relayoutNow();
    // Both conditions are needed for the test to mean anything: the same widget is still in use,
    // and it now shows another review.
    ASSERT_TRUE(board->looseCards().contains(asked));
    ASSERT_NE(asked->item().id, 1002);
    dialog->setText(QStringLiteral("Outside the branch"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 1 && !board->isBusy(); }));
    std::vector<RecordedRequest> decisions;
    for (const RecordedRequest& r : service.requests())
        if (r.method == "POST")
            decisions.push_back(r);
    ASSERT_EQ(decisions.size(), 1u);
    // The id belongs to the review the dialog was opened for. Reading it from the card on
    // confirmation would reject the review that has moved into its place.
    EXPECT_EQ(decisions[0].path, "/api/v1/admin/approvals/attendance-request/1002");
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject","note":"Outside the branch"})");
}
