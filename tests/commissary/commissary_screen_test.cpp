// The commissary screen against the loopback fake service: loads, the offline outbox and its
// sync, the driver pickup, the branch receipt and the daily export.
#include "commissary/commissary_analytics_view.h"
#include "commissary/commissary_export.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/receive_manifest_modal.h"
#include "commissary/shipments_tab_view.h"
#include "commissary_test_support.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "platform/preferences.h"
#include "platform/url_opener.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace commissaryTest;

namespace {

const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kSync = "/api/v1/commissary/offline-sync";
const std::string kExport = "/api/v1/commissary/export-daily";

// The debug lines written while it lives.
class DebugLines {
public:
    // A Qt message handler is a plain function and carries no object, so the live instance is kept
    // in a static pointer. It is set before the handler is installed, and as there is one pointer,
    // one recorder may live at a time.
    DebugLines() {
        current_ = this;
        previous_ = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines() {
        // The previous handler goes back first, so new messages no longer come here when the
        // pointer is cleared.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    int countStartingWith(const QString& prefix) const {
        int n = 0;
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                ++n;
        return n;
    }
    QStringList lines;

private:
    // Takes messages of every type, not just debug ones, and does not pass them on to the previous
    // handler. While a recorder lives, they are visible only through its list.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (current_)
            current_->lines.append(text);
    }
    static inline DebugLines* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// Holds the fake's answer until the test lets it go (no timing involved).
class Gate {
public:
    // The shared future lets several server calls wait on the same gate, and lets wait() be const.
    Gate()
        : future_(promise_.get_future().share()) {}
    // Opening on destruction releases a held answer when an assertion leaves the test early;
    // otherwise the fake would sit out the full wait.
    ~Gate() { open(); }
    // The exchange lets just the first call through. Setting a promise twice throws, and that
    // would happen whenever a test opens the gate and the destructor then opens it again.
    void open() {
        if (!opened_.exchange(true))
            promise_.set_value();
    }
    // Bounded at 30 seconds, so a gate that is not opened delays the answer but cannot hang the
    // run.
    void wait() const { future_.wait_for(std::chrono::seconds(30)); }

private:
    // Must stay declared before the future, which is made from it during construction.
    std::promise<void> promise_;
    std::shared_future<void> future_;
    std::atomic<bool> opened_{false};
};

// Gives each test a fake service, preferences and a temporary folder of its own, with the screen
// on top. The screen is not made in SetUp, because tests first choose the routes, the preferences
// and whether it starts offline; they call open() when ready.
struct CommissaryScreenTest : ::testing::Test {
    FakeService service;
    // Held by the fixture and not by the screen, so the cached catalog and the outbox outlive a
    // screen. Tests that close one and open another rely on this to carry data from one to the
    // next.
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::unique_ptr<CommissaryScreen> screen;
    std::unique_ptr<SnackRecorder> snacks;
    QTemporaryDir folder;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();

    // Saved so it can be put back. A null value means that the variable was not set, which is
    // different from set but empty, and TearDown treats the two differently.
    QByteArray savedTemp = qgetenv("TMPDIR");

    // The sound dashboard answer is only the starting route; a test that needs another answer
    // registers the same path again.
    void SetUp() override {
        service.on("GET", kDashboard, FakeResponse::json(200, dashboardJson()));
        setUrlOpener(opener);
        // Exports go to the system's temporary folder: this test's own.
        qputenv("TMPDIR", folder.path().toLocal8Bit());
    }
    // The screen goes first, while the service, the preferences and the opener it uses still
    // exist. A prepared dialog answer that was not used up is dropped, or it would answer a
    // question in a later test.
    void TearDown() override {
        screen.reset();
        ConfirmDialog::clearNextAnswers();
        setUrlOpener(nullptr);
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    }

    // Opens a screen and returns once its first load has ended, whether that succeeded or not. If
    // one is open already, the new screen is built before the old one is destroyed. The snack
    // recorder is renewed too, so the bars seen so far are forgotten; a test that compares them
    // must read them before.
    CommissaryScreen* open(bool offline, CommissaryScreenOptions options = {},
                           const MobileSession& s = session()) {
        screen = std::make_unique<CommissaryScreen>(s, service.origin(), offline, preferences,
                                                    nullptr, options);
        snacks = std::make_unique<SnackRecorder>(screen.get());
        screen->resize(1000, 800);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
        return screen.get();
    }

    // Reads the stored outbox itself. The screen's pendingCount() is what it displays, so tests
    // compare both to catch a display that has drifted from the store.
    int pending() { return runTask(screen->localStore()->getPendingCount()); }
    QList<CommissaryOfflineAction> queued() {
        return runTask(screen->localStore()->getPendingActions());
    }
    size_t dashboardLoads() { return service.requestsTo("GET", kDashboard).size(); }

    // Finds the card through its "manifestId" property, because the order of the cards is not part
    // of what these tests check. Gives null if the manifest has no card.
    KitButton* cardButton(qint64 manifestId, const char* name) {
        for (QWidget* card : screen->shipmentsTab()->list()->cards())
            if (card->property("manifestId").toLongLong() == manifestId)
                return card->findChild<KitButton*>(name);
        return nullptr;
    }
    // Returns a copy, which stays usable after a reload has replaced the dashboard. An unknown id
    // gives a default manifest and not an error, so callers pass ids that the test dashboard
    // holds.
    CommissaryManifest manifest(qint64 id) {
        for (const CommissaryManifest& m : screen->dashboard()->activeManifests)
            if (m.id == id)
                return m;
        return {};
    }
    ReceiveManifestModal* openSheet() { return topSheet<ReceiveManifestModal>(screen->window()); }
    bool writeDone(const std::function<void()>& start) { return writeEnds(screen.get(), start); }
};

// A missing tile gives an empty string, which differs from "0", so the comparison fails with a
// message instead of crashing on a null widget.
QString counterNumber(ShipmentsTabView* tab, const char* key) {
    QWidget* tile = tab->findChild<QWidget*>(QStringLiteral("ShipmentsCounter_") + key);
    return tile ? tile->findChild<QLabel*>("ShipmentsCounterNumber")->text() : QString();
}

} // namespace

// Starting offline with nothing cached is an ordinary state and not an error: no message, no
// request, counters at zero, and the actions refuse politely.
TEST_F(CommissaryScreenTest, OfflineWithAnEmptyCacheShowsZerosAndTheMissingDataBars) {
    open(true);
    EXPECT_FALSE(screen->statusMessage());
    EXPECT_FALSE(screen->statusLabel()->isVisible());
    EXPECT_EQ(dashboardLoads(), 0u);
    ShipmentsTabView* tab = screen->shipmentsTab();
    ASSERT_NE(tab, nullptr);
    for (const char* key : {"preparing", "on_the_road", "variances", "stock_items"})
        EXPECT_EQ(counterNumber(tab, key), "0") << key;
    EXPECT_NE(tab->findChild<QWidget*>("ShipmentsEmpty"), nullptr);

    tab->findChild<KitButton*>("ShipmentsDispatch")->click();
    // Each of these actions needs locations and items to choose from. Without them the press is
    // answered with a bar, and the last check of the test proves that no sheet was opened behind
    // it.
    EXPECT_EQ(snacks->last(), "بيانات المواقع والأصناف غير متوفرة بعد.");
    tab->findChild<KitButton*>("ShipmentsProcure")->click();
    EXPECT_EQ(snacks->last(), "بيانات المستودعات والأصناف غير متوفرة بعد.");
    tab->findChild<KitButton*>("ShipmentsPrepBatch")->click();
    EXPECT_EQ(snacks->last(), "بيانات المستودعات والأصناف غير متوفرة بعد.");
    EXPECT_TRUE(CommissaryModal::openIn(screen->window()).isEmpty());
}

TEST_F(CommissaryScreenTest, AFailedOnlineLoadShowsTheCacheWithTheOfflineText) {
    open(false); // fills the cache
    // Two manifests are present here so that the empty list further down means something: the
    // cache keeps the catalog, that is items and locations, but not the shipments.
    ASSERT_EQ(screen->dashboard()->activeManifests.size(), 2);
    screen.reset();
    // The service is stopped but the second screen is still opened as online, so it has to find
    // out about the failure by trying.
    service.stop();
    DebugLines debug;
    open(false);
    EXPECT_EQ(screen->statusMessage().value_or(""), "تم تفعيل العمل بدون إنترنت (أوفلاين).");
    EXPECT_TRUE(screen->statusLabel()->isVisible());
    EXPECT_EQ(screen->dashboard()->items.size(), 2);
    EXPECT_EQ(screen->dashboard()->locations.size(), 2);
    EXPECT_TRUE(screen->dashboard()->activeManifests.isEmpty());
    EXPECT_EQ(debug.countStartingWith("Commissary loadDashboard error: "), 1);
    EXPECT_EQ(pending(), 0);
    // A write still goes to the service and fails there; nothing is queued.
    screen->showNewDispatchSheet();
    // The sheet opens because the cached locations and items are enough for it, in contrast to the
    // empty cache, where the same action gives just a bar.
    EXPECT_EQ(CommissaryModal::openIn(screen->window()).size(), 1);
}

// A write is queued when the screen is set offline, not when a request happens to fail. After a
// lost connection it is unknown whether the service took the pickup, so it must be reported as
// failed and leave the outbox empty.
TEST_F(CommissaryScreenTest, APickupAfterTheServiceWentAwayFailsAndQueuesNothing) {
    open(false);
    service.stop();
    // The answer is prepared before the click, so the question is settled without anyone pressing
    // a button.
    ConfirmDialog::setNextAnswer(true);
    ASSERT_TRUE(writeDone([&] { cardButton(41, "ManifestPickupButton")->click(); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: ")) << snacks->last().toStdString();
    // The bar must be longer than its fixed beginning, which shows that a reason follows it.
    EXPECT_GT(snacks->last().size(), QStringLiteral("حدث خطأ: ").size());
    EXPECT_EQ(pending(), 0);
    for (const QString& text : snacks->texts)
        EXPECT_FALSE(text.contains("تم حفظ")) << text.toStdString();
}

TEST_F(CommissaryScreenTest, ACacheThatCannotBeWrittenKeepsTheLoadedDashboard) {
    // A preferences file under a plain file: every write fails.
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path needs "not-a-folder" to be a directory, but a plain file has that name, so the
    // preferences can be opened while writing them fails.
    preferences = Preferences::open(folder.filePath("not-a-folder/prefs.json"));
    DebugLines debug;
    open(false);
    ASSERT_TRUE(screen->dashboard());
    EXPECT_EQ(screen->dashboard()->activeManifests.size(), 2);
    EXPECT_FALSE(screen->statusMessage());
    // The two log prefixes keep the failures apart: the load itself succeeded, and just the
    // caching is reported, once.
    EXPECT_EQ(debug.countStartingWith("Commissary loadDashboard error: "), 0);
    EXPECT_EQ(debug.countStartingWith("Commissary cacheCatalog error: "), 1);
}

// Two loads overlap and the one asked for first answers last. The screen must show the answer to
// the latest request, not the one that arrived latest.
TEST_F(CommissaryScreenTest, AnOlderAnswerThatEndsLastIsDropped) {
    open(false);
    Gate gate;
    Json week = dashboardJson("أسبوعي");
    Json all = dashboardJson("الكل");
    // Only the week's request is held back. Any other query is answered at once, which lets the
    // second load overtake the first without relying on timing.
    service.on("GET", kDashboard, [&](const RecordedRequest& r) {
        if (r.query == "date=week") {
            gate.wait();
            return FakeResponse::json(200, week);
        }
        return FakeResponse::json(200, all);
    });
    service.clearRequests();
    int shown = 0;
    int dropped = 0;
    // The signal's flag tells whether the load's answer was put on the screen, so one counter
    // follows the accepted loads and the other the dropped ones.
    QObject::connect(screen.get(), &CommissaryScreen::loadEnded, screen.get(),
                     [&](bool s) { ++(s ? shown : dropped); });
    fireAndForget(screen->loadDashboard(QStringLiteral("week")), "test");
    // The first request must have reached the service before the second load starts, otherwise
    // their order would be left to chance.
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == 1; }));
    fireAndForget(screen->loadDashboard(QStringLiteral("all")), "test");
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    EXPECT_EQ(screen->dashboard()->items.first().name, "الكل");
    gate.open();
    // The late answer has to be waited for. Checking earlier would pass simply because it had not
    // arrived yet.
    ASSERT_TRUE(waitUntil([&] { return dropped == 1; }));
    EXPECT_EQ(screen->dashboard()->items.first().name, "الكل");
    // Dropping the old answer must also leave the loading state and the message alone, as both
    // belong to the newer load.
    EXPECT_FALSE(screen->isLoading());
    EXPECT_FALSE(screen->statusMessage());
    // The cache holds the newer catalog.
    EXPECT_EQ(runTask(screen->localStore()->getCachedCatalog()).items.first().name, "الكل");
}

TEST_F(CommissaryScreenTest, SyncSendsTheOutboxOnceAndReloads) {
    open(true);
    // A copy of the store, so it can still be used after the screen is gone and to add an action
    // while the second screen is syncing.
    CommissaryLocalStore store = *screen->localStore();
    for (const char* type : {"pickup_transit", "receive_branch", "daily_audit"})
        runTask(store.enqueueAction(store.newAction(type, Json{{"manifest_id", 41}})));
    // The outbox was filled behind the screen's back. Opening a new screen on the same preferences
    // makes it read the three waiting actions.
    screen.reset();
    open(false);
    EXPECT_EQ(screen->pendingCount(), 3);
    // The number stands between the Unicode marks U+2066 and U+2069, which isolate it as
    // left-to-right text inside the Arabic sentence.
    EXPECT_EQ(screen->outboxPill()->text(), "\u20663\u2069 معلق • مزامنة");

    Gate gate;
    // Holding the answer keeps the sync running while the test presses again and queues one more
    // action.
    service.on("POST", kSync, [&](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, Json{{"success", true}});
    });
    const size_t loadsBefore = dashboardLoads();
    bool ended = false;
    QObject::connect(screen.get(), &CommissaryScreen::syncEnded, screen.get(),
                     [&] { ended = true; });
    screen->outboxPill()->click();
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kSync).size() == 1; }));
    // With the click above this makes three attempts to start a sync; the two made while the first
    // is running must not send anything.
    screen->outboxPill()->click();
    fireAndForget(screen->triggerSync(), "test");
    // A write queued while the sync runs stays queued.
    runTask(store.enqueueAction(store.newAction("daily_audit", Json{{"late", true}})));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return ended; }));

    const auto syncs = service.requestsTo("POST", kSync);
    ASSERT_EQ(syncs.size(), 1u);
    const Json actions = syncs[0].json()["actions"];
    // The batch was fixed when the sync began: it holds three actions and not the fourth, which
    // was queued later.
    ASSERT_EQ(actions.size(), 3u);
    for (const Json& action : actions) {
        std::vector<std::string> keys;
        for (auto it = action.begin(); it != action.end(); ++it)
            keys.push_back(it.key());
        // The comparison covers the order of the keys as well as their names.
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "payload", "created_at"}));
    }
    EXPECT_TRUE(snacks->texts.contains("تمت مزامنة \u20663\u2069 عملية بنجاح ✓"));
    EXPECT_GT(dashboardLoads(), loadsBefore);
    const QList<CommissaryOfflineAction> left = queued();
    ASSERT_EQ(left.size(), 1);
    // A finished sync removes the actions it sent and not everything that is stored. Clearing the
    // whole outbox would lose the late count without its ever having been sent.
    EXPECT_EQ(left[0].payload, (Json{{"late", true}}));
    EXPECT_EQ(screen->pendingCount(), 1);

    // Once that one is sent too, the pill turns green.
    service.on("POST", kSync, FakeResponse::json(200, Json::object()));
    // Reset because the connection made earlier is still in place and sets the same variable again
    // when the second sync ends.
    ended = false;
    screen->outboxPill()->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(screen->pendingCount(), 0);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(screen->outboxPill()->property("pillState").toString(), "live");
    EXPECT_EQ(screen->outboxPill()->text(), "● سحابي مباشر");
}

// A refusal, and a 200 whose body is no JSON object (a proxy's page, an empty body, a list):
// no proof that the service took the actions, so the outbox stays as it was.
TEST_F(CommissaryScreenTest, ASyncWithoutAnAnswerKeepsTheOutbox) {
    open(true);
    CommissaryLocalStore store = *screen->localStore();
    for (int i = 0; i < 3; ++i)
        runTask(store.enqueueAction(store.newAction("pickup_transit", Json{{"manifest_id", i}})));
    // Taken before the first attempt, so the ids and payloads can be compared after each failure
    // and not just their number.
    const QList<CommissaryOfflineAction> before = queued();
    screen.reset();
    open(false);
    const FakeResponse answers[] = {
        FakeResponse::json(500, Json{{"message", "later"}}),
        FakeResponse::text(200, "<!DOCTYPE html><html><body>Welcome</body></html>", "text/html"),
        FakeResponse::text(200, "", "application/json"),
        FakeResponse::text(200, "[]", "application/json"),
        FakeResponse::text(200, "null", "application/json"),
    };
    for (const FakeResponse& answer : answers) {
        SCOPED_TRACE(answer.body);
        service.on("POST", kSync, answer);
        const size_t loadsBefore = dashboardLoads();
        bool ended = false;
        // The connection is kept and cut in every round. Its lambda refers to a variable of this
        // round, which no longer exists in the next one.
        const QMetaObject::Connection watch = QObject::connect(
            screen.get(), &CommissaryScreen::syncEnded, screen.get(), [&] { ended = true; });
        screen->outboxPill()->click();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        QObject::disconnect(watch);
        EXPECT_EQ(snacks->last(), "تعذر إكمال المزامنة الآن. ستتم المحاولة لاحقاً.");
        EXPECT_FALSE(snacks->texts.contains("تمت مزامنة \u20663\u2069 عملية بنجاح ✓"));
        // A sync that failed must not reload the dashboard, since nothing has changed on the
        // service.
        EXPECT_EQ(dashboardLoads(), loadsBefore);
        EXPECT_EQ(screen->pendingCount(), 3);
        const QList<CommissaryOfflineAction> left = queued();
        ASSERT_EQ(left.size(), before.size());
        for (int i = 0; i < left.size(); ++i) {
            // The ids have to stay the same, so that a later attempt sends the same actions and
            // not new ones that merely look alike.
            EXPECT_EQ(left[i].id, before[i].id);
            EXPECT_EQ(left[i].payload, before[i].payload);
        }
        EXPECT_EQ(screen->outboxPill()->text(), "\u20663\u2069 معلق • مزامنة");
    }
    // One request for each answer: a failed sync is not repeated until the user presses again.
    EXPECT_EQ(service.requestsTo("POST", kSync).size(), std::size(answers));
}

// Follows one pickup through its three endings: declined, sent, and queued while offline.
TEST_F(CommissaryScreenTest, PickupOnlineAndOffline) {
    open(false);
    // Cancelled: nothing.
    ConfirmDialog::setNextAnswer(false);
    fireAndForget(screen->handlePickup(manifest(41)), "test");
    // The recorded options show that the question was really asked; they are copied and checked
    // piece by piece below.
    ASSERT_TRUE(waitUntil([&] { return ConfirmDialog::lastOptions().has_value(); }));
    const ConfirmOptions asked = *ConfirmDialog::lastOptions();
    EXPECT_EQ(asked.title, "استلام السائق: \u2066MF-041\u2069");
    // The place name sits in a first-strong isolate (U+2068), because its direction depends on its
    // letters, while the count uses the left-to-right one (U+2066).
    EXPECT_TRUE(asked.message.startsWith(
        "الوجهة: \u2068فرع المنصور\u2069\nعدد الأصناف: \u20662\u2069 صنف"));
    EXPECT_TRUE(asked.notice.startsWith("ضمانة حماية السائق: فور التأكيد"));
    EXPECT_EQ(asked.confirmText, "تأكيد الاستلام وقفل الكميات");
    EXPECT_EQ(asked.cancelText, "إلغاء");
    // Runs the event loop once, so that a request sent by mistake would have a chance to leave
    // before the check.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/commissary/manifests/41/pickup").empty());

    // Online: POST with "{}", the confirmation and a reload.
    service.on("POST", "/api/v1/commissary/manifests/41/pickup",
               FakeResponse::json(200, Json{{"success", true}}));
    const size_t loads = dashboardLoads();
    ConfirmDialog::setNextAnswer(true);
    ASSERT_TRUE(writeDone([&] { cardButton(41, "ManifestPickupButton")->click(); }));
    const auto pickups = service.requestsTo("POST", "/api/v1/commissary/manifests/41/pickup");
    ASSERT_EQ(pickups.size(), 1u);
    // A pickup has no fields to send, but the body is still a JSON object and not empty.
    EXPECT_EQ(pickups[0].body, "{}");
    EXPECT_EQ(snacks->last(), "تم تأكيد استلام السائق للشحنة بنجاح ✓");
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == loads + 1 && !screen->isLoading(); }));

    // Offline: queued, no reload; a second confirmed pickup queues a second action.
    screen->setOffline(true);
    // The same pickup is confirmed twice to show that the outbox does not merge equal actions: the
    // count goes to 1 and then to 2, and the ids differ.
    for (int round = 1; round <= 2; ++round) {
        ConfirmDialog::setNextAnswer(true);
        ASSERT_TRUE(writeDone([&] { cardButton(41, "ManifestPickupButton")->click(); }));
        EXPECT_EQ(snacks->last(), "تم حفظ عهدة النقل محلياً (أوفلاين).");
        EXPECT_EQ(screen->pendingCount(), round);
    }
    // Queuing changes nothing on the service, so the number of loads is still the one reached
    // after the online pickup.
    EXPECT_EQ(dashboardLoads(), loads + 1);
    const QList<CommissaryOfflineAction> actions = queued();
    ASSERT_EQ(actions.size(), 2);
    for (const CommissaryOfflineAction& action : actions) {
        EXPECT_EQ(action.type, "pickup_transit");
        EXPECT_EQ(action.payload.dump(),
                  Json({{"manifest_id", 41}, {"notes", "استلام بالسيارة من التطبيق"}}).dump());
    }
    EXPECT_NE(actions[0].id, actions[1].id);
    EXPECT_EQ(screen->outboxPill()->text(), "\u20662\u2069 معلق • مزامنة");
}

// The guard is tested below the button: the handler is called directly, so a disabled button
// cannot be what stops the second pickup.
TEST_F(CommissaryScreenTest, APickupPressedAgainWhileOneRunsDoesNothing) {
    open(false);
    Gate gate;
    service.on("POST", "/api/v1/commissary/manifests/41/pickup", [&](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, Json::object());
    });
    bool ended = false;
    QObject::connect(screen.get(), &CommissaryScreen::writeEnded, screen.get(),
                     [&] { ended = true; });
    ConfirmDialog::setNextAnswer(true);
    fireAndForget(screen->handlePickup(manifest(41)), "test");
    // Once the service has the first request, which the gate holds, the write is certain to be
    // under way.
    ASSERT_TRUE(waitUntil([&] {
        return service.requestsTo("POST", "/api/v1/commissary/manifests/41/pickup").size() == 1;
    }));
    EXPECT_TRUE(screen->writeStep()->isBusy());
    // A yes is prepared for the second call as well. If the guard let it through, it would be
    // confirmed without waiting and show up as a second request.
    ConfirmDialog::setNextAnswer(true);
    fireAndForget(screen->handlePickup(manifest(41)), "test");
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // Gives a second pickup that might have been waiting for the first to end its chance to be
    // sent before the requests are counted.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/commissary/manifests/41/pickup").size(), 1u);
}

// The sheet holds what the user typed, so it may go only after the service has accepted it. The
// test refuses the first attempt and accepts the second.
TEST_F(CommissaryScreenTest, ReceiptOnlineSendsTheLinesAndClosesOnlyAfterTheWrite) {
    open(false);
    const std::string path = "/api/v1/commissary/manifests/42/receive";
    service.on("POST", path, FakeResponse::json(422, Json{{"message", "الكمية غير مقبولة"}}));
    cardButton(42, "ManifestReceiveButton")->click();
    ReceiveManifestModal* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The received quantity starts at what was dispatched and the damaged one at 0, so an ordinary
    // delivery can be confirmed without typing.
    EXPECT_EQ(sheet->receivedField(0)->text(), "8.0");
    EXPECT_EQ(sheet->damagedField(0)->text(), "0");
    sheet->receivedField(0)->setText("7");
    sheet->damagedField(0)->setText("1");
    sheet->reasonField(0)->setText("  كيس ممزق ");

    // Refused: the sheet stays with every entry and says why, above its button.
    ASSERT_TRUE(writeDone([&] { sheet->confirmButton()->click(); }));
    // Comparing the pointers shows that it is the same sheet, not a new one opened with the old
    // values.
    ASSERT_EQ(openSheet(), sheet);
    EXPECT_EQ(sheet->failureText(), "حدث خطأ: الكمية غير مقبولة");
    EXPECT_EQ(sheet->receivedField(0)->text(), "7");
    EXPECT_EQ(sheet->damagedField(0)->text(), "1");
    EXPECT_EQ(sheet->reasonField(0)->text(), "  كيس ممزق ");
    EXPECT_FALSE(sheet->isSending());

    // Accepted: body without "notes", the sheet goes, the dashboard reloads.
    service.on("POST", path, FakeResponse::json(200, Json{{"success", true}}));
    const size_t loads = dashboardLoads();
    ASSERT_TRUE(writeDone([&] { sheet->confirmButton()->click(); }));
    // Two requests in all: the refused one and the repeated one, sent from the same sheet.
    const auto sent = service.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    // The quantities typed as 7 and 1 go out as decimals, and the reason goes out trimmed,
    // although the field above still showed its blanks.
    EXPECT_EQ(sent[1].body, R"({"items":[{"item_id":5,"received_qty":7.0,"damaged_qty":1.0,)"
                            R"("variance_reason":"كيس ممزق"}]})");
    EXPECT_EQ(snacks->last(), "تم تأكيد استلام الشحنة بنجاح ✓");
    ASSERT_TRUE(waitUntil([&] { return CommissaryModal::openIn(screen->window()).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == loads + 1 && !screen->isLoading(); }));
}

TEST_F(CommissaryScreenTest, ReceiptRefusesQuantitiesThatAreNotNumbers) {
    open(false);
    const std::string path = "/api/v1/commissary/manifests/42/receive";
    // The route would accept anything, so the check for an empty request list proves that the
    // sheet itself held the wrong values back.
    service.on("POST", path, FakeResponse::json(200, Json::object()));
    screen->showReceiveSheet(manifest(42));
    ReceiveManifestModal* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* received;
        const char* damaged;
        bool refused;
    };
    // Both fields are tried with text and with a negative number. An empty received quantity is
    // refused too, while an empty damaged quantity is allowed and is tested separately below.
    for (const Case& c : {Case{"abc", "0", true}, Case{"", "0", true}, Case{"-3", "0", true},
                          Case{"5", "x", true}, Case{"5", "-1", true}}) {
        sheet->receivedField(0)->setText(c.received);
        sheet->damagedField(0)->setText(c.damaged);
        sheet->submit();
        EXPECT_EQ(sheet->lineError(0)->isVisibleTo(sheet), c.refused) << c.received << c.damaged;
        EXPECT_EQ(sheet->lineError(0)->text(), "أدخل رقماً صالحاً.");
    }
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_TRUE(service.requestsTo("POST", path).empty());
    // An empty damaged field counts as 0.
    sheet->receivedField(0)->setText("٨");
    // The received field holds the Arabic-Indic digit eight, which must be read as 8, and the
    // empty damaged field is sent as 0.
    sheet->damagedField(0)->setText("");
    ASSERT_TRUE(writeDone([&] { sheet->submit(); }));
    const auto sent = service.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["items"][0]["received_qty"], 8.0);
    EXPECT_EQ(sent[0].json()["items"][0]["damaged_qty"], 0.0);
}

// The queued form differs from the one sent online: it carries the manifest's id, which online is
// part of the path, and "notes" even when empty, which the online body leaves out.
TEST_F(CommissaryScreenTest, ReceiptOfflineQueuesNotesEvenWhenEmpty) {
    open(false);
    screen->setOffline(true);
    screen->showReceiveSheet(manifest(41));
    ReceiveManifestModal* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Manifest 41 has two lines, so this also checks that the lines keep their order and their own
    // quantities, 12 and 2.5.
    ASSERT_EQ(sheet->lineCount(), 2);
    EXPECT_EQ(sheet->receivedField(1)->text(), "2.5");
    const size_t loads = dashboardLoads();
    ASSERT_TRUE(writeDone([&] { sheet->confirmButton()->click(); }));
    EXPECT_EQ(snacks->last(), "تم حفظ استلام الشحنة محلياً (أوفلاين).");
    const QList<CommissaryOfflineAction> actions = queued();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].type, "receive_branch");
    EXPECT_EQ(actions[0].payload.dump(),
              R"({"manifest_id":41,"items":[{"item_id":5,"received_qty":12.0,"damaged_qty":0.0,)"
              R"("variance_reason":""},{"item_id":6,"received_qty":2.5,"damaged_qty":0.0,)"
              R"("variance_reason":""}],"notes":""})");
    EXPECT_EQ(screen->pendingCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return CommissaryModal::openIn(screen->window()).isEmpty(); }));
    // The sheet closes as after an accepted receipt, but nothing is reloaded because the service
    // knows nothing of it yet.
    EXPECT_EQ(dashboardLoads(), loads);
}

// When offline, the queue is the only place where the pickup exists. If storing it fails, saying
// that it was saved would lose the work unnoticed.
TEST_F(CommissaryScreenTest, AQueueWriteThatFailsSaysSoAndNotThatItWasSaved) {
    open(false);
    // From now on every write of the preferences fails.
    QFile blocker(folder.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The fixture's preferences are replaced before the next open(), as a screen gets its store
    // when it is built.
    preferences = Preferences::open(folder.filePath("blocked/prefs.json"));
    screen.reset();
    open(true);
    // Filled in by hand, because an offline screen with no cached data has no manifests to take
    // one from.
    CommissaryManifest m;
    m.id = 41;
    m.manifestNo = "MF-041";
    m.destinationName = "فرع المنصور";
    ConfirmDialog::setNextAnswer(true);
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->handlePickup(m), "test"); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: ")) << snacks->last().toStdString();
    for (const QString& text : snacks->texts)
        EXPECT_FALSE(text.contains("تم حفظ")) << text.toStdString();
    // The displayed count must not run ahead of the store: nothing was written, so it stays at 0.
    EXPECT_EQ(screen->pendingCount(), 0);
}

TEST_F(CommissaryScreenTest, ALargeExportIsStreamedToTheFile) {
    FakeStream stream;
    stream.pieces = {std::string(64 * 1024, 'x'), std::string(64 * 1024, 'y')};
    // Two pieces of 64 KiB make 128 KiB, and 64 rounds of them make 8 MiB. No length is declared,
    // so the download has to find the end from the chunked transfer itself.
    stream.repeat = 64; // 8 MiB, chunked
    stream.declareLength = false;
    service.on("GET", kExport, FakeResponse::streamed(200, stream, "application/octet-stream"));
    open(false);
    bool ended = false;
    QObject::connect(screen.get(), &CommissaryScreen::exportEnded, screen.get(),
                     [&] { ended = true; });
    fireAndForget(screen->handleExportExcel("month"), "test");
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(90)));
    const QFileInfo file(QDir(folder.path()).filePath("commissary-month.xlsx"));
    ASSERT_TRUE(file.exists()) << snacks->last().toStdString();
    EXPECT_EQ(file.size(), qint64(stream.totalBytes()));
    // Hidden files are counted too, so a temporary file left beside the finished one would make
    // this 2.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(CommissaryScreenTest, ExportDownloadsTheFileAndOpensIt) {
    const std::string body = std::string("PK\x03\x04", 4) + std::string(2000, 'x');
    service.on("GET", kExport,
               FakeResponse::text(200, body,
                                  "application/vnd.openxmlformats-"
                                  "officedocument.spreadsheetml.sheet"));
    // The token holds characters that have a meaning in a query. Unescaped, the "&" would end it
    // early and the "+" could be read as a blank.
    open(false, {}, session("t+k&n=1"));
    bool ended = false;
    QObject::connect(screen.get(), &CommissaryScreen::exportEnded, screen.get(),
                     [&] { ended = true; });
    fireAndForget(screen->handleExportExcel("week"), "test");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    const auto requests = service.requestsTo("GET", kExport);
    ASSERT_EQ(requests.size(), 1u);
    // Plus, ampersand and equals sign arrive as %2B, %26 and %3D, so the service gets back exactly
    // the token of the session.
    EXPECT_EQ(requests[0].query, "date=week&token=t%2Bk%26n%3D1");
    const QString path = QDir(folder.path()).filePath("commissary-week.xlsx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), body);
    ASSERT_EQ(opener->opened.size(), 1);
    // The opener is given a local file address, not the download's own, so the token does not
    // travel on to another program.
    EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(path));
    EXPECT_EQ(opener->contentTypes[0].value_or(""),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(snacks->last(), "جاري تصدير وتحميل تقرير الإكسيل (CSV) لليوم المحدد... ✓");
    EXPECT_EQ(snacks->colours.last(), QColor::fromRgba(0xFF10B981));
}

TEST_F(CommissaryScreenTest, AWrittenExportNoProgramOpensIsNotReportedAsFailed) {
    const std::string body = "a,b\n1,2\n";
    service.on("GET", kExport, FakeResponse::text(200, body, "text/csv; charset=utf-8"));
    open(false);
    // The file is written but no program takes it. The export has then done its part, so it must
    // not be called a failure, and without an opened file it is not announced as a success either.
    opener->answer = RecordingUrlOpener::Answer::Declined;
    const QStringList before = snacks->texts;
    bool ended = false;
    QObject::connect(screen.get(), &CommissaryScreen::exportEnded, screen.get(),
                     [&] { ended = true; });
    fireAndForget(screen->handleExportExcel("today"), "test");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    ASSERT_EQ(opener->opened.size(), 1);
    const QString path = QDir(folder.path()).filePath("commissary-today.csv");
    EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(path));
    // The type handed over is the bare "text/csv"; the charset that the service added is cut off,
    // and the file still gets its .csv ending.
    EXPECT_EQ(opener->contentTypes[0].value_or(""), "text/csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), body);
    EXPECT_EQ(snacks->texts, before) << "neither a failure nor a success is shown";
}

// Goes through the ways a download can fail: refused, redirected, stalled before or within the
// body, and dropped. In each one the bar names a reason without the token, nothing is opened, and
// the folder is left as it was.
TEST_F(CommissaryScreenTest, ExportFailuresShowTheBarWithoutTheTokenAndLeaveNoFile) {
    struct Case {
        const char* name;
        FakeResponse answer;
        QString reason;
        // A stalled body never ends, so a short limit only makes the test quicker.
        std::chrono::milliseconds bodyLimit = std::chrono::seconds(60);
    };
    // The service's own message repeats the token, so showing that message would reveal it. The
    // bar is expected to give the status alone.
    FakeResponse refused = FakeResponse::json(403, Json{{"message", "token=secret-tok"}});
    FakeResponse stalled = FakeResponse::text(200, "", "application/octet-stream");
    stalled.stallAfterHead = true;
    // A redirect counts as a failure and is not followed, so the bar reports status 302.
    FakeResponse moved = FakeResponse::text(302, "", "text/html");
    moved.headers = {{"Location", "/elsewhere.xlsx"}};
    // The first piece of 4096 bytes arrives and then nothing more, so part of the file has been
    // received when the time limit strikes.
    FakeStream halfThenStall;
    halfThenStall.pieces = {std::string(4096, 'a'), std::string(4096, 'b')};
    halfThenStall.stallAfterBytes = 4096;
    // The same half body, but the connection is cut at that point instead of going quiet. The
    // stall has to be removed, or it would take effect at the same byte.
    FakeStream halfThenDrop = halfThenStall;
    halfThenDrop.stallAfterBytes.reset();
    halfThenDrop.dropAfterBytes = 4096;
    const Case cases[] = {
        {"refused", refused, "HTTP 403"},
        {"redirect", moved, "HTTP 302"},
        {"stalled body", stalled, "انتهت مهلة التحميل.", std::chrono::milliseconds(300)},
        {"stalled half way", FakeResponse::streamed(200, halfThenStall), "انتهت مهلة التحميل.",
         std::chrono::milliseconds(300)},
        {"dropped half way", FakeResponse::streamed(200, halfThenDrop), "تعذر الاتصال بالخادم."},
    };
    // An earlier export of the period: a failed one leaves it as it was.
    const QString earlier = QDir(folder.path()).filePath("commissary-all.xlsx");
    {
        // The file stands in a block of its own so that it is closed, and its text written out,
        // before the first export begins.
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommissaryScreenOptions options;
        // The limit covers the time without any data, not the whole download. The stalled cases
        // use 300 ms; the others keep 60 seconds and must end for their own reason.
        options.exportLimits.idle = c.bodyLimit;
        open(false, options, session("secret-tok"));
        service.on("GET", kExport, c.answer);
        opener->opened.clear();
        bool ended = false;
        const auto connection = QObject::connect(screen.get(), &CommissaryScreen::exportEnded,
                                                 screen.get(), [&] { ended = true; });
        fireAndForget(screen->handleExportExcel("all"), "test");
        ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(90)));
        // Needed because the lambda refers to this round's variable, while the screen lives on
        // until the next open() replaces it.
        QObject::disconnect(connection);
        EXPECT_EQ(snacks->last(), "تعذر تصدير الملف: " + c.reason);
        EXPECT_FALSE(snacks->last().contains("secret-tok"));
        EXPECT_EQ(snacks->colours.last(), QColor::fromRgba(0xFFEF4444));
        EXPECT_TRUE(opener->opened.isEmpty());
        // Nothing of the download, no twin either; the earlier file is intact.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"commissary-all.xlsx"});
        // The name of the earlier file is the one this export would use, so its unchanged content
        // shows that a download does not touch the target until it is complete.
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier");
    }
}

// A daily count goes three ways: sent, turned down for its form, and queued while offline. Unlike
// a pickup or a receipt, a sent count does not reload the dashboard.
TEST_F(CommissaryScreenTest, DailyCountOnlineIsConfirmedWithoutAReloadAndOfflineQueued) {
    open(false);
    service.on("POST", "/api/v1/commissary/audits", FakeResponse::json(200, Json::object()));
    const Json form = {{"location_id", 1},
                       {"audit_date", "2025-03-07"},
                       {"shift", "morning"},
                       {"items", Json::array({{{"item_id", 5}, {"counted_qty", 3}}})}};
    const size_t loads = dashboardLoads();
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->submitDailyAudit(form), "test"); }));
    EXPECT_EQ(snacks->last(), "تم اعتماد وحفظ الجرد اليومي بنجاح ✓");
    const auto audits = service.requestsTo("POST", "/api/v1/commissary/audits");
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].json()["location_id"], 1);
    EXPECT_EQ(dashboardLoads(), loads);

    Json wrong = form;
    // The id as text instead of a number is caught before anything is sent: the failure is shown
    // and the service still has just the one request from before.
    wrong["location_id"] = "1";
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->submitDailyAudit(wrong), "test"); }));
    EXPECT_TRUE(snacks->last().startsWith("حدث خطأ: "));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/commissary/audits").size(), 1u);

    screen->setOffline(true);
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->submitDailyAudit(form), "test"); }));
    EXPECT_EQ(snacks->last(), "تم حفظ استمارة الجرد محلياً (أوفلاين).");
    // The count is 1 and not 2, as the malformed form was not queued either.
    EXPECT_EQ(screen->pendingCount(), 1);
}

TEST_F(CommissaryScreenTest, FailureTextsFallBackToTheGeneralTextWhenEmpty) {
    open(false);
    FakeResponse empty;
    empty.status = 200;
    empty.body = std::string(11 * 1024 * 1024, ' '); // over the reply cap: a failure without text
    service.on("POST", "/api/v1/commissary/manifests/41/pickup", empty);
    ConfirmDialog::setNextAnswer(true);
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->handlePickup(manifest(41)), "test"); }));
    // This failure carries no text of its own, so the general text is put after the fixed
    // beginning instead of leaving the bar with an empty reason.
    EXPECT_EQ(snacks->last(), "حدث خطأ: " + generalFailureText());
}

// The chosen period belongs to the screen and not to a single load, so the button and the F5 key
// must both ask for the same period again.
TEST_F(CommissaryScreenTest, PeriodChangeReloadsWithThePeriodAndRefreshFollowsIt) {
    open(false);
    // Forgets the request of the first load, so the counts and indexes below begin at the period
    // change.
    service.clearRequests();
    screen->changePeriod("week");
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == 1 && !screen->isLoading(); }));
    EXPECT_EQ(service.requestsTo("GET", kDashboard)[0].query, "date=week");
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == 2 && !screen->isLoading(); }));
    EXPECT_EQ(service.requestsTo("GET", kDashboard)[1].query, "date=week");
    QTest::keyClick(screen.get(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == 3 && !screen->isLoading(); }));
    screen->changePeriod("all");
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == 4 && !screen->isLoading(); }));
    // The period "all" is sent as no query at all, not as "date=all".
    EXPECT_EQ(service.requestsTo("GET", kDashboard)[3].query, "");
}

// A load builds only the shown tab; another is built when first shown, from the newest
// dashboard, and a later load starts it afresh.
TEST_F(CommissaryScreenTest, ATabIsBuiltWhenFirstShownFromTheNewestDashboard) {
    // Just the shipments tab exists after the first load, which is checked by searching for the
    // other views among the screen's children.
    open(false);
    ASSERT_NE(screen->findChild<ShipmentsTabView*>(), nullptr);
    EXPECT_EQ(screen->findChild<DailyAuditTabView*>(), nullptr);
    EXPECT_EQ(screen->findChild<CommissaryAnalyticsView*>(), nullptr);

    service.on("GET", kDashboard, FakeResponse::json(200, dashboardJson("لحم مفروم")));
    const size_t before = dashboardLoads();
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == before + 1 && !screen->isLoading(); },
                          std::chrono::seconds(30)));
    // A reload must not build tabs that have not been shown. The audit tab is therefore made on
    // the selection that follows, and its item carries the new name.
    EXPECT_EQ(screen->findChild<DailyAuditTabView*>(), nullptr);
    screen->selectTab(2);
    DailyAuditTabView* audit = screen->findChild<DailyAuditTabView*>();
    ASSERT_NE(audit, nullptr);
    EXPECT_TRUE(audit->isVisible());
    ASSERT_NE(audit->card(5), nullptr);
    EXPECT_EQ(audit->card(5)->item().name, "لحم مفروم");

    // Back and forth keeps the built tab; the next load builds the shown one anew.
    screen->selectTab(0);
    screen->selectTab(2);
    EXPECT_EQ(screen->auditTab(), audit);
    // A guarded pointer turns null when the tab is destroyed. With a plain one, a new tab placed
    // at the same address could look like the old one.
    const QPointer<DailyAuditTabView> old(audit);
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dashboardLoads() == before + 2 && !screen->isLoading(); },
                          std::chrono::seconds(30)));
    // Checked first, because the guarded pointer may be null by now and the comparison that
    // follows would then say nothing about a missing tab.
    ASSERT_NE(screen->auditTab(), nullptr);
    EXPECT_NE(screen->auditTab(), old.data());
    EXPECT_TRUE(screen->auditTab()->isVisible());
}

// The file name comes from the service's suggestion if that is usable, and otherwise from the
// period and the content type.
TEST(CommissaryExportName, PeriodTypeAndDisposition) {
    struct Case {
        const char* period;
        const char* type;
        const char* disposition;
        const char* name;
    };
    // A suggested name is cut to its last part, with both kinds of slash, and must have a stem and
    // a table ending; "setup.exe" and ".xlsx" therefore fall back to the period. The encoded form
    // is decoded as UTF-8. The type is compared without regard to case or charset, and an empty
    // one gives .xlsx. A period that could form a path, "../x", is replaced by "export".
    const Case cases[] = {
        {"week", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "",
         "commissary-week.xlsx"},
        {"2025-03-07", "text/csv; charset=utf-8", "", "commissary-2025-03-07.csv"},
        {"all", "TEXT/CSV", "", "commissary-all.csv"},
        {"all", "", "attachment; filename=\"daily report.xlsx\"", "daily report.xlsx"},
        {"all", "", "attachment; filename*=UTF-8''%D8%AA%D9%82%D8%B1%D9%8A%D8%B1.csv", "تقرير.csv"},
        {"all", "", "attachment; filename=\"../../etc/evil.xlsx\"", "evil.xlsx"},
        {"all", "", "attachment; filename=\"C:\\Users\\x\\r.csv\"", "r.csv"},
        {"all", "", "attachment; filename=\"setup.exe\"", "commissary-all.xlsx"},
        {"all", "", "attachment; filename=\".xlsx\"", "commissary-all.xlsx"},
        {"../x", "", "", "commissary-export.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        EXPECT_EQ(commissaryExportFileName(QString::fromUtf8(c.period), QByteArray(c.type),
                                           QByteArray(c.disposition)),
                  QString::fromUtf8(c.name));
    }
}
