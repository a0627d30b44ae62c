// The daily count tab: classification, the submitted form through the screen against the
// loopback fake service, match-all, and a count that outlives tab switches and reloads until
// it is sent.
#include "commissary/commissary_screen.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/quantity_stepper.h"
#include "commissary/shipments_tab_view.h"
#include "commissary_test_support.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/accessible_names.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <future>
#include <gtest/gtest.h>

using namespace commissaryTest;

namespace {

const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kAudits = "/api/v1/commissary/audits";

// Stock is keyed by the location id written as a string, so {{"1", 10}} means 10 at location 1. A
// braced list whose elements are all pairs starting with a string becomes a JSON object, which is
// what makes that short form work.
Json item(long id, const char* name, const char* category, Json baseStocks) {
    return {{"id", id},
            {"name", name},
            {"category", category},
            {"base_unit", "kg"},
            {"base_stocks", std::move(baseStocks)}};
}

// Two locations; item 11 has 10 kg at location 1, item 12 has 4 at location 2 only, item 13
// is packaging with 6 at location 1.
Json auditDashboard(bool withSecondLocation = true) {
    // Json::array is spelled out because a braced list can also be read as an object; locations
    // must stay an array even with one entry.
    Json locations = Json::array({{{"id", 1}, {"name", "المطبخ المركزي"}, {"type", "commissary"}}});
    // Without location 2 the items stay as they are, so item 12 still lists stock at a location
    // the dashboard no longer offers.
    if (withSecondLocation)
        locations.push_back({{"id", 2}, {"name", "فرع المنصور"}, {"type", "branch"}});
    return {{"stats", {{"items_count", 3}}},
            {"locations", locations},
            {"items", Json::array({item(11, "صدر دجاج", "food_raw", {{"1", 10}}),
                                   item(12, "صوص الثوم", "prepared_food", {{"2", 4}}),
                                   item(13, "علب كرتون", "packaging", {{"1", 6}})})}};
}

// For tests that feed the tab or auditSummary directly, with no screen and no service between.
CommissaryDashboardData parsed(const Json& json) {
    return CommissaryDashboardData::fromJson(json);
}

// Runs the tab inside a real CommissaryScreen. SetUp registers the default answers, open() builds
// the screen and brings the audit tab forward, and the tests then act through tab(). A test may
// register another answer for the same method and path at any point, and relies on the newest one
// being served from then on. Members are destroyed in reverse order, so the recorder goes before
// the screen and the screen before the service it talks to.
struct DailyAuditTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<CommissaryScreen> screen;
    std::unique_ptr<SnackRecorder> snacks;

    void SetUp() override {
        service.on("GET", kDashboard, FakeResponse::json(200, auditDashboard()));
        service.on("POST", kAudits, FakeResponse::json(200, {{"success", true}}));
    }
    // A load that does not end in time fails the assertion here, but that leaves open() alone: the
    // calling test runs on, with the audit tab not selected.
    void open(bool offline) {
        CommissaryScreenOptions options;
        // 23:30 local on 7 March 2025.
        options.clock = [] { return QDateTime(QDate(2025, 3, 7), QTime(23, 30)); };
        screen = std::make_unique<CommissaryScreen>(session(), service.origin(), offline,
                                                    Preferences::open(QString()), nullptr, options);
        snacks = std::make_unique<SnackRecorder>(screen.get());
        screen->resize(1000, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
        // Tabs are chosen by index: 2 is the audit tab and 0 the shipments tab.
        screen->selectTab(2);
    }
    // Asked of the screen on each call, so a test does not go on using a view that a reload or a
    // tab switch may have replaced.
    DailyAuditTabView* tab() { return screen->auditTab(); }
    size_t loads() { return service.requestsTo("GET", kDashboard).size(); }
    // Waits for both conditions because neither is enough alone. The service has recorded the
    // request before the screen has taken in the answer, and right after the click isLoading()
    // could still be false. The number of loads is compared with a count taken before the click,
    // since earlier loads stay recorded.
    bool reloaded() {
        const size_t before = loads();
        screen->refreshButton()->click();
        return waitUntil([&] { return loads() == before + 1 && !screen->isLoading(); },
                         std::chrono::seconds(30));
    }
    // True means that the submit ended, not that it succeeded: a send answered with 500 and a form
    // queued offline return true as well. The signal is connected before the click so that an
    // early end is not missed.
    bool submitted() {
        bool ended = false;
        QObject::connect(tab(), &DailyAuditTabView::submitEnded, tab(), [&] { ended = true; });
        tab()->submitButton()->click();
        return waitUntil([&] { return ended; }, std::chrono::seconds(60));
    }
};

} // namespace

// Each case counts item 11 against its book stock of 10. The other two items stay uncounted and
// therefore match, so the tiles reflect that single count. The cases show that a deviation of
// 0.0005 still matches while 2 does not; they do not fix the exact tolerance between.
TEST(DailyAuditClassification, CountsAgainstTheBookStock) {
    struct Case {
        double counted;
        AuditStatus status;
        const char* statusText;
        // Stands for three things that must agree: the visible reason field, the hasDifference
        // property and the difference colour in the card's style sheet.
        bool reasonShown;
        // A surplus changes the label so that it names both numbers, here 0 shortages and 1
        // surplus. A shortage alone keeps the plain label.
        const char* tileLabel;
        const char* differences;
    };
    const Case cases[] = {
        {10.0004, AuditStatus::Match, "مطابق تماماً للرصيد الدفتري ✓", false, "فوارق وعجز", "0"},
        {12, AuditStatus::Surplus, "زيادة غير مسجلة: \u2068\u2066+2.0\u2069 kg\u2069", true,
         "فوارق (\u20660\u2069 نقص / \u2066+1\u2069)", "1"},
        {7, AuditStatus::Shortage, "عجز مسجل: \u2068\u2066-3.0\u2069 kg\u2069", true, "فوارق وعجز",
         "1"},
        {9.9995, AuditStatus::Match, "مطابق تماماً للرصيد الدفتري ✓", false, "فوارق وعجز", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        // A new view per case, so no count carries over from the one before.
        DailyAuditTabView view(parsed(auditDashboard()), {});
        view.resize(700, 900);
        view.show();
        // Nothing was chosen yet: the view starts at the dashboard's first location. The expected
        // numbers below depend on it, because the book stock is read per location.
        ASSERT_EQ(view.state().locationId.value_or(0), 1);
        view.setCounted(11, c.counted);
        AuditItemCard* card = view.card(11);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->status(), c.status);
        EXPECT_EQ(card->statusLabel()->text(), QString::fromUtf8(c.statusText));
        // isVisibleTo(card) tells whether the field was hidden within the card, whatever the state
        // of the window around it.
        EXPECT_EQ(card->reasonField()->isVisibleTo(card), c.reasonShown);
        EXPECT_EQ(card->property("hasDifference").toBool(), c.reasonShown);
        EXPECT_EQ(card->styleSheet().contains("#ffef4444"), c.reasonShown);
        EXPECT_EQ(view.differenceTileLabel()->text(), QString::fromUtf8(c.tileLabel));
        EXPECT_EQ(view.differenceTile()->text(), QString::fromUtf8(c.differences));
    }

    // A surplus and a shortage together name both.
    DailyAuditState state;
    state.locationId = 1;
    // Item 11 is 12 against 10, a surplus; item 13 is 1 against 6, a shortage.
    state.countedQuantities = {{11, 12}, {13, 1}};
    const QList<CommissaryItem> items = parsed(auditDashboard()).items;
    const AuditSummary summary = auditSummary(items, state);
    // Item 12 holds nothing at location 1: book stock 0, uncounted, a match.
    EXPECT_EQ(summary.matches, 1);
    EXPECT_EQ(summary.surpluses, 1);
    EXPECT_EQ(summary.shortages, 1);
    EXPECT_EQ(summary.differenceLabel(), "فوارق (\u20661\u2069 نقص / \u2066+1\u2069)");
    // Waste is summed apart from the counts: item 12 has no count and still adds its 2, so 1.5 + 2
    // = 3.5.
    state.wasteQuantities = {{11, 1.5}, {12, 2}};
    EXPECT_DOUBLE_EQ(auditSummary(items, state).waste, 3.5);
}

TEST_F(DailyAuditTest, TheFormCoversEveryItemAndIsSentOnceWithoutNotesOrReload) {
    // The form is built from the dashboard's items and not from the visible cards: the filters
    // leave one card, yet three lines are sent. An uncounted item goes out with its book stock at
    // the chosen location, which is 6 for item 13 and 0 for item 12, with no waste and a null
    // reason. The typed reason loses its outer spaces.
    open(false);
    ASSERT_NE(tab(), nullptr);
    // Filters hide cards only.
    tab()->searchField()->setText("دجاج");
    tab()->setCategoryFilter("food_raw");
    ASSERT_EQ(tab()->cards().size(), 1);
    tab()->card(11)->countStepper()->increment(); // 11
    tab()->card(11)->reasonField()->setText("  وزن زائد  ");
    tab()->chooseShift("evening");

    // The fake holds its answer until the second tap has been tried.
    std::promise<void> release;
    // A shared_future can be copied, so the handler keeps one of its own by value; a plain future
    // could only be moved.
    std::shared_future<void> released = release.get_future().share();
    service.on("POST", kAudits, [released](const RecordedRequest&) {
        // The wait has a limit, so the handler answers even if the release does not come.
        released.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(200, {{"success", true}});
    });
    const size_t before = loads();
    // The helper submitted() would wait for the end of the send. This test has to look at the tab
    // between the tap and the answer, so it connects and clicks by itself.
    bool ended = false;
    QObject::connect(tab(), &DailyAuditTabView::submitEnded, tab(), [&] { ended = true; });
    tab()->submitButton()->click();
    EXPECT_TRUE(tab()->isSubmitting());
    EXPECT_FALSE(tab()->submitButton()->isEnabled());
    // The button is already off and a second click would do nothing. Calling submit() directly
    // shows that the submit itself refuses to run twice, not just the button.
    fireAndForget(tab()->submit(), "test");
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kAudits).size() == 1; }));
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(60)));
    // Read again after the send has ended: the wait above stops at the first request and would not
    // notice a second one that came later.
    const auto sent = service.requestsTo("POST", kAudits);
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_FALSE(body.contains("notes"));
    EXPECT_EQ(body["location_id"], 1);
    EXPECT_EQ(body["audit_date"], "2025-03-07");
    EXPECT_EQ(body["shift"], "evening");
    // The lines follow the order of the dashboard's items. Item 11 is its book stock of 10 plus
    // one step of 1, so 11.
    const Json expected = Json::parse(R"([
      {"item_id":11,"actual_closing_base":11.0,"waste_recorded_base":0.0,"variance_reason":"وزن زائد"},
      {"item_id":12,"actual_closing_base":0.0,"waste_recorded_base":0.0,"variance_reason":null},
      {"item_id":13,"actual_closing_base":6.0,"waste_recorded_base":0.0,"variance_reason":null}])");
    EXPECT_EQ(body["items"], expected) << body["items"].dump();
    EXPECT_EQ(snacks->last(), "تم اعتماد وحفظ الجرد اليومي بنجاح ✓");
    // A successful send fetches no dashboard by itself; the view keeps showing the one it has.
    EXPECT_EQ(loads(), before);
    // The count stays for another try.
    EXPECT_EQ(tab()->state().countedQuantities.value(11), 11);
    EXPECT_TRUE(tab()->submitButton()->isEnabled());
}

TEST_F(DailyAuditTest, OfflineTheFormIsQueuedAsADailyAudit) {
    open(true);
    // The offline dashboard comes from the cache: fill it online first.
    screen.reset();
    open(false);
    // Switching after the load leaves the loaded dashboard on the screen, so there are items to
    // count while the send goes to the queue.
    screen->setOffline(true);
    tab()->setCounted(13, 2);
    // The check is relative, so it does not depend on how many actions the store already holds.
    const int before = screen->pendingCount();
    ASSERT_TRUE(submitted());
    EXPECT_EQ(screen->pendingCount(), before + 1);
    EXPECT_EQ(snacks->last(), "تم حفظ استمارة الجرد محلياً (أوفلاين).");
    const auto queued = runTask(screen->localStore()->getPendingActions());
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].type, "daily_audit");
    // Index 2 is item 13, the third item of the dashboard, counted as 2 instead of its 6.
    EXPECT_EQ(queued[0].payload["items"][2]["actual_closing_base"], 2.0);
    EXPECT_TRUE(service.requestsTo("POST", kAudits).empty());
}

TEST_F(DailyAuditTest, MatchAllKeepsWasteAndALocationChangeClearsTheCount) {
    open(false);
    // Waste and a reason are entered beside the count because matching all replaces the count
    // alone: 3 becomes the book stock of 10, and the waste of 2 stays.
    tab()->setWaste(11, 2);
    tab()->setCounted(11, 3);
    tab()->card(11)->reasonField()->setText("تلف");
    tab()->matchAllButton()->click();
    EXPECT_EQ(snacks->last(), "تمت مطابقة كافة الأرصدة مع المخزون الدفتري المسجل ✓");
    EXPECT_EQ(SnackBarHost::forWidget(screen.get())->currentDuration(),
              std::chrono::milliseconds(2000));
    EXPECT_EQ(tab()->state().countedQuantities.value(11), 10);
    EXPECT_EQ(tab()->state().wasteQuantities.value(11), 2);
    EXPECT_EQ(tab()->wasteTile()->text(), "2");
    // Item 12 has no stock at location 1 and matches at 0, so all three items count as matches.
    EXPECT_EQ(tab()->matchTile()->text(), "3");

    // activate() takes the row in the box, not the location id: row 1 is location 2. All that was
    // entered belongs to the location it was counted at, so the change empties counts, waste and
    // reasons together.
    tab()->locationBox()->activate(1);
    EXPECT_EQ(tab()->state().locationId.value_or(0), 2);
    EXPECT_TRUE(tab()->state().countedQuantities.isEmpty());
    EXPECT_TRUE(tab()->state().wasteQuantities.isEmpty());
    EXPECT_TRUE(tab()->state().varianceReasons.isEmpty());
    EXPECT_EQ(tab()->card(12)->bookLabel()->text(), "\u2068\u20664\u2069 kg\u2069");
    tab()->matchAllWithSystem();
    EXPECT_EQ(tab()->state().countedQuantities.value(12), 4);
    // Item 11 has no stock at location 2, so its 10 from location 1 must not come back. value()
    // also returns 0 for an absent key, so this line accepts a stored 0 and no entry alike.
    EXPECT_EQ(tab()->state().countedQuantities.value(11), 0);
}

TEST_F(DailyAuditTest, ACountSurvivesTabSwitchesAndReloadsUntilItsLocationGoes) {
    open(false);
    // Row 1 is location 2, where item 12 has 4 in stock. The count of 3.5 entered below is
    // therefore a shortage of 0.5, the figure the status label must still show after the switches
    // and the reload.
    tab()->locationBox()->activate(1);
    tab()->chooseShift("morning");
    tab()->setCounted(12, 3.5);
    tab()->setWaste(12, 0.5);
    tab()->card(12)->reasonField()->setText("انسكاب");

    // The count goes through three trips: to another tab and back, a reload with the audit tab in
    // front, and a second switch after that reload.
    screen->selectTab(0);
    screen->selectTab(2);
    ASSERT_TRUE(reloaded());
    screen->selectTab(3);
    screen->selectTab(2);
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->state().locationId.value_or(0), 2);
    EXPECT_EQ(tab()->state().selectedShift, "morning");
    // The controls are checked as well as the state, since a restored state that did not reach the
    // boxes and steppers would show the user other values than the form sends.
    EXPECT_EQ(tab()->locationBox()->currentValue().toLongLong(), 2);
    EXPECT_EQ(tab()->card(12)->countStepper()->value(), 3.5);
    EXPECT_EQ(tab()->card(12)->wasteStepper()->value(), 0.5);
    EXPECT_EQ(tab()->card(12)->reasonField()->text(), "انسكاب");
    EXPECT_EQ(tab()->card(12)->statusLabel()->text(), "عجز مسجل: \u2068\u2066-0.5\u2069 kg\u2069");

    // Book stocks follow the newest dashboard.
    Json changed = auditDashboard();
    // Index 1 is item 12. Its new stock of 3.5 equals the count, so the card matches whether the
    // count was kept or dropped; this part proves the new book stock, not the fate of the count.
    changed["items"][1]["base_stocks"]["2"] = 3.5;
    service.on("GET", kDashboard, FakeResponse::json(200, changed));
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(tab()->card(12)->bookLabel()->text(), "\u2068\u20663.5\u2069 kg\u2069");
    EXPECT_EQ(tab()->card(12)->status(), AuditStatus::Match);

    // A dashboard without the location ends the count.
    service.on("GET", kDashboard, FakeResponse::json(200, auditDashboard(false)));
    ASSERT_TRUE(reloaded());
    // The chosen location 2 is gone, so the view falls back to the first one left. The count was
    // made against location 2 and must not be carried over to location 1.
    EXPECT_EQ(tab()->state().locationId.value_or(0), 1);
    EXPECT_TRUE(tab()->state().countedQuantities.isEmpty());
    EXPECT_TRUE(tab()->state().varianceReasons.isEmpty());
}

// Counted 45 against a book stock of 4 and sent (or queued): a dispatch of 20 kg lands, and
// the next reload or the next tab switch shows a fresh count, so a second submit cannot send
// 45 as the closing stock again. A failed send keeps the count for another try, and an edit
// after a send is a new count that stays.
TEST_F(DailyAuditTest, ACountSentOrQueuedStartsAfreshOnTheNextReloadOrTabSwitch) {
    // Queued means sent while offline. Failed is a send that the service answers with status 500.
    enum class Send { Online, Queued, Failed };
    struct Case {
        const char* name;
        Send send;
        bool reload; // else a switch to another tab and back
        bool fresh;
    };
    const Case cases[] = {
        {"sent, reload", Send::Online, true, true},
        {"sent, tab switch", Send::Online, false, true},
        {"queued, reload", Send::Queued, true, true},
        {"queued, tab switch", Send::Queued, false, true},
        {"failed, reload", Send::Failed, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before left its changed dashboard registered, so the original stock of 4 has
        // to be put back before the screen loads.
        service.on("GET", kDashboard, FakeResponse::json(200, auditDashboard()));
        service.on("POST", kAudits,
                   c.send == Send::Failed ? FakeResponse::json(500, {{"message", "تعذر الحفظ"}})
                                          : FakeResponse::json(200, {{"success", true}}));
        // Destroys the old screen before open() builds the next one, so the count of one case
        // cannot reach another through a live view.
        screen.reset();
        open(false);
        ASSERT_NE(tab(), nullptr);
        // Offline starts after the load, so the dashboard is there and just the send is diverted
        // to the queue.
        if (c.send == Send::Queued)
            screen->setOffline(true);
        tab()->locationBox()->activate(1);
        tab()->chooseShift("morning");
        tab()->setCounted(12, 45);
        tab()->setWaste(12, 1);
        tab()->card(12)->reasonField()->setText("عد يدوي");
        ASSERT_TRUE(submitted());
        // Until then the count stays on the screen.
        EXPECT_EQ(tab()->card(12)->countStepper()->value(), 45);
        // reloaded() waits for a GET to reach the service, so the queued case goes back online
        // first.
        screen->setOffline(false);

        Json dispatched = auditDashboard();
        dispatched["items"][1]["base_stocks"]["2"] = 25;
        // Registering the answer changes nothing on the screen yet. A reload fetches it; a switch
        // of tabs does not.
        service.on("GET", kDashboard, FakeResponse::json(200, dispatched));
        if (c.reload) {
            ASSERT_TRUE(reloaded());
        } else {
            screen->selectTab(0);
            screen->selectTab(2);
        }
        ASSERT_NE(tab(), nullptr);
        // Taken after the reload or the switch: a reference from before could belong to a view
        // that no longer exists.
        const DailyAuditState& state = tab()->state();
        if (!c.fresh) {
            // A failed send keeps the location and the shift. The count of item 12 goes for a
            // different reason: its book stock moved from 4 to 25 under it.
            EXPECT_EQ(state.locationId.value_or(0), 2);
            EXPECT_EQ(state.selectedShift, "morning");
            // The book stock it was counted against changed: that item starts afresh.
            EXPECT_FALSE(state.countedQuantities.contains(12));
            EXPECT_FALSE(state.wasteQuantities.contains(12));
            continue;
        }
        // A fresh count starts as a newly opened tab does, with the first location and the full
        // day, not with the location and shift last used.
        EXPECT_EQ(state.locationId.value_or(0), 1);
        EXPECT_EQ(state.selectedShift, "full_day");
        EXPECT_EQ(tab()->locationBox()->currentValue().toLongLong(), 1);
        EXPECT_EQ(tab()->shiftBox()->currentValue().toString(), "full_day");
        EXPECT_TRUE(state.countedQuantities.isEmpty());
        EXPECT_TRUE(state.wasteQuantities.isEmpty());
        EXPECT_TRUE(state.varianceReasons.isEmpty());
        EXPECT_EQ(tab()->differenceTile()->text(), "0");
        EXPECT_EQ(tab()->wasteTile()->text(), "0");
        // The fresh count at the location where the dispatch landed sends its book stock.
        tab()->locationBox()->activate(1);
        ASSERT_NE(tab()->card(12), nullptr);
        // With no count stored, the stepper shows the book stock: 25 where the reload fetched the
        // new dashboard, and 4 where the switch kept the old one. In neither case is it the 45
        // already sent.
        EXPECT_EQ(tab()->card(12)->countStepper()->value(), c.reload ? 25 : 4);
        EXPECT_TRUE(tab()->card(12)->reasonField()->text().isEmpty());
    }

    // An edit after a send is a count of its own, not sent: it outlives a reload.
    service.on("POST", kAudits, FakeResponse::json(200, {{"success", true}}));
    service.on("GET", kDashboard, FakeResponse::json(200, auditDashboard()));
    screen.reset();
    open(false);
    // The service still holds the requests of the cases above, so the final check counts from
    // here.
    const size_t posts = service.requestsTo("POST", kAudits).size();
    tab()->setCounted(11, 12);
    ASSERT_TRUE(submitted());
    tab()->card(13)->countStepper()->increment(); // 7
    ASSERT_TRUE(reloaded());
    screen->selectTab(1);
    screen->selectTab(2);
    // The edit of item 13 makes the whole count unsent again, so the 12 for item 11 stays too,
    // although it was already part of the first send.
    EXPECT_EQ(tab()->state().countedQuantities.value(11), 12);
    EXPECT_EQ(tab()->state().countedQuantities.value(13), 7);
    EXPECT_EQ(tab()->card(13)->countStepper()->value(), 7);
    // Sent again, it is gone after the next switch.
    ASSERT_TRUE(submitted());
    screen->selectTab(3);
    screen->selectTab(2);
    EXPECT_TRUE(tab()->state().countedQuantities.isEmpty());
    // Two submits, two requests: the reload and the tab switches in between sent nothing.
    EXPECT_EQ(service.requestsTo("POST", kAudits).size(), posts + 2);
}

// An unsent count: a reload that brings another book stock for an item drops that item's
// count, waste and reason (it would undo what moved the stock); the other items, the location
// and the shift stay, and the form sends the new book stock for it.
TEST_F(DailyAuditTest, AReloadDropsTheCountOfAnItemWhoseBookStockChangedUnderIt) {
    open(false);
    // Items 11 and 13 both get a count, waste and a reason at location 1. The reload then moves
    // the stock of item 11 there, so the two show the dropped and the kept entry side by side.
    tab()->chooseShift("evening");
    tab()->setCounted(11, 45);
    tab()->setWaste(11, 1);
    tab()->card(11)->reasonField()->setText("قبل الشحنة");
    tab()->setCounted(13, 2);
    tab()->setWaste(13, 0.5);
    tab()->card(13)->reasonField()->setText("تلف");

    Json dispatched = auditDashboard();
    // Index 0 is item 11, whose stock at location 1 goes from 10 to 25. A count of 45 made against
    // 10 says nothing about the new stock.
    dispatched["items"][0]["base_stocks"]["1"] = 25;
    // Another location's stock is not the one counted against.
    dispatched["items"][2]["base_stocks"]["2"] = 9;
    service.on("GET", kDashboard, FakeResponse::json(200, dispatched));
    ASSERT_TRUE(reloaded());
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->state().locationId.value_or(0), 1);
    EXPECT_EQ(tab()->state().selectedShift, "evening");
    AuditItemCard* moved = tab()->card(11);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->bookLabel()->text(), "\u2068\u206625\u2069 kg\u2069");
    // With its count dropped the item shows the new book stock, and so it matches and its reason
    // field is hidden.
    EXPECT_EQ(moved->countStepper()->value(), 25);
    EXPECT_EQ(moved->wasteStepper()->value(), 0);
    EXPECT_EQ(moved->status(), AuditStatus::Match);
    EXPECT_FALSE(moved->reasonField()->isVisibleTo(moved));
    AuditItemCard* kept = tab()->card(13);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->countStepper()->value(), 2);
    EXPECT_EQ(kept->wasteStepper()->value(), 0.5);
    EXPECT_EQ(kept->reasonField()->text(), "تلف");

    // Counted again after the reload, the item keeps its new count through the next one.
    tab()->setCounted(11, 24);
    // The service answers with the same dashboard again. The count of 24 was made against 25 and
    // 25 has not changed, so it stays: a reload alone does not drop a count, a changed book stock
    // does.
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(tab()->card(11)->countStepper()->value(), 24);

    ASSERT_TRUE(submitted());
    const auto sent = service.requestsTo("POST", kAudits);
    ASSERT_EQ(sent.size(), 1u);
    // Item 11 sends its new count of 24 with a null reason and no waste, because the old reason
    // and the old waste of 1 went with the old count. Item 13 sends what was typed before the
    // first reload.
    const Json expected = Json::parse(R"([
      {"item_id":11,"actual_closing_base":24.0,"waste_recorded_base":0.0,"variance_reason":null},
      {"item_id":12,"actual_closing_base":0.0,"waste_recorded_base":0.0,"variance_reason":null},
      {"item_id":13,"actual_closing_base":2.0,"waste_recorded_base":0.5,"variance_reason":"تلف"}])");
    EXPECT_EQ(sent[0].json()["items"], expected) << sent[0].json()["items"].dump();
    EXPECT_EQ(sent[0].json()["shift"], "evening");
}

// Covers the time before a dashboard has arrived: no location can be chosen, so there is nothing
// to submit or to match, and the tiles read 0 instead of staying blank.
TEST(DailyAuditEmpty, NoLocationsOrItemsLeaveTheButtonsOff) {
    DailyAuditTabView view(std::nullopt, {});
    EXPECT_FALSE(view.state().locationId);
    EXPECT_FALSE(view.submitButton()->isEnabled());
    EXPECT_FALSE(view.matchAllButton()->isEnabled());
    EXPECT_EQ(view.matchTile()->text(), "0");
    EXPECT_EQ(view.differenceTile()->text(), "0");
    EXPECT_EQ(view.wasteTile()->text(), "0");
    DailyAuditState state;
    // The form holds an empty array for its items. A missing or null entry would fail here,
    // because JSON null does not equal an empty array.
    EXPECT_EQ(buildDailyAuditForm({}, state, QDate(2025, 3, 7))["items"], Json::array());
}

// The two widths lie on either side of the limit of 860 at which the view changes to two columns.
TEST(DailyAuditLayout, TwoColumnsOnAWideWindowOneOnANarrowOne) {
    for (const int width : {1000, 700}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 900);
        // The window is the view's parent and deletes it at the end of each round.
        auto* view = new DailyAuditTabView(parsed(auditDashboard()), {}, {}, {}, &window);
        view->resize(width, 900);
        window.show();
        // The cards may appear some time after the window is shown, so the positions are read once
        // all three exist.
        ASSERT_TRUE(waitUntil([&] { return view->cards().size() == 3; }));
        deliverPostedEvents();
        EXPECT_EQ(view->isDesktopLayout(), width >= 860);
        const QList<AuditItemCard*> cards = view->cards();
        // In two columns the first two cards share a line; in one column each has its own. The
        // third starts a new line in both layouts, which the next check covers.
        EXPECT_EQ(cards[0]->y() == cards[1]->y(), width >= 860);
        EXPECT_NE(cards[1]->y(), cards[2]->y());
    }
}

// `count` raw items, ids from 100, each with 5 in stock at location 1.
static Json manyItemsDashboard(int count) {
    Json items = Json::array();
    // Ids run with the rows: row 0 is item 100 and row 299 is item 399. The temporary name string
    // lives until the end of the statement, long enough for item() to copy its text into the JSON.
    for (int i = 0; i < count; ++i)
        items.push_back(
            item(100 + i, ("مادة " + std::to_string(i)).c_str(), "food_raw", {{"1", 5}}));
    Json dashboard = auditDashboard();
    dashboard["items"] = items;
    return dashboard;
}

// Many items: cards only for those on screen, reused for other items as the list scrolls.
// What was typed belongs to its item, through scrolling and a search that hides it.
TEST(DailyAuditList, TypedCountsSurviveScrollingAndSearch) {
    const Json dashboard = manyItemsDashboard(300);
    QWidget window;
    window.resize(700, 800);
    auto* view = new DailyAuditTabView(parsed(dashboard), {}, {}, {}, &window);
    view->resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->card(100) != nullptr; }));
    // The exact number depends on the card height. The limit just has to lie far below 300 to show
    // that there is no card per item.
    EXPECT_LT(view->cards().size(), 30);

    view->card(100)->countStepper()->increment(); // 6
    view->card(100)->reasonField()->setText("زيادة");
    view->list()->scrollToRow(299);
    view->list()->relayoutNow();
    // card() finds cards by the item they show now, so null means that item 100 is scrolled out,
    // not that it is unknown.
    EXPECT_EQ(view->card(100), nullptr);
    ASSERT_NE(view->card(399), nullptr);
    // A reused card shows its new item, not what was typed into the old one.
    for (AuditItemCard* card : view->cards()) {
        SCOPED_TRACE(card->item().id);
        // These items were not touched, so each shows its book stock of 5. A 6 here would be the
        // count typed for item 100, left behind in a reused card.
        EXPECT_EQ(card->countStepper()->value(), 5);
        EXPECT_TRUE(card->reasonField()->text().isEmpty());
        EXPECT_FALSE(card->property("hasDifference").toBool());
    }

    view->list()->scrollToTop();
    ASSERT_NE(view->card(100), nullptr);
    EXPECT_EQ(view->card(100)->countStepper()->value(), 6);
    EXPECT_EQ(view->card(100)->reasonField()->text(), "زيادة");
    EXPECT_EQ(view->card(100)->status(), AuditStatus::Surplus);

    // A search shows one card; clearing it brings the typed count back with its item.
    view->searchField()->setText("مادة 299");
    // The names end in 0 to 299, so this text fits a single item, the one with id 399.
    ASSERT_EQ(view->cards().size(), 1);
    EXPECT_EQ(view->cards()[0]->item().id, 399);
    // The tile counts over the whole dashboard: the surplus of item 100 is still in it while the
    // search hides its card.
    EXPECT_EQ(view->differenceTile()->text(), "1");
    view->searchField()->setText({});
    ASSERT_NE(view->card(100), nullptr);
    EXPECT_EQ(view->card(100)->countStepper()->value(), 6);
    EXPECT_EQ(view->card(100)->reasonField()->text(), "زيادة");
    // One entry, for item 100. Binding reused cards to other items must not write their displayed
    // values into the state as if they had been counted.
    EXPECT_EQ(view->state().countedQuantities.size(), 1);
}

// Items and manifests without an "id" (read as 0), or sent twice under one id: each is a row
// with a card of its own, and the counts read the rows shown.
TEST_F(DailyAuditTest, RowsWithoutAnIdOrWithARepeatedOneEachHaveACard) {
    Json dashboard = auditDashboard();
    Json salt = item(0, "ملح", "food_raw", {{"1", 3}});
    // item() always writes an id, so it is removed again here. A field that is absent is the case
    // under test, not an id of 0 in the JSON.
    salt.erase("id");
    Json sugar = item(0, "سكر", "food_raw", {{"1", 2}});
    sugar.erase("id");
    // Two items are read with id 0 and two share id 11, so a list keyed by id would merge each
    // pair.
    dashboard["items"] = Json::array({salt, sugar, item(11, "صدر دجاج", "food_raw", {{"1", 10}}),
                                      item(11, "صدر دجاج مكرر", "food_raw", {{"1", 10}})});
    Json manifests = Json::array();
    for (const char* number : {"MF-1", "MF-2", "MF-3"})
        manifests.push_back({{"manifest_no", number},
                             {"status", "dispatched"},
                             {"source_location", {{"name", "المطبخ المركزي"}}},
                             {"dest_location", {{"name", "فرع المنصور"}}},
                             {"items", Json::array()}});
    dashboard["active_manifests"] = manifests;
    service.on("GET", kDashboard, FakeResponse::json(200, dashboard));
    open(false);
    ASSERT_NE(tab(), nullptr);
    tab()->list()->relayoutNow();
    QStringList names;
    for (AuditItemCard* card : tab()->cards())
        names << card->item().name;
    // Names are compared because the ids cannot tell these rows apart. The order must be that of
    // the dashboard.
    EXPECT_EQ(names, (QStringList{"ملح", "سكر", "صدر دجاج", "صدر دجاج مكرر"}));
    // No item was counted, so every row matches, and each row counts for itself. Counting by
    // distinct id would give 2.
    EXPECT_EQ(tab()->matchTile()->text(), "4");

    screen->selectTab(0);
    ShipmentsTabView* shipments = screen->shipmentsTab();
    ASSERT_NE(shipments, nullptr);
    // The shipments list is held to the same rule with three manifests that carry no id at all,
    // told apart by their numbers.
    shipments->list()->relayoutNow();
    QStringList numbers;
    for (QWidget* card : shipments->list()->cards())
        if (auto* number = card->findChild<QLabel*>("ManifestNumber"))
            numbers << number->text();
    EXPECT_EQ(numbers, (QStringList{"MF-1", "MF-2", "MF-3"}));
    EXPECT_EQ(shipments->findChild<QLabel*>("ShipmentsCount")->text(), "\u20663\u2069 شحنة");
}

// What a screen reader says: every control of the tab has a name, and a card's controls name
// the item the card shows, with their own label, also after the card was reused for another
// item as the list scrolled.
TEST(DailyAuditList, ControlsNameTheItemTheCardShows) {
    const Json dashboard = manyItemsDashboard(300);
    QWidget window;
    window.resize(700, 800);
    auto* view = new DailyAuditTabView(parsed(dashboard), {}, {}, {}, &window);
    view->resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->card(100) != nullptr; }));
    // Run before and after the scroll on the cards present at that moment. The expected names are
    // built from the item each card reports now, so a reused card that kept the name of its
    // earlier item fails.
    const auto expectNamed = [&] {
        // The names of the controls left without one are printed, so a failure says where to look.
        EXPECT_TRUE(accessible::unnamedControls(&window).isEmpty())
            << accessible::unnamedControls(&window).join(QLatin1Char('\n')).toStdString();
        for (AuditItemCard* card : view->cards()) {
            const QString record = QStringLiteral(" · ") + card->item().name;
            SCOPED_TRACE(card->item().name.toStdString());
            EXPECT_EQ(accessible::nameOf(card->matchButton()), QStringLiteral("مطابقة") + record);
            EXPECT_EQ(accessible::nameOf(card->reasonField()->lineEdit()),
                      QStringLiteral("سبب الفارق أو العجز (اختياري)") + record);
            for (QuantityStepper* stepper : {card->countStepper(), card->wasteStepper()}) {
                // The stepper's own caption separates count from waste; without it both minus
                // buttons of a card would have the same name.
                const QString caption = stepper->findChild<QLabel*>()->text();
                EXPECT_EQ(accessible::nameOf(stepper->minusButton()),
                          caption + QStringLiteral(" · −") + record);
                EXPECT_EQ(accessible::nameOf(stepper->plusButton()),
                          caption + QStringLiteral(" · +") + record);
                // The value is part of this button's name, so the name has to be renewed on each
                // change of the value and not just when the card gets another item.
                EXPECT_EQ(accessible::nameOf(stepper->valueButton()),
                          caption + QStringLiteral(" · ") + stepper->valueButton()->text() +
                              record);
            }
        }
    };
    expectNamed();
    view->card(100)->countStepper()->increment();
    QPushButton* counted = view->card(100)->countStepper()->valueButton();
    EXPECT_TRUE(counted->text().contains(u'6'));
    // The separators on both sides place the value between caption and item name, so a digit in
    // the item's own name cannot satisfy the check.
    EXPECT_TRUE(accessible::nameOf(counted).contains(QStringLiteral(" · ") + counted->text() +
                                                     QStringLiteral(" · ")));
    // A QPointer becomes null when its card is deleted. With plain pointers, a new card built at
    // an old address would pass for a reused one.
    QList<QPointer<AuditItemCard>> before;
    for (AuditItemCard* card : view->cards())
        before << card;
    view->list()->scrollToRow(299);
    view->list()->relayoutNow();
    ASSERT_NE(view->card(399), nullptr);
    bool reused = false;
    for (const QPointer<AuditItemCard>& card : before)
        reused = reused || (card && view->cards().contains(card.data()));
    EXPECT_TRUE(reused) << "the cards at the end are the ones that scrolled out";
    // By now at least one card is known to have changed its item, so this second pass does test
    // renamed controls.
    expectNamed();
}

// Two cards share a line: one growing its reason field, or losing it, leaves the other's
// controls where the pointer found them, and its own too.
TEST(DailyAuditLayout, ACardThatGrowsOrShrinksMovesNoOtherCardsControls) {
    QWidget window;
    window.resize(1000, 900);
    auto* view = new DailyAuditTabView(parsed(auditDashboard()), {}, {}, {}, &window);
    view->resize(1000, 900);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->cards().size() == 3; }));
    deliverPostedEvents();
    ASSERT_TRUE(view->isDesktopLayout());
    AuditItemCard* grows = view->card(11);
    AuditItemCard* beside = view->card(12);
    // The test means something just when both cards share a line, since that is where one card's
    // height can push the other's contents.
    ASSERT_EQ(grows->y(), beside->y());
    // Takes the corners of the minus and plus buttons in window coordinates, so a shift of the
    // whole card shows up as well as a shift inside it. The casts give the braced list a single
    // element type.
    const auto places = [&](AuditItemCard* card) {
        std::vector<std::pair<int, int>> points;
        for (QuantityStepper* stepper : {card->countStepper(), card->wasteStepper()})
            for (QWidget* control : {static_cast<QWidget*>(stepper->minusButton()),
                                     static_cast<QWidget*>(stepper->plusButton())}) {
                const QPoint at = control->mapTo(&window, QPoint(0, 0));
                points.emplace_back(at.x(), at.y());
            }
        return points;
    };
    const auto besideBefore = places(beside);
    const auto ownBefore = places(grows);
    const int heightBefore = grows->height();

    // From 10 to 11 against a book stock of 10: a surplus, which brings up the reason field.
    grows->countStepper()->plusButton()->click();
    view->list()->relayoutNow();
    ASSERT_TRUE(view->card(11)->reasonField()->isVisibleTo(view->card(11)));
    // The pointers must still stand for the same items. If the relayout had exchanged the cards,
    // the positions compared below would belong to other ones.
    ASSERT_EQ(view->card(11), grows);
    ASSERT_EQ(view->card(12), beside);
    EXPECT_GT(grows->height(), heightBefore) << "the reason field takes room of its own";
    EXPECT_EQ(places(beside), besideBefore);
    EXPECT_EQ(places(grows), ownBefore);

    // Back to 10, so the item matches again and the field goes. Shrinking must leave the buttons
    // where they were, as growing did.
    grows->countStepper()->minusButton()->click();
    view->list()->relayoutNow();
    ASSERT_FALSE(grows->reasonField()->isVisibleTo(grows));
    EXPECT_EQ(places(beside), besideBefore);
    EXPECT_EQ(places(grows), ownBefore);

    // The other way round: the neighbour grows.
    beside->countStepper()->plusButton()->click();
    view->list()->relayoutNow();
    // Item 12 has no stock at location 1, so one step from 0 to 1 is already a surplus and shows
    // its reason field.
    ASSERT_TRUE(beside->reasonField()->isVisibleTo(beside));
    EXPECT_EQ(places(grows), ownBefore);
}
