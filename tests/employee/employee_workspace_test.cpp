// The employee workspace against the loopback fake service: overview load with its cache
// fallback and stale-load guard, role tabs and chrome, store switch and profile requests.
#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "commissary/commissary_screen.h"
#include "design_system/count_badge.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/kit_button.h"
#include "design_system/local_cached_image.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_app_bar.h"
#include "employee/employee_error_card.h"
#include "employee/employee_shell.h"
#include "employee/employee_tab_bar.h"
#include "employee/employee_views_stack.h"
#include "employee/home_profile_card.h"
#include "employee/home_view.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_view.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "shared/latest_load_guard.h"
#include "staff/staff_directory_screen.h"
#include "support/app_harness.h"
#include "support/demo_employee_routes.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

using namespace harness;

// These paths are the keys both for arranging an answer with `service.on` and for reading back
// what was sent with `requestsTo`. A test that spelt one differently would set up one route and
// count another.
const std::string kOverview = "/api/v1/employee/overview";
const std::string kSwitch = "/api/v1/employee/switch-store";
const std::string kProfile = "/api/v1/employee/profile-request";

// The overview cache as the workspace sees it, kept in memory and counting what it is asked.
class MemoryOverviewCache : public EmployeeLocalStore {
public:
    // Entries are keyed by store and user together, so one user's overview for store 12 is not
    // found for store 9. A miss is an empty result, not an error.
    QCoro::Task<std::optional<EmployeeOverview>> loadOverview(qint64 cafeId,
                                                              qint64 userId) const override {
        // Counted before the lookup, so a miss counts too. The 401 test relies on this: zero means
        // the cache was not even asked.
        ++loads;
        const auto it = entries.find({cafeId, userId});
        if (it == entries.end())
            co_return std::nullopt;
        co_return it->second;
    }
    QCoro::Task<> saveOverview(qint64 cafeId, EmployeeOverview overview,
                               qint64 userId) const override {
        // A second save under the same key replaces the first, which lets a test tell from the
        // stored name which load was saved last.
        entries[{cafeId, userId}] = std::move(overview);
        co_return;
    }
    mutable std::map<std::pair<qint64, qint64>, EmployeeOverview> entries;
    mutable int loads = 0;
};

// Builds the smallest answer the tests need. Keys in `extra` replace whole top-level values and
// are not merged: passing a `user` object drops the default id and name, so a test that adds a
// portrait has to repeat both.
Json overviewJson(qint64 storeId, Json extra = Json::object()) {
    Json body = {{"store", {{"id", storeId}, {"name", "Store " + std::to_string(storeId)}}},
                 {"user", {{"id", 7}, {"name", "Sara Ali"}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return body;
}

// Lets a test seed the cache from the same JSON it would have the service answer with, so a cached
// and a loaded overview differ only where the test says so.
EmployeeOverview overviewOf(const Json& json) {
    return EmployeeOverview::fromJson(json);
}

// A handler that holds its answer until the test lets it go.
struct Gate {
    // `release` may be called once only, since a second `set_value` throws. Tests hold the gate by
    // `shared_ptr` and handlers capture a copy, so a handler still waiting keeps it alive.
    // Handlers wait at most 30 seconds, so a test that fails before the release does not hang for
    // good.
    std::promise<void> open;
    // A shared future can be waited on more than once, which matters when a gated handler is
    // called for several requests.
    std::shared_future<void> opened = open.get_future().share();
    void release() { open.set_value(); }
};

class WorkspaceTest : public ::testing::Test {
protected:
    // Tests start in English so that tab labels can be compared as plain text. The language is
    // global, so TearDown sets it back to Arabic for whatever runs next.
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 700);
    }
    void TearDown() override {
        // The pages go first and the posted events are delivered next, so widgets waiting for
        // deferred deletion are gone while the fake service and the cache still exist.
        navigator.reset();
        deliverPostedEvents();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Store 12 and user 7 match the defaults of `overviewJson` and form the cache key {12, 7} that
    // the tests look up. The token `tok-1` is what the Authorization header and the log checks
    // look for.
    MobileSession session(std::optional<QString> role = QStringLiteral("cashier"),
                          qint64 store = 12) const {
        MobileSession s;
        s.token = QStringLiteral("tok-1");
        s.name = QStringLiteral("Sara");
        s.userId = 7;
        s.cafeId = store;
        s.role = std::move(role);
        s.origin = service.origin();
        return s;
    }

    // A shown workspace whose first load has ended.
    EmployeeShell* open(MobileSession s, EmployeeShell::SessionChanged changed = {},
                        std::optional<SecureLocalIdentityStore> identity = std::nullopt) {
        // The shell gets the fixture's own cache object, so a test can seed, clear or inspect what
        // the workspace reads and saves. Signing out only raises a counter here, which leaves the
        // shell usable afterwards.
        auto* shell = new EmployeeShell(
            std::move(s), [this] { ++signOuts; }, EmployeeApi(service.origin()), cache, identity,
            std::move(changed));
        navigator->setHome(shell);
        navigator->show();
        // Waiting here means the opening load has already had its answer, so a handler set after
        // `open` meets only later loads. It is EXPECT because ASSERT needs a function returning
        // void.
        EXPECT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
        return shell;
    }

    // An empty result means that no message is showing, so comparing with "" checks that the
    // workspace stayed silent.
    static QString snackOf(EmployeeShell* shell) {
        SnackBarHost* host = shell->page()->snackBars();
        return host->isShowing() ? host->currentText() : QString();
    }

    FakeService service;
    std::shared_ptr<MemoryOverviewCache> cache = std::make_shared<MemoryOverviewCache>();
    std::unique_ptr<PageNavigator> navigator;
    int signOuts = 0;
};

// ---- Tab rules -------------------------------------------------------------------------

TEST(EmployeeTabRules, LabelsByRoleFlagsAndOffline) {
    // This test has no fixture, so it sets the language itself and restores it at the end.
    setAppLanguage(QStringLiteral("en"));
    struct Case {
        const char* name;
        std::optional<QString> role;
        // Platform admin can come from the session or from the user in the overview. The table
        // sets them one at a time to show that either is enough.
        bool sessionAdmin;
        bool userAdmin;
        bool menu;
        bool offline;
        const char* labels;
    };
    // The rows fix a few rules that are easy to break. Role names are compared with case:
    // `Manager` gets just the three basic tabs, while `manager` also gets Staff and Commissary.
    // Going offline removes Menu and nothing else, and the Menu flag alone is enough for a cashier
    // to see that tab.
    const Case cases[] = {
        {"owner", QStringLiteral("owner"), false, false, false, false,
         "Home|Staff|Attendance|Commissary|My Account"},
        {"manager with menu", QStringLiteral("manager"), false, false, true, false,
         "Home|Staff|Attendance|Menu|Commissary|My Account"},
        {"manager offline", QStringLiteral("manager"), false, false, true, true,
         "Home|Staff|Attendance|Commissary|My Account"},
        {"Manager spelt with a capital", QStringLiteral("Manager"), false, false, false, false,
         "Home|Attendance|My Account"},
        {"Manager but platform admin", QStringLiteral("Manager"), true, false, false, false,
         "Home|Staff|Attendance|Commissary|My Account"},
        {"user platform admin", QStringLiteral("staff"), false, true, false, false,
         "Home|Staff|Attendance|Commissary|My Account"},
        {"driver", QStringLiteral("driver"), false, false, false, false,
         "Home|Attendance|Commissary|My Account"},
        {"commissary officer", QStringLiteral("commissary_officer"), false, false, false, false,
         "Home|Attendance|Commissary|My Account"},
        {"branch receiver", QStringLiteral("branch_receiver"), false, false, false, false,
         "Home|Attendance|Commissary|My Account"},
        {"cashier with menu", QStringLiteral("cashier"), false, false, true, false,
         "Home|Attendance|Menu|My Account"},
        {"cashier with menu offline", QStringLiteral("cashier"), false, false, true, true,
         "Home|Attendance|My Account"},
        {"no role", std::nullopt, false, false, false, false, "Home|Attendance|My Account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobileSession s;
        s.role = c.role;
        s.isPlatformAdmin = c.sessionAdmin;
        // The overview carries just the two flags under test, so a difference between rows comes
        // from the role, these flags or the offline state.
        const EmployeeOverview overview = overviewOf(
            {{"user", {{"is_platform_admin", c.userAdmin}}}, {"can_view_menu_admin", c.menu}});
        QStringList labels;
        for (EmployeeTab tab : employeeTabs(EmployeeTabRules::of(s, &overview, c.offline)))
            labels.append(employeeTabLabel(tab));
        EXPECT_EQ(labels.join(QLatin1Char('|')), QString::fromLatin1(c.labels));
    }
    // Without an overview there is no Menu, whatever else holds.
    MobileSession manager;
    // Menu depends on a flag that only an overview carries, so even a manager has no such tab
    // before one is there.
    manager.role = QStringLiteral("manager");
    EXPECT_FALSE(EmployeeTabRules::of(manager, nullptr, false).menuTabVisible);
    setAppLanguage(QStringLiteral("ar"));
}

TEST_F(WorkspaceTest, GoingOfflineOnMenuShowsTheTabAtTheSameIndex) {
    struct Case {
        const char* role;
        int menuIndex;
        const char* after;
    };
    // Offline the Menu tab drops out and later tabs move up by one. A manager's list of six has
    // Menu at 3 and Commissary at 4, so index 3 then shows Commissary. A cashier's list of four
    // has Menu at 2, and index 2 then shows My Account.
    for (const Case& c : {Case{"manager", 3, "Commissary"}, Case{"cashier", 2, "My Account"}}) {
        SCOPED_TRACE(c.role);
        service.on("GET", kOverview,
                   FakeResponse::json(200, overviewJson(12, {{"can_view_menu_admin", true}})));
        EmployeeShell* shell = open(session(QString::fromLatin1(c.role)));
        shell->selectTab(c.menuIndex);
        EXPECT_EQ(shell->tabLabels().value(shell->shownIndex()), "Menu");
        // A later `on` for the same route replaces the earlier answer. This is how the tests make
        // a working service fail between two loads.
        service.on("GET", kOverview, FakeResponse::json(500, Json::object()));
        runTask(shell->loadData());
        EXPECT_TRUE(shell->isOffline());
        EXPECT_EQ(shell->selectedIndex(), c.menuIndex) << "the choice itself stays";
        EXPECT_EQ(shell->tabLabels().value(shell->shownIndex()), c.after);
        // The bar has to mark the tab actually shown. The selected index is the remembered choice
        // and may name a tab that has since gone.
        EXPECT_EQ(shell->tabBar()->currentIndex(), shell->shownIndex());
    }
}

// ---- Loads -----------------------------------------------------------------------------

TEST_F(WorkspaceTest, SuccessfulLoadShowsTheTabsAndSavesTheCache) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session());
    ASSERT_TRUE(shell->overview().has_value());
    EXPECT_FALSE(shell->isOffline());
    EXPECT_EQ(shell->bodyContent(), shell->views());
    EXPECT_TRUE(shell->views()->isVisible());
    EXPECT_TRUE(shell->tabBar()->isVisible());
    EXPECT_EQ(shell->tabLabels().join(QLatin1Char('|')), "Home|Attendance|My Account");
    // The save is waited for, as the end of loading does not by itself tell that the entry is
    // already written.
    ASSERT_TRUE(waitUntil([&] { return cache->entries.count({12, 7}) == 1; }));
    EXPECT_EQ(cache->entries.at({12, 7}).store.name, "Store 12");
    const auto requests = service.requestsTo("GET", kOverview);
    // Opening the workspace must cost exactly one request; a second would mean that two paths both
    // start the first load.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");
}

// Follows the fallbacks in order: the cached overview first, then the one on screen if it belongs
// to the session's store, and the error if neither can be used. Each stage removes what the stage
// before relied on.
TEST_F(WorkspaceTest, FailedLoadsFallBackToWhatCanBeShown) {
    // The cache holds an overview: it is shown offline, without a message.
    cache->entries[{12, 7}] = overviewOf(overviewJson(12, {{"requests", Json::array()}}));
    cache->entries.at({12, 7});
    service.on("GET", kOverview, FakeResponse::json(500, Json::object()));
    EmployeeShell* cached = open(session());
    ASSERT_TRUE(cached->overview().has_value());
    EXPECT_EQ(cached->overview()->store.name, "Store 12");
    EXPECT_TRUE(cached->isOffline());
    EXPECT_FALSE(cached->error().has_value());
    EXPECT_EQ(cached->bodyContent(), cached->views());
    EXPECT_EQ(snackOf(cached), "");

    // Nothing cached, but the same store is on screen: it stays, offline.
    cache->entries.clear();
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* same = open(session(QStringLiteral("cashier"), 12));
    // A 200 whose body cannot be parsed has to count as a failed load, just like a 5xx answer.
    service.on("GET", kOverview, FakeResponse::text(200, "not json"));
    // The opening load succeeded and saves its overview under {12, 7}. Without this the reload
    // could be answered from the cache, and the fallback to the overview on screen would go
    // untested.
    cache->entries.clear();
    runTask(same->loadData());
    ASSERT_TRUE(same->overview().has_value());
    EXPECT_TRUE(same->isOffline());
    EXPECT_EQ(same->bodyContent(), same->views());

    // An overview of another store on screen is not passed off as this one's.
    cache->entries.clear();
    // The session is for store 12 but the answer describes store 99. When the next load fails, the
    // ids do not match, so the overview is cleared instead of being shown offline as store 12.
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(99)));
    EmployeeShell* other = open(session(QStringLiteral("cashier"), 12));
    cache->entries.clear();
    service.on("GET", kOverview, FakeResponse::json(503, Json::object()));
    runTask(other->loadData());
    EXPECT_FALSE(other->overview().has_value());
    // This message is Arabic although the language is English. The error card's title, by
    // contrast, follows the language.
    EXPECT_EQ(other->error().value_or(QString()), "تعذّر تحميل البيانات. اتصل بالإنترنت أول مرة.");
}

TEST_F(WorkspaceTest, NothingToShowGivesTheErrorCardWithRetryAndSignOut) {
    service.on("GET", kOverview, FakeResponse::json(500, Json::object()));
    EmployeeShell* shell = open(session());
    // The cast gives null if the body is anything but the error card, so this also checks which of
    // the possible bodies is shown.
    auto* card = qobject_cast<EmployeeErrorCard*>(shell->bodyContent());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->messageLabel()->text(), "تعذّر تحميل البيانات. اتصل بالإنترنت أول مرة.");
    EXPECT_EQ(card->titleLabel()->text(), "Unable to Refresh");
    EXPECT_FALSE(shell->tabBar()->isVisible());

    card->signOutButton()->click();
    EXPECT_EQ(signOuts, 1);
    // The answer is changed before the click because the click itself starts the load.
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    card->retryButton()->click();
    // Both conditions are needed: the overview shows that the retry succeeded, and the end of
    // loading that the body has settled before it is compared.
    ASSERT_TRUE(waitUntil([&] { return shell->overview().has_value() && !shell->isLoading(); }));
    EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 2u);
    EXPECT_EQ(shell->bodyContent(), shell->views());
}

TEST_F(WorkspaceTest, UnauthorisedBackgroundLoadSignsOutOnceAndKeepsTheTabs) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session(QStringLiteral("manager")));
    const QStringList before = shell->tabLabels();
    // A 401 means the session is no longer accepted, so neither the cache nor offline mode
    // applies. The shell only calls the sign-out callback and leaves the tabs as they are, since
    // what follows is up to its owner.
    service.on("GET", kOverview, FakeResponse::json(401, Json::object()));
    runTask(shell->loadData(true));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(cache->loads, 0) << "a 401 does not fall back to the cache";
    EXPECT_FALSE(shell->isOffline());
    EXPECT_EQ(shell->tabLabels(), before);
    EXPECT_EQ(shell->bodyContent(), shell->views());
}

TEST_F(WorkspaceTest, LoadStartedBeforeAStoreSwitchIsDroppedEvenWhenItSucceeds) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    auto gate = std::make_shared<Gate>();
    bool earlyDone = false;
    std::optional<QString> shownWhenTold;
    // Declared before `open` because the callback captures it by reference. The callback runs only
    // during the later switch, when the pointer has been assigned.
    EmployeeShell* shell = nullptr;
    // The old store's answer arrives while the opener is being told of the switch: no load
    // for the new session has begun yet, only the session has been replaced.
    shell = open(session(), [&](MobileSession) -> QCoro::Task<> {
        // The order is the point of the test. The session is already replaced when this callback
        // runs; releasing the gate lets the old load finish now, and the name on screen is read
        // before the switch goes on to load the new store.
        gate->release();
        // EXPECT and not ASSERT, because ASSERT expands to a plain `return`, which a coroutine
        // does not allow.
        EXPECT_TRUE(waitUntil([&] { return earlyDone; }));
        shownWhenTold = shell->overview() ? shell->overview()->store.name : QString();
        co_return;
    });
    // Raised by the request handler and read by the test while that handler is still blocked,
    // hence atomic.
    std::atomic<int> calls{0};
    service.on("GET", kOverview, [gate, &calls](const RecordedRequest&) {
        // The handler is installed after `open`, so call 0 is the early background load. It alone
        // is held back and marked `late`; the load after the switch gets store 9 at once.
        if (calls++ == 0) {
            gate->opened.wait_for(std::chrono::seconds(30));
            Json late = overviewJson(12);
            late["store"]["name"] = "late";
            return FakeResponse::json(200, late);
        }
        return FakeResponse::json(200, overviewJson(9));
    });
    service.on("POST", kSwitch, FakeResponse::json(200, {{"token", "tok-9"}, {"cafe_id", 9}}));
    // Arguments, not captures: a coroutine's frame keeps its parameters, not the lambda.
    auto early = [](EmployeeShell* target, bool* done) -> QCoro::Task<> {
        co_await target->loadData(true);
        *done = true;
    }(shell, &earlyDone);
    // The early request must have reached the service before the switch starts. Otherwise the
    // background load could be skipped because of the switch, and there would be no late answer to
    // drop.
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    runTask(shell->handleSwitchStore(9));
    runTask(std::move(early));
    EXPECT_EQ(shownWhenTold, "Store 12") << "the old store's answer came too late";
    ASSERT_TRUE(shell->overview().has_value());
    EXPECT_EQ(shell->overview()->store.id, 9);
    EXPECT_EQ(shell->session().cafeId, 9);
    // A dropped load must not write to the cache either. The entry for store 12 is still the one
    // from the opening load, not the one named `late`.
    EXPECT_EQ(cache->entries.count({12, 7}), 1u);
    EXPECT_NE(cache->entries.at({12, 7}).store.name, "late");
}

TEST_F(WorkspaceTest, LatestLoadGuardCountsAReplacedSubjectAsAnother) {
    LatestLoadGuard guard;
    // `begin` hands out a ticket and makes the earlier ones stale, so of two overlapping loads
    // only the newer may show its result.
    const auto first = guard.begin();
    EXPECT_TRUE(guard.isCurrent(first));
    const auto second = guard.begin();
    EXPECT_FALSE(guard.isCurrent(first));
    EXPECT_TRUE(guard.isCurrent(second));
    // Makes the current ticket stale without starting a new load. A store switch needs this,
    // because there is a stretch in which the session has changed and no newer load has begun.
    guard.replaceSubject();
    EXPECT_FALSE(guard.isCurrent(second)) << "even when the new subject looks the same";
}

TEST_F(WorkspaceTest, BackgroundLoadsWaitForNoForegroundLoadOrSwitch) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session());
    service.clearRequests();

    auto gate = std::make_shared<Gate>();
    service.on("GET", kOverview, [gate](const RecordedRequest&) {
        gate->opened.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(200, overviewJson(12));
    });
    // The task starts running as soon as it is created, so the load is under way before anything
    // awaits it. The wait below makes sure that its request is at the gate.
    QCoro::Task<> foreground = shell->loadData();
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("GET", kOverview).size() == 1; }));
    // Runs to its end while the gate is still closed. If it sent a request of its own, the count
    // after the release would be 2.
    runTask(shell->loadData(true));
    gate->release();
    runTask(std::move(foreground));
    EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 1u) << "skipped while loading";

    service.clearRequests();
    auto switchGate = std::make_shared<Gate>();
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    // The switch is made to fail so that no reload for a new store follows it. Any overview
    // request seen at the end could then only come from a load that should have been skipped.
    service.on("POST", kSwitch, [switchGate](const RecordedRequest&) {
        switchGate->opened.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(500, Json::object());
    });
    QCoro::Task<> switching = shell->handleSwitchStore(9);
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kSwitch).size() == 1; }));
    EXPECT_TRUE(shell->isSwitchingStore());
    runTask(shell->loadData(true));
    switchGate->release();
    runTask(std::move(switching));
    EXPECT_TRUE(service.requestsTo("GET", kOverview).empty()) << "skipped while switching";
}

// ---- Attendance badge ------------------------------------------------------------------

TEST_F(WorkspaceTest, AttendanceBadgeOverrideCountsAndOffline) {
    // Both numbers are present and differ, 7 and 3, so the badge shows which of them takes
    // precedence.
    service.on("GET", kOverview,
               FakeResponse::json(200, overviewJson(12, {{"pending_attendance_count", 7},
                                                         {"pending_attendance_reviews", 3}})));
    EmployeeShell* shell = open(session());
    EXPECT_EQ(shell->attendanceBadge(), 7) << "the count before the reviews";
    // Zero is a real value for the override and not the same as having none. Treating it as unset
    // would bring the 7 back.
    shell->reportPendingCount(0);
    EXPECT_EQ(shell->attendanceBadge(), 0) << "an override of 0 wins";
    // Index 1 is Attendance for a cashier, whose tabs are Home, Attendance and My Account.
    EXPECT_EQ(shell->tabBar()->badge(1), 0);
    runTask(shell->loadData(true));
    EXPECT_EQ(shell->attendanceBadge(), 7) << "the next load clears the override";
    EXPECT_EQ(shell->tabBar()->badge(1), 7);
    service.on("GET", kOverview, FakeResponse::json(500, Json::object()));
    // The cached overview also has 7 pending, so the 0 expected below comes from being offline and
    // not from missing data.
    cache->entries[{12, 7}] = overviewOf(overviewJson(12, {{"pending_attendance_count", 7}}));
    runTask(shell->loadData(true));
    EXPECT_TRUE(shell->isOffline());
    EXPECT_EQ(shell->attendanceBadge(), 0) << "offline shows none";
}

TEST(EmployeeTabBarBadge, NumberBelowAHundredElseCapped) {
    setAppLanguage(QStringLiteral("en"));
    struct Case {
        int count;
        int badge;
        const char* text;
    };
    // The bar keeps the true number and only the text is capped: 99 stays "99", while 100 and 250
    // both read "99+" with their badge values unchanged.
    for (const Case& c :
         {Case{0, 0, ""}, Case{99, 99, "99"}, Case{100, 100, "99+"}, Case{250, 250, "99+"}}) {
        SCOPED_TRACE(c.count);
        EmployeeTabBar bar;
        EmployeeTabBar::Args args;
        args.labels = {QStringLiteral("Home"), QStringLiteral("Staff"),
                       QStringLiteral("Attendance"), QStringLiteral("My Account")};
        // With Staff present, Attendance moves from index 1 to index 2, and the badge has to move
        // with it.
        args.staffTabVisible = true;
        args.attendanceBadge = c.count;
        bar.update(args);
        EXPECT_EQ(bar.badge(2), c.badge) << "the Attendance tab after Staff";
        EXPECT_EQ(bar.badge(0), 0);
        if (c.badge > 0)
            EXPECT_EQ(countBadgeText(bar.badge(2)), QString::fromLatin1(c.text));
        EXPECT_EQ(bar.tabs().at(2).iconName, "clock");
    }
    setAppLanguage(QStringLiteral("ar"));
}

TEST_F(WorkspaceTest, SelectingHomeWithReviewsStartsOneBackgroundLoad) {
    struct Case {
        const char* name;
        Json extra;
        bool reloads;
    };
    // The first case turns on the field being present and not on its value: 0 reviews still lead
    // to a reload, while an answer without the field does not.
    const Case cases[] = {
        {"reviews present (0 counts)", {{"pending_attendance_reviews", 0}}, true},
        {"team attendance", {{"can_view_team_attendance", true}}, true},
        {"neither", Json::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12, c.extra)));
        EmployeeShell* shell = open(session());
        // The same overview under another store name, so the test can see that the reload's answer
        // has reached the shell and not just that a request went out.
        Json reloaded = overviewJson(12, c.extra);
        reloaded["store"]["name"] = "reloaded";
        service.on("GET", kOverview, FakeResponse::json(200, reloaded));
        service.clearRequests();
        shell->selectTab(0); // already on Home: nothing
        shell->selectTab(1);
        shell->selectTab(0);
        if (c.reloads) {
            ASSERT_TRUE(waitUntil([&] { return shell->overview()->store.name == "reloaded"; }));
            // Of the three selections only the return from tab 1 to Home may load. Choosing Home
            // while already there, and leaving it, must send nothing.
            EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 1u);
            EXPECT_EQ(shell->bodyContent(), shell->views()) << "a background load, no skeleton";
        } else {
            // There is no event to wait for when nothing should happen, so the test runs a load of
            // its own. One started by the selection would show up as a second request.
            runTask(shell->loadData());
            EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 1u) << "only the one asked";
        }
        EXPECT_EQ(shell->selectedIndex(), 0);
    }
}

// ---- Store switch ----------------------------------------------------------------------

TEST_F(WorkspaceTest, StoreSwitchAnswers) {
    // A second service, so that one case can move the session to another origin and the test can
    // see that the shell really uses it.
    FakeService other;
    struct Case {
        const char* name;
        Json answer;
        bool switches;
        // Compared only in cases that switch. The failing cases leave it empty and are checked
        // against the old store 12 instead.
        std::optional<qint64> store;
        const char* message;
        bool sessionChangeFails = false;
    };
    const std::string otherOrigin = other.origin().toString().toStdString();
    // In the first case `cafe_id` 9 wins over the store object's id 5, though the name still comes
    // from that object. A wrongly typed token or role, a missing store id or a refused origin
    // rejects the whole answer. The marks U+2068 and U+2069 isolate the store name, so a Latin
    // name keeps its own direction within the Arabic sentence.
    const Case cases[] = {
        {"cafe_id",
         {{"token", "tok-9"}, {"cafe_id", 9}, {"store", {{"id", 5}, {"name", "Nine"}}}},
         true,
         9,
         "تم الانتقال إلى \u2068Nine\u2069"},
        {"store object",
         {{"token", "tok-9"}, {"store", {{"id", 9}, {"name", "Mansour"}}}},
         true,
         9,
         "تم الانتقال إلى \u2068Mansour\u2069"},
        {"empty name",
         {{"token", "tok-9"}, {"store", {{"id", 9}, {"name", ""}}}},
         true,
         9,
         "تم تغيير المتجر بنجاح"},
        {"no name", {{"token", "tok-9"}, {"cafe_id", 9}}, true, 9, "تم تغيير المتجر بنجاح"},
        {"no token", {{"cafe_id", 9}}, false, std::nullopt, "تعذّر الانتقال إلى المتجر."},
        {"no store id",
         {{"token", "tok-9"}, {"store", "x"}},
         false,
         std::nullopt,
         "تعذّر الانتقال إلى المتجر."},
        {"token not text",
         {{"token", 5}, {"cafe_id", 9}},
         false,
         std::nullopt,
         "تعذّر الانتقال إلى المتجر."},
        {"refused origin",
         {{"token", "tok-9"}, {"cafe_id", 9}, {"origin", "http://shop.example"}},
         false,
         std::nullopt,
         "تعذّر الانتقال إلى المتجر."},
        {"role not text",
         {{"token", "tok-9"}, {"cafe_id", 9}, {"role", 3}},
         false,
         std::nullopt,
         "تعذّر الانتقال إلى المتجر."},
        {"session change fails",
         {{"token", "tok-9"}, {"cafe_id", 9}},
         true,
         9,
         "تعذّر الانتقال إلى المتجر.",
         true},
        {"new origin and role",
         {{"token", "tok-9"},
          {"cafe_id", 9},
          {"origin", otherOrigin},
          {"role", "manager"},
          {"is_platform_admin", true}},
         true,
         9,
         "تم تغيير المتجر بنجاح"},
    };
    // The expected messages are the same Arabic texts under both languages, so they do not depend
    // on the app language.
    for (const char* language : {"en", "ur"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.name);
            setAppLanguage(QString::fromLatin1(language));
            service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
            other.on("GET", kOverview, FakeResponse::json(200, overviewJson(9)));
            service.on("POST", kSwitch, FakeResponse::json(200, c.answer));
            // Fresh for each case, so an identity saved by an earlier case cannot make the check
            // inside the callback pass.
            Stores stores;
            std::vector<MobileSession> changed;
            std::vector<std::optional<LocalIdentityRecord>> identityAtChange;
            const bool fail = c.sessionChangeFails;
            MobileSession start = session();
            // These three flags start out true so that the test can see the switch clear them.
            // They belong to the old store's session and are not carried over.
            start.isKiosk = true;
            start.canViewMenu = true;
            start.canManageMenu = true;
            EmployeeShell* shell = open(
                start,
                [&, fail](MobileSession s) -> QCoro::Task<> {
                    // Reading the stored identity inside the callback proves the order: the new
                    // session is saved before the opener hears of it. A check after the switch
                    // could not tell the two orders apart.
                    identityAtChange.push_back(stores.identityStore().loadCurrent());
                    changed.push_back(s);
                    // By now the session has been replaced and saved. The failure only changes the
                    // message: the shell stays on store 9 with `tok-9` and does not return to the
                    // old store.
                    if (fail)
                        throw StateError(QStringLiteral("no origin"));
                    co_return;
                },
                stores.identityStore());
            // Set only after `open`, so the workspace starts on store 12 and the load after the
            // switch gets store 9.
            service.on("GET", kOverview, FakeResponse::json(200, overviewJson(9)));
            service.clearRequests();
            runTask(shell->handleSwitchStore(9));
            EXPECT_FALSE(shell->isSwitchingStore());
            EXPECT_EQ(snackOf(shell), QString::fromUtf8(c.message));
            const auto sent = service.requestsTo("POST", kSwitch);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].json(), Json({{"store_id", 9}}));
            // A rejected answer must leave no trace: the store and token stay as they were and the
            // opener is not told.
            if (!c.switches) {
                EXPECT_EQ(shell->session().cafeId, 12);
                EXPECT_EQ(shell->session().token, "tok-1");
                EXPECT_TRUE(changed.empty());
                continue;
            }
            EXPECT_EQ(shell->session().cafeId, c.store);
            EXPECT_EQ(shell->session().token, "tok-9");
            // Name and user id are kept from the old session, as the answers carry neither. The
            // role is kept as well unless the answer names one, which is why the other cases still
            // expect `cashier`.
            EXPECT_EQ(shell->session().name, "Sara");
            EXPECT_EQ(shell->session().userId, 7);
            EXPECT_FALSE(shell->session().isKiosk);
            EXPECT_FALSE(shell->session().canViewMenu);
            EXPECT_FALSE(shell->session().canManageMenu);
            ASSERT_EQ(changed.size(), 1u);
            ASSERT_EQ(identityAtChange.size(), 1u);
            ASSERT_TRUE(identityAtChange[0].has_value()) << "saved before the opener is told";
            EXPECT_EQ(identityAtChange[0]->cafeId, 9);
            EXPECT_EQ(identityAtChange[0]->token, "tok-9");
            if (std::string(c.name) == "new origin and role") {
                EXPECT_EQ(shell->session().origin, other.origin());
                EXPECT_EQ(shell->session().role, "manager");
                EXPECT_TRUE(shell->session().isPlatformAdmin);
                EXPECT_EQ(shell->origin(), other.origin());
            } else {
                EXPECT_EQ(shell->session().role, "cashier");
            }
        }
    }
}

TEST_F(WorkspaceTest, AfterASwitchHomeOpensAtItsTop) {
    // Lower than the fixture's 700, to make Home taller than its view. With nothing to scroll, the
    // position would be 0 whatever the code did, hence the check on the maximum below.
    navigator->resize(900, 620);
    const Json stores =
        Json::array({{{"id", 12}, {"name", "Store 12"}}, {{"id", 9}, {"name", "Nine"}}});
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12, {{"stores", stores}})));
    EmployeeShell* shell = open(session(QStringLiteral("manager")));
    auto* home = qobject_cast<HomeView*>(shell->views()->body(EmployeeTab::Home));
    ASSERT_NE(home, nullptr);
    ASSERT_GT(home->verticalScrollBar()->maximum(), 0) << "the tab must scroll here";
    // The store row of the profile card has the focus, as after choosing in the picker; the
    // second time the tab was scrolled down first.
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "scrolled" : "at the top");
        // The first round goes from store 12 to 9 and the second back to 12, so both rounds are
        // real switches.
        const qint64 target = scrolled ? 12 : 9;
        service.on("POST", kSwitch,
                   FakeResponse::json(
                       200, {{"token", "tok-" + std::to_string(target)}, {"cafe_id", target}}));
        service.on("GET", kOverview,
                   FakeResponse::json(200, overviewJson(target, {{"stores", stores}})));
        // Looked up again in each round and not kept, as a switch may rebuild the contents of the
        // profile card.
        QWidget* storeRow = home->profileCard()->findChild<QWidget*>("HomeProfileStore");
        ASSERT_NE(storeRow, nullptr);
        // Qt gives a widget the keyboard focus only within the active window, so the window is
        // activated first.
        navigator->activateWindow();
        storeRow->setFocus(Qt::MouseFocusReason);
        if (scrolled)
            home->verticalScrollBar()->setValue(home->verticalScrollBar()->maximum());
        runTask(shell->handleSwitchStore(target));
        // Work queued during the switch, such as handling the focus, could still move the view. It
        // is delivered before the position is read.
        deliverPostedEvents();
        EXPECT_EQ(home->verticalScrollBar()->value(), 0);
        // The same Home widget must survive the switch. A newly built one would start at the top
        // by itself and prove nothing about scrolling.
        EXPECT_EQ(shell->views()->body(EmployeeTab::Home), home);
    }
}

TEST_F(WorkspaceTest, SecondSwitchDuringTheFirstSendsNothing) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session());
    auto gate = std::make_shared<Gate>();
    service.on("POST", kSwitch, [gate](const RecordedRequest&) {
        gate->opened.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(200, {{"token", "tok-9"}, {"cafe_id", 9}});
    });
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(9)));
    QCoro::Task<> first = shell->handleSwitchStore(9);
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kSwitch).size() == 1; }));
    // Returns while the first switch is still held at the gate. A version that queued the second
    // request would show up as a second POST, or as a session on store 5.
    runTask(shell->handleSwitchStore(5));
    EXPECT_TRUE(shell->isSwitchingStore()) << "the second one must not end the first";
    gate->release();
    runTask(std::move(first));
    EXPECT_EQ(service.requestsTo("POST", kSwitch).size(), 1u);
    EXPECT_EQ(shell->session().cafeId, 9);
    EXPECT_FALSE(shell->isSwitchingStore());
}

// ---- Profile-change requests -----------------------------------------------------------

QStringList& debugLines() {
    static QStringList lines;
    return lines;
}

// The message type is ignored, so text of any severity is collected and the checks for leaked data
// cover all of it.
void recordDebug(QtMsgType, const QMessageLogContext&, const QString& text) {
    debugLines().append(text);
}

TEST_F(WorkspaceTest, ProfileChangeRequests) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session());
    struct Case {
        const char* name;
        std::optional<QString> phone;
        const char* docType;
        Json body;
    };
    // Each document type fills only the field of its own name, and an unknown type such as
    // `selfie` still sends a request, with an empty body. In the phone case the image data is
    // passed too but is left out because the type is empty.
    const Case cases[] = {
        {"portrait", std::nullopt, "portrait", {{"portrait", "AAAA"}}},
        {"front", std::nullopt, "id_front", {{"id_front", "AAAA"}}},
        {"back", std::nullopt, "id_back", {{"id_back", "AAAA"}}},
        {"other type", std::nullopt, "selfie", Json::object()},
        {"phone", QStringLiteral("0555"), "", {{"phone", "0555"}}},
    };
    service.on("POST", kProfile, FakeResponse::json(200, {{"success", true}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        runTask(shell->handleProfileUpdate(c.phone, QString::fromLatin1(c.docType),
                                           QStringLiteral("AAAA")));
        const auto sent = service.requestsTo("POST", kProfile);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].json(), c.body);
        EXPECT_EQ(snackOf(shell), "تم إرسال الطلب بنجاح وبانتظار الموافقة");
        // Requests are cleared at the start of each round, so the one overview load counted here
        // is the reload that follows an accepted request.
        EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 1u) << "reloaded";
    }

    struct Failure {
        const char* name;
        FakeResponse answer;
        bool logged;
    };
    // Only a JSON `true` counts as success; the text "true" does not. An answer of 200 without
    // success shows the failure message but logs nothing, while the refused request surfaces as an
    // error and is logged with its status.
    const Failure failures[] = {
        {"success false", FakeResponse::json(200, {{"success", false}}), false},
        {"success as text", FakeResponse::json(200, {{"success", "true"}}), false},
        {"refused", FakeResponse::json(422, {{"message", "no"}}), true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        service.clearRequests();
        service.on("POST", kProfile, f.answer);
        // Hides the message of the round before. The failure text is the same in each round, so a
        // leftover one could pass for the new one.
        shell->page()->snackBars()->hideCurrent();
        debugLines().clear();
        // Installed only around this one call, and the previous handler is put back before the
        // checks, so that their own output is not collected.
        const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
        runTask(shell->handleProfileUpdate(std::nullopt, QStringLiteral("portrait"),
                                           QStringLiteral("SECRET-IMAGE")));
        qInstallMessageHandler(previous);
        EXPECT_EQ(snackOf(shell), "تعذر إكمال الطلب أو تم اعتماد الوثيقة مسبقاً");
        EXPECT_TRUE(service.requestsTo("GET", kOverview).empty()) << "no reload";
        const QString log = debugLines().join(QLatin1Char('\n'));
        EXPECT_EQ(log.contains("[EmployeeShell] profile update error: MobileAuthFailure(422)"),
                  f.logged)
            << log.toStdString();
        // The log may name the error and its status, but not the image that was sent or the
        // session's token.
        EXPECT_FALSE(log.contains("SECRET-IMAGE"));
        EXPECT_FALSE(log.contains("tok-1"));
    }
}

// ---- Chrome ----------------------------------------------------------------------------

TEST(EmployeeAppBarInitials, FirstLettersOfTheFirstTwoParts) {
    struct Case {
        const char* language;
        const char* name;
        const char* initials;
    };
    // Outer spaces are trimmed and the rest is split at single spaces. "Sara  Ali" with two spaces
    // therefore has an empty second part and gives just "S". A blank name falls back to a letter
    // that depends on the language.
    const Case cases[] = {
        {"en", "  Sara Noor Ali  ", "SN"},
        {"ar", " سارة نور علي ", "سن"},
        {"en", "Sara", "S"},
        {"en", "Sara  Ali", "S"},
        {"en", "   ", "U"},
        {"ar", "", "أ"},
        {"ur", "", "ا"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " '" + c.name + "'");
        setAppLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(EmployeeAppBar::initials(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.initials));
    }
    setAppLanguage(QStringLiteral("ar"));
}

TEST_F(WorkspaceTest, ChromeByLanguage) {
    struct Case {
        const char* language;
        bool avatarLeads;
        const char* errorTitle;
        const char* retry;
    };
    // Urdu is written from right to left as Arabic is, yet here it gets the English layout and
    // texts. The choice depends on the language being Arabic and not on the writing direction.
    for (const Case& c : {Case{"ar", true, "تعذّر تحديث البيانات", "إعادة المحاولة"},
                          Case{"en", false, "Unable to Refresh", "Retry"},
                          Case{"ur", false, "Unable to Refresh", "Retry"}}) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        service.on("GET", kOverview, FakeResponse::json(500, Json::object()));
        EmployeeShell* shell = open(session());
        EXPECT_EQ(shell->appBar()->avatarLeads(), c.avatarLeads);
        // Checks the actual order in the bar and not just the flag. The cast gives both branches
        // of the conditional a common type.
        EXPECT_EQ(shell->appBar()->leading(),
                  c.avatarLeads ? shell->appBar()->avatar()
                                : static_cast<QWidget*>(shell->appBar()->refreshButton()));
        auto* card = qobject_cast<EmployeeErrorCard*>(shell->bodyContent());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->titleLabel()->text(), QString::fromUtf8(c.errorTitle));
        EXPECT_EQ(card->retryButton()->text(), QString::fromUtf8(c.retry));
    }
}

TEST_F(WorkspaceTest, RefreshDisabledWhileLoadingAvatarStillOpensMyAccount) {
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
    EmployeeShell* shell = open(session(QStringLiteral("manager")));
    auto gate = std::make_shared<Gate>();
    service.on("GET", kOverview, [gate](const RecordedRequest&) {
        gate->opened.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(200, overviewJson(12));
    });
    // Loading is already true right after the call, since the task runs up to its first wait at
    // once. The button must be disabled from that moment.
    QCoro::Task<> loading = shell->loadData();
    EXPECT_TRUE(shell->isLoading());
    EXPECT_FALSE(shell->appBar()->refreshButton()->isEnabled());
    // A real mouse click in place of `selectTab`, to show that the avatar itself still takes input
    // while the refresh button is disabled.
    QTest::mouseClick(shell->appBar()->avatar(), Qt::LeftButton, {},
                      shell->appBar()->avatar()->rect().center());
    EXPECT_EQ(shell->selectedIndex(), 4) << "My Account of a manager's five tabs";
    gate->release();
    runTask(std::move(loading));
    EXPECT_TRUE(shell->appBar()->refreshButton()->isEnabled());
    EXPECT_EQ(shell->appBar()->title(), "My Account");
    // "SA" comes from "Sara Ali" in the overview. The session's name is just "Sara" and would give
    // "S".
    EXPECT_EQ(shell->appBar()->initialsLabel()->text(), "SA");
}

TEST_F(WorkspaceTest, AvatarTokenOriginAndRelativePortrait) {
    service.on(
        "GET", kOverview,
        FakeResponse::json(
            200,
            overviewJson(
                12, {{"user", {{"id", 7}, {"name", "Sara"}, {"portrait_url", "/media/p.png"}}}})));
    EmployeeShell* shell = open(session());
    // A portrait path starting with a slash is joined to the service's origin, giving a complete
    // address for the image.
    EXPECT_EQ(shell->appBar()->avatarImage()->url(),
              service.origin().toString() + QStringLiteral("/media/p.png"));
}

TEST_F(WorkspaceTest, MenuAndCommissaryAreBuiltAnewEachTime) {
    service.on("GET", kOverview,
               FakeResponse::json(200, overviewJson(12, {{"can_view_menu_admin", true}})));
    EmployeeShell* shell = open(session(QStringLiteral("manager")));
    // Searches again on each call, so it reports the page that exists now and not one found
    // earlier.
    const auto menuView = [&] { return shell->views()->findChild<MenuAdminView*>(); };
    EXPECT_EQ(menuView(), nullptr) << "only while its tab is shown";
    shell->selectTab(3);
    // A QPointer becomes null when its object is deleted, which is how the test sees that the page
    // is really gone and not merely hidden.
    QPointer<MenuAdminView> first = menuView();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->api()->origin(), service.origin());
    shell->selectTab(0);
    // The discarded page may only be scheduled for deletion, so the pending events have to run
    // before the pointer is checked.
    deliverPostedEvents();
    EXPECT_TRUE(first.isNull()) << "leaving the tab discards it";
    shell->selectTab(3);
    QPointer<MenuAdminView> second = menuView();
    ASSERT_NE(second, nullptr);

    shell->selectTab(4);
    deliverPostedEvents();
    QPointer<CommissaryScreen> commissary = shell->views()->findChild<CommissaryScreen*>();
    ASSERT_NE(commissary, nullptr);
    EXPECT_EQ(commissary->session().cafeId, 12);
    // Hidden tabs keep their state.
    QWidget* staff = shell->views()->body(EmployeeTab::Staff);
    ASSERT_NE(staff, nullptr);

    service.on("POST", kSwitch, FakeResponse::json(200, {{"token", "tok-9"}, {"cafe_id", 9}}));
    // The new store also allows Menu, so the manager's tab list is unchanged and index 4 is still
    // Commissary after the switch.
    service.on("GET", kOverview,
               FakeResponse::json(200, overviewJson(9, {{"can_view_menu_admin", true}})));
    runTask(shell->handleSwitchStore(9));
    deliverPostedEvents();
    EXPECT_TRUE(commissary.isNull()) << "a new store gets a new page";
    auto* next = shell->views()->findChild<CommissaryScreen*>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->session().cafeId, 9);
    // Staff must be the same widget as before, unlike Commissary. It is kept across the switch, so
    // it has to be given the new session, which the store id and token below confirm.
    EXPECT_EQ(shell->views()->body(EmployeeTab::Staff), staff);
    // The directory stays and follows the new store.
    auto* directory = qobject_cast<StaffDirectoryScreen*>(staff);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->session().cafeId, 9);
    EXPECT_EQ(directory->client().token(), QStringLiteral("tok-9"));
}

} // namespace

namespace {

TEST(EmployeeDemoRoutes, ProfileRequestIsListedByTheNextOverview) {
    FakeService service;
    DemoEmployee owner;
    owner.userId = 13;
    owner.name = "Layla";
    owner.role = "owner";
    owner.storeId = 1;
    owner.stores = {{1, "Cafe"}, {2, "Kitchen"}};
    // The owner is captured by reference, so changes made to it later in the test show in the next
    // overview. Any token but "t" yields no employee, which the client sees as an authentication
    // failure.
    installEmployeeDemo(service, [&owner](const std::string& token) -> std::optional<DemoEmployee> {
        if (token != "t")
            return std::nullopt;
        return owner;
    });
    const EmployeeApi api(service.origin());
    EmployeeOverview before = runTask(api.fetchOverview("t"));
    ASSERT_TRUE(before.profile.has_value());
    EXPECT_EQ(before.profile->pending_requests, 0);
    EXPECT_TRUE(before.can_view_menu_admin);
    EXPECT_EQ(before.stores.size(), 2u);
    // The owner's current store has id 1, the first in the list, so the first entry is the one
    // marked.
    EXPECT_TRUE(before.stores[0].is_current);
    // The 2 and 3 are what the demo answers while the owner carries no numbers of its own. Once
    // they are set below, 8 and 1 replace them.
    EXPECT_EQ(before.pending_attendance_reviews, 2) << "no count of the reviews handed in";
    EXPECT_EQ(before.pending_attendance_count, 3) << "no count of the team board handed in";
    owner.pendingReviews = 8;
    owner.pendingAttendance = 1;
    // Only the phone is set, so the request listed afterwards can be recognised by its number.
    EmployeeProfileChange change;
    change.phone = QStringLiteral("0791112222");
    EXPECT_TRUE(runTask(api.requestProfileChange("t", change)));
    const EmployeeOverview after = runTask(api.fetchOverview("t"));
    ASSERT_TRUE(after.profile.has_value());
    // The count goes from 0 to 1 and the request appears in the list as pending: the demo service
    // keeps what was posted and does not just acknowledge it.
    EXPECT_EQ(after.profile->pending_requests, 1);
    EXPECT_EQ(after.pending_attendance_reviews, 8);
    EXPECT_EQ(after.pending_attendance_count, 1) << "the team board's pending items";
    ASSERT_FALSE(after.profile->requests.empty());
    EXPECT_EQ(after.profile->requests[0].status, "pending");
    EXPECT_EQ(after.profile->requests[0].phone, "0791112222");
    EXPECT_THROW(runTask(api.fetchOverview("other")), MobileAuthFailure);
}

} // namespace
