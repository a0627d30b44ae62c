// The team schedules tab, its editor and the editor's employee picker, against the fake.
#include "attendance/team/team_attendance_tab.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "staff/schedule_employee_picker.h"
#include "staff/staff_schedule_editor_dialog.h"
#include "staff/staff_schedules_management_tab.h"
#include "staff_test_support.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace stafftest;

namespace {

const std::string kSchedules = "/api/v1/admin/staff-schedules";

// The user id is the definition's id plus 100, so definition 1 belongs to user 101 and code that
// mixes up the two ids gives a visibly wrong number.
Json definition(long id, const std::string& name, const std::string& state = "active",
                Json extra = Json::object()) {
    Json d = {{"id", id},
              {"user_id", id + 100},
              {"user_name", name},
              {"branch_id", 1},
              {"branch_name", "Main"},
              {"date_from", "2026-01-01"},
              {"date_to", "2026-12-31"},
              {"days", {0, 1, 2, 3, 4}},
              {"start_time", "09:00"},
              {"end_time", "17:00"},
              {"state", state}};
    // The extras are written last, so a key that is already set above, such as days or
    // branch_name, is replaced.
    for (auto& [key, value] : extra.items())
        d[key] = value;
    return d;
}

// An employee as both the unscheduled and the eligible list hold one. There is no job title and no
// has_active_schedule unless the extras bring them.
Json person(long id, const std::string& name, Json extra = Json::object()) {
    Json e = {{"id", id}, {"name", name}, {"role_label", "Staff"}};
    for (auto& [key, value] : extra.items())
        e[key] = value;
    return e;
}

// The two branches differ in each default, so a change from Main to Mall is visible in all the
// editor's fields. Main leaves late_policy out and so runs on the reader's default.
Json branches() {
    return Json::array({{{"id", 1},
                         {"name", "Main"},
                         {"default_start", "08:00"},
                         {"default_end", "16:00"},
                         {"grace_minutes", 5},
                         {"early_minutes", 20}},
                        {{"id", 2},
                         {"name", "Mall"},
                         {"default_start", "12:00"},
                         {"default_end", "22:00"},
                         {"grace_minutes", 15},
                         {"early_minutes", 45},
                         {"late_policy", "from_start"}}});
}

// The fake's overview, answered in turn; a gate holds one answer back.
struct OverviewFake {
    // Taken by the handler while it numbers a load and copies the answer, and by set while it
    // swaps the overview, so an answer is never half old and half new.
    std::mutex mutex;
    Json overview = Json::object();
    int failStatus = 0;
    std::map<int, std::shared_ptr<Gate>> holds; // by the number of the load, from 1
    // Raised as soon as a request arrives, before any gate is waited on. A test can therefore tell
    // that a held load has reached the service and taken its copy.
    int served = 0;

    // The handler keeps its own shared pointer, so the fake lives as long as the service may call
    // it. The pointer is passed in because the struct can't derive a shared owner from this.
    void install(FakeService& service, std::shared_ptr<OverviewFake> self) {
        service.on("GET", kSchedules, [self](const RecordedRequest&) {
            std::shared_ptr<Gate> gate;
            Json answer;
            int fail = 0;
            {
                // The lock covers the copying and ends before the wait on the gate. If it were
                // held during the wait, set would block and a test could not prepare the next
                // answer while this one is held back.
                std::lock_guard lock(self->mutex);
                const int n = ++self->served;
                // The lookup uses count because indexing the map would insert an empty gate for
                // each load that is not held.
                if (self->holds.count(n))
                    gate = self->holds[n];
                answer = self->overview;
                fail = self->failStatus;
            }
            // The answer was already chosen above, so a load that is let go late still carries the
            // overview from the time it arrived.
            if (gate)
                gate->wait();
            // The failure is looked at after the gate too, but its value was copied on arrival,
            // just like the answer.
            if (fail)
                return FakeResponse::json(fail, {{"message", "schedules down"}});
            return FakeResponse::json(200, answer);
        });
    }
    // Affects the loads that arrive from now on. A load already waiting at a gate keeps its
    // earlier copy.
    void set(Json o) {
        std::lock_guard lock(mutex);
        overview = std::move(o);
    }
};

class SchedulesTest : public ::testing::Test {
protected:
    FakeService service;
    std::shared_ptr<OverviewFake> fake = std::make_shared<OverviewFake>();
    QWidget host;
    // The pointer clears itself when the tab is destroyed. Tests may therefore delete the tab and
    // open another, and TearDown can delete it again without harm.
    QPointer<StaffSchedulesManagementTab> tab;
    // The values the tab hands to its callback, in order of arrival. Comparing the whole vector
    // also catches a report too many.
    std::vector<int> counts;

    // The answers queued for the editor and the date picker are static and would leak from one
    // test into the next, so they are cleared at both ends. The fake is installed before any tab
    // exists, because a tab loads as soon as it is opened.
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        KitMotion::setReducedMotion(true);
        StaffScheduleEditorDialog::clearNextAnswers();
        DatePicker::clearNextAnswers();
        fake->install(service, fake);
        service.on("POST", kSchedules, FakeResponse::json(201, Json::object()));
        host.resize(700, 900);
        host.show();
    }
    void TearDown() override {
        // The tab goes first, while the counts its callback writes to and its parent widget still
        // exist. Deleting a null pointer does nothing, so tests that opened no tab are fine.
        delete tab;
        StaffScheduleEditorDialog::clearNextAnswers();
        DatePicker::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        // Language and reduced motion apply to the whole process, so they are put back for the
        // tests that follow.
        setAppLanguage(QStringLiteral("ar"));
    }
    StaffApi client(const QString& token = QStringLiteral("tok")) const {
        return StaffApi(service.origin(), token);
    }
    // Returns after the first load has been answered, so a test can look at the cards at once.
    // What the fake should answer has to be set before this call.
    void open(int width = 700) {
        host.resize(width, 900);
        // The callback captures the fixture, which is why the tab must not outlive it.
        tab = new StaffSchedulesManagementTab(
            client(), [this](int n) { counts.push_back(n); }, &host);
        tab->setGeometry(0, 0, width, 900);
        tab->show();
        settle();
    }
    void settle() {
        // The wait runs the event loop, which the answer needs in order to reach the tab. On a
        // timeout the assertion returns from this helper, not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return !tab->isLoading(); }));
    }
    // Counts the requests the service recorded, including those that are still held or were
    // answered with an error.
    size_t loads() const { return service.requestsTo("GET", kSchedules).size(); }
    StaffSchedulesOverview overviewOf(Json o) const { return StaffSchedulesOverview::fromJson(o); }
};

// A full answer for a user who may manage. An extra replaces a top-level key as a whole: passing
// counts with just unscheduled drops the other two counters, which then read as 0.
Json managed(Json extra = Json::object()) {
    Json o = {{"today", "2026-12-17"},
              {"default_to", "2027-12-31"},
              {"can_manage", true},
              {"branches", branches()},
              {"schedules", Json::array()},
              {"unscheduled_employees", Json::array()},
              {"eligible_employees", Json::array()},
              {"counts", {{"schedules", 0}, {"active_schedules", 0}, {"unscheduled", 0}}}};
    for (auto& [key, value] : extra.items())
        o[key] = value;
    return o;
}

} // namespace

// Editing an existing schedule needs the right to manage and nothing more. Creating one also needs
// a branch, so without branches the Add button is shown but disabled and the + Shift and Assign
// All buttons are not made.
TEST_F(SchedulesTest, ControlsFollowCanManageAndBranches) {
    struct Case {
        const char* what;
        bool canManage;
        bool withBranches;
        bool addShown;
        bool addEnabled;
        bool plusShift;
        bool editShown;
    };
    const Case cases[] = {
        {"may not manage", false, true, false, true, false, false},
        {"manages without a branch", true, false, true, false, false, true},
        {"manages with branches", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake->set(
            managed({{"can_manage", c.canManage},
                     {"branches", c.withBranches ? branches() : Json::array()},
                     {"schedules", {definition(1, "Ali")}},
                     {"unscheduled_employees", {person(5, "Sara"), person(6, "Huda")}},
                     {"counts", {{"schedules", 1}, {"active_schedules", 1}, {"unscheduled", 2}}}}));
        // The overview is read when a tab opens, so each row gets a tab of its own. The pointer is
        // null on the first pass, which delete accepts.
        delete tab;
        open();
        ASSERT_NE(tab->addButton(), nullptr);
        EXPECT_EQ(!tab->addButton()->isHidden(), c.addShown);
        // Whether a hidden button is enabled is left open, so the addEnabled value of the first
        // row is not compared.
        if (c.addShown)
            EXPECT_EQ(tab->addButton()->isEnabled(), c.addEnabled);
        EXPECT_EQ(tab->assignAllButton() != nullptr, c.plusShift);
        // The list has one entry for each tile and holds null where a tile has no button. Its size
        // is 2 in all rows, and the entry itself tells whether the button was made.
        ASSERT_EQ(tab->addShiftButtons().size(), 2);
        EXPECT_EQ(tab->addShiftButtons()[0] != nullptr, c.plusShift);
        ASSERT_EQ(tab->cards().size(), 1);
        EXPECT_EQ(tab->cards()[0]->editButton() != nullptr, c.editShown);
        EXPECT_EQ(tab->unscheduledNames(), (QStringList{"Sara", "Huda"}));
    }
}

TEST_F(SchedulesTest, AssignAllNeedsTwoListedAndSendsTheirIdsInOrder) {
    fake->set(managed({{"unscheduled_employees",
                        {person(5, "Sara", {{"job_title", "Barista"}}), person(6, "Huda")}},
                       {"eligible_employees", {person(5, "Sara"), person(6, "Huda")}}}));
    open();
    ASSERT_NE(tab->assignAllButton(), nullptr);
    // The queued answer closes the editor in place of a person, and false is Cancel. The options
    // it was opened with are recorded and can be read afterwards.
    StaffScheduleEditorDialog::setNextAnswer(false);
    tab->assignAllButton()->click();
    ASSERT_TRUE(waitUntil([] { return StaffScheduleEditorDialog::lastOptions().has_value(); }));
    // The ids come in the order of the unscheduled list, 5 and then 6, and become the editor's
    // first selection.
    EXPECT_EQ(StaffScheduleEditorDialog::lastOptions()->preselectedUserIds, (QList<qint64>{5, 6}));
    // Lets whatever the closed editor left in the event queue run first. A reload started from
    // there would otherwise be missed by the count below.
    deliverPostedEvents();
    EXPECT_EQ(loads(), 1u) << "Cancel loads nothing";

    // The search text is trimmed and compared without regard to case, so "  BAR " becomes "bar"
    // and finds Sara through her title Barista. With one employee left there is nothing to assign
    // together, yet the tile keeps its own + Shift.
    tab->setSearchText(QStringLiteral("  BAR "));
    EXPECT_EQ(tab->unscheduledNames(), QStringList{"Sara"}) << "the job title matches";
    EXPECT_EQ(tab->assignAllButton(), nullptr);
    ASSERT_EQ(tab->addShiftButtons().size(), 1);
    ASSERT_NE(tab->addShiftButtons()[0], nullptr);
}

TEST_F(SchedulesTest, ChipsCountsFilterAndSearch) {
    fake->set(
        managed({{"schedules",
                  {definition(1, "Ali", "active"), definition(2, "Bilal", "cancelled"),
                   definition(3, "Omar", "paused", {{"branch_name", "Barwana"}}),
                   definition(4, "Zaid", "active", {{"job_title", "Head BARISTA"}})}},
                 {"counts", {{"schedules", 9}, {"active_schedules", 4}, {"unscheduled", 1}}}}));
    open();
    // The chips show the service's counters, not the four definitions in the list. Stopped has no
    // counter of its own and is the rest: 9 schedules less 4 active gives 5.
    EXPECT_EQ(tab->chips()[0]->text(), QStringLiteral("All (9)"));
    EXPECT_EQ(tab->chips()[1]->text(), QStringLiteral("No Shift (1)"));
    EXPECT_EQ(tab->chips()[2]->text(), QStringLiteral("Active (4)"));
    EXPECT_EQ(tab->chips()[3]->text(), QStringLiteral("Stopped (5)"));
    // Reads the ids off the cards, so it checks both which definitions are shown and in what
    // order.
    const auto ids = [&] {
        std::vector<qint64> shown;
        for (ScheduleCard* c : tab->cards())
            shown.push_back(c->definition().id);
        return shown;
    };
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3, 4}));
    // The filter is named cancelled but takes whatever is not active, so the paused definition 3
    // is listed too and carries the same Stopped label.
    tab->setFilter(QStringLiteral("cancelled"));
    EXPECT_EQ(ids(), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(tab->cards()[1]->stateText(), QStringLiteral("Stopped"));
    tab->setFilter(QStringLiteral("active"));
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 4}));
    tab->setFilter(QStringLiteral("all"));
    // Omar matches through the branch Barwana and Zaid through the title Head BARISTA. Neither has
    // "bar" in his name.
    tab->setSearchText(QStringLiteral("  BAR "));
    EXPECT_EQ(ids(), (std::vector<qint64>{3, 4})) << "branch name and job title in any case";
    // The heading counts what is listed after filter and search, 2 here, while the chips keep the
    // service's totals.
    EXPECT_EQ(tab->definitionsHeading(), QStringLiteral("Defined Schedules (2)"));
    // The overview names no unscheduled employees, so this filter leaves the list empty and the
    // note takes its place. The definitions are hidden under this filter.
    tab->setFilter(QStringLiteral("unscheduled"));
    EXPECT_TRUE(ids().empty());
    ASSERT_NE(tab->note(), nullptr);
    EXPECT_EQ(tab->note()->text(), QStringLiteral("All active employees have schedules."));
}

TEST_F(SchedulesTest, CardsTakeTwoColumnsFrom760) {
    fake->set(managed({{"schedules", {definition(1, "Ali"), definition(2, "Bilal")}}}));
    open(760);
    EXPECT_EQ(tab->columns(), 2);
    ASSERT_EQ(tab->cards().size(), 2);
    // Two cards of 358 take 716 of the 760, which leaves 44 for the side margins and the gap
    // between the columns.
    EXPECT_EQ(tab->cards()[0]->width(), 358);
    // One pixel less crosses the limit. The resize is followed by posted events because the layout
    // may answer it later.
    tab->resize(759, 900);
    deliverPostedEvents();
    EXPECT_EQ(tab->columns(), 1);
}

TEST_F(SchedulesTest, ManyDefinitionsHaveCardsOnlyOnScreenAndASearchKeepsTheirCards) {
    Json schedules = Json::array();
    for (long id = 1; id <= 400; ++id)
        schedules.push_back(definition(id, "Emp " + std::to_string(id)));
    fake->set(managed({{"schedules", schedules}}));
    open();
    // Cards are made during layout, so it is forced here. Otherwise cards() could still describe
    // the state before it.
    tab->list()->relayoutNow();
    // These pointers are kept to prove later that a card is the same widget and not an equal one
    // made again.
    const QList<ScheduleCard*> first = tab->cards();
    ASSERT_FALSE(first.isEmpty());
    // The bound is loose on purpose: the exact number depends on the height of the window and of a
    // card, while 400 would mean a card for each definition.
    EXPECT_LT(first.size(), 40) << "only the cards on screen are made";
    EXPECT_EQ(first[0]->definition().id, 1);
    EXPECT_EQ(tab->definitionsHeading(), QStringLiteral("Defined Schedules (400)"));

    // "emp 1" matches 1, then 10 to 19, then 100 to 199, which is 1 + 10 + 100 = 111 definitions.
    tab->setSearchText(QStringLiteral("emp 1"));
    tab->list()->relayoutNow();
    EXPECT_EQ(tab->definitionsHeading(), QStringLiteral("Defined Schedules (111)"));
    ASSERT_FALSE(tab->cards().isEmpty());
    EXPECT_EQ(tab->cards()[0], first[0]) << "a search keeps the card of a definition that stays";
    for (ScheduleCard* card : tab->cards())
        EXPECT_TRUE(card->definition().user_name.startsWith(QStringLiteral("Emp 1")));

    // Definition 399 was far below the window, so its card has to be made for this search.
    tab->setSearchText(QStringLiteral("Emp 399"));
    tab->list()->relayoutNow();
    ASSERT_EQ(tab->cards().size(), 1);
    EXPECT_EQ(tab->cards()[0]->definition().id, 399);
    tab->setSearchText({});
    tab->setFilter(QStringLiteral("unscheduled"));
    tab->list()->relayoutNow();
    EXPECT_TRUE(tab->cards().isEmpty());
}

// 1,800 employees without a shift (a store at the staff byte cap) and a few definitions.
Json crowded() {
    Json employees = Json::array();
    for (long id = 1; id <= 1800; ++id)
        employees.push_back(person(id, "Emp " + std::to_string(id), {{"job_title", "Barista"}}));
    // Indexes start at 0 and ids at 1, so index 1796 is employee 1797. Employees 1797 to 1799
    // share "Night Baker", and 1799 alone has "Lead" after it.
    employees[1796]["job_title"] = "Night Baker";
    employees[1797]["job_title"] = "Night Baker";
    employees[1798]["job_title"] = "Night Baker Lead";
    // Both definitions carry the title Night Baker Lead, so they match the longer and the shorter
    // search alike and their cards have no reason to change between the two.
    return managed(
        {{"unscheduled_employees", employees},
         {"schedules",
          {definition(1, "Ali", "active", {{"job_title", "Night Baker Lead"}}),
           definition(2, "Bilal", "cancelled", {{"job_title", "Night Baker Lead"}})}},
         {"counts", {{"schedules", 2}, {"active_schedules", 1}, {"unscheduled", 1800}}}});
}

// Both ends are included: idsFrom(1797, 1799) gives three ids.
QList<qint64> idsFrom(long first, long last) {
    QList<qint64> ids;
    for (long id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

TEST_F(SchedulesTest, EighteenHundredWithoutAShiftHaveTilesOnlyOnScreenAndAssignAllListsEveryOne) {
    fake->set(crowded());
    open(1000);
    tab->list()->relayoutNow();
    // One load gives one report, and it carries the service's counter.
    EXPECT_EQ(counts, std::vector<int>{1800});
    const QList<QWidget*> tiles = tab->unscheduledTiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_LT(tiles.size(), 40) << "only the tiles on screen are made";
    EXPECT_TRUE(tab->cards().isEmpty()) << "the definitions are far below";
    // The names come from the listed employees and not from the tiles, so all 1800 are there
    // although fewer than 40 tiles exist.
    EXPECT_EQ(tab->unscheduledNames().size(), 1800);
    ASSERT_NE(tab->unscheduledCard(), nullptr);
    auto* title = tab->unscheduledCard()->findChild<QLabel*>("StaffSchedulesUnscheduledHeading");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Employees Without Shift (1800)"));

    // The segments make one card at the grid's full width: heading, tiles, closing edge.
    QWidget* head = tab->unscheduledCard();
    // The list draws the unscheduled section as separate rows so that it can leave out those off
    // screen. What looks like one card is a stack of widgets, the heading first.
    const QList<QWidget*> segments = tab->list()->cards();
    ASSERT_GE(segments.size(), 3);
    EXPECT_EQ(segments[0], head);
    // The 32 are the margins at both sides together, so the section is as wide as the whole grid
    // and not as one of its columns.
    EXPECT_EQ(head->width(), tab->list()->viewport()->width() - 32);
    for (int i = 1; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        // Each segment has to start on the pixel where the one above ends. A gap or an overlap
        // would break the picture of a single card.
        EXPECT_EQ(segments[i]->y(), segments[i - 1]->y() + segments[i - 1]->height());
        EXPECT_EQ(segments[i]->x(), head->x());
        EXPECT_EQ(segments[i]->width(), head->width());
    }

    // Assign All offers every listed employee, those without a tile too, in their order.
    ASSERT_NE(tab->assignAllButton(), nullptr);
    StaffScheduleEditorDialog::setNextAnswer(false);
    tab->assignAllButton()->click();
    ASSERT_TRUE(waitUntil([] { return StaffScheduleEditorDialog::lastOptions().has_value(); }));
    EXPECT_EQ(StaffScheduleEditorDialog::lastOptions()->preselectedUserIds, idsFrom(1, 1800));

    // The last tiles, the heading of the definitions and their cards at the end.
    tab->list()->scrollToRow(tab->list()->model()->rowCount() - 1);
    tab->list()->relayoutNow();
    ASSERT_EQ(tab->cards().size(), 2);
    EXPECT_EQ(tab->cards()[0]->y(), tab->cards()[1]->y()) << "the definitions keep two columns";
    // The buttons belong to the tiles that exist now, so after the scroll the last one is the
    // button of employee 1800. Its object name ends in the employee's id.
    const QList<KitButton*> plus = tab->addShiftButtons();
    ASSERT_FALSE(plus.isEmpty());
    ASSERT_NE(plus.last(), nullptr);
    EXPECT_EQ(plus.last()->objectName(), QStringLiteral("StaffSchedulesAddShift_1800"));
    StaffScheduleEditorDialog::setNextAnswer(false);
    plus.last()->click();
    // The options of Assign All are still recorded from before, so waiting for any options would
    // end at once. The wait is for the new content, the single id 1800.
    ASSERT_TRUE(waitUntil([] {
        return StaffScheduleEditorDialog::lastOptions()->preselectedUserIds == QList<qint64>{1800};
    }));
    // Scrolling through the list must not pile up tiles: those that left the screen no longer
    // count.
    EXPECT_LT(tab->unscheduledTiles().size(), 40);
}

TEST_F(SchedulesTest, ASearchKeystrokeAmongManyMakesNoWidgetAndKeepsTheScheduleCards) {
    fake->set(crowded());
    open(1000);
    // The final "l" narrows the search to Night Baker Lead, which leaves employee 1799 and both
    // definitions.
    tab->setSearchText(QStringLiteral("night baker l"));
    tab->list()->relayoutNow();
    deliverPostedEvents();
    EXPECT_EQ(tab->unscheduledNames(), QStringList{"Emp 1799"});
    EXPECT_EQ(tab->assignAllButton(), nullptr) << "one listed employee";
    const QList<ScheduleCard*> cards = tab->cards();
    ASSERT_EQ(cards.size(), 2);
    // Taken once the first search has fully settled, so that widgets still being made or removed
    // for it are not blamed on the next keystroke.
    const QWidgetList before = QApplication::allWidgets();

    // Deleting the "l" widens the result from one employee to three. The two further tiles and the
    // returning Assign All button must be shown with widgets that already exist.
    tab->setSearchText(QStringLiteral("night baker "));
    tab->list()->relayoutNow();
    deliverPostedEvents();
    const QWidgetList after = QApplication::allWidgets();
    // Membership in the earlier set shows that nothing was made, and the equal size below shows
    // that nothing was destroyed either. Addresses can be reused, so both checks are needed.
    const QSet<QWidget*> known(before.cbegin(), before.cend());
    for (QWidget* widget : after)
        EXPECT_TRUE(known.contains(widget))
            << "made for the keystroke: " << widget->metaObject()->className() << " "
            << widget->objectName().toStdString();
    EXPECT_EQ(after.size(), before.size());
    // The lists hold pointers, so equality means the very same card widgets in the same order.
    EXPECT_EQ(tab->cards(), cards) << "the definitions' cards stay as they are";
    EXPECT_EQ(tab->unscheduledNames(), (QStringList{"Emp 1797", "Emp 1798", "Emp 1799"}));
    ASSERT_EQ(tab->unscheduledTiles().size(), 3);
    auto* title = tab->unscheduledCard()->findChild<QLabel*>("StaffSchedulesUnscheduledHeading");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Employees Without Shift (3)"));
    auto* heading = tab->list()->findChild<QLabel*>("StaffSchedulesDefinitionsHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Defined Schedules (2)"));

    // Tab walks the heading's Assign All, each tile's + Shift, then the cards' Edit.
    ASSERT_NE(tab->assignAllButton(), nullptr);
    // The expected order is built from the visible controls, and each must be the direct successor
    // of the one before. Widgets that are reused keep their old place in the focus chain unless it
    // is set again.
    QList<QWidget*> order = {tab->assignAllButton()};
    for (KitButton* button : tab->addShiftButtons())
        order.append(button);
    order.append(cards[0]->editButton());
    order.append(cards[1]->editButton());
    for (int i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i - 1]->nextInFocusChain(), order[i]) << i;

    StaffScheduleEditorDialog::setNextAnswer(false);
    tab->assignAllButton()->click();
    ASSERT_TRUE(waitUntil([] { return StaffScheduleEditorDialog::lastOptions().has_value(); }));
    // The search limits what Assign All offers: the three listed employees and not all 1800.
    EXPECT_EQ(StaffScheduleEditorDialog::lastOptions()->preselectedUserIds, idsFrom(1797, 1799));

    // The filter hides the section and brings the note without a card made for a tile.
    tab->setFilter(QStringLiteral("unscheduled"));
    tab->setSearchText(QStringLiteral("nobody"));
    EXPECT_TRUE(tab->unscheduledTiles().isEmpty());
    ASSERT_NE(tab->note(), nullptr);
    EXPECT_EQ(tab->note()->text(), QStringLiteral("All active employees have schedules."));
    // The search text stays and empties the definitions as well. The note then speaks of
    // schedules, because its wording follows the filter.
    tab->setFilter(QStringLiteral("all"));
    ASSERT_NE(tab->note(), nullptr);
    EXPECT_EQ(tab->note()->text(), QStringLiteral("No schedules defined yet."));
    EXPECT_EQ(tab->unscheduledHeading(), QString());
}

TEST_F(SchedulesTest, DaysLine) {
    const QStringList en = StaffSchedulesManagementTab::dayNames(false);
    // All seven days collapse into one phrase instead of a list of seven names.
    EXPECT_EQ(StaffSchedulesManagementTab::daysLine({0, 1, 2, 3, 4, 5, 6}, en),
              QStringLiteral("Every day"));
    // Day 0 is Sunday and day 6 is Saturday. The names are joined with the Arabic comma in English
    // too.
    EXPECT_EQ(StaffSchedulesManagementTab::daysLine({0, 6}, en), QStringLiteral("Sun، Sat"));
    // The marker for a day outside the week has no name and is skipped, so a bad number from the
    // service neither shows up nor indexes past the seven names.
    EXPECT_EQ(StaffSchedulesManagementTab::daysLine({StaffScheduleDefinition::kOutsideWeek, 2}, en),
              QStringLiteral("Tue"));
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(StaffSchedulesManagementTab::daysLine({0, 1, 2, 3, 4, 5, 6},
                                                    StaffSchedulesManagementTab::dayNames(true)),
              QStringLiteral("كل الأيام"));
    setAppLanguage(QStringLiteral("en"));
}

TEST_F(SchedulesTest, CreateShowsTheSnackBarReloadsAndReportsTheCount) {
    fake->set(managed({{"eligible_employees", {person(5, "Sara")}},
                       {"unscheduled_employees", {person(5, "Sara")}},
                       {"counts", {{"unscheduled", 1}}}}));
    open();
    EXPECT_EQ(counts, std::vector<int>{1});
    // The new overview has to be in place before the editor answers, because the reload follows
    // directly on a successful save.
    fake->set(managed({{"schedules", {definition(1, "Sara")}}, {"counts", {{"unscheduled", 0}}}}));
    StaffScheduleEditorDialog::setNextAnswer(true);
    // The task ends after the reload, so the message, the number of loads and the cards can be
    // checked without another wait.
    runTask(tab->openCreate({5}));
    EXPECT_EQ(SnackBarHost::forWidget(tab)->currentText(),
              QStringLiteral("Schedule created successfully."));
    EXPECT_EQ(loads(), 2u);
    // The first load reported 1 and the one after the save 0, which lets the owner of the callback
    // update its figure.
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
    EXPECT_EQ(tab->cards().size(), 1);
}

TEST_F(SchedulesTest, AnEarlierLoadHeldPastALaterOneIsNeitherShownNorCounted) {
    fake->set(managed({{"counts", {{"unscheduled", 3}}}}));
    open();
    auto gate = std::make_shared<Gate>();
    {
        // The gate and the overview are set under one lock, so the second load can't see one
        // without the other.
        std::lock_guard lock(fake->mutex);
        fake->holds[2] = gate;
        fake->overview = managed({{"counts", {{"unscheduled", 7}}}});
    }
    QSignalSpy finished(tab.data(), &StaffSchedulesManagementTab::loadFinished);
    tab->startLoad(); // the second load, held
    // The second load must have copied its overview before the next set. Without this wait it
    // could pick up the newer one, and the old count of 7 would not be in play at all.
    ASSERT_TRUE(waitUntil([&] { return fake->served >= 2; }));
    fake->set(managed({{"schedules", {definition(1, "New")}}, {"counts", {{"unscheduled", 1}}}}));
    tab->startLoad(); // the third, answered at once
    // The second load is still held, so the first signal can come only from the third.
    ASSERT_TRUE(waitUntil([&] { return finished.size() >= 1; }));
    EXPECT_EQ(counts, (std::vector<int>{3, 1}));
    gate->open();
    // A load whose answer is dropped still announces that it has finished. This gives the test a
    // point after which the late answer has been dealt with.
    ASSERT_TRUE(waitUntil([&] { return finished.size() >= 2; }));
    // A report of 7 would appear as a third entry. The overview and the card must likewise still
    // be those of the third load.
    EXPECT_EQ(counts, (std::vector<int>{3, 1})) << "the older answer is not reported";
    EXPECT_EQ(tab->overview()->counts.unscheduled, 1);
    EXPECT_EQ(tab->cards().size(), 1);
}

TEST_F(SchedulesTest, AFailedReloadKeepsTheOverviewAndSaysWhy) {
    fake->set(managed({{"schedules", {definition(1, "Ali")}}}));
    open();
    fake->failStatus = 500;
    // With an overview on screen, a failure must not replace it: the cards stay and the service's
    // own message goes to the snack bar.
    runTask(tab->load());
    EXPECT_EQ(tab->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(tab->cards().size(), 1);
    EXPECT_EQ(SnackBarHost::forWidget(tab)->currentText(), QStringLiteral("schedules down"));
    EXPECT_EQ(SnackBarHost::forWidget(tab)->currentDuration(), std::chrono::milliseconds(4000));
    // A new tab has nothing to fall back on, so the same failure fills the whole view with the
    // error state.
    delete tab;
    open();
    EXPECT_EQ(tab->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(tab->stateView()->message(), QStringLiteral("schedules down"));
}

TEST_F(SchedulesTest, ANewTokenLoadsAgainTheSameOneDoesNot) {
    open();
    // A client with an equal token comes from a rebuild of the owner and not from a new login, so
    // it must not cost a request.
    tab->setClient(client());
    deliverPostedEvents();
    EXPECT_EQ(loads(), 1u);
    tab->setClient(client(QStringLiteral("tok-2")));
    settle();
    // Waits for the request itself, since settle may return before the new load has begun.
    ASSERT_TRUE(waitUntil([&] { return loads() == 2u; }));
    // The last request must carry the new token, which shows that the client was replaced and not
    // just used to start another load.
    EXPECT_EQ(service.requestsTo("GET", kSchedules).back().header("authorization"), "Bearer tok-2");
}

// The editor, opened on its own.
class EditorTest : public SchedulesTest {
protected:
    // The dialog may be destroyed after it closes. The pointer then turns null, and TearDown can
    // tell whether there is one left to close.
    QPointer<StaffScheduleEditorDialog> dialog;
    // What the editor would send, in order. An empty vector proves that a check in the editor
    // stopped the save.
    std::vector<Json> bodies;

    void TearDown() override {
        // The dialog is closed and its posted events are run while the fixture still exists,
        // because the submit callback writes into bodies. The base then removes the tab and resets
        // the static answers.
        if (dialog)
            dialog->close();
        deliverPostedEvents();
        SchedulesTest::TearDown();
    }
    // The overview goes through the same reader as a real answer, so the editor gets its branches
    // and employees with all the defaults applied. With an existing definition it edits, without
    // one it creates.
    StaffScheduleEditorOptions options(Json overview,
                                       std::optional<StaffScheduleDefinition> existing = {},
                                       QList<qint64> preselected = {}) {
        const StaffSchedulesOverview o = overviewOf(std::move(overview));
        StaffScheduleEditorOptions opts;
        opts.branches = o.branches;
        opts.eligibleEmployees = o.eligible_employees;
        opts.today = o.today;
        opts.defaultTo = o.default_to;
        opts.existing = std::move(existing);
        opts.preselectedUserIds = std::move(preselected);
        // Records the body and succeeds at once without a request, which is enough to check what a
        // save contains.
        opts.submit = [this](Json body) -> QCoro::Task<> {
            bodies.push_back(std::move(body));
            co_return;
        };
        // The clock stands on the same day as the overview's today, so the expected dates do not
        // depend on when the test runs.
        opts.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0)); };
        return opts;
    }
    void show(const StaffScheduleEditorOptions& opts) {
        dialog = StaffScheduleEditorDialog::open(&host, opts);
        ASSERT_NE(dialog, nullptr);
    }
};

TEST_F(EditorTest, OpeningsTakeTheirInitialValues) {
    show(
        options(managed({{"branches", Json::array()}, {"eligible_employees", {person(5, "Sara")}}}),
                {}, {5}));
    // Without a branch there are no branch defaults to copy. The editor falls back to 09:00 to
    // 17:00, 10 and 30, the same values the models use for missing keys.
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(dialog->endField()->text(), QStringLiteral("17:00"));
    EXPECT_EQ(dialog->graceField()->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog->earlyField()->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->lateBox()->comboBox()->currentText(),
              QStringLiteral("Minutes after grace only"));
    EXPECT_EQ(dialog->branchBox()->count(), 0);
    EXPECT_EQ(dialog->selectedDays(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // All days are chosen, so it is the missing branch that stops the save. The message names both
    // requirements.
    dialog->submit();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Branch and work days are required."));
    EXPECT_TRUE(bodies.empty());
    dialog->close();

    struct Case {
        std::optional<std::string> effective;
        QString shown;
    };
    // A change may start today or later. 2026-12-18 is kept, 2026-11-01 has passed and is raised
    // to 2026-12-17, and a definition without a date starts today as well.
    const Case cases[] = {{"2026-12-18", "2026-12-18"},
                          {"2026-12-17", "2026-12-17"},
                          {"2026-11-01", "2026-12-17"},
                          {std::nullopt, "2026-12-17"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Branch 77 is not among the offered 1 and 2. The editor must keep it and not fall back to
        // the first branch, which would move the employee.
        Json d = definition(9, "Ali", "active", {{"branch_id", 77}, {"days", {1, 3}}});
        if (c.effective)
            d["effective_from"] = *c.effective;
        show(options(managed(), StaffScheduleDefinition::fromJson(d)));
        EXPECT_EQ(dialog->effectiveFromField()->text(), c.shown);
        EXPECT_EQ(dialog->branchId(), 77);
        EXPECT_EQ(dialog->selectedDays(), (QList<int>{1, 3}));
        dialog->close();
        deliverPostedEvents();
    }
}

TEST_F(EditorTest, BranchChangeFillsDefaultsOnlyInCreateMode) {
    show(options(managed(), {}, {5}));
    // The first branch, Main, is chosen on opening and has already filled in its 08:00.
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("08:00"));
    // A value typed by hand is overwritten too: 99 becomes Mall's 15, since the new branch brings
    // its complete set of defaults.
    dialog->graceField()->setText(QStringLiteral("99"));
    dialog->onBranchChanged(2);
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("12:00"));
    EXPECT_EQ(dialog->endField()->text(), QStringLiteral("22:00"));
    EXPECT_EQ(dialog->graceField()->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog->earlyField()->text(), QStringLiteral("45"));
    EXPECT_EQ(dialog->latePolicy(), QStringLiteral("from_start"));
    dialog->close();
    deliverPostedEvents();

    show(options(managed(), StaffScheduleDefinition::fromJson(definition(9, "Ali"))));
    // While editing, the hours belong to the definition. The branch changes to 2, and the times
    // and the late policy stay as they were saved.
    dialog->onBranchChanged(2);
    EXPECT_EQ(dialog->branchId(), 2);
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(dialog->latePolicy(), QStringLiteral("after_grace"));
}

TEST_F(EditorTest, BodiesOfCreateAndEdit) {
    show(options(managed(), {}, {5, 6}));
    // An empty field and one without a number fall back to the fixed 10 and 30, not to Main's 5
    // and 20.
    dialog->graceField()->setText(QString());
    dialog->earlyField()->setText(QStringLiteral("abc"));
    // Takes Sunday out of the full week, so the body must list 1 to 6.
    dialog->toggleDay(0, false);
    dialog->submit();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["user_ids"], Json({5, 6}));
    EXPECT_EQ(bodies[0]["grace_minutes"], 10);
    EXPECT_EQ(bodies[0]["early_minutes"], 30);
    EXPECT_EQ(bodies[0]["days"], Json({1, 2, 3, 4, 5, 6}));
    // The period runs from the overview's today to its default_to. A new schedule has no
    // effective_from, because it has no earlier version that a change could follow.
    EXPECT_EQ(bodies[0]["from"], "2026-12-17");
    EXPECT_EQ(bodies[0]["to"], "2027-12-31");
    EXPECT_FALSE(bodies[0].contains("effective_from"));

    show(options(managed(), StaffScheduleDefinition::fromJson(
                                definition(9, "Ali", "active", {{"branch_id", 77}}))));
    dialog->submit();
    ASSERT_EQ(bodies.size(), 2u);
    // An existing definition keeps its employee, so its body names no users and carries the day of
    // the change instead.
    EXPECT_FALSE(bodies[1].contains("user_ids"));
    EXPECT_EQ(bodies[1]["branch_id"], 77) << "a branch no longer offered is kept";
    EXPECT_EQ(bodies[1]["effective_from"], "2026-12-17");
}

TEST_F(EditorTest, TheLastDayStaysAndASecondSaveWhileBusySendsNothing) {
    show(options(managed(), StaffScheduleDefinition::fromJson(
                                definition(9, "Ali", "active", {{"days", {2}}}))));
    // A schedule needs at least one work day, so taking away the last one is refused and day 2
    // stays chosen.
    dialog->toggleDay(2, false);
    EXPECT_EQ(dialog->selectedDays(), QList<int>{2});

    auto gate = std::make_shared<Gate>();
    // The answer is held back so that the first save is still under way when the second one is
    // tried.
    service.onPattern("PUT", kSchedules + "/[0-9]+", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(200, Json::object());
    });
    StaffScheduleEditorOptions opts =
        options(managed(), StaffScheduleDefinition::fromJson(definition(9, "Ali")));
    const StaffApi api = client();
    // This test goes through the real client rather than the recording callback, so that the
    // requests can be counted at the service.
    opts.submit = [api](Json body) { return api.updateTeamSchedule(9, std::move(body)); };
    dialog->close();
    show(opts);
    // The spy is attached before the save, so the signal can't be missed however fast the answer
    // comes.
    QSignalSpy answered(dialog.data(), &StaffScheduleEditorDialog::answered);
    dialog->submit();
    EXPECT_TRUE(dialog->isBusy());
    // The editor is busy and must ignore this call. A second PUT would save the same change twice.
    dialog->submit();
    ASSERT_TRUE(
        waitUntil([&] { return service.requestsTo("PUT", kSchedules + "/9").size() == 1; }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 1; }));
    // Counted again after the answer, since a second save that was merely queued would reach the
    // service only once the first had ended.
    EXPECT_EQ(service.requestsTo("PUT", kSchedules + "/9").size(), 1u);
}

TEST_F(EditorTest, DatePickerRanges) {
    show(options(managed(), StaffScheduleDefinition::fromJson(definition(
                                9, "Ali", "active", {{"effective_from", "2026-01-05"}}))));
    // No date stands for a picker that was dismissed. The options it was opened with are recorded
    // all the same, and they are what the test reads.
    DatePicker::setNextAnswer(std::nullopt);
    QTest::mouseClick(dialog->effectiveFromField()->field()->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(DatePicker::lastOptions().has_value());
    // The definition's own date, 2026-01-05, has passed. The picker therefore opens on today,
    // which is also the earliest day it allows, so the initial day lies within the range.
    EXPECT_EQ(DatePicker::lastOptions()->initial, QDate(2026, 12, 17));
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2026, 12, 17));
    EXPECT_EQ(DatePicker::lastOptions()->last, QDate(2029, 1, 1));
    DatePicker::setNextAnswer(QDate(2026, 3, 4));
    QTest::mouseClick(dialog->fromField()->field()->lineEdit(), Qt::LeftButton);
    // The period itself may begin in the past, so its two fields reach back to 2025 while the day
    // of a change does not.
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2025, 1, 1));
    // The picked date reaches the field through the event loop, so the text is waited for.
    ASSERT_TRUE(waitUntil([&] { return dialog->fromField()->text() == "2026-03-04"; }));
    DatePicker::setNextAnswer(std::nullopt);
    QTest::mouseClick(dialog->toField()->field()->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2025, 1, 1));
}

TEST_F(EditorTest, EmployeePicker) {
    const Json eligible = {
        person(5, "Sara", {{"job_title", "Barista"}, {"has_active_schedule", true}}),
        person(6, "Bari", {{"job_title", ""}}), person(7, "Huda")};
    show(options(managed({{"eligible_employees", eligible}}), {}, {5}));
    ScheduleEmployeePicker* picker = dialog->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->headingText(), QStringLiteral("Employees (1 selected)"));
    ASSERT_EQ(picker->boxes().size(), 3);
    EXPECT_TRUE(picker->boxes()[0]->isChecked());

    // The filter changes what is listed and not what is chosen. Sara has a shift and disappears,
    // but her tick is kept.
    picker->setOnlyWithoutShift(true);
    EXPECT_EQ(picker->visibleIds(), (QList<qint64>{6, 7}));
    EXPECT_TRUE(picker->isSelected(5)) << "hidden, still chosen";
    picker->setOnlyWithoutShift(false);

    picker->setSelected(7, true);
    picker->setSearchText(QStringLiteral("BAR"));
    picker->selectVisible();
    // "BAR" lists Sara by her title and Bari by his name. 5 is already chosen and is not added
    // twice, so 6 goes to the end, after 5 and 7: the ids stand in the order in which they were
    // chosen.
    EXPECT_EQ(picker->selectedIds(), (QList<qint64>{5, 7, 6}));
    // Sara is hidden again before the save, and the body must still contain 5.
    picker->setOnlyWithoutShift(true);
    dialog->submit();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["user_ids"], Json({5, 7, 6}));
    dialog->close();
    deliverPostedEvents();

    // The chosen employee 42 is not in the list at all. The heading still counts the choice, while
    // the note says that there is no row to show.
    show(options(managed({{"eligible_employees", Json::array()}}), {}, {42}));
    EXPECT_EQ(dialog->picker()->headingText(), QStringLiteral("Employees (1 selected)"));
    EXPECT_TRUE(dialog->picker()->emptyNote()->isVisibleTo(dialog->picker()));
    EXPECT_EQ(dialog->picker()->emptyNote()->text(), QStringLiteral("No matching employees."));
    // Clearing also removes ids without a row. If 42 stayed, the editor would send an employee
    // nobody can see.
    dialog->picker()->clearSelection();
    dialog->submit();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Select at least one employee."));
    // The one body is from the save above, so the refused save sent nothing.
    EXPECT_EQ(bodies.size(), 1u);
}

TEST_F(EditorTest, PickerOfManyKeepsTicksThroughSearchesWithRowsOnlyOnScreen) {
    Json eligible = Json::array();
    for (long id = 1; id <= 300; ++id)
        eligible.push_back(person(id, "Emp " + std::to_string(id)));
    show(options(managed({{"eligible_employees", eligible}})));
    ScheduleEmployeePicker* picker = dialog->picker();
    ASSERT_NE(picker, nullptr);
    deliverPostedEvents();
    picker->list()->relayoutNow();
    const QList<QCheckBox*> ticks = picker->boxes();
    ASSERT_GE(ticks.size(), 2);
    EXPECT_LT(ticks.size(), 60) << "only the rows on screen have a tick";

    // The second row is employee 2. The click goes through the box itself, so the path from the
    // box to the selection is covered too.
    ticks[1]->click();
    ASSERT_TRUE(waitUntil([&] { return picker->isSelected(2); }));
    picker->list()->relayoutNow();
    // The same pointers mean that the list updated one row in place. Making the rows again would
    // take the focus and the scroll position from the user.
    EXPECT_EQ(picker->boxes(), ticks) << "a tick changes its own row, no row is made again";
    EXPECT_TRUE(ticks[1]->isChecked());
    EXPECT_EQ(picker->headingText(), QStringLiteral("Employees (1 selected)"));

    picker->setSearchText(QStringLiteral("Emp 300"));
    picker->list()->relayoutNow();
    ASSERT_EQ(picker->boxes().size(), 1);
    picker->boxes()[0]->click();
    ASSERT_TRUE(waitUntil([&] { return picker->isSelected(300); }));

    picker->setSearchText({});
    picker->list()->relayoutNow();
    ASSERT_GE(picker->boxes().size(), 2);
    // The row of employee 2 had left the list during the search. Its tick has to come from the
    // selection and not from the state of a box that happened to be reused.
    EXPECT_TRUE(picker->boxes()[1]->isChecked()) << "the tick came back with its row";
    EXPECT_FALSE(picker->boxes()[0]->isChecked());
    EXPECT_EQ(picker->selectedIds(), (QList<qint64>{2, 300}));

    picker->clearSelection();
    picker->list()->relayoutNow();
    for (QCheckBox* tick : picker->boxes())
        EXPECT_FALSE(tick->isChecked());
    // Visible means matching the search, not being on screen: with an empty search all 300 are
    // chosen although fewer than 60 rows exist.
    picker->selectVisible();
    EXPECT_EQ(picker->selectedIds().size(), 300);
}

// Pictures of the tab, the editor and the picker for a person to look at: in
// $KAVELORA_TEST_OUTPUT/schedules (or SCHEDULES_SHOT_DIR).
TEST_F(EditorTest, Pictures) {
    QString dir = qEnvironmentVariable("SCHEDULES_SHOT_DIR");
    // SCHEDULES_SHOT_DIR is used exactly as given. The other two sources, the common output
    // directory and the temporary one, get a schedules folder of their own below them.
    if (dir.isEmpty()) {
        QString base = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
        if (base.isEmpty())
            base = QDir::tempPath() + QStringLiteral("/kavelora-test-output");
        dir = base + QStringLiteral("/schedules");
    }
    // Saving an image does not create missing directories, so the path is made first.
    QDir().mkpath(dir);
    const QString language = qEnvironmentVariable("SCHEDULES_SHOT_LANGUAGE");
    if (!language.isEmpty()) {
        setAppLanguage(language);
        // The direction is set on the host because changing the language here does not by itself
        // turn widgets around, and the tab and the editor inherit it from their parent.
        host.setLayoutDirection(language == QLatin1String("en") ? Qt::LeftToRight
                                                                : Qt::RightToLeft);
    }
    fake->set(
        managed({{"schedules",
                  {definition(1, "Ali Hassan", "active", {{"job_title", "Barista"}}),
                   definition(2, "Bilal", "cancelled",
                              {{"effective_from", "2026-12-20"}, {"days", {0, 6}}})}},
                 {"unscheduled_employees", {person(5, "Sara"), person(6, "Huda")}},
                 {"eligible_employees",
                  {person(5, "Sara"), person(6, "Huda"),
                   person(1, "Ali Hassan", {{"has_active_schedule", true}})}},
                 {"counts", {{"schedules", 2}, {"active_schedules", 1}, {"unscheduled", 2}}}}));
    // At 800 the tab is past the limit of 760, so the picture shows the cards in two columns.
    open(800);
    deliverPostedEvents();
    tab->grab().save(QDir(dir).filePath(QStringLiteral("schedules-tab.png")));
    host.resize(800, 900);
    show(options(managed({{"eligible_employees",
                           {person(5, "Sara"), person(6, "Huda", {{"job_title", "Cashier"}}),
                            person(1, "Ali Hassan", {{"has_active_schedule", true}})}}}),
                 {}, {5}));
    // Pending layout and painting work is run before the grab, so that the picture shows the
    // finished editor.
    deliverPostedEvents();
    host.grab().save(QDir(dir).filePath(QStringLiteral("schedule-editor.png")));
    dialog->picker()->grab().save(QDir(dir).filePath(QStringLiteral("schedule-picker.png")));
}

TEST_F(EditorTest, CardIsCappedAt620By780AndKeepsItsInsets) {
    struct Case {
        QSize window;
        QSize card;
    };
    // The large window reaches the cap of 620 by 780. In the small one the card takes what the
    // insets leave: 500 less 28 is 472 and 600 less 40 is 560.
    const Case cases[] = {{{1000, 1000}, {620, 780}}, {{500, 600}, {472, 560}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        host.resize(c.window);
        show(options(managed(), {}, {5}));
        deliverPostedEvents();
        EXPECT_EQ(dialog->card()->size(), c.card);
        // The card is centred from top to bottom: (1000 - 780) / 2 gives 110, and (600 - 560) / 2
        // gives 20, which is the inset itself.
        EXPECT_EQ(dialog->card()->y(), (c.window.height() - c.card.height()) / 2);
        // The dialog is closed and its events are run before the next size, so that two editors
        // never lie over the host at once.
        dialog->close();
        deliverPostedEvents();
    }
}
