// The commissary part of the demo service, driven through the real screen.
#include "auth/mobile_auth_failure.h"
#include "commissary/add_edit_item_dialog.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_prep_batch_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/items_manager_modal.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "commissary/receive_manifest_modal.h"
#include "commissary_test_support.h"
#include "design_system/confirm_dialog.h"
#include "design_system/kit_button.h"
#include "platform/preferences.h"
#include "platform/url_opener.h"
#include "shared/async.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The token and user id match the driver account the demo is installed with. Two officer tests
// also start from this session and overwrite token, user id and role, so cafeId stays 1 for them.
MobileSession driverSession() {
    MobileSession s;
    s.token = QStringLiteral("demo-driver-token");
    s.userId = 15;
    s.cafeId = 1;
    s.role = QStringLiteral("driver");
    return s;
}

// Searches the dashboard the screen holds at this moment and returns a pointer into its list, or
// nullptr when the id is not among the active manifests. Look the manifest up again after a load
// instead of keeping the pointer, as the tests do.
const CommissaryManifest* manifestOf(const CommissaryScreen& screen, qint64 id) {
    for (const CommissaryManifest& m : screen.dashboard()->activeManifests)
        if (m.id == id)
            return &m;
    return nullptr;
}

} // namespace

// Follows manifest 5001 as the driver, from dispatched through pickup to a short receipt, then
// exports a workbook. The steps depend on each other: the receipt needs the pickup to have gone
// through first.
TEST(CommissaryDemoRoutes, PickupAndReceiptChangeTheNextLoadAndTheExportIsAWorkbook) {
    FakeService service;
    installCommissaryDemo(service,
                          demoOnlyAccount("demo-driver-token", 15, "حيدر السائق", "driver"));
    QTemporaryDir folder;
    auto opener = std::make_shared<RecordingUrlOpener>();
    // The opener is process-wide. The recording one notes the URL the export asks to open, and the
    // test keeps its own shared pointer so it can read that list later.
    setUrlOpener(opener);
    CommissaryScreenOptions options;
    // The export is written below a temporary directory, which QTemporaryDir removes when the test
    // ends. The file therefore has to be read before the function returns.
    options.exportFolder = folder.path();
    CommissaryScreen screen(driverSession(), service.origin(), false, Preferences::open(QString()),
                            nullptr, options);
    screen.resize(1000, 800);
    screen.show();
    // The first load runs asynchronously, so the dashboard may be read only once loading has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_FALSE(screen.statusMessage()) << "the demo dashboard loads";
    EXPECT_EQ(screen.dashboard()->items.size(), 20);
    EXPECT_EQ(screen.dashboard()->locations.size(), 5);
    EXPECT_TRUE(screen.dashboard()->commissaryActions.isEmpty()) << "a driver";
    // A set folds repeated statuses together, so the comparison demands that the five statuses
    // occur at least once and that no sixth one does, however many manifests there are.
    QSet<QString> statuses;
    for (const CommissaryManifest& m : screen.dashboard()->activeManifests)
        statuses.insert(m.status);
    EXPECT_EQ(statuses, (QSet<QString>{"dispatched", "in_transit", "received_clean",
                                       "received_with_variance", "completed"}));
    // Copied as a number before the pickup, because the load that follows brings new stats and the
    // old count would be gone.
    const qint64 dispatched = screen.dashboard()->stats.dispatchedCount;

    // Pickup: the next dashboard has it on the road, with this driver.
    ConfirmDialog::setNextAnswer(true);
    // The confirmation is answered in advance: handlePickup asks while runTask is still driving
    // it, so there is no later point at which the test could reply.
    runTask(screen.handlePickup(*manifestOf(screen, 5001)));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_NE(manifestOf(screen, 5001), nullptr);
    EXPECT_EQ(manifestOf(screen, 5001)->status, "in_transit");
    EXPECT_EQ(manifestOf(screen, 5001)->driverName.value_or(""), "حيدر السائق");
    // The manifest moved from dispatched to in_transit, so the dispatched count falls by exactly
    // one.
    EXPECT_EQ(screen.dashboard()->stats.dispatchedCount, dispatched - 1);

    // Receipt with one line short: received with a variance.
    screen.showReceiveSheet(*manifestOf(screen, 5001));
    // The sheet just opened is the last in the list of open modals. The cast gives nullptr if
    // something else is on top, which the assertion below turns into a clear failure.
    auto* sheet =
        qobject_cast<ReceiveManifestModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(sheet, nullptr);
    // Field 0 belongs to the first manifest line. Lowering that one line is enough to change the
    // outcome; the dispatch test submits the same sheet untouched and gets received_clean.
    sheet->receivedField(0)->setText("11");
    bool written = false;
    // Connected before submit so the signal cannot be missed. The wait needs both conditions:
    // isLoading is still false before the write begins, and the written flag alone does not show
    // that the new dashboard has arrived.
    QObject::connect(&screen, &CommissaryScreen::writeEnded, &screen, [&] { written = true; });
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    EXPECT_EQ(manifestOf(screen, 5001)->status, "received_with_variance");

    // The export: a zip workbook for a signed-in token.
    bool exported = false;
    QObject::connect(&screen, &CommissaryScreen::exportEnded, &screen, [&] { exported = true; });
    // The export is started without being awaited, so its end is taken from the exportEnded signal
    // connected just before.
    fireAndForget(screen.handleExportExcel("today"), "test");
    ASSERT_TRUE(waitUntil([&] { return exported; }));
    ASSERT_EQ(opener->opened.size(), 1);
    QFile file(opener->opened[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An .xlsx file is a ZIP archive, and these four bytes are the signature of a ZIP local file
    // header. An error page or JSON saved under the same name would fail here.
    EXPECT_TRUE(file.readAll().startsWith("PK\x03\x04"));
    // The period passed to handleExportExcel becomes part of the file name.
    EXPECT_TRUE(opener->opened[0].toLocalFile().endsWith("commissary-today.xlsx"));
    // Puts back the global state this test changed, so that a later test neither records into this
    // opener nor consumes a leftover confirmation answer.
    setUrlOpener(nullptr);
    ConfirmDialog::clearNextAnswers();
}

namespace {

// Pairs with the officer entry in demoPeople: token and user id 14 must stay the same in both
// places.
MobileSession officerSession() {
    MobileSession s;
    s.token = QStringLiteral("demo-officer-token");
    s.userId = 14;
    s.cafeId = 1;
    s.role = QStringLiteral("commissary_officer");
    return s;
}

// Account lookup for tests that need more than one role on the same service. The token alone
// decides who is calling, both people belong to store 1, and an unknown token yields no account.
std::optional<DemoEmployee> demoPeople(const std::string& token) {
    DemoEmployee who;
    who.storeId = 1;
    if (token == "demo-officer-token") {
        who.userId = 14;
        who.name = "كرار مسؤول العهدة";
        who.role = "commissary_officer";
        return who;
    }
    if (token == "demo-driver-token") {
        who.userId = 15;
        who.name = "حيدر السائق";
        who.role = "driver";
        return who;
    }
    return std::nullopt;
}

// Exact match on the display name in the given dashboard. The pointer leads into d, so it has to
// be fetched again once d is replaced; nullptr means no such item.
const CommissaryItem* itemNamed(const CommissaryDashboardData& d, const QString& name) {
    for (const CommissaryItem& item : d.items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// Matches the display name, not the key stored in an item's category field: the custom category is
// found here by its Arabic name, while items refer to it as "spices".
const CommissaryCategory* categoryNamed(const CommissaryDashboardData& d, const QString& name) {
    for (const CommissaryCategory& category : d.categories)
        if (category.name == name)
            return &category;
    return nullptr;
}

} // namespace

// Writes in two ways against one service, first through the items manager on the screen and then
// with the API client, and checks after the writes that a freshly loaded dashboard shows the
// result.
TEST(CommissaryDemoRoutes, ItemsAndCategoriesChangeTheNextDashboard) {
    FakeService service;
    // Both roles are installed because the end of the test repeats a write with the driver's
    // token.
    installCommissaryDemo(service, demoPeople);
    CommissaryScreen screen(officerSession(), service.origin(), false,
                            Preferences::open(QString()));
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_FALSE(screen.statusMessage());
    EXPECT_EQ(screen.dashboard()->categories.size(), 7);

    // Through the screen's manager: a new item is in the next dashboard.
    screen.showItemsManagerModal();
    // The manager is waited for before its modal is taken, since it need not be open as soon as
    // the call returns.
    ASSERT_TRUE(waitUntil([&] { return !CommissaryModal::openIn(&screen).isEmpty(); }));
    auto* manager =
        qobject_cast<ItemsManagerModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->currentItems().size(), 20);
    bool saved = false;
    QObject::connect(manager, &ItemsManagerModal::writeEnded, manager, [&] { saved = true; });
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    dialog->nameField()->setText("كمون مطحون");
    // Choosing the weight mode is what sets the units: no unit is typed in, yet the saved item is
    // bought in kg and counted in grams.
    dialog->modeButton(ItemCountMode::WeightKg)->click();
    dialog->costField()->setText("8000");
    dialog->submit();
    // The manager reports the write and the screen then reloads, so both have to finish before the
    // new item is looked up.
    ASSERT_TRUE(waitUntil([&] { return saved && !screen.isLoading(); }));
    const CommissaryItem* added = itemNamed(*screen.dashboard(), "كمون مطحون");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->purchaseUnit, "kg");
    EXPECT_EQ(added->baseUnit, "gram");
    EXPECT_EQ(added->costPerPurchaseUnit, 8000);
    // Twenty items at the start plus the new one.
    EXPECT_EQ(screen.dashboard()->stats.itemsCount, 21);
    // The open manager has taken over the reloaded list too, with the new item at the front.
    EXPECT_EQ(manager->currentItems().first().name, "كمون مطحون");

    // Moved to the custom category: only the category changes.
    saved = false;
    // The flag was reset first; left true from the previous save, it would let the wait below end
    // before this write had finished.
    fireAndForget(manager->changeCategory(*added, "spices"), "test");
    ASSERT_TRUE(waitUntil([&] { return saved && !screen.isLoading(); }));
    added = itemNamed(*screen.dashboard(), "كمون مطحون");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->category, "spices");
    EXPECT_EQ(added->purchaseUnit, "kg");
    // The count is worked out from the items: the moved one is the sole item in this category.
    EXPECT_EQ(categoryNamed(*screen.dashboard(), "بهارات وتوابل")->itemsCount, 1);

    // The client directly: an edit, a category made, renamed, refused and deleted.
    const CommissaryApi api(service.origin(), officerSession());
    // Sends just the name, to show that an update merges into the stored item. From here on the
    // screen is not reloaded, so results are read from d, fetched by the same client.
    runTask(api.updateItem(added->id, {{"name", "كمون ناعم"}}));
    CommissaryDashboardData d = runTask(api.getDashboard("all"));
    ASSERT_NE(itemNamed(d, "كمون ناعم"), nullptr);
    EXPECT_EQ(itemNamed(d, "كمون ناعم")->costPerPurchaseUnit, 8000) << "keys not sent are kept";

    // The created category comes back as an optional. Its id is needed for the rename and the
    // delete, hence the assertion before it is used.
    const std::optional<CommissaryCategory> made =
        runTask(api.createCategory({{"name", "مشروبات"}, {"color", "#3B82F6"}}));
    ASSERT_TRUE(made);
    runTask(api.updateCategory(made->id, {{"name", "مشروبات باردة"}, {"color", "#10B981"}}));
    d = runTask(api.getDashboard("all"));
    ASSERT_NE(categoryNamed(d, "مشروبات باردة"), nullptr);
    EXPECT_EQ(categoryNamed(d, "مشروبات باردة")->color, "#10B981");
    // The seven categories from the start plus the one just made.
    EXPECT_EQ(runTask(api.getCategories()).size(), 8);

    // A refused delete comes back as a normal result with success false, unlike the missing
    // permission at the end of the test, which is thrown as an exception.
    EXPECT_FALSE(runTask(api.deleteCategory(7)).success) << "used by an item";
    EXPECT_FALSE(runTask(api.deleteCategory(1)).success) << "a default category";
    EXPECT_TRUE(runTask(api.deleteCategory(made->id)).success);
    d = runTask(api.getDashboard("all"));
    EXPECT_EQ(categoryNamed(d, "مشروبات باردة"), nullptr);
    EXPECT_EQ(d.categories.size(), 7);

    // A driver may not write.
    const CommissaryApi driver(service.origin(), driverSession());
    // Same service and same kind of call as the officer's, with another token: the refusal depends
    // on the caller's role and reaches the client as MobileAuthFailure.
    EXPECT_THROW(runTask(driver.createItem({{"name", "x"}})), MobileAuthFailure);
}

// Traces stock through a whole transfer: it leaves the source on dispatch and reaches the
// destination by the time of receipt. A procurement then adds stock with no manifest involved.
TEST(CommissaryDemoRoutes, ADispatchGoesOnThroughPickupAndReceiptAndAProcurementRaisesTheStock) {
    FakeService service;
    installCommissaryDemo(service, demoOnlyAccount("demo-officer-token", 14, "كرار مسؤول العهدة",
                                                   "commissary_officer"));
    MobileSession officer = driverSession();
    officer.token = QStringLiteral("demo-officer-token");
    officer.userId = 14;
    officer.role = QStringLiteral("commissary_officer");
    CommissaryScreen screen(officer, service.origin(), false, Preferences::open(QString()));
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_FALSE(screen.statusMessage());
    bool written = false;
    QObject::connect(&screen, &CommissaryScreen::writeEnded, &screen, [&] { written = true; });

    // What the app reads of an item's stock at a location: purchase units, base units and the
    // readings the dispatch sheet shows.
    struct Reading {
        double stock;
        double base;
        double cartons;
        double pieces;
    };
    // Reads from the dashboard held at the time of the call and returns plain numbers, so values
    // from before and after a load can be compared. A missing item, missing readings or a missing
    // piece count give -1, which a real stock figure is not expected to be.
    const auto readingOf = [&](qint64 item, qint64 location) {
        for (const CommissaryItem& i : screen.dashboard()->items) {
            if (i.id != item)
                continue;
            const std::optional<CommissaryRawReadings> r = i.readingsAt(location);
            return Reading{i.stockAt(location), i.baseStockAt(location), r ? r->cartons : -1,
                           r && r->pieces ? *r->pieces : -1};
        }
        return Reading{-1, -1, -1, -1};
    };
    const Reading kitchen = readingOf(116, 1);
    const Reading warehouse = readingOf(116, 2);
    // Makes sure three boxes can be taken at all, and also rules out the -1 that stands for a
    // missing reading.
    ASSERT_GT(kitchen.cartons, 3);

    // A dispatch of three boxes from the central kitchen to the warehouse.
    screen.showNewDispatchSheet();
    auto* dispatch =
        qobject_cast<NewDispatchModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(dispatch, nullptr);
    // The sheet opens with source 1 and destination 2 already chosen; the expectations below rely
    // on these defaults, as the test does not set them.
    EXPECT_EQ(dispatch->sourceId(), 1);
    EXPECT_EQ(dispatch->destId(), 2);
    // The quantity is in purchase units, here boxes. At 200 pieces a box, 3 boxes are 600 base
    // units, the figure used in the checks that follow.
    dispatch->setQuantity(116, 3);
    dispatch->submit();
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    // A fresh demo numbers its first new manifest 6001, and the same number ends the manifest
    // number. An earlier dispatch in this test would shift both.
    const CommissaryManifest* created = manifestOf(screen, 6001);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->status, "dispatched");
    EXPECT_EQ(created->manifestNo, "MF-2026-6001");
    ASSERT_EQ(created->items.size(), 1);
    EXPECT_EQ(created->items[0].itemName, "علب كرتون وجبات");
    EXPECT_EQ(created->items[0].quantityDispatched, 3);
    // The boxes (200 pieces each) left the kitchen, in every figure the app shows.
    const Reading left = readingOf(116, 1);
    // Stock is shown in several forms that must agree: stock and cartons fall by 3, base and
    // pieces by 3 × 200 = 600. Changing one without the others would leave the app contradicting
    // itself.
    EXPECT_DOUBLE_EQ(left.stock, kitchen.stock - 3);
    EXPECT_DOUBLE_EQ(left.base, kitchen.base - 600);
    EXPECT_DOUBLE_EQ(left.cartons, kitchen.cartons - 3);
    EXPECT_DOUBLE_EQ(left.pieces, kitchen.pieces - 600);
    EXPECT_DOUBLE_EQ(readingOf(116, 2).stock, warehouse.stock) << "still on the way";

    ConfirmDialog::setNextAnswer(true);
    runTask(screen.handlePickup(*manifestOf(screen, 6001)));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    EXPECT_EQ(manifestOf(screen, 6001)->status, "in_transit");
    screen.showReceiveSheet(*manifestOf(screen, 6001));
    auto* receipt =
        qobject_cast<ReceiveManifestModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(receipt, nullptr);
    // The dispatch already set this flag, so it must be cleared before the receipt is sent.
    written = false;
    // Submitted without touching a field, so the quantities are those the sheet opened with, and
    // the manifest counts as received clean.
    receipt->submit();
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    EXPECT_EQ(manifestOf(screen, 6001)->status, "received_clean");
    EXPECT_DOUBLE_EQ(readingOf(116, 2).stock, warehouse.stock + 3);
    EXPECT_DOUBLE_EQ(readingOf(116, 2).base, warehouse.base + 600);
    // The source was charged at dispatch; the receipt must not take the three boxes a second time.
    EXPECT_DOUBLE_EQ(readingOf(116, 1).stock, kitchen.stock - 3);

    // Two cartons of chicken breast (10 kg each) into the central kitchen.
    const auto stockOf = [&](qint64 item) {
        // Gives purchase stock and base stock at location 1, the location the procurement sheet
        // opens with, or -1 for both if the item is missing.
        for (const CommissaryItem& i : screen.dashboard()->items)
            if (i.id == item)
                return std::pair{i.stockAt(1), i.baseStockAt(1)};
        return std::pair{-1.0, -1.0};
    };
    const auto before = stockOf(101);
    screen.showNewProcurementSheet();
    auto* procure =
        qobject_cast<NewProcurementModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(procure, nullptr);
    EXPECT_EQ(procure->locationId(), 1);
    procure->setQuantity(101, 2);
    written = false;
    procure->submit();
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    const auto after = stockOf(101);
    EXPECT_DOUBLE_EQ(after.first, before.first + 2);
    // Two cartons of 10 kg add 20 base units while the purchase stock rises by 2.
    EXPECT_DOUBLE_EQ(after.second, before.second + 20);
    ConfirmDialog::clearNextAnswers();
}

// A sync the demo cannot apply in full applies none of it: the screen keeps the outbox and
// says the sync failed, and the driver's pickup waits with the refused receipt.
TEST(CommissaryDemoRoutes, ASyncWithARefusedActionAppliesNoneAndKeepsTheOutbox) {
    FakeService service;
    installCommissaryDemo(service,
                          demoOnlyAccount("demo-driver-token", 15, "حيدر السائق", "driver"));
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    CommissaryScreen screen(driverSession(), service.origin(), false, preferences);
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // Created before the sync starts, so that its message is recorded.
    commissaryTest::SnackRecorder snacks(&screen);
    // This is the screen's own store, so what is queued here is what triggerSync sends.
    const CommissaryLocalStore& store = *screen.localStore();
    // 5001 waits for its driver; 5002 has not left, so it cannot be received.
    runTask(store.enqueueAction(store.newAction(
        "pickup_transit", Json{{"manifest_id", 5001}, {"notes", "استلام بالسيارة من التطبيق"}})));
    // The stored action is kept because its id is needed later to take just this one out of the
    // queue. It is queued second, behind a pickup that would succeed by itself, which is what
    // makes the all-or-nothing rule visible.
    const CommissaryOfflineAction refused = runTask(store.enqueueAction(store.newAction(
        "receive_branch", Json{{"manifest_id", 5002}, {"items", Json::array()}, {"notes", ""}})));

    bool ended = false;
    QObject::connect(&screen, &CommissaryScreen::syncEnded, &screen, [&] { ended = true; });
    fireAndForget(screen.triggerSync(), "test");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(snacks.last(), "تعذر إكمال المزامنة الآن. ستتم المحاولة لاحقاً.");
    // Counted in the store and on the screen, since the number shown must follow what is really
    // still queued.
    EXPECT_EQ(runTask(store.getPendingCount()), 2);
    EXPECT_EQ(screen.pendingCount(), 2);
    // Loads explicitly to see the service's own state: 5001 still being dispatched proves the
    // valid first action was not applied before the second was refused.
    runTask(screen.loadDashboard());
    EXPECT_EQ(manifestOf(screen, 5001)->status, "dispatched") << "nothing of it was applied";

    // Without the refused receipt the rest goes through.
    runTask(store.removePendingActions({refused.id}));
    // Cleared for the second run. This time the wait also covers loading, because the check
    // further down reads the manifest from the screen's dashboard.
    ended = false;
    fireAndForget(screen.triggerSync(), "test");
    ASSERT_TRUE(waitUntil([&] { return ended && !screen.isLoading(); }));
    // The two escapes are Unicode direction isolates, which keep the number in place inside
    // right-to-left text. An escape takes exactly four hex digits, so the 1 after 2066 is the
    // count of synced actions.
    EXPECT_EQ(snacks.last(), "تمت مزامنة \u20661\u2069 عملية بنجاح ✓");
    EXPECT_EQ(runTask(store.getPendingCount()), 0);
    EXPECT_EQ(manifestOf(screen, 5001)->status, "in_transit");
}

TEST(CommissaryDemoRoutes, PrepBatchesAreRecordedFirstAndCancelled) {
    FakeService service;
    installCommissaryDemo(service, demoOnlyAccount("demo-officer-token", 14, "كرار مسؤول العهدة",
                                                   "commissary_officer"));
    MobileSession officer = driverSession();
    officer.token = QStringLiteral("demo-officer-token");
    officer.userId = 14;
    officer.role = QStringLiteral("commissary_officer");
    CommissaryScreen screen(officer, service.origin(), false, Preferences::open(QString()));
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    const CommissaryDashboardData& d = *screen.dashboard();
    EXPECT_TRUE(d.canPrep);
    EXPECT_FALSE(d.conversionRules.isEmpty());
    EXPECT_FALSE(d.prepTemplates.isEmpty());
    EXPECT_FALSE(d.custodyAlerts.isEmpty());
    ASSERT_FALSE(d.recentPrepBatches.isEmpty());
    // A copy, so that its id can still be compared with the newest batch after the next load.
    const CommissaryPrepBatch seeded = d.recentPrepBatches.first();
    EXPECT_FALSE(seeded.inputs.isEmpty());
    EXPECT_FALSE(seeded.outputs.isEmpty());
    EXPECT_TRUE(seeded.yieldPct);
    EXPECT_GT(seeded.wasteWeightKg, 0);
    EXPECT_GT(seeded.totalInputCost, 0);

    // A batch from the first template, twice over: first in the next load.
    screen.showNewPrepSheet();
    CommissaryPrepBatchModal* sheet = nullptr;
    // The prep sheet is polled for: the lambda takes the topmost modal anew on each try and stops
    // once its content is of the expected type.
    ASSERT_TRUE(waitUntil([&] {
        const QList<CommissaryModal*> open = CommissaryModal::openIn(&screen);
        sheet = open.isEmpty() ? nullptr
                               : qobject_cast<CommissaryPrepBatchModal*>(open.last()->content());
        return sheet != nullptr;
    }));
    // The repeat count is entered before the template is activated, so that it is already in place
    // when the template is applied.
    sheet->repeatField()->setText("2");
    sheet->templatePicker()->setCurrentIndex(0);
    // QComboBox emits activated on a user's choice, not on setCurrentIndex, so the signal is sent
    // by hand to act as a real pick.
    Q_EMIT sheet->templatePicker()->activated(0);
    bool written = false;
    QObject::connect(&screen, &CommissaryScreen::writeEnded, &screen, [&] { written = true; });
    // Base stock by (item, location) as the screen shows it.
    const auto baseOf = [&](const Json& line, qint64 location) {
        for (const CommissaryItem& i : screen.dashboard()->items)
            if (i.id == line.value("item_id", 0L))
                return i.baseStockAt(location);
        return -1.0;
    };
    // A JSON copy of the items taken before the submit, since the reload replaces the dashboard.
    // It serves as the baseline for both the recorded and the cancelled batch.
    const Json itemsBefore = [&] {
        Json list = Json::array();
        for (const CommissaryItem& i : screen.dashboard()->items)
            list.push_back(i.toJson());
        return list;
    }();
    fireAndForget(sheet->handleSubmit(), "test");
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    // The inputs left the kitchen's stock and the outputs joined it.
    const auto sent = service.requestsTo("POST", "/api/v1/commissary/prep-batches");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    const qint64 kitchen = body.value("location_id", 0L);
    // In the JSON, base_stocks is keyed by the location id as text, hence to_string. An item with
    // no entry for the kitchen counts as 0, an unknown item as -1.
    const auto baseBefore = [&](const Json& line) {
        for (const Json& i : itemsBefore)
            if (i["id"] == line.value("item_id", 0L))
                return i["base_stocks"].value(std::to_string(kitchen), 0.0);
        return -1.0;
    };
    // Each line must move its item by quantity × multiplier_to_base: an input of 20 with
    // multiplier 1 lowers base stock by 20. Lines are checked one by one, so this holds only while
    // an item appears in a single line of the batch.
    const auto expectMoved = [&](const char* side, double sign) {
        for (const Json& line : body[side])
            EXPECT_DOUBLE_EQ(baseOf(line, kitchen),
                             baseBefore(line) + sign * line.value("quantity", 0.0) *
                                                    line.value("multiplier_to_base", 1.0))
                << side << " " << line.dump();
    };
    // With no inputs the loop in expectMoved would pass without checking anything.
    ASSERT_FALSE(body["inputs"].empty());
    expectMoved("inputs", -1);
    expectMoved("outputs", +1);
    // QList::value returns a default batch when the list is empty, so a missing batch shows up as
    // failed expectations and not as an invalid access.
    const CommissaryPrepBatch recorded = screen.dashboard()->recentPrepBatches.value(0);
    EXPECT_NE(recorded.id, seeded.id);
    EXPECT_EQ(recorded.status, "completed");
    EXPECT_EQ(recorded.templateName.value_or(""), d.prepTemplates.first().name);
    EXPECT_EQ(recorded.preparedByName, "كرار مسؤول العهدة");
    ASSERT_EQ(recorded.inputs.size(), 2);
    EXPECT_EQ(recorded.inputs[0].quantityRaw, 20);
    EXPECT_EQ(recorded.inputs[1].role, "secondary");
    ASSERT_TRUE(recorded.yieldPct);
    EXPECT_GT(recorded.totalInputCost, 0);

    // Cancelled: "cancelled" in the next load.
    ConfirmDialog::setNextAnswer(true);
    runTask(screen.handleCancelPrepBatch(recorded));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // Cancelling keeps the batch at the head of the list and changes its status; it is not
    // removed.
    EXPECT_EQ(screen.dashboard()->recentPrepBatches.value(0).id, recorded.id);
    EXPECT_EQ(screen.dashboard()->recentPrepBatches.value(0).status, "cancelled");
    // Compares with the same baseline as before the batch: taking and giving back must cancel out
    // for inputs and outputs alike.
    for (const char* side : {"inputs", "outputs"})
        for (const Json& line : body[side])
            EXPECT_DOUBLE_EQ(baseOf(line, kitchen), baseBefore(line)) << "given back";
    ConfirmDialog::clearNextAnswers();
}

// Works with the API client alone, without a screen, so nothing reloads by itself: d has to be
// fetched again after a write before it is checked.
TEST(CommissaryDemoRoutes, TemplatesRulesAndFridgeStoresChangeTheNextDashboard) {
    FakeService service;
    installCommissaryDemo(service, demoPeople);
    const CommissaryApi api(service.origin(), officerSession());
    CommissaryDashboardData d = runTask(api.getDashboard("all"));
    const qsizetype templates = d.prepTemplates.size();
    const qsizetype batches = d.recentPrepBatches.size();
    const auto baseOf = [](const CommissaryDashboardData& data, qint64 id) {
        for (const CommissaryItem& item : data.items)
            if (item.id == id)
                return item.baseStockAt(1);
        return -1.0;
    };
    // Both baselines are taken before the template and the rule are saved, so the exact
    // differences at the end also show that saving those moves no stock.
    const double prepared = baseOf(d, 111);
    const double raw = baseOf(d, 101);

    runTask(api.savePrepTemplate(Json{
        {"name", "قالب تجربة"},
        {"items",
         Json::array(
             {{{"role", "input_primary"}, {"item_id", 101}, {"unit_name", "kg"}, {"ratio_qty", 1}},
              {{"role", "output"}, {"item_id", 111}, {"unit_name", "kg"}, {"ratio_qty", 1}}})}}));
    d = runTask(api.getDashboard("all"));
    // A new template is appended at the end, unlike a new prep batch, which comes first.
    ASSERT_EQ(d.prepTemplates.size(), templates + 1);
    EXPECT_EQ(d.prepTemplates.last().name, "قالب تجربة");
    EXPECT_TRUE(runTask(api.deletePrepTemplate(d.prepTemplates.last().id)).success);
    d = runTask(api.getDashboard("all"));
    EXPECT_EQ(d.prepTemplates.size(), templates);

    // The rule turns 1 kg of item 101 into 8 kg of item 111; this ratio decides how much raw stock
    // a fridge store uses up.
    runTask(api.saveConversionRule(Json{{"raw_item_id", 101},
                                        {"raw_unit_mode", "kg"},
                                        {"raw_qty", 1},
                                        {"prepared_item_id", 111},
                                        {"prepared_unit_mode", "kg"},
                                        {"prepared_qty", 8},
                                        {"yield_tolerance_pct", 5}}));
    d = runTask(api.getDashboard("all"));
    // Copied, because d is replaced twice before the rule's id is last used. The request held only
    // item ids, so the prepared item's name was filled in by the service.
    const CommissaryConversionRule rule = d.conversionRules.last();
    EXPECT_EQ(rule.preparedItemName, "دجاج مسحب متبل");
    // Only the prepared amount is sent. The raw side follows from the rule: 16 / 8 × 1 = 2 kg, so
    // item 111 gains 16 and item 101 loses 2, and the store is recorded as a prep batch.
    runTask(api.storePrepToFridge(
        Json{{"location_id", 1}, {"conversion_rule_id", rule.id}, {"prepared_qty", 16}}));
    d = runTask(api.getDashboard("all"));
    EXPECT_EQ(d.recentPrepBatches.size(), batches + 1);
    EXPECT_DOUBLE_EQ(baseOf(d, 111), prepared + 16);
    EXPECT_DOUBLE_EQ(baseOf(d, 101), raw - 2);
    EXPECT_TRUE(runTask(api.deleteConversionRule(rule.id)).success);
    d = runTask(api.getDashboard("all"));
    // Compares ids, so other rules in the demo do not matter and an empty list passes as well.
    for (const CommissaryConversionRule& r : d.conversionRules)
        EXPECT_NE(r.id, rule.id);
}
