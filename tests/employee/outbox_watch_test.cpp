// The workspace's outbox watch against a real outbox in a temporary folder and the loopback
// fake service: uploads, counts, the pending banner, the reminder and the timer, and checks
// that straddle a store switch.
#include "app/page_navigator.h"
#include "attendance/device/device_storage.h"
#include "attendance/outbox_cipher.h"
#include "attendance/outbox_fixture.h"
#include "attendance/outbox_test_support.h"
#include "design_system/glass_page.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_shell.h"
#include "employee/pending_upload_banner.h"
#include "l10n/app_tr.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "shared/codecs.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPointer>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace outboxTest;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Each path serves both to script the fake service's answers and to count what reached it, so a
// typing slip here would make a count read zero instead of breaking the build.
const std::string kOverview = "/api/v1/employee/overview";
const std::string kSwitch = "/api/v1/employee/switch-store";
const std::string kPunch = "/api/v1/attendance/punch";
const std::string kStatuses = "/api/v1/attendance/outbox-statuses";

// The store name is built from the id, so 12 gives "Store 12". The user id 34 is the one session()
// and owner() use.
Json overviewJson(qint64 storeId) {
    return {{"store", {{"id", storeId}, {"name", "Store " + std::to_string(storeId)}}},
            {"user", {{"id", 34}, {"name", "Sara Ali"}}}};
}

// What the reminder facility was asked to do.
struct ReminderLog {
    // Guards the three records below. calls() takes it too, and the mutex is not recursive, so a
    // test must not call calls() while holding the lock; the tests wait on calls() first and lock
    // afterwards.
    std::mutex mutex;
    std::vector<UtcInstant> scheduled;
    std::vector<QString> shown;
    int cancelled = 0;
    size_t calls() {
        std::lock_guard lock(mutex);
        return scheduled.size() + shown.size() + size_t(cancelled);
    }
};

// Stands in for the platform's notifications and records each schedule, show and cancel instead of
// carrying it out. The reminder service owns this object, so the log is shared: the fixture keeps
// its own pointer and reads the records from there.
class ScriptedNotifications : public LocalNotifications {
public:
    explicit ScriptedNotifications(std::shared_ptr<ReminderLog> log)
        : log_(std::move(log)) {}
    QCoro::Task<> initialize() override { co_return; }
    // Only the due time is kept, since the tests compare when a reminder falls and not what it
    // says.
    QCoro::Task<> schedule(LocalNotification, UtcInstant due) override {
        std::lock_guard lock(log_->mutex);
        log_->scheduled.push_back(due);
        co_return;
    }
    QCoro::Task<> show(LocalNotification notification) override {
        std::lock_guard lock(log_->mutex);
        log_->shown.push_back(notification.body);
        co_return;
    }
    QCoro::Task<> cancel(int) override {
        std::lock_guard lock(log_->mutex);
        ++log_->cancelled;
        co_return;
    }

private:
    std::shared_ptr<ReminderLog> log_;
};

// Holds every punch upload until released; the server thread waits on it.
struct UploadGate {
    std::promise<void> open;
    // A shared future lets several upload handlers wait on the one promise. It is initialised from
    // open, so it has to stay declared after it.
    std::shared_future<void> opened = open.get_future().share();
    // Raised on the server thread and polled by the test, hence atomic. A test that sees it reach
    // 1 knows an upload has arrived and is being held.
    std::atomic<int> waiting{0};
    // Makes release() repeatable. Setting a promise twice throws, and TearDown() releases the gate
    // again after a test has already done so.
    bool released = false;
    void release() {
        if (!released) {
            released = true;
            open.set_value();
        }
    }
};

} // namespace

// Runs a real EmployeeShell against the fake service with its clock fixed at kT0. A test usually
// enrols a device, plants punches, names those to be refused and then calls open(), which returns
// once the first load and, by default, the first check have ended. From there it reads the shell's
// figures, the recorded requests and the reminder log. Upload answers are built on the server
// thread, so the refusals and the gate's counter are shared between threads.
class OutboxWatchTest : public OutboxFixture {
protected:
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 700);
        // These are the defaults for store 12. Tests that move to another store script the
        // overview again before the load that should see it.
        service.on("GET", kOverview, FakeResponse::json(200, overviewJson(12)));
        service.on("POST", kStatuses, FakeResponse::json(200, Json{{"statuses", Json::object()}}));
        // Confirms each punch with 201 and a receipt made from its id, such as "R-op-1", unless
        // refuse() named that id; then the answer is 422 with the given message.
        service.on("POST", kPunch, [this](const RecordedRequest& request) {
            const std::string id = request.json().value("id", "");
            if (gate) {
                ++gate->waiting;
                gate->opened.wait();
            }
            // Locked only after the gate has opened, so held uploads never block refuse(). The
            // refusals are therefore read at release, not when the request arrived.
            std::lock_guard lock(scriptMutex);
            if (auto it = refused.find(id); it != refused.end())
                return FakeResponse::json(422, Json{{"message", it->second}});
            return FakeResponse::json(201, Json{{"operation_id", id}, {"receipt_id", "R-" + id}});
        });
    }
    void TearDown() override {
        // The gate must open before the wait below: a check whose upload is still held could not
        // end, and the wait would run out.
        if (gate)
            gate->release();
        // Checks still running use this fixture's reminder facility and folder.
        if (shown)
            EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isCheckingOutbox(); }));
        // Delivered once while the shell may still exist and again after the navigator is gone, so
        // that work posted by the last check or by the teardown itself does not run into the next
        // test.
        deliverPostedEvents();
        navigator.reset();
        deliverPostedEvents();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Device storage, the planted outbox and the local cache all share this secure store and these
    // preferences, so what a test prepares is what the workspace finds.
    StorageOptions storage() const { return StorageOptions{secure, preferences}; }
    // A scope is made of the origin, the store and the user 34. It has to agree with session(), or
    // the workspace would look in a different outbox from the one plant() filled.
    AttendanceOutboxScope owner(qint64 store = 12) const {
        return AttendanceOutboxScope(service.origin(), store, 34);
    }
    // Prepares a device and binds it under the number 41. The calls nest, so prepare() has
    // finished before bind() starts. Without this step a store counts as having no device and its
    // outbox is left alone.
    void enrol(qint64 store = 12) {
        AttendanceDeviceStorage devices(owner(store), storage(), options().environment);
        runTask(devices.bind(runTask(devices.prepare()), 41));
    }
    // Stores punches that waited the given ages (texts that are no time are kept as given).
    // A time that is no time cannot pass enqueue; such a row is sealed and stored directly,
    // as an older build may have left it.
    void plant(const std::vector<std::pair<QString, QString>>& idsAndTimes, qint64 store = 12) {
        // Opened before the loop and closed after it, so the rows are in place and this handle is
        // gone by the time the workspace opens the outbox itself.
        auto outbox = runTask(openAttendanceOutbox(owner(store), storage(), options()));
        for (const auto& [id, occurredAt] : idsAndTimes) {
            Punch p;
            p.id = id;
            p.cafeId = store;
            // Readable times take the normal route through enqueue(). A text such as "soon" does
            // not parse and falls through to the direct insert.
            if (parseIsoInstant(occurredAt)) {
                p.occurredAt = occurredAt;
                outbox->enqueue(signedOperation(p));
                continue;
            }
            AttendanceOperation op = signedOperation(p);
            // Replaced after signing but before sealing, so both the payload and the fingerprint
            // of the row are made from the unreadable text.
            op.occurredAt = occurredAt;
            // Reads the key the secure store holds for this same scope; a row sealed with another
            // key could not be opened by the workspace. The read is dereferenced unchecked, so the
            // key has to exist by now.
            const QByteArray key = codecs::decodeBase64(*secure->read(outboxKeyName(owner(store))));
            const SealedOperation sealed = OutboxCipher(key, owner(store).id()).seal(op);
            // The payload is binary and goes in as a hexadecimal blob literal, X'...'. The row's
            // scope must be the id the cipher was built with.
            sql(QStringLiteral("INSERT INTO attendance_outbox (scope, id, payload, fingerprint) "
                               "VALUES ('%1', '%2', X'%3', '%4')")
                    .arg(owner(store).id(), id, QString::fromLatin1(sealed.payload.toHex()),
                         sealed.fingerprint));
        }
        outbox->close();
    }
    // Ages count back from kT0, which is also the workspace's clock, so agoText(2h) is read back
    // as exactly two hours however long the test takes.
    static QString agoText(milliseconds age) { return canonicalUtc(at(kT0) - age); }
    // May be called before or after the workspace opens; the lock is needed because the upload
    // handler looks the id up on the server thread.
    void refuse(const std::string& id, const std::string& message) {
        std::lock_guard lock(scriptMutex);
        refused[id] = message;
    }

    // User 34, store 12 and the service's origin match owner(). Passing an empty token gives a
    // signed-in store that cannot upload, which the counting and reminder tests use.
    MobileSession session(QString token = QStringLiteral("tok-1")) const {
        MobileSession s;
        s.token = std::move(token);
        s.name = QStringLiteral("Sara");
        s.userId = 34;
        s.cafeId = 12;
        s.role = QStringLiteral("cashier");
        s.origin = service.origin();
        return s;
    }

    // A shown workspace whose first load and first outbox check have ended.
    EmployeeShell* open(MobileSession s = {}, bool waitForCheck = true) {
        // Only a wholly blank session is replaced by the default. session(QString()) also has an
        // empty token, but its store is 12, so it is kept and the workspace really opens without a
        // token.
        if (s.token.isEmpty() && !s.cafeId)
            s = session();
        auto* shell = new EmployeeShell(
            std::move(s), [] {}, EmployeeApi(service.origin()), cache);
        OutboxWatchOptions watch;
        watch.outbox = options();
        watch.interval = hours(1); // ticks come from the test
        // Fixed to the instant agoText() counts from, so ages can be compared for equality.
        watch.now = [] { return at(kT0); };
        watch.reminders = &reminders;
        shell->setOutboxWatchOptions(std::move(watch));
        // Connected before the shell is shown, so the end of the first check cannot be missed.
        // With the shell as context, the connection ends when the shell does.
        QObject::connect(shell, &EmployeeShell::outboxCheckEnded, shell, [this] { ++checksEnded; });
        navigator->setHome(shell);
        navigator->show();
        shown = shell;
        EXPECT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
        if (waitForCheck)
            EXPECT_TRUE(waitUntil([&] { return checksEnded >= 1; }));
        return shell;
    }
    // Gives an empty text when no message is showing, so a test can compare with QString() to
    // require silence.
    static QString snackOf(EmployeeShell* shell) {
        SnackBarHost* host = shell->page()->snackBars();
        return host->isShowing() ? host->currentText() : QString();
    }

    FakeService service;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::shared_ptr<EmployeeLocalStore> cache =
        std::make_shared<SecureEmployeeLocalStore>(StorageOptions{secure, preferences});
    // Must stay declared before reminders, whose initialiser passes it on.
    std::shared_ptr<ReminderLog> log = std::make_shared<ReminderLog>();
    // Uses the same fixed clock as the workspace, so due times come out exact. The shell holds a
    // plain pointer to this member, which is why TearDown() destroys the navigator while the
    // member still exists.
    AttendanceNotificationService reminders{std::make_unique<ScriptedNotifications>(log),
                                            [] { return at(kT0); }};
    std::unique_ptr<PageNavigator> navigator;
    // Null means uploads are answered at once. A test that wants one held sets this before the
    // upload can start.
    std::shared_ptr<UploadGate> gate;
    // Guards refused, which the test writes and the server thread reads.
    std::mutex scriptMutex;
    std::map<std::string, std::string> refused;
    // Counts finished checks, not started ones. A test that opens a second shell resets it, since
    // open() waits for it to reach 1.
    int checksEnded = 0;
    // Becomes null by itself when the shell is destroyed, so TearDown() can wait on it without
    // touching a dead object.
    QPointer<EmployeeShell> shown;
};

TEST_F(OutboxWatchTest, NoEnrolledDeviceLeavesEverythingAlone) {
    EmployeeShell* shell = open();
    EXPECT_EQ(shell->pendingOutboxCount(), 0);
    EXPECT_FALSE(shell->pendingBanner()->isVisible());
    EXPECT_EQ(shell->outboxTimer(), nullptr);
    // Lets anything still posted run before the log is read, so a late reminder call would be
    // counted.
    deliverPostedEvents();
    EXPECT_EQ(log->calls(), 0u);
    EXPECT_EQ(snackOf(shell), QString());
    EXPECT_TRUE(service.requestsTo("POST", kPunch).empty());
}

// Of the punches aged 2h, 1h and 3h only the 1h one is refused. Two are therefore reported as
// uploaded, one stays pending, and the oldest pending age drops from 3h to 1h, because the older
// ones are gone.
TEST_F(OutboxWatchTest, UploadConfirmingTwoOfThreeReportsTwoAndShowsOne) {
    struct Case {
        const char* language;
        QString snack;
        // Left empty where the row does not check the banner title, as for Urdu. The isolate
        // characters U+2066 and U+2069 in the Arabic texts are part of the expected wording.
        QString title;
    };
    const std::vector<Case> cases = {
        {"en", QStringLiteral("Auto-synced 2 attendance record(s)."),
         QStringLiteral("1 attendance record(s) awaiting upload")},
        {"ur", QStringLiteral("Auto-synced 2 attendance record(s)."), QString()},
        {"ar", QStringLiteral("تم رفع \u20662\u2069 عملية حضور للسيرفر تلقائياً بنجاح"),
         QStringLiteral("لديك \u20661\u2069 عملية حضور بانتظار الرفع للسيرفر")},
    };
    // Each language gets its own store, 12, 13 and 14, so the punch left pending in one round
    // belongs to another scope in the next.
    int store = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 700);
        // Otherwise the previous round's count would satisfy open() before the new shell's first
        // check had ended.
        checksEnded = 0;
        service.on("GET", kOverview, FakeResponse::json(200, overviewJson(store)));
        // The overview loads are counted per round below, so the earlier rounds' requests have to
        // go.
        service.clearRequests();
        enrol(store);
        const QString prefix = QStringLiteral("s%1-").arg(store);
        plant(
            {{prefix + "a", agoText(2h)}, {prefix + "b", agoText(1h)}, {prefix + "c", agoText(3h)}},
            store);
        refuse((prefix + "b").toStdString(), "Station code expired");
        MobileSession s = session();
        s.cafeId = store;
        EmployeeShell* shell = open(s);

        EXPECT_EQ(snackOf(shell), c.snack);
        EXPECT_EQ(shell->pendingOutboxCount(), 1);
        EXPECT_TRUE(shell->pendingBanner()->isVisible());
        if (!c.title.isEmpty())
            EXPECT_EQ(shell->pendingBanner()->title(), c.title);
        EXPECT_EQ(shell->pendingSyncError(), QStringLiteral("Station code expired"));
        EXPECT_EQ(shell->pendingBanner()->subtitle(), QStringLiteral("Station code expired"));
        EXPECT_EQ(shell->oldestPendingAge(), milliseconds(1h));
        EXPECT_NE(shell->outboxTimer(), nullptr);
        // One background reload after the upload, beside the first load.
        EXPECT_TRUE(waitUntil([&] { return service.requestsTo("GET", kOverview).size() == 2; }));
        // Reaching two loads is not enough; a third one, if posted, would show up after this.
        deliverPostedEvents();
        EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 2u);
        ++store;
    }
}

TEST_F(OutboxWatchTest, EmptyTokenUploadsNothingButCountsAndReminds) {
    enrol();
    plant({{"op-1", agoText(2h)}, {"op-2", agoText(7h)}, {"op-3", QStringLiteral("soon")}});
    EmployeeShell* shell = open(session(QString()));
    EXPECT_TRUE(service.requestsTo("POST", kPunch).empty());
    EXPECT_EQ(shell->pendingOutboxCount(), 3);
    // The unreadable time counts but has no age; the oldest one decides.
    EXPECT_EQ(shell->oldestPendingAge(), milliseconds(7h));
    EXPECT_TRUE(shell->pendingBanner()->isAlert());
    EXPECT_NE(shell->outboxTimer(), nullptr);
    // Waits through calls(), which locks for itself. The lock below is taken only once the wait is
    // over.
    ASSERT_TRUE(waitUntil([&] { return log->calls() >= 1; }));
    // Seven hours ago is past the six-hour mark: the reminder shows at once (once per check:
    // the first load's success while pending asks for another).
    std::lock_guard lock(log->mutex);
    EXPECT_GE(log->shown.size(), 1u);
    EXPECT_TRUE(log->scheduled.empty());
    EXPECT_EQ(log->cancelled, 0);
}

// The readable ages are 1h and 2h, so the reminder is due six hours after the older punch: kT0 -
// 2h + 6h, which is kT0 + 4h. The unreadable time plays no part.
TEST_F(OutboxWatchTest, ReminderFollowsTheOldestTimeOrNone) {
    enrol();
    plant({{"op-1", agoText(1h)}, {"op-2", agoText(2h)}, {"op-3", QStringLiteral("x")}});
    EmployeeShell* shell = open(session(QString()));
    ASSERT_TRUE(waitUntil([&] { return log->calls() >= 1; }));
    {
        std::lock_guard lock(log->mutex);
        ASSERT_GE(log->scheduled.size(), 1u);
        for (const UtcInstant due : log->scheduled)
            EXPECT_EQ(due, at(kT0) - 2h + 6h);
    }
    EXPECT_EQ(shell->oldestPendingAge(), milliseconds(2h));
}

// With no readable time there is nothing to count six hours from, so the reminder falls at kT0 +
// 6h, and without an age the banner does not turn into an alert.
TEST_F(OutboxWatchTest, NoParsedTimeGivesNoAgeAndRemindsFromNow) {
    enrol();
    plant({{"op-1", QStringLiteral("yesterday")}});
    EmployeeShell* shell = open(session(QString()));
    EXPECT_EQ(shell->pendingOutboxCount(), 1);
    EXPECT_FALSE(shell->oldestPendingAge());
    EXPECT_FALSE(shell->pendingBanner()->isAlert());
    ASSERT_TRUE(waitUntil([&] { return log->calls() >= 1; }));
    std::lock_guard lock(log->mutex);
    ASSERT_GE(log->scheduled.size(), 1u);
    for (const UtcInstant due : log->scheduled)
        EXPECT_EQ(due, at(kT0) + 6h);
}

TEST_F(OutboxWatchTest, AllConfirmedCancelsHidesAndStops) {
    enrol();
    plant({{"op-1", agoText(1h)}, {"op-2", agoText(2h)}});
    // Keeps one punch back so that the first check leaves a banner, a timer and an error for the
    // second check to clear.
    refuse("op-1", "Try later");
    EmployeeShell* shell = open();
    ASSERT_EQ(shell->pendingOutboxCount(), 1);
    ASSERT_NE(shell->outboxTimer(), nullptr);
    ASSERT_TRUE(shell->pendingBanner()->isVisible());

    {
        std::lock_guard lock(scriptMutex);
        refused.clear();
    }
    runTask(shell->checkPendingOutbox());
    EXPECT_EQ(shell->pendingOutboxCount(), 0);
    EXPECT_FALSE(shell->pendingBanner()->isVisible());
    EXPECT_EQ(shell->outboxTimer(), nullptr);
    EXPECT_FALSE(shell->pendingSyncError());
    // The cancel is waited for rather than read at once, since it may reach the log after the
    // check itself has returned.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(log->mutex);
        return log->cancelled == 1;
    }));
}

// All three punches stay counted although none could be sent: the figure taken before the upload
// must survive its failure, and the timer stays so that a later tick can try again.
TEST_F(OutboxWatchTest, UploadFailingAsAWholeShowsNoMessageAndKeepsTheFirstCount) {
    enrol();
    plant({{"op-1", agoText(1h)}, {"op-2", agoText(2h)}, {"op-3", agoText(3h)}});
    // The overview comes from the cache path; the upload finds no service at all.
    service.stop();
    EmployeeShell* shell = open();
    EXPECT_EQ(shell->pendingOutboxCount(), 3);
    EXPECT_EQ(snackOf(shell), QString());
    EXPECT_NE(shell->outboxTimer(), nullptr);
}

TEST_F(OutboxWatchTest, TickDuringACheckOpensNoSecondWorkspace) {
    enrol();
    plant({{"op-1", agoText(1h)}});
    // Set before open(), so the very first upload is held. open() must then not wait for the
    // check, which cannot end while the gate is shut.
    gate = std::make_shared<UploadGate>();
    EmployeeShell* shell = open(session(), false);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting >= 1; }));
    ASSERT_TRUE(shell->isCheckingOutbox());
    // A tick and a resume-like ask during the check are dropped, not run beside it.
    QCoro::Task<> dropped = shell->checkPendingOutbox();
    // A task that is ready straight after the call never suspended, so the request was turned away
    // instead of queued behind the running check.
    EXPECT_TRUE(dropped.isReady());
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return checksEnded >= 1 && !shell->isCheckingOutbox(); }));
    deliverPostedEvents();
    EXPECT_EQ(checksEnded, 1);
    EXPECT_EQ(service.requestsTo("POST", kPunch).size(), 1u);
}

// A check held open across a switch to a store without a device must not write the old
// store's figures into the new one, and the check the switch asks runs after it.
TEST_F(OutboxWatchTest, CheckAcrossAStoreSwitchLeavesTheNewStoreClean) {
    enrol();
    plant({{"op-1", agoText(1h)}, {"op-2", agoText(2h)}});
    // The held check will end with one punch pending, an age and an error for the old store. Those
    // are the figures that must not turn up in the new one.
    refuse("op-2", "Try later");
    service.on("POST", kSwitch,
               FakeResponse::json(200, Json{{"token", "tok-2"},
                                            {"cafe_id", 13},
                                            {"store", {{"id", 13}, {"name", "North"}}}}));
    gate = std::make_shared<UploadGate>();
    EmployeeShell* shell = open(session(), false);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting >= 1; }));

    // Scripted before the switch starts, so the load it causes already answers for store 13.
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(13)));
    // Started without waiting, because the test has to follow the switch while the old check is
    // still held.
    fireAndForget(shell->handleSwitchStore(13), "test", "switch");
    ASSERT_TRUE(
        waitUntil([&] { return shell->session().cafeId == 13 && !shell->isSwitchingStore(); }));
    // The switch has completed with no check ended, which shows that it does not wait for the held
    // one.
    EXPECT_EQ(checksEnded, 0);
    gate->release();
    // The held check, then the one the switch asked for.
    ASSERT_TRUE(waitUntil([&] { return checksEnded >= 2; }));
    deliverPostedEvents();
    EXPECT_EQ(checksEnded, 2);
    EXPECT_EQ(shell->pendingOutboxCount(), 0);
    EXPECT_FALSE(shell->oldestPendingAge());
    EXPECT_FALSE(shell->pendingSyncError());
    EXPECT_FALSE(shell->pendingBanner()->isVisible());
    EXPECT_EQ(shell->outboxTimer(), nullptr);
}

// Here the first check has ended and its figures are already on screen when the session is
// replaced. Store 13 has no enrolled device, so the check after the switch must leave no count,
// banner or timer.
TEST_F(OutboxWatchTest, ReplacedSessionStartsWithoutFigures) {
    enrol();
    plant({{"op-1", agoText(1h)}});
    refuse("op-1", "Try later");
    service.on("POST", kSwitch, FakeResponse::json(200, Json{{"token", "tok-2"}, {"cafe_id", 13}}));
    EmployeeShell* shell = open();
    ASSERT_EQ(shell->pendingOutboxCount(), 1);
    service.on("GET", kOverview, FakeResponse::json(200, overviewJson(13)));
    runTask(shell->handleSwitchStore(13));
    ASSERT_TRUE(waitUntil([&] { return checksEnded >= 2; }));
    EXPECT_EQ(shell->pendingOutboxCount(), 0);
    EXPECT_FALSE(shell->pendingBanner()->isVisible());
    EXPECT_EQ(shell->outboxTimer(), nullptr);
}

TEST_F(OutboxWatchTest, PausedTicksDoNothingAndResumeChecksAtOnce) {
    enrol();
    plant({{"op-1", agoText(1h)}});
    refuse("op-1", "Try later");
    EmployeeShell* shell = open();
    // open() returns after the first check ends, but another may already be running. The counts
    // taken below are only a fair baseline once that one has finished.
    ASSERT_TRUE(waitUntil([&] { return !shell->isCheckingOutbox(); }));
    deliverPostedEvents();
    ASSERT_NE(shell->outboxTimer(), nullptr);
    const int before = checksEnded;
    const size_t posts = service.requestsTo("POST", kPunch).size();

    shell->lifecycleChanged(AppLifecycleState::Paused);
    // Called directly, since the real timer is set to an hour and never fires during a test.
    shell->outboxTick();
    deliverPostedEvents();
    EXPECT_FALSE(shell->isCheckingOutbox());
    EXPECT_EQ(checksEnded, before);
    EXPECT_EQ(service.requestsTo("POST", kPunch).size(), posts);

    shell->lifecycleChanged(AppLifecycleState::Resumed);
    // Read without delivering events first, so the check must have started inside
    // lifecycleChanged() itself.
    EXPECT_TRUE(shell->isCheckingOutbox()) << "a resume checks at once";
    ASSERT_TRUE(waitUntil([&] { return checksEnded == before + 1; }));
    // The punch is still refused and stays in the outbox, so each check that runs sends it exactly
    // once more.
    EXPECT_EQ(service.requestsTo("POST", kPunch).size(), posts + 1);

    // In the foreground a tick while something is pending checks again.
    shell->outboxTick();
    ASSERT_TRUE(waitUntil([&] { return checksEnded == before + 2; }));
}

// Leaving the capture screen checks the outbox first, then reloads in the background; a
// check already running when it closes is followed by one of its own.
TEST_F(OutboxWatchTest, CaptureCloseChecksBeforeTheBackgroundLoad) {
    enrol();
    plant({{"op-1", agoText(1h)}});
    refuse("op-1", "Try later");
    EmployeeShell* shell = open();
    ASSERT_TRUE(waitUntil([&] { return !shell->isCheckingOutbox(); }));
    deliverPostedEvents();
    const int depth = navigator->depth();
    bool closed = false;
    // Takes its state as parameters, which are copied into the coroutine's own frame and stay
    // valid across the suspension; captures would live in the lambda object instead.
    auto run = [](EmployeeShell* shell, bool* done) -> QCoro::Task<> {
        co_await shell->capture();
        *done = true;
    };
    fireAndForget(run(shell, &closed), "test", "capture");
    // One page more than before means the capture screen is open and capture() is suspended until
    // it closes.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == depth + 1; }));
    // Both uploads now wait: the check of the close must come after this one.
    gate = std::make_shared<UploadGate>();
    const int before = checksEnded;
    const size_t loads = service.requestsTo("GET", kOverview).size();
    shell->outboxTick();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting >= 1; }));
    navigator->pop();
    deliverPostedEvents();
    // The page is gone, but capture() must not have returned yet, as the tick's check is still
    // held by the gate.
    EXPECT_FALSE(closed);
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // One for the held tick and one for the close. Had the close settled for the check already
    // running, this would be before + 1.
    EXPECT_EQ(checksEnded, before + 2);
    EXPECT_TRUE(
        waitUntil([&] { return service.requestsTo("GET", kOverview).size() == loads + 1; }));
}

// Drives the banner alone, without a workspace or service. The alert starts at exactly six hours:
// 5h59 keeps the normal title, 6h changes it. The alert title gives the hours, so 7h reads as 7,
// while the normal title gives the count.
TEST(PendingUploadBanner, FormsByAgeErrorAndTap) {
    struct Case {
        const char* language;
        qint64 count;
        // No value stands for pending punches without a readable time; they keep the normal form
        // whatever their count.
        std::optional<milliseconds> age;
        // An error text replaces the subtitle in both forms. No value and an empty text both fall
        // back to the line about automatic upload.
        std::optional<QString> error;
        bool alert;
        QString title;
        QString subtitle;
    };
    const QString autoAr =
        QStringLiteral("سيتم الرفع تلقائياً عند توفر الإنترنت، أو اضغط للمزامنة الآن");
    const QString autoEn = QStringLiteral("Auto-uploads when online, or tap to sync now");
    const std::vector<Case> cases = {
        {"ar", 1, duration_cast<milliseconds>(5h + 59min), std::nullopt, false,
         QStringLiteral("لديك \u20661\u2069 عملية حضور بانتظار الرفع للسيرفر"), autoAr},
        {"en", 1, duration_cast<milliseconds>(5h + 59min), std::nullopt, false,
         QStringLiteral("1 attendance record(s) awaiting upload"), autoEn},
        {"en", 2, milliseconds(6h), std::nullopt, true,
         QStringLiteral("Alert: 6 hours passed without server upload"), autoEn},
        {"ar", 2, milliseconds(6h), QStringLiteral("انتهت صلاحية الكود"), true,
         QStringLiteral("تنبيه: مرّ \u20666\u2069 ساعات على الحضور ولم يُرفع للسيرفر"),
         QStringLiteral("انتهت صلاحية الكود")},
        {"en", 4, std::nullopt, QString(), false,
         QStringLiteral("4 attendance record(s) awaiting upload"), autoEn},
        {"ur", 2, milliseconds(7h), std::nullopt, true,
         QStringLiteral(
             "انتباہ: حاضری کو \u20667\u2069 گھنٹے گزر گئے اور سرور پر اپ لوڈ نہیں ہوئی"),
         QStringLiteral("انٹرنیٹ دستیاب ہونے پر خود بخود اپ لوڈ ہو گا، یا ابھی ہم آہنگ کرنے کے لیے "
                        "دبائیں")},
        {"ur", 1, std::nullopt, std::nullopt, false,
         QStringLiteral("آپ کے \u20661\u2069 حاضری ریکارڈ سرور پر اپ لوڈ کے منتظر ہیں"),
         QStringLiteral("انٹرنیٹ دستیاب ہونے پر خود بخود اپ لوڈ ہو گا، یا ابھی ہم آہنگ کرنے کے لیے "
                        "دبائیں")},
        {"en", 3, std::nullopt, QStringLiteral("No connection"), false,
         QStringLiteral("3 attendance record(s) awaiting upload"), QStringLiteral("No connection")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        setAppLanguage(QString::fromLatin1(c.language));
        int taps = 0;
        // A new banner for each row, so no form, text or tap handler carries over from the row
        // before.
        PendingUploadBanner banner;
        banner.update(
            c.count, c.age, [&] { ++taps; }, c.error);
        EXPECT_EQ(banner.isAlert(), c.alert);
        EXPECT_EQ(banner.accent().rgba(),
                  c.alert ? PendingUploadBanner::kAlertAccent : PendingUploadBanner::kNormalAccent);
        EXPECT_EQ(banner.iconName(),
                  c.alert ? QStringLiteral("notifications") : QStringLiteral("cloud_upload"));
        EXPECT_EQ(banner.title(), c.title);
        EXPECT_EQ(banner.subtitle(), c.subtitle);
        banner.tap();
        EXPECT_EQ(taps, 1);
    }
    // The language is shared by the whole program, so it is set back to Arabic, as the fixture's
    // TearDown() does.
    setAppLanguage(QStringLiteral("ar"));
}
