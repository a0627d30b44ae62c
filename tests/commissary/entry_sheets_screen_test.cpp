// The dispatch and procurement sheets opened from the commissary screen, writing to the
// loopback fake service or to the offline outbox.
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "commissary_test_support.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace commissaryTest;

namespace {

const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kDispatch = "/api/v1/commissary/dispatch";
const std::string kProcure = "/api/v1/commissary/procurements";

// Holds the fake service, the preferences and the screen that uses both. A test registers its
// replies, calls open, brings up a sheet, and then runs each write through writeDone before
// reading the snack bars, the recorded requests or the queue.
struct EntrySheetsTest : ::testing::Test {
    FakeService service;
    // Kept in the fixture and handed to each screen, so a second screen in the same test finds
    // what the first one cached.
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::unique_ptr<CommissaryScreen> screen;
    std::unique_ptr<SnackRecorder> snacks;
    QTemporaryDir folder;

    void SetUp() override {
        // Registered before any screen exists, because opening one starts the dashboard load.
        service.on("GET", kDashboard, FakeResponse::json(200, dashboardJson()));
    }
    // The screen goes first, while the service and the preferences it was given are still alive.
    void TearDown() override { screen.reset(); }

    // Waits for loading to end, whether it succeeded or not, so it also serves the test whose
    // service is stopped. The recorder is attached before the screen is shown in order to catch
    // messages from the first load.
    void open(bool offline) {
        screen = std::make_unique<CommissaryScreen>(session(), service.origin(), offline,
                                                    preferences, nullptr);
        snacks = std::make_unique<SnackRecorder>(screen.get());
        screen->resize(1000, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
    }
    template <class Sheet> Sheet* sheet() { return topSheet<Sheet>(screen->window()); }
    // Closing is not finished when the write ends, so this polls. Tests wait here before opening
    // the next sheet, or the old one could still be found.
    bool sheetsClosed() {
        return waitUntil([&] { return CommissaryModal::openIn(screen->window()).isEmpty(); },
                         std::chrono::seconds(30));
    }
    // Covers failed writes as well as successful ones: true means the write ended, and the snack
    // bar and the sheet tell how.
    bool writeDone(const std::function<void()>& start) { return writeEnds(screen.get(), start); }
    // Taken before a write and compared afterwards, this shows whether the write caused a reload.
    size_t dashboardLoads() { return service.requestsTo("GET", kDashboard).size(); }
    // Reads the stored outbox through the current screen, so a screen must be open. It is checked
    // beside pendingCount, which is the screen's own figure.
    QList<CommissaryOfflineAction> queued() {
        return runTask(screen->localStore()->getPendingActions());
    }
    // Both offline success messages begin with these words, so one search covers dispatch and
    // procurement.
    void noSavedClaim() {
        for (const QString& text : snacks->texts)
            EXPECT_FALSE(text.contains("تم حفظ")) << text.toStdString();
    }
    // From now on every write of the preferences fails.
    void blockPreferences() {
        // A plain file takes the name that the preferences path then uses as a folder. Nothing can
        // be created beneath a file, so the writes fail without relying on permissions. Call this
        // before open, which hands the preferences to the screen.
        QFile blocker(folder.filePath("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        preferences = Preferences::open(folder.filePath("blocked/prefs.json"));
    }
};

} // namespace

TEST_F(EntrySheetsTest, ADispatchAfterAFailedLoadGoesToTheServiceFailsAndKeepsTheSheet) {
    open(false); // fills the cache
    // The first screen is dropped before the service stops, so the second has nothing but the
    // cache to show.
    screen.reset();
    service.stop();
    // Still opened as online. The failed load must not turn the screen into an offline one, or the
    // dispatch would be queued instead of being sent and failing.
    open(false);
    ASSERT_TRUE(screen->statusMessage());
    screen->showNewDispatchSheet();
    auto* modal = sheet<NewDispatchModal>();
    ASSERT_NE(modal, nullptr);
    modal->setQuantity(6, 3);
    modal->notesField()->setText("ملاحظة");
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: ")) << snacks->last().toStdString();
    // The prefix alone would tell the user nothing, so some cause has to follow it.
    EXPECT_GT(snacks->last().size(), QStringLiteral("حدث خطأ: ").size());
    // Still open with what was entered, ready for another press; nothing queued.
    ASSERT_EQ(sheet<NewDispatchModal>(), modal);
    EXPECT_DOUBLE_EQ(modal->quantity(6), 3);
    EXPECT_EQ(modal->notesField()->text(), "ملاحظة");
    EXPECT_FALSE(modal->isSending());
    EXPECT_TRUE(modal->submitButton()->isEnabled());
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(screen->pendingCount(), 0);
    noSavedClaim();
}

TEST_F(EntrySheetsTest, DispatchOnlineSendsTheBodyAndOfflineQueuesThePayloadAsBuilt) {
    open(false);
    // Registered only after the screen has loaded, which is early enough because the route is not
    // called before the submit.
    service.on("POST", kDispatch, FakeResponse::json(200, Json{{"success", true}}));
    screen->showNewDispatchSheet();
    auto* modal = sheet<NewDispatchModal>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->sourceId(), 1);
    EXPECT_EQ(modal->destId(), 2);
    modal->setQuantity(5, 2.5);
    const size_t loads = dashboardLoads();
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    const auto sent = service.requestsTo("POST", kDispatch);
    ASSERT_EQ(sent.size(), 1u);
    // No vehicle and no notes: neither key is sent.
    EXPECT_EQ(sent[0].body, R"({"source_location_id":1,"dest_location_id":2,)"
                            R"("items":[{"item_id":5,"dispatched_qty":2.5}]})");
    EXPECT_EQ(snacks->last(), "تم إصدار إذن الشحن بنجاح ✓");
    ASSERT_TRUE(sheetsClosed());
    // Exactly one reload follows the accepted write. Waiting for it to finish also keeps it out of
    // the offline half, where the count must not move.
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == loads + 1 && !screen->isLoading(); }));

    screen->setOffline(true);
    screen->showNewDispatchSheet();
    modal = sheet<NewDispatchModal>();
    ASSERT_NE(modal, nullptr);
    modal->setQuantity(5, 2.5);
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    EXPECT_EQ(snacks->last(), "تم حفظ إذن الشحن محلياً (أوفلاين) وسيتم رفعه عند توفر النت.");
    const QList<CommissaryOfflineAction> actions = queued();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].type, "manifest_dispatch");
    EXPECT_TRUE(actions[0].id.startsWith("local_"));
    // The outbox keeps the sheet's payload whole, with the null vehicle and the empty notes that
    // the online body above leaves out.
    EXPECT_EQ(actions[0].payload.dump(),
              R"({"source_location_id":1,"transit_location_id":null,"dest_location_id":2,)"
              R"("dispatch_notes":"","items":[{"item_id":5,"dispatched_qty":2.5}]})");
    EXPECT_EQ(screen->pendingCount(), 1);
    ASSERT_TRUE(sheetsClosed());
    // Still the single request from the online half, so the offline press did not reach the
    // service.
    EXPECT_EQ(service.requestsTo("POST", kDispatch).size(), 1u);
    EXPECT_EQ(dashboardLoads(), loads + 1) << "a queued write does not reload";
}

TEST_F(EntrySheetsTest, ARefusedDispatchKeepsTheEntriesAndASecondPressWhileSendingIsIgnored) {
    open(false);
    // Holds the service's reply back so the test can act while the write is under way. The future
    // is shared because the handler keeps its own copy.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    service.on("POST", kDispatch, [gate](const RecordedRequest&) {
        // The limit lets the handler finish even if the test stops before releasing it.
        gate.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(422, Json{{"message", "الكمية غير متوفرة"}});
    });
    screen->showNewDispatchSheet();
    auto* modal = sheet<NewDispatchModal>();
    ASSERT_NE(modal, nullptr);
    modal->setQuantity(6, 4);
    bool ended = false;
    // Connected by hand instead of using writeDone, since the test has to do things between the
    // press and the end of the write.
    QObject::connect(screen.get(), &CommissaryScreen::writeEnded, screen.get(),
                     [&ended] { ended = true; });
    modal->submitButton()->click();
    // Once the service has recorded the request, the write is certainly in flight and the sheet's
    // sending state can be checked.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kDispatch).size() == 1; }));
    EXPECT_TRUE(modal->isSending());
    EXPECT_FALSE(modal->submitButton()->isEnabled());
    // The disabled button would swallow a click, so the repeat goes around it twice: through the
    // sheet's submit and straight through the screen. Each has to be ignored on its own while the
    // first write is open.
    modal->submit();
    fireAndForget(screen->submitDispatch(modal, Json::object()), "test");
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(60)));
    // Lets work still waiting in the event queue run before the requests are counted, so a late
    // second send would show up.
    deliverPostedEvents();
    EXPECT_EQ(service.requestsTo("POST", kDispatch).size(), 1u);
    EXPECT_EQ(snacks->last(), "حدث خطأ: الكمية غير متوفرة");
    ASSERT_EQ(sheet<NewDispatchModal>(), modal);
    EXPECT_DOUBLE_EQ(modal->quantity(6), 4);
}

TEST_F(EntrySheetsTest, AQueueWriteThatFailsKeepsEitherSheetAndClaimsNothing) {
    // Loaded from the service (the cache write fails, the dashboard stays), then offline.
    blockPreferences();
    open(false);
    // Shows that the dashboard came from the service and is held in memory although it could not
    // be cached.
    ASSERT_EQ(screen->dashboard()->items.size(), 2);
    screen->setOffline(true);

    screen->showNewDispatchSheet();
    auto* dispatch = sheet<NewDispatchModal>();
    ASSERT_NE(dispatch, nullptr);
    dispatch->setQuantity(6, 1);
    ASSERT_TRUE(writeDone([&] { dispatch->submitButton()->click(); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: ")) << snacks->last().toStdString();
    ASSERT_EQ(sheet<NewDispatchModal>(), dispatch);
    EXPECT_DOUBLE_EQ(dispatch->quantity(6), 1);
    // A failed write leaves the sheet open, so it is closed by hand to clear the way for the
    // procurement sheet.
    dispatch->closeButton()->click();
    ASSERT_TRUE(sheetsClosed());

    screen->showNewProcurementSheet();
    auto* procure = sheet<NewProcurementModal>();
    ASSERT_NE(procure, nullptr);
    procure->setQuantity(5, 2);
    ASSERT_TRUE(writeDone([&] { procure->submitButton()->click(); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: ")) << snacks->last().toStdString();
    ASSERT_EQ(sheet<NewProcurementModal>(), procure);
    EXPECT_DOUBLE_EQ(procure->quantity(5), 2);
    // Neither failed attempt may raise the count, which would promise an upload of something that
    // was not stored.
    EXPECT_EQ(screen->pendingCount(), 0);
    noSavedClaim();
}

TEST_F(EntrySheetsTest, ProcurementOnlineOmitsTheTotalAndEmptyTextsAndOfflineKeepsAllSeven) {
    open(false);
    // The outer spaces in the message are there to be trimmed: the snack bar below shows it
    // without them.
    service.on("POST", kProcure, FakeResponse::json(500, Json{{"message", "  المخزن مغلق "}}));
    screen->showNewProcurementSheet();
    auto* modal = sheet<NewProcurementModal>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->locationId(), 1);
    modal->setQuantity(6, 2);
    modal->priceField(6)->setText("1500");

    // Refused: the red bar, the sheet keeps its lines.
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    EXPECT_EQ(snacks->last(), "تعذر تسجيل التوريد: المخزن مغلق");
    EXPECT_EQ(snacks->colours.last(), QColor::fromRgba(0xFFC62828));
    ASSERT_EQ(sheet<NewProcurementModal>(), modal);
    EXPECT_DOUBLE_EQ(modal->quantity(6), 2);
    EXPECT_EQ(modal->priceField(6)->text(), "1500");
    EXPECT_TRUE(queued().isEmpty());

    // Replaces the refusal for the same route. The same sheet is then pressed again with nothing
    // retyped, so the second body also proves that the lines survived.
    service.on("POST", kProcure, FakeResponse::json(200, Json{{"success", true}}));
    const size_t loads = dashboardLoads();
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    const auto sent = service.requestsTo("POST", kProcure);
    ASSERT_EQ(sent.size(), 2u);
    // The second request is the accepted one. The j delimiter is needed because the unit name ends
    // in a bracket followed by a quote, which would close a plain raw string. The line total is 2
    // * 1500 = 3000, while the overall total and the empty supplier, invoice and notes texts are
    // left out.
    EXPECT_EQ(sent[1].body,
              R"j({"location_id":1,"type":"scheduled_monthly","items":[)j"
              R"j({"item_id":6,"quantity":2.0,"unit_name":"carton (1 piece)",)j"
              R"j("multiplier_to_base":1.0,"unit_price":1500,"total_price":3000}]})j");
    EXPECT_EQ(snacks->last(), "تم تسجيل توريد البضاعة للمخزن بنجاح ✓");
    ASSERT_TRUE(sheetsClosed());
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == loads + 1 && !screen->isLoading(); }));

    screen->setOffline(true);
    screen->showNewProcurementSheet();
    modal = sheet<NewProcurementModal>();
    ASSERT_NE(modal, nullptr);
    modal->setQuantity(6, 2);
    modal->priceField(6)->setText("1500");
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    EXPECT_EQ(snacks->last(), "تم حفظ فاتورة التوريد محلياً (أوفلاين) وسيتم رفعها عند توفر النت.");
    const QList<CommissaryOfflineAction> actions = queued();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].type, "procurement");
    // The queued form has all seven top-level keys, with empty texts kept and the total of 3000
    // included.
    EXPECT_EQ(actions[0].payload.dump(),
              R"j({"location_id":1,"supplier_name":"","invoice_no":"","type":"scheduled_monthly",)j"
              R"j("total_amount":3000,"notes":"","items":[{"item_id":6,"quantity":2.0,)j"
              R"j("unit_name":"carton (1 piece)","multiplier_to_base":1.0,"unit_price":1500,)j"
              R"j("total_price":3000}]})j");
    EXPECT_EQ(screen->pendingCount(), 1);
    ASSERT_TRUE(sheetsClosed());
}
