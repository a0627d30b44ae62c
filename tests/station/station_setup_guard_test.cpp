// Where the station setup page is opened from and when it may be left: the hub's and the
// workspace's entries push it with a back button, back is refused while a step runs or an
// issued key is held, the kiosk's "Create New Station" and "Back" switch views, and no log
// line carries the kiosk secret or the status query.
#include "app/page_navigator.h"
#include "auth/action_tile_item.h"
#include "auth/signed_in_actions.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"
#include "employee/employee_local_store.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_key_storage.h"
#include "station/station_setup_screen.h"

#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "support/workspace_home.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <future>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// The station key the fake issues, 64 hex digits or 32 bytes. It is a std::string because it goes
// straight into Json. The kiosk secret in the log test is a separate value.
const std::string kSecret = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";
const char* kStatus = "/api/v1/attendance/station/status";

// The answer to a request for an offline key. The tests pass 12, the number they also type into
// the page, so the key belongs to the station that was asked for.
Json key(qint64 stationId) {
    return Json{{"station_id", stationId}, {"branch_id", 3}, {"key_id", 1}, {"secret", kSecret}};
}

// A kiosk whose station is registered but not yet approved, with a pair code still valid: the
// state in which the page shows that code. The one branch, Main, is also what the suggested name
// of a new station is made from.
Json pendingStatus() {
    return Json{{"has_station", true},
                {"station",
                 {{"id", 31},
                  {"name", "Front"},
                  {"is_approved", false},
                  {"pair_code", "K7Q2M9"},
                  {"pair_expired", false}}},
                {"branches", {{{"id", 4}, {"name", "Main"}}}}};
}

// Fails every write of the station records, as a broken secure store would.
class RecordWriteFailing : public MemorySecureStorage {
public:
    bool failRecords = false;
    void write(const QString& key, const QString& value) override {
        // Keys ending in .active_id still go through, so just the records fail. The throw comes
        // before the base class writes, so a failed record leaves nothing behind.
        if (failRecords && !key.endsWith(QStringLiteral(".active_id")))
            throw StorageError(QStringLiteral("disk full"));
        MemorySecureStorage::write(key, value);
    }
};

// An answer that waits until the test lets it go, so a step is seen while it runs.
struct HeldAnswer {
    std::promise<void> release;
    // A shared_future because the handler is a copyable function object and a plain future cannot
    // be copied. It is made from release, so it has to be declared after it.
    std::shared_future<void> released = release.get_future().share();
    FakeService::Handler handler(FakeResponse response) {
        // The wait blocks whichever thread answers the request, so it depends on the service
        // answering outside the test's own thread. Each handler holds its answer until
        // release.set_value() is called, which may happen once per HeldAnswer.
        return [future = released, response](const RecordedRequest&) {
            future.wait();
            return response;
        };
    }
};

class StationSetupGuard : public ::testing::Test {
protected:
    FakeService service;
    std::shared_ptr<RecordWriteFailing> secure = std::make_shared<RecordWriteFailing>();
    // Holds the same storage object as secure, so a test that flips failRecords changes what an
    // already open page meets at its next write.
    StorageOptions stores{secure, Preferences::open(QString())};
    PageNavigator navigator;
    QWidget* home = new QLabel(QStringLiteral("home"));

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        // The manager's page loads this list when it opens, and an empty one is enough here. Tests
        // of the kiosk page register the status answer themselves, since it differs between them.
        service.on("GET", "/api/v1/attendance/stations",
                   FakeResponse::json(200, {{"stations", Json::array()}}));
        navigator.setHome(home);
        navigator.resize(600, 900);
        navigator.show();
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    MobileSession session(bool kiosk, QString role = QStringLiteral("manager")) const {
        MobileSession s;
        s.token = QStringLiteral("t");
        s.userId = 42;
        s.cafeId = 1;
        s.role = std::move(role);
        s.isKiosk = kiosk;
        s.origin = service.origin();
        return s;
    }

    // Returns the page once its first load is over. A busy state seen after this belongs to the
    // step the test starts, not to the opening. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    StationSetupScreen* push(bool kiosk) {
        auto* screen =
            new StationSetupScreen(MobileAuthApi(service.origin()), session(kiosk), stores);
        navigator.push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
        return screen;
    }

    // Gives null when the page has no top bar or its back button is hidden, so one null check
    // covers both.
    static QAbstractButton* backButton(QWidget* screen) {
        GlassTopBar* bar = screen->findChild<GlassTopBar*>();
        return bar && bar->isBackVisible() ? bar->backButton() : nullptr;
    }

    // The station page on top: pushed, with a back button that leaves it.
    void expectPushedWithBack(bool kioskMode) {
        auto* station = qobject_cast<StationSetupScreen*>(navigator.top());
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->isKioskMode(), kioskMode);
        // The load has to end first, so that the click meets an idle page and a refusal cannot be
        // blamed on a running request.
        ASSERT_TRUE(waitUntil([&] { return !station->isInitializing() && !station->isLoading(); }));
        QAbstractButton* back = backButton(station);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisibleTo(station));
        // Compared with the depth before the click, because the hub or the workspace lies
        // underneath and the absolute number is the caller's affair.
        const int depth = navigator.depth();
        back->click();
        EXPECT_EQ(navigator.depth(), depth - 1);
    }
};

TEST_F(StationSetupGuard, TheHubPushesThePageWithABack) {
    for (const bool kiosk : {false, true}) {
        SCOPED_TRACE(kiosk ? "kiosk" : "manager");
        // Registered in both rounds. The kiosk's page reads it, and the session's role and kiosk
        // flag decide which mode the pushed page must report.
        service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
        auto* hub = new SignedInActions(
            MobileAuthApi(service.origin()), session(kiosk, kiosk ? "kiosk" : "manager"), false,
            [] {}, std::make_shared<SecureEmployeeLocalStore>(stores), nullptr);
        navigator.push(hub);
        auto* tile = hub->findChild<ActionTileItem*>(QStringLiteral("HubStation"));
        ASSERT_NE(tile, nullptr);
        tap(tile);
        expectPushedWithBack(kiosk);
        // Takes the hub off again, so the second round starts from the home page like the first.
        navigator.pop();
    }
}

TEST_F(StationSetupGuard, TheWorkspacePushesThePageWithABack) {
    for (const bool kiosk : {false, true}) {
        SCOPED_TRACE(kiosk ? "kiosk" : "manager");
        service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
        // The overview is for cafe 1 and user 42, the same pair as in session(), so the workspace
        // gets data that belongs to its login.
        service.on("GET", kOverviewPath, FakeResponse::json(200, workspaceOverview(1, 42)));
        auto* shell = new EmployeeShell(
            session(kiosk, kiosk ? "kiosk" : "manager"), [] {}, std::nullopt,
            std::make_shared<SecureEmployeeLocalStore>(stores));
        navigator.push(shell);
        ASSERT_TRUE(tapHomeAction(shell, QStringLiteral("QuickActionStation")));
        expectPushedWithBack(kiosk);
        navigator.pop();
    }
}

TEST_F(StationSetupGuard, BackIsRefusedWhileAPrepareRuns) {
    HeldAnswer held;
    service.onPattern("POST", "/api/v1/attendance/stations/[0-9]+/offline-key",
                      held.handler(FakeResponse::json(201, key(12))));
    StationSetupScreen* screen = push(false);
    screen->setStationNumber(QStringLiteral("12"));
    auto prepare = screen->prepare();
    // The request is held by the fake, so the page stays busy for as long as the checks below
    // take. Both ways out are tried, the navigator's own and the button.
    ASSERT_TRUE(waitUntil([&] { return screen->isBusy(); }));
    EXPECT_FALSE(navigator.maybePop());
    backButton(screen)->click();
    EXPECT_EQ(navigator.top(), screen);
    // Lets the answer go. The page can then store the key, and leaving is allowed again only after
    // that.
    held.release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_TRUE(screen->isSaved());
    EXPECT_TRUE(navigator.maybePop());
}

TEST_F(StationSetupGuard, BackIsRefusedWhileARegistrationRuns) {
    // Without a station the kiosk's page can register one, and the single branch gives it
    // something to register under.
    service.on("GET", kStatus,
               FakeResponse::json(
                   200, {{"has_station", false}, {"branches", {{{"id", 4}, {"name", "Main"}}}}}));
    HeldAnswer held;
    service.on("POST", "/api/v1/attendance/station/register",
               held.handler(FakeResponse::json(201, {{"secret", "s"}})));
    StationSetupScreen* screen = push(true);
    auto registration = screen->registerKioskStation();
    ASSERT_TRUE(waitUntil([&] { return screen->isBusy(); }));
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_EQ(navigator.top(), screen);
    held.release.set_value();
    // Waits for loading as well as for the step, since a page that is still reading its state is
    // not yet idle.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->isLoading(); }));
    EXPECT_TRUE(navigator.maybePop());
}

TEST_F(StationSetupGuard, BackIsRefusedWhileAnIssuedKeyIsHeld) {
    service.onPattern("POST", "/api/v1/attendance/stations/[0-9]+/offline-key",
                      [](const RecordedRequest&) { return FakeResponse::json(201, key(12)); });
    StationSetupScreen* screen = push(false);
    screen->setStationNumber(QStringLiteral("12"));
    // Set after the page has opened, so the failure hits the storing of the key. The service has
    // issued it by then, and the page holds it as pending: leaving now would lose it.
    secure->failRecords = true;
    runTask(screen->prepare());
    ASSERT_TRUE(screen->hasPendingCredentials());
    EXPECT_FALSE(navigator.maybePop());
    backButton(screen)->click();
    EXPECT_EQ(navigator.top(), screen);
    // With the storage working again a second prepare stores the key, the pending state ends and
    // back is allowed.
    secure->failRecords = false;
    runTask(screen->prepare());
    EXPECT_FALSE(screen->hasPendingCredentials());
    EXPECT_TRUE(navigator.maybePop());
}

TEST_F(StationSetupGuard, CreateNewStationAndBackSwitchTheKioskViews) {
    int statusCalls = 0;
    // Counts the calls, so the end of the test can tell the one made on opening from any made by
    // switching views.
    service.on("GET", kStatus, [&](const RecordedRequest&) {
        ++statusCalls;
        return FakeResponse::json(200, pendingStatus());
    });
    StationSetupScreen* screen = push(true);
    ASSERT_TRUE(shown<QLabel>(screen, "StationPairCode"));
    ASSERT_TRUE(clickShown(screen, QStringLiteral("StationCreateNew")));
    // Delivers what the click has queued, so the checks see the new view and no widgets of the old
    // one.
    deliverPostedEvents();
    EXPECT_TRUE(screen->isCreatingNew());
    EXPECT_FALSE(shown<QLabel>(screen, "StationPairCode"));
    EXPECT_TRUE(shown<QAbstractButton>(screen, "StationRegister"));
    // The name is suggested from the branch. Its first word stays Arabic although the app runs in
    // English here.
    EXPECT_EQ(screen->stationName(), QStringLiteral("كاشير Main"));

    ASSERT_TRUE(clickShown(screen, QStringLiteral("StationBackToCurrent")));
    deliverPostedEvents();
    EXPECT_FALSE(screen->isCreatingNew());
    EXPECT_TRUE(shown<QLabel>(screen, "StationPairCode"));
    EXPECT_FALSE(shown<QAbstractButton>(screen, "StationBackToCurrent"));
    EXPECT_EQ(statusCalls, 1) << "switching views asks the service nothing";
}

// Every debug, warning and error line while it lives.
class LogCapture {
public:
    // Clears the shared list before taking over the handler, so each capture starts empty. The
    // destructor puts the previous handler back, even when an ASSERT leaves the test early.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because the handler is a plain function and has no object to write to. Captures
    // therefore share one list and must follow one another; two alive at once would mix their
    // lines.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(StationSetupGuard, NoLogLineOrTextShownCarriesTheSecretOrTheQuery) {
    const QString secret = QStringLiteral("kiosk-s3cret-4711");
    // Saved under user 42, the user of session(), and before a page exists, so the page finds the
    // secret while loading and sends it with its status request.
    saveKioskSecret(stores, 42, secret);
    const struct {
        const char* name;
        FakeResponse response;
    } cases[] = {
        {"refused", FakeResponse::json(500, Json::object())},
        {"refused with a message", FakeResponse::json(503, {{"message", "Maintenance"}})},
        {"not JSON", FakeResponse::text(200, "<html>oops</html>", "text/html")},
        {"wrong member", FakeResponse::json(200, {{"has_station", true}, {"station", 5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("GET", kStatus, c.response);
        // Declared before the page, so the capture is in place when loading starts and outlives
        // the page at the end of the round.
        LogCapture log;
        auto screen = std::make_unique<StationSetupScreen>(MobileAuthApi(service.origin()),
                                                           session(true), stores);
        ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
        // Checks first that the secret was really in the query. Without this, its absence from the
        // log and the error text would prove nothing.
        ASSERT_EQ(service.requestsTo("GET", kStatus).back().query, "secret=" + secret.toStdString())
            << "the secret did travel";
        EXPECT_FALSE(screen->error().isEmpty());
        EXPECT_FALSE(screen->error().contains(secret));
        EXPECT_FALSE(screen->error().contains(QStringLiteral("secret=")));
        // There must be lines to search, since the loop below passes on an empty list.
        EXPECT_FALSE(LogCapture::lines().isEmpty()) << "the failure is logged";
        for (const QString& line : LogCapture::lines()) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("secret="))) << line.toStdString();
        }
    }

    // No service at all: the network failure's text names no query either.
    service.stop();
    // The captures of the loop ended with their rounds, and this one clears the list, so the lines
    // searched below come from the failed connection.
    LogCapture log;
    auto screen = std::make_unique<StationSetupScreen>(MobileAuthApi(service.origin()),
                                                       session(true), stores);
    ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
    EXPECT_FALSE(screen->error().isEmpty());
    EXPECT_FALSE(screen->error().contains(secret));
    EXPECT_FALSE(LogCapture::lines().isEmpty());
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret="))) << line.toStdString();
    }
}

} // namespace
