// The staff detail's attendance, schedules and requests tabs and their forms, against the
// loopback fake service: what each shows, what each decision, punch and toggle sends, and
// that a running or failed call is seen.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/attendance_review_card.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "design_system/status_pill.h"
#include "design_system/text_input_dialog.h"
#include "design_system/time_picker.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_attendance_tab.h"
#include "staff/staff_detail_screen.h"
#include "staff/staff_manual_punch_dialog.h"
#include "staff/staff_requests_tab.h"
#include "staff/staff_schedule_dialog.h"
#include "staff/staff_schedules_tab.h"
#include "staff_test_support.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace stafftest;

namespace {

// This path serves two purposes: a GET on it loads the whole screen, and the punch, schedule and
// toggle routes are built by appending to it. The 5 at its end has to stay equal to the employee
// id that open() hands to the screen, or no registered route would match.
const std::string kDetail = "/api/v1/admin/staff/5";
// Location reviews and attendance requests are both decided under this prefix, so their ids share
// one number space in the fake. The closing slash matters: the POST handler cuts off exactly this
// many characters and parses the rest as the id.
const std::string kAttendanceReview = "/api/v1/admin/approvals/attendance-request/";
const std::string kProfileReview = "/api/v1/admin/approvals/profile-request/";

// The employee's lists as the fake keeps them; decisions change them like the service does.
struct TabsFake {
    // The service's handlers hold this around their reads and changes of the fields below, but
    // never while they wait at a gate.
    std::mutex mutex;
    // One day with two reviews, so that 41 can be decided while 42 stays open and shows that busy
    // state belongs to one card.
    Json attendance = Json::array(
        {{{"work_date", "2026-12-01"},
          {"status", "حاضر"},
          {"clock_in", "09:00"},
          {"location_reviews",
           {{{"id", 41}, {"user_name", "Sara"}}, {{"id", 42}, {"user_name", "Sara"}}}}}});
    Json schedules = Json::array({{{"id", 8},
                                   {"branch_name", "Main"},
                                   {"start_time", "09:00"},
                                   {"end_time", "17:00"},
                                   {"days", {0, 1}},
                                   {"state", "active"}}});
    // Neither this request nor the profile request below has a status, which is what makes the tab
    // show them as pending with their two buttons.
    Json requests = Json::array({{{"id", 3}, {"kind", "leave"}, {"reason", "trip"}}});
    Json profileRequests = Json::array({{{"id", 4}, {"phone", "0770"}}});
    // The order counts: the schedule form preselects the first branch, id 2, and the form test
    // then picks index 1 to get id 9.
    Json branches = Json::array({{{"id", 2}, {"name", "Main"}}, {{"id", 9}, {"name", "Mall"}}});
    int refuse = 0; // status for every write; 0 accepts
    // Null lets writes straight through. A gate set here stops each write after the service has
    // recorded it and before it is answered, which gives a test time to look at the busy state.
    std::shared_ptr<Gate> holdWrites;
    // Builds the one reply that feeds all the tabs, from the lists as they are now, so a write
    // becomes visible to the screen only through a later GET. The caller must hold the mutex.
    Json detail() {
        return {{"employee", {{"id", 5}, {"name", "Sara"}}},
                {"attendance", attendance},
                {"schedules", schedules},
                {"requests", requests},
                {"profile_requests", profileRequests},
                {"available_branches", branches}};
    }
};

class StaffDetailTabsTest : public ::testing::Test {
protected:
    FakeService service;
    // Shared because every handler keeps its own copy of the pointer; the state then lives as long
    // as any handler that may still use it.
    std::shared_ptr<TabsFake> fake = std::make_shared<TabsFake>();
    PageNavigator navigator;
    // The pointer turns null by itself if the screen is destroyed, instead of dangling.
    QPointer<StaffDetailScreen> screen;

    // The language, the motion setting and the queued dialog answers are static and outlive a
    // single test. They are set or emptied here first, so that an answer left over from another
    // test cannot reply to a dialog in this one.
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        KitMotion::setReducedMotion(true);
        TextInputDialog::clearNextAnswers();
        TimePicker::clearNextAnswers();
        DatePicker::clearNextAnswers();
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
        // The body is built when the request comes in, not when the route is registered, so a
        // reload sees the writes applied before it. Refusals and gates do not touch this route.
        service.on("GET", kDetail, [fake = fake](const RecordedRequest&) {
            std::lock_guard lock(fake->mutex);
            return FakeResponse::json(200, fake->detail());
        });
        // A write: held while the test holds it, refused while refusals are set, else applied.
        const auto write =
            [fake = fake](std::function<void(TabsFake&, const RecordedRequest&)> apply) {
                // Each route gets its own handler around its own change, while all of them share
                // the same holding and refusing steps.
                return [fake, apply](const RecordedRequest& r) {
                    std::shared_ptr<Gate> gate;
                    {
                        // Only the pointer is copied under the lock, and the wait happens after it
                        // is released. Waiting with the mutex held would block the GET handler
                        // too, and a test that reloads during a held write would never see its
                        // reload finish.
                        std::lock_guard lock(fake->mutex);
                        gate = fake->holdWrites;
                    }
                    if (gate)
                        gate->wait();
                    // The refusal is read after the gate has opened, so a test may set it while
                    // the write is already held. A refused write returns before the change is
                    // applied, which leaves the lists as they were.
                    std::lock_guard lock(fake->mutex);
                    if (fake->refuse)
                        return FakeResponse::json(fake->refuse, {{"message", "refused here"}});
                    apply(*fake, r);
                    return FakeResponse::json(200, {{"ok", true}});
                };
            };
        service.onPattern("POST", kAttendanceReview + "[0-9]+",
                          write([](TabsFake& f, const RecordedRequest& r) {
                              // For ".../attendance-request/41" the part after the prefix is "41".
                              // The route pattern admits digits only, so the conversion always has
                              // a number to read.
                              const long id = std::stol(r.path.substr(kAttendanceReview.size()));
                              // The decided review is dropped from whichever day holds it. With 41
                              // decided, the list of 41 and 42 becomes just 42. The remaining
                              // entries are collected in a new array because erasing from the one
                              // being walked would upset the loop.
                              for (Json& day : f.attendance) {
                                  Json kept = Json::array();
                                  for (const Json& review : day["location_reviews"])
                                      if (review["id"] != id)
                                          kept.push_back(review);
                                  day["location_reviews"] = kept;
                              }
                              // The same id is looked up among the requests as well. The status
                              // becomes "approved" whichever decision was sent, since the tests
                              // only need the request to stop being pending; what was decided is
                              // checked on the recorded body.
                              for (Json& request : f.requests)
                                  if (request["id"] == id)
                                      request["status"] = "approved";
                          }));
        service.onPattern("POST", kProfileReview + "[0-9]+",
                          write([](TabsFake& f, const RecordedRequest&) {
                              // The id in the path is not looked at: the fake holds a single
                              // profile request, so the first entry is the one meant.
                              f.profileRequests[0]["status"] = "approved";
                          }));
        service.on("POST", kDetail + "/manual-punch",
                   write([](TabsFake& f, const RecordedRequest& r) {
                       // The new day carries nothing but the date from the form. That is enough
                       // for the test, which counts the days after the reload.
                       f.attendance.push_back({{"work_date", r.json()["date"]}});
                   }));
        service.on("POST", kDetail + "/schedules", write([](TabsFake& f, const RecordedRequest&) {
                       f.schedules.push_back({{"id", 20}});
                   }));
        service.on(
            "POST", kDetail + "/schedules/8/toggle", write([](TabsFake& f, const RecordedRequest&) {
                // Flips between the two states, so a toggle that reached the service twice would
                // end where it began. The index 0 is schedule 8, the one named in the route.
                f.schedules[0]["state"] = f.schedules[0]["state"] == "active" ? "paused" : "active";
            }));
    }
    // Puts back the process-wide settings, with Arabic as the language the next test finds. The
    // tests without this fixture restore the language themselves in their last line.
    void TearDown() override {
        TextInputDialog::clearNextAnswers();
        TimePicker::clearNextAnswers();
        DatePicker::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        setAppLanguage(QStringLiteral("ar"));
    }
    // Loads the screen and returns once the first GET has been handled. Changes to the fake that
    // the first load should show have to be made before this call.
    void open() {
        MobileSession s;
        s.token = QStringLiteral("tok");
        s.userId = 1;
        s.origin = service.origin();
        screen = new StaffDetailScreen(s, service.origin(), 5);
        // Today is pinned before the screen is shown, so the punch form's starting date does not
        // depend on the day the test runs.
        screen->setToday([] { return QDate(2026, 3, 14); });
        navigator.push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }
    // Counts the GETs the service has recorded. Tests take the number before an action and compare
    // it afterwards to tell whether a reload took place.
    size_t loads() const { return service.requestsTo("GET", kDetail).size(); }
    // Held and refused writes count too, because a request is recorded when it arrives. This is
    // why a count of 1 can be awaited while the write is still stopped at the gate.
    size_t posts(const std::string& path) const { return service.requestsTo("POST", path).size(); }
    QString snackText() const { return screen->snackBars()->currentText(); }
    // Searches the whole window below the navigator, at any depth, and gives the first match or
    // null. Dialogs are found this way because the screen's open methods do not hand them back;
    // callers check for null before use.
    template <class T> T* overlay() const { return navigator.window()->findChild<T*>(); }
};

StaffAttendanceItem day(const Json& json) {
    return StaffAttendanceItem::fromJson(json);
}

} // namespace

TEST(StaffAttendanceTab, DaysAsATable) {
    setAppLanguage(QStringLiteral("en"));
    // Each row isolates one case: a capitalised English absence, a state without a status, a
    // complete day, an empty clock-in, an Arabic absence, and a day with neither times nor an
    // absence.
    const QList<StaffAttendanceItem> days = {
        day({{"work_date", "d1"}, {"status", "Absent"}}),
        day({{"work_date", "d2"}, {"state", "open"}, {"clock_in", "09:30"}}),
        day({{"work_date", "d3"},
             {"status", "حاضر"},
             {"clock_in", "09:00"},
             {"clock_out", "17:00"},
             {"late_minutes", 5}}),
        day({{"work_date", "d4"}, {"status", "late"}, {"clock_in", ""}}),
        day({{"work_date", "d5"}, {"status", "غياب"}}),
        day({{"work_date", "d6"}, {"status", "off"}}),
    };
    StaffAttendanceTab tab(days, {}, {});
    // Cards are made for the days on screen.
    tab.resize(400, 3000);
    tab.show();
    // The cards are read right after this, without waiting for the event loop, so the layout has
    // to be done now.
    tab.list()->relayoutNow();
    EXPECT_EQ(tab.counterText(0), QStringLiteral("6"));
    // Days d2, d3 and d4 count here. The last has a clock-in that is present but empty, so the
    // test is whether the value exists, not whether it holds text.
    EXPECT_EQ(tab.counterText(1), QStringLiteral("3")) << "an empty clock-in counts as present";
    EXPECT_EQ(tab.counterText(2), QStringLiteral("1"));
    // The two are d1 with "Absent" and d5 with the Arabic word; the counter folds case, unlike the
    // tag colour checked further down.
    EXPECT_EQ(tab.counterText(3), QStringLiteral("2")) << "\"Absent\" in any case";
    const QList<StaffAttendanceCard*> cards = tab.cards();
    ASSERT_EQ(cards.size(), 6);
    const QColor violet = QColor::fromRgba(0xFF8B5CF6);
    const QColor amber = QColor::fromRgba(0xFFF59E0B);
    const QColor green = QColor::fromRgba(0xFF10B981);
    const QColor indigo = QColor::fromRgba(0xFF6366F1);
    // "Absent": red icon and absent line, but the tag's colour test does not fold case.
    EXPECT_EQ(cards[0]->iconName(), QStringLiteral("calendar_day"));
    EXPECT_EQ(cards[0]->absentText(), QStringLiteral("No clock-in recorded (Absent)"));
    EXPECT_EQ(cards[0]->tag()->color(), violet);
    // No status: the state is the tag, in violet; on duty in amber.
    EXPECT_EQ(cards[1]->tag()->text(), QStringLiteral("open"));
    EXPECT_EQ(cards[1]->tag()->color(), violet);
    // Times arrive in 24-hour form and are shown in 12-hour form: "09:30" becomes "09:30 AM", and
    // "17:00" on the next card "05:00 PM".
    EXPECT_EQ(cards[1]->inText(), QStringLiteral("09:30 AM"));
    EXPECT_EQ(cards[1]->inColor(), green);
    // A clock-in with no clock-out reads as still on duty, in amber, where a finished day shows
    // its time in indigo.
    EXPECT_EQ(cards[1]->outText(), QStringLiteral("On duty"));
    EXPECT_EQ(cards[1]->outColor(), amber);
    EXPECT_EQ(cards[2]->outText(), QStringLiteral("05:00 PM"));
    EXPECT_EQ(cards[2]->outColor(), indigo);
    EXPECT_EQ(cards[2]->tag()->color(), green);
    EXPECT_EQ(cards[4]->absentText(), QStringLiteral("No clock-in recorded (Absent)"));
    // Neither time on a day that is not absent.
    EXPECT_EQ(cards[5]->absentText(), QString());
    EXPECT_EQ(cards[5]->inText(), QStringLiteral("—"));
    EXPECT_FALSE(cards[5]->inColor().isValid()) << "the ordinary text colour";
    EXPECT_EQ(cards[5]->outText(), QStringLiteral("—"));
    setAppLanguage(QStringLiteral("ar"));
    // A new tab is built after the language switch to check the other wording: a missing clock-in
    // is a dash in English but a phrase in Arabic.
    StaffAttendanceTab arabic({days[5]}, {}, {});
    arabic.resize(400, 800);
    arabic.show();
    arabic.list()->relayoutNow();
    EXPECT_EQ(arabic.cards().first()->inText(), QStringLiteral("لم يسجل"));
}

TEST(StaffAttendanceTab, NoDaysShowsTheNoticeUnderZeroCounters) {
    setAppLanguage(QStringLiteral("en"));
    StaffAttendanceTab tab({}, {}, {});
    // The counters and the notice can be read without showing or laying out the tab, since no card
    // is involved.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab.counterText(i), QStringLiteral("0"));
    EXPECT_EQ(tab.emptyText(), QStringLiteral("No attendance records found."));
    setAppLanguage(QStringLiteral("ar"));
}

// A review's decision lives in its row: its card scrolls out and comes back busy, a second
// press sends nothing, and a decided review stays gone through a reload.
TEST(StaffAttendanceTab, AReviewKeepsItsDecisionThroughScrollAndReload) {
    setAppLanguage(QStringLiteral("en"));
    QList<StaffAttendanceItem> days;
    // Sixty rows are far more than fit in a height of 600, so scrolling to the end is sure to take
    // the first day and its review out of view. The numbers only make the dates distinct.
    for (int i = 0; i < 60; ++i)
        days.append(day({{"work_date", "2026-01-" + std::to_string(i)}, {"status", "present"}}));
    days[0].location_reviews = {ApprovalAttendanceItem::fromJson({{"id", 7}})};
    // Stands in for a slow service call: the decision below is suspended until this object's name
    // changes, so the test chooses the moment it finishes.
    QObject gate;
    int calls = 0;
    StaffAttendanceTab tab(days, {},
                           [&](qint64, QString, QString) -> QCoro::Task<> {
                               // Counted before the suspension, so a second call that got through
                               // would show at once and not only after the gate opens.
                               ++calls;
                               co_await qCoro(&gate, &QObject::objectNameChanged);
                           });
    tab.resize(400, 600);
    tab.show();
    KitListView* list = tab.list();
    list->relayoutNow();
    ASSERT_TRUE(tab.reviewCard(7));
    fireAndForget(tab.reviewCard(7)->review(QStringLiteral("approve")), "test", "review");
    list->relayoutNow();
    EXPECT_TRUE(tab.reviewCard(7)->isBusy());
    // Leaving the view takes the card away from the review while its decision is still running.
    // The busy state found after scrolling back can therefore only come from the row.
    list->scrollToRow(list->model()->rowCount() - 1);
    list->relayoutNow();
    EXPECT_EQ(tab.reviewCard(7), nullptr) << "out of view, the card went back to the pool";
    list->scrollToTop();
    list->relayoutNow();
    ASSERT_TRUE(tab.reviewCard(7));
    EXPECT_TRUE(tab.reviewCard(7)->isBusy());
    // A different decision on the same review is dropped as well, because the row is still busy
    // with the first; the count stays at 1.
    fireAndForget(tab.reviewCard(7)->review(QStringLiteral("reject")), "test", "review");
    EXPECT_EQ(calls, 1);
    tab.setAttendance(days);
    list->relayoutNow();
    ASSERT_TRUE(tab.reviewCard(7));
    EXPECT_TRUE(tab.reviewCard(7)->isBusy()) << "a reload keeps the running decision";
    // The signal fires on a change of name, and the object had none so far, so this resumes the
    // suspended decision. The row then goes away without a reload.
    gate.setObjectName(QStringLiteral("open"));
    ASSERT_TRUE(waitUntil([&] { return !tab.reviewCard(7); }));
    // The list passed in still contains review 7, like a reply that was put together before the
    // decision. The tab must remember that it was decided and not bring the row back.
    tab.setAttendance(days);
    list->relayoutNow();
    EXPECT_EQ(tab.reviewCard(7), nullptr);
    EXPECT_EQ(tab.cards().size(), list->cards().size()) << "only day cards are left";
    setAppLanguage(QStringLiteral("ar"));
}

TEST(StaffAttendanceTab, StatusColourOrder) {
    const QRgb red = 0xFFEF4444, green = 0xFF10B981, amber = 0xFFF59E0B, violet = 0xFF8B5CF6;
    // The words are tried in the order red, green, amber, with violet as the fallback. A status
    // with words of two colours shows the order: "present late" is green because "present" is
    // tried before "late". Matching is case-sensitive, so "Late" and "Absent" match nothing and
    // end up violet.
    const std::pair<QString, QRgb> cases[] = {
        {QStringLiteral("غياب حاضر"), red},    {QStringLiteral("absent present"), red},
        {QStringLiteral("حاضر تأخير"), green}, {QStringLiteral("present late"), green},
        {QStringLiteral("انتهى late"), green}, {QStringLiteral("تأخير"), amber},
        {QStringLiteral("late"), amber},       {QStringLiteral("Late"), violet},
        {QStringLiteral("Absent"), violet},    {QString(), violet},
    };
    for (const auto& [status, colour] : cases)
        EXPECT_EQ(StaffAttendanceCard::statusColor(status), QColor::fromRgba(colour))
            << status.toStdString();
}

TEST(StaffSchedulesTab, FormatDaysAsATable) {
    struct Case {
        const char* language;
        QList<int> days;
        QString text;
    };
    // Seven entries read as "Every day" whatever they are, as the row with six 1s and a 9 shows.
    // Numbers outside 0 to 6 are skipped, so {7, 9} gives an empty text and not "Unspecified",
    // which is kept for an empty list. The order given is kept, and the day names stay Arabic in
    // English too; only the separator changes.
    const Case cases[] = {
        {"en", {0, 1, 2, 3, 4, 5, 6}, QStringLiteral("Every day")},
        {"en", {1, 1, 1, 1, 1, 1, 9}, QStringLiteral("Every day")},
        {"en", {}, QStringLiteral("Unspecified")},
        {"ar", {5, 6}, QStringLiteral("جمعة، سبت")},
        {"en", {5, 6}, QStringLiteral("جمعة, سبت")},
        {"en", {7, 9}, QString()},
        {"en", {3, 0}, QStringLiteral("أربعاء, أحد")},
    };
    for (const Case& c : cases) {
        setAppLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(StaffSchedulesTab::formatDays(c.days), c.text) << c.language;
    }
    setAppLanguage(QStringLiteral("ar"));
}

TEST(StaffSchedulesTab, AnyStateButActiveIsPaused) {
    setAppLanguage(QStringLiteral("en"));
    // The comparison is exact: "Active" with a capital counts as paused, just like a state such as
    // "cancelled".
    const QList<StaffScheduleItem> schedules = {
        StaffScheduleItem::fromJson({{"id", 1}, {"state", "active"}}),
        StaffScheduleItem::fromJson({{"id", 2}, {"state", "cancelled"}}),
        StaffScheduleItem::fromJson({{"id", 3}, {"state", "Active"}}),
    };
    StaffSchedulesTab tab(schedules);
    // Cards are made for the schedules on screen.
    tab.resize(400, 1200);
    tab.show();
    tab.list()->relayoutNow();
    EXPECT_EQ(tab.badgeText(1), QStringLiteral("Active"));
    EXPECT_EQ(tab.toggleButton(1)->text(), QStringLiteral("Pause"));
    EXPECT_EQ(tab.badgeText(2), QStringLiteral("Paused"));
    EXPECT_EQ(tab.toggleButton(2)->text(), QStringLiteral("Activate"));
    EXPECT_EQ(tab.badgeText(3), QStringLiteral("Paused"));
    StaffSchedulesTab empty({});
    EXPECT_EQ(empty.emptyText(), QStringLiteral("No scheduled shifts found."));
    setAppLanguage(QStringLiteral("ar"));
}

TEST(StaffRequestsTab, CardsAsATable) {
    setAppLanguage(QStringLiteral("en"));
    // The four cover a phone next to a note, a note alone, a decided request, and a status that is
    // neither pending nor approved together with an empty job title.
    const QList<StaffProfileRequestItem> profiles = {
        StaffProfileRequestItem::fromJson({{"id", 1}, {"phone", "0770"}, {"review_note", "n"}}),
        StaffProfileRequestItem::fromJson({{"id", 2}, {"review_note", "note"}}),
        StaffProfileRequestItem::fromJson({{"id", 3}, {"status", "approved"}}),
        StaffProfileRequestItem::fromJson({{"id", 4}, {"status", "cancelled"}, {"job_title", ""}}),
    };
    StaffRequestsTab tab({}, profiles);
    // Cards are made for the requests on screen.
    tab.resize(400, 1200);
    tab.show();
    tab.list()->relayoutNow();
    // A section without entries gets no heading; the tab built at the end with both kinds has two,
    // shift requests first.
    EXPECT_EQ(tab.headings(), QStringList{QStringLiteral("Profile Requests")});
    // The second argument of card() picks the kind, false for profile requests and true for the
    // others. It is needed because ids may repeat across kinds, as id 1 does in the last tab here.
    // A missing label and an empty one both come back as empty text.
    const auto subtitle = [&](qint64 id) {
        auto* label =
            tab.card(id, false)->findChild<QLabel*>(QStringLiteral("StaffRequestSubtitle"));
        return label ? label->text() : QString();
    };
    const auto tag = [&](qint64 id) {
        return tab.card(id, false)->findChild<QLabel*>(QStringLiteral("StaffRequestTag"));
    };
    const auto title = [&](qint64 id) {
        return tab.card(id, false)->findChild<QLabel*>(QStringLiteral("StaffRequestTitle"))->text();
    };
    EXPECT_EQ(subtitle(1), QStringLiteral("0770")) << "the phone before the note";
    EXPECT_EQ(subtitle(2), QStringLiteral("note"));
    EXPECT_EQ(subtitle(3), QString());
    // Request 1 has no job title at all and falls back to the general title, while request 4 has
    // an empty one, which is used as it is.
    EXPECT_EQ(title(1), QStringLiteral("Profile Edit"));
    EXPECT_EQ(title(4), QString()) << "an empty job title is still the title";
    // No status counts as pending, and only then are there buttons. A decided request shows its
    // raw status as the tag.
    EXPECT_EQ(tag(1)->text(), QStringLiteral("Pending"));
    EXPECT_NE(tab.approveButton(1, false), nullptr);
    EXPECT_EQ(tag(3)->text(), QStringLiteral("approved"));
    EXPECT_EQ(tag(3)->property("tagColour").value<QColor>(), QColor::fromRgba(0xFF10B981));
    EXPECT_EQ(tab.approveButton(3, false), nullptr);
    EXPECT_EQ(tag(4)->text(), QStringLiteral("cancelled"));
    EXPECT_EQ(tag(4)->property("tagColour").value<QColor>(), QColor::fromRgba(0xFFF59E0B));
    EXPECT_EQ(tab.rejectButton(4, false), nullptr);
    StaffRequestsTab both({StaffRequestItem::fromJson({{"id", 1}})}, profiles);
    EXPECT_EQ(both.headings(),
              (QStringList{QStringLiteral("Shift Requests"), QStringLiteral("Profile Requests")}));
    setAppLanguage(QStringLiteral("ar"));
}

TEST_F(StaffDetailTabsTest, ManualPunchStartsOnTodayAndSendsAfterChecking) {
    open();
    // A third language shows the fallback: the form's prefilled reason is the Arabic text. It is
    // switched after loading and before the dialog is opened, as the reason is filled in at that
    // point.
    setAppLanguage(QStringLiteral("ur"));
    screen->openManualPunch();
    // The dialog closes itself after a successful submit and may be gone by the time the test
    // looks again, hence the guarded pointer.
    QPointer<StaffManualPunchDialog> dialog = overlay<StaffManualPunchDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->dateField()->text(), QStringLiteral("2026-03-14"));
    EXPECT_EQ(dialog->clockInField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(dialog->clockOutField()->text(), QStringLiteral("17:00"));
    EXPECT_EQ(dialog->reasonField()->toPlainText(), QStringLiteral("تصحيح حضور يدوي معتمد"));
    // The answer has to be queued before the picker is opened, which then takes it instead of
    // waiting for a user. The options it was opened with are kept and can be checked right away,
    // while the answer reaches the field a little later and is waited for.
    DatePicker::setNextAnswer(QDate(2025, 1, 1));
    dialog->pickDate();
    ASSERT_TRUE(DatePicker::lastOptions());
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2025, 1, 1));
    EXPECT_EQ(DatePicker::lastOptions()->last, QDate(2027, 1, 1));
    EXPECT_EQ(DatePicker::lastOptions()->initial, QDate(2026, 3, 14));
    ASSERT_TRUE(waitUntil([&] { return dialog->dateField()->text() == "2025-01-01"; }));
    TimePicker::setNextAnswer(QTime(19, 5));
    dialog->pickTime(dialog->clockOutField());
    ASSERT_TRUE(waitUntil([&] { return dialog->clockOutField()->text() == "19:05"; }));
    setAppLanguage(QStringLiteral("en"));
    // The reason is measured after trimming. Four letters are too short and five spaces count as
    // nothing, whereas " abcde " further down has five letters left and passes.
    for (const QString& refused : {QStringLiteral("abcd"), QStringLiteral("     ")}) {
        dialog->reasonField()->setPlainText(refused);
        dialog->submit();
        EXPECT_EQ(dialog->errorText(), QStringLiteral("Invalid"));
    }
    EXPECT_EQ(posts(kDetail + "/manual-punch"), 0u);
    dialog->reasonField()->setPlainText(QStringLiteral(" abcde "));
    // The write is held so that the dialog can be seen busy; without the gate the reply could
    // arrive before the check.
    fake->holdWrites = std::make_shared<Gate>();
    const size_t before = loads();
    dialog->submit();
    EXPECT_TRUE(dialog->isBusy());
    ASSERT_TRUE(waitUntil([&] { return posts(kDetail + "/manual-punch") == 1; }));
    fake->holdWrites->open();
    // Both outcomes mean success: the dialog is either closing or already destroyed. The null test
    // comes first because the second one uses the pointer.
    ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_GT(loads(), before) << "closed only after the reload";
    EXPECT_EQ(screen->attendanceTab()->days().size(), 2);
    const RecordedRequest sent = service.requestsTo("POST", kDetail + "/manual-punch").front();
    // The whole body is compared as text, so key order counts as well. It carries the picked date
    // and time, the untouched clock-in and the trimmed reason.
    EXPECT_EQ(sent.body,
              R"({"date":"2025-01-01","clock_in":"09:00","clock_out":"19:05","reason":"abcde"})");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");
}

TEST_F(StaffDetailTabsTest, RefusedManualPunchKeepsEveryValue) {
    open();
    fake->refuse = 422;
    screen->openManualPunch();
    QPointer<StaffManualPunchDialog> dialog = overlay<StaffManualPunchDialog>();
    ASSERT_TRUE(dialog);
    dialog->reasonField()->setPlainText(QStringLiteral("forgot the card"));
    dialog->submit();
    // The end of the busy state is the sign that the refusal has arrived. The dialog must still be
    // open then, with its values and its button ready for another try.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("refused here"));
    EXPECT_EQ(dialog->reasonField()->toPlainText(), QStringLiteral("forgot the card"));
    EXPECT_EQ(dialog->dateField()->text(), QStringLiteral("2026-03-14"));
    EXPECT_TRUE(dialog->commitButton()->isEnabled());
    dialog->close();
}

TEST_F(StaffDetailTabsTest, LocationReviewPostsReloadsAndKeepsBusyStatePerCard) {
    open();
    // Review cards are made for the attendance tab on screen.
    screen->tabBar()->tabClicked(2);
    screen->attendanceTab()->list()->relayoutNow();
    // The pointers are kept to compare them after the reload: the running review must still be
    // shown by the very same card.
    AttendanceReviewCard* first = screen->attendanceTab()->reviewCard(41);
    AttendanceReviewCard* second = screen->attendanceTab()->reviewCard(42);
    ASSERT_TRUE(first && second);
    fake->holdWrites = std::make_shared<Gate>();
    fireAndForget(first->review(QStringLiteral("approve")), "test", "review");
    // The POST has to be recorded before the reload starts, otherwise the reload might not fall
    // inside a running decision.
    ASSERT_TRUE(waitUntil([&] { return posts(kAttendanceReview + "41") == 1; }));
    // A reload meanwhile rebuilds the tab: the running card stays busy, the other does not.
    screen->refreshButton()->click();
    const size_t reloadsBefore = loads();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && loads() >= reloadsBefore; }));
    ASSERT_EQ(screen->attendanceTab()->reviewCard(41), first);
    EXPECT_TRUE(screen->attendanceTab()->reviewCard(41)->isBusy());
    EXPECT_FALSE(screen->attendanceTab()->reviewCard(42)->isBusy());
    // The gate stays in place after opening and no longer stops anything, so the later write for
    // 42 passes it and meets the refusal.
    fake->holdWrites->open();
    ASSERT_TRUE(waitUntil([&] { return !screen->attendanceTab()->reviewCard(41); }));
    const RecordedRequest sent = service.requestsTo("POST", kAttendanceReview + "41").front();
    EXPECT_EQ(sent.body, R"({"decision":"approve"})") << "no note when empty";
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");
    // A refusal keeps the card and says why.
    fake->refuse = 422;
    AttendanceReviewCard* left = screen->attendanceTab()->reviewCard(42);
    ASSERT_TRUE(left);
    fireAndForget(left->review(QStringLiteral("reject"), QStringLiteral("far away")), "test",
                  "review");
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("refused here"); }));
    // After a refusal the review is still undecided and its card is the same object, so it can be
    // decided again.
    EXPECT_EQ(screen->attendanceTab()->reviewCard(42), left);
    EXPECT_FALSE(left->isDecided());
    EXPECT_EQ(service.requestsTo("POST", kAttendanceReview + "42").front().body,
              R"({"decision":"reject","note":"far away"})");
}

TEST_F(StaffDetailTabsTest, RequestDecisionsSendTheNoteAsEachKindWants) {
    open();
    // Cards are made for the requests tab on screen.
    screen->tabBar()->tabClicked(4);
    StaffRequestsTab* tab = screen->requestsTab();
    tab->list()->relayoutNow();
    // Cancel sends nothing.
    TextInputDialog::setNextAnswer(std::nullopt);
    // The empty optional queued above means the dialog was cancelled, which differs from an empty
    // text: that one confirms the decision without a note.
    tab->approveButton(3, true)->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->requestsTab()->isReviewing(3, true); }));
    EXPECT_EQ(posts(kAttendanceReview + "3"), 0u);
    // A cleared note: no "note" for an attendance request.
    TextInputDialog::setNextAnswer(QStringLiteral("  "));
    tab->approveButton(3, true)->click();
    ASSERT_TRUE(waitUntil([&] { return posts(kAttendanceReview + "3") == 1; }));
    // The decision ends once the reload that follows it has landed.
    ASSERT_TRUE(waitUntil([&] { return !screen->requestsTab()->isReviewing(3, true); }));
    EXPECT_EQ(service.requestsTo("POST", kAttendanceReview + "3").front().body,
              R"({"decision":"approve"})");
    // The tab is fetched again after the reload, so the check looks at the one the screen shows
    // now.
    tab = screen->requestsTab();
    EXPECT_EQ(tab->approveButton(3, true), nullptr) << "decided: no buttons after the reload";
    // ... and "review_note": "" for a profile request; the prefilled note is by language.
    TextInputDialog::setNextAnswer(QString());
    tab->rejectButton(4, false)->click();
    ASSERT_TRUE(waitUntil([&] { return posts(kProfileReview + "4") == 1; }));
    // The note suggested in the dialog depends on the decision and the language, here "Rejected".
    // The user cleared it, and the body carries the empty text, not the suggestion.
    EXPECT_EQ(TextInputDialog::lastOptions()->initialText, QStringLiteral("Rejected"));
    EXPECT_EQ(service.requestsTo("POST", kProfileReview + "4").front().body,
              R"({"decision":"reject","review_note":""})");
}

TEST_F(StaffDetailTabsTest, RequestReviewIsSentOnceAndARefusalIsShown) {
    // Changed before open(), so the first load already shows the request under this id.
    fake->requests[0]["id"] = 7;
    open();
    // Cards are made for the requests tab on screen.
    screen->tabBar()->tabClicked(4);
    StaffRequestsTab* tab = screen->requestsTab();
    tab->list()->relayoutNow();
    // With both set, the request first hangs and is then refused once the gate opens, so one call
    // covers the busy state and the failure.
    fake->holdWrites = std::make_shared<Gate>();
    fake->refuse = 403;
    TextInputDialog::setNextAnswer(QStringLiteral("ok"));
    tab->approveButton(7, true)->click();
    ASSERT_TRUE(waitUntil([&] { return posts(kAttendanceReview + "7") == 1; }));
    EXPECT_FALSE(tab->approveButton(7, true)->isEnabled());
    EXPECT_FALSE(tab->rejectButton(7, true)->isEnabled());
    // A second answer is queued so that a repeated call that got past the guard would be sent at
    // once and raise the count, and not just sit at an open dialog.
    TextInputDialog::setNextAnswer(QStringLiteral("again"));
    // The handler is called directly because both buttons are disabled by now and a click on them
    // would prove nothing about its own guard.
    fireAndForget(tab->handleReview(7, true, QStringLiteral("approve")), "test", "again");
    fake->holdWrites->open();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("refused here"); }));
    EXPECT_EQ(posts(kAttendanceReview + "7"), 1u) << "a second press sends nothing";
    EXPECT_TRUE(tab->approveButton(7, true)->isEnabled());
    TextInputDialog::clearNextAnswers();
}

TEST_F(StaffDetailTabsTest, ToggleIsOffWhileItRunsAndARefusalIsShown) {
    open();
    // Cards are made for the schedules tab on screen.
    screen->tabBar()->tabClicked(3);
    screen->schedulesTab()->list()->relayoutNow();
    fake->holdWrites = std::make_shared<Gate>();
    screen->schedulesTab()->toggleButton(8)->click();
    EXPECT_FALSE(screen->schedulesTab()->toggleButton(8)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return posts(kDetail + "/schedules/8/toggle") == 1; }));
    // A click on a disabled button does nothing, so the next line also calls the screen's method
    // directly. The count of 1 further down covers both routes, and the badge "Paused" confirms
    // it: two toggles would have led back to "Active".
    screen->schedulesTab()->toggleButton(8)->click();
    fireAndForget(screen->toggleSched(8), "test", "again");
    fake->holdWrites->open();
    ASSERT_TRUE(waitUntil([&] { return screen->schedulesTab()->badgeText(8) == "Paused"; }));
    // Waited for separately, since the new badge may appear before the toggle has finished and
    // released its button.
    ASSERT_TRUE(waitUntil([&] { return screen->schedulesTab()->toggleButton(8)->isEnabled(); }));
    EXPECT_EQ(posts(kDetail + "/schedules/8/toggle"), 1u);
    fake->refuse = 409;
    // Taken after the successful toggle and its reload, so any further GET would come from the
    // refused one.
    const size_t before = loads();
    screen->schedulesTab()->toggleButton(8)->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("refused here"); }));
    EXPECT_TRUE(screen->schedulesTab()->toggleButton(8)->isEnabled());
    EXPECT_EQ(loads(), before) << "nothing reloaded after a refusal";
    EXPECT_EQ(screen->schedulesTab()->badgeText(8), QStringLiteral("Paused"));
}

TEST_F(StaffDetailTabsTest, ScheduleFormBuildsItsBodyAndClosesAfterTheReload) {
    open();
    screen->openCreateSchedule();
    QPointer<StaffScheduleDialog> dialog = overlay<StaffScheduleDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_NE(dialog->branchField(), nullptr);
    EXPECT_EQ(dialog->selectedBranchId(), 2);
    // The form starts with days 0 to 4 selected. Taking away 0 to 3 leaves only 4, and the attempt
    // to remove that one too is ignored, so a schedule always keeps at least one day.
    for (int day : {0, 1, 2, 3})
        dialog->onDayToggled(day, false);
    dialog->onDayToggled(4, false);
    EXPECT_EQ(dialog->selectedDays(), QList<int>{4}) << "the last day stays selected";
    EXPECT_TRUE(dialog->dayChip(4)->isChecked());
    // Added as 6 and then 1, yet the body lists [1,4,6]: days are sent in ascending order, not in
    // the order they were picked.
    dialog->onDayToggled(6, true);
    dialog->onDayToggled(1, true);
    // Text that is not a whole number, including "1.5" and an empty field, falls back to 15;
    // spaces around a number are ignored. The last row leaves 20 in the field, and that is the
    // value found in the sent body.
    const std::pair<QString, int> graces[] = {{QString(), 15},
                                              {QStringLiteral("abc"), 15},
                                              {QStringLiteral("1.5"), 15},
                                              {QStringLiteral(" 20 "), 20}};
    for (const auto& [text, sent] : graces) {
        dialog->graceField()->setText(text);
        EXPECT_EQ(dialog->body()["grace_minutes"], sent) << text.toStdString();
    }
    TimePicker::setNextAnswer(QTime(19, 5));
    dialog->pickTime(dialog->endField());
    ASSERT_TRUE(waitUntil([&] { return dialog->endField()->text() == "19:05"; }));
    // The field keeps the 24-hour text, which is what gets sent, and only the caption below it is
    // in 12-hour form.
    EXPECT_EQ(dialog->endField()->caption(), QStringLiteral("07:05 PM"));
    dialog->branchField()->setCurrentIndex(1);
    // Setting the index from code does not emit this signal, which Qt reserves for a choice made
    // by the user, so it is emitted by hand to let the dialog take over branch 9.
    Q_EMIT dialog->branchField()->activated(1);
    const size_t before = loads();
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_GT(loads(), before);
    EXPECT_EQ(screen->schedulesTab()->schedules().size(), 2);
    EXPECT_EQ(service.requestsTo("POST", kDetail + "/schedules").front().body,
              R"({"branch_id":9,"start":"09:00","end":"19:05","days":[1,4,6],"grace_minutes":20})");
}

TEST_F(StaffDetailTabsTest, ScheduleFormWithoutBranchesSaysRequired) {
    // Emptied before loading, because the form takes its branches from the loaded detail. Without
    // any there is no branch field at all.
    fake->branches = Json::array();
    open();
    // In Arabic the caption ends in the Arabic letter for PM, while the field's own text stays
    // "19:05". The language goes back to English before submitting so that the error text can be
    // compared.
    setAppLanguage(QStringLiteral("ar"));
    screen->openCreateSchedule();
    QPointer<StaffScheduleDialog> dialog = overlay<StaffScheduleDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->branchField(), nullptr);
    TimePicker::setNextAnswer(QTime(19, 5));
    dialog->pickTime(dialog->startField());
    ASSERT_TRUE(waitUntil([&] { return dialog->startField()->text() == "19:05"; }));
    EXPECT_EQ(dialog->startField()->caption(), QStringLiteral("07:05 م"));
    setAppLanguage(QStringLiteral("en"));
    dialog->submit();
    // The missing branch is caught in the form, so nothing reaches the service.
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Required"));
    EXPECT_EQ(posts(kDetail + "/schedules"), 0u);
    dialog->close();
}

// The reject dialog of a location review is open while the tab scrolls on: the card shows
// another review when it is confirmed, and the rejection goes to the one it was asked for.
TEST_F(StaffDetailTabsTest, ALocationRejectionGoesToItsReviewAfterTheCardMovedOn) {
    fake->attendance = Json::array();
    // Thirty days with one review each, numbered 100 to 129, so there are enough rows for a card
    // to be reused for another review after scrolling.
    for (int i = 0; i < 30; ++i)
        fake->attendance.push_back(
            {{"work_date", "2026-02-" + std::to_string(10 + i)},
             {"status", "حاضر"},
             {"location_reviews", {{{"id", 100 + i}, {"user_name", "Sara"}}}}});
    open();
    screen->tabBar()->tabClicked(2);
    StaffAttendanceTab* tab = screen->attendanceTab();
    tab->list()->relayoutNow();
    AttendanceReviewCard* asked = tab->reviewCard(101);
    ASSERT_NE(asked, nullptr);
    // No answer is queued this time, so a real dialog opens and stays open while the list moves
    // underneath it.
    asked->card()->rejectButton()->click();
    auto* dialog = overlay<TextInputDialog>();
    ASSERT_NE(dialog, nullptr);
    tab->list()->scrollToRow(40);
    navigator.resize(700, 1000);
    tab->list()->relayoutNow();
    // These two checks make sure the situation really arises: the same card object is still in use
    // and now shows another review. Its presence in the list is tested first, before it is used.
    ASSERT_TRUE(tab->list()->cardsAs<AttendanceReviewCard>().contains(asked));
    ASSERT_NE(asked->item().id, 101);
    // Remembered now, because the card may show yet another review by the time the counts are
    // compared.
    const qint64 shownThen = asked->item().id;
    dialog->setText(QStringLiteral("far away"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return posts(kAttendanceReview + "101") == 1; }));
    EXPECT_EQ(service.requestsTo("POST", kAttendanceReview + "101").front().body,
              R"({"decision":"reject","note":"far away"})");
    // The review that happened to be on the card at the moment of confirming must not receive the
    // rejection.
    EXPECT_EQ(posts(kAttendanceReview + std::to_string(shownThen)), 0u);
}
