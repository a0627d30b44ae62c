// The offline capture page over a real outbox in a temporary folder, the loopback fake as the
// service, the scan page's test camera and location layers, and a scripted notifications
// layer under its own reminder service: loading, capturing, uploading, the previous-day
// confirmation, and the cancel of stored operations.
#include "app/page_navigator.h"
#include "attendance/attendance_notification_service.h"
#include "attendance/capture/capture_operation_card.h"
#include "attendance/capture/local_capture_actions.h"
#include "attendance/capture/local_capture_body.h"
#include "attendance/capture/local_capture_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/device/device_storage.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_scan_screen.h"
#include "camera_rig.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "outbox_fixture.h"
#include "platform/preferences.h"
#include "scoped_time_zone.h"
#include "scripted_location.h"
#include "station_code_test_support.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"
#include "support/workspace_home.h"

#include <QLabel>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace outboxTest;
using namespace std::chrono_literals;

namespace {

// Lets results be compared with plain literals and be printed as readable text when a check fails.
std::string str(const QString& text) {
    return text.toStdString();
}

// Takes both live punches and uploads from the outbox; the fake tells them apart by the body.
const std::string kPunchPath = "/api/v1/attendance/punch";
const std::string kStatusPath = "/api/v1/attendance/outbox-statuses";
const OpticalProofEnvelope kEnvelope = station_codes::workedExample();
// A single ring frame carries this token, while an envelope is spread over several.
const QString kLiveToken = QStringLiteral("0123456789abcdef01234567");

// What the reminder's platform side was asked to do.
struct NotificationLog {
    std::vector<std::pair<LocalNotification, UtcInstant>> scheduled;
    std::vector<int> cancelled;
};

// The service under test owns this object, so the log is shared with the fixture to stay readable
// from the test.
class ScriptedNotifications : public LocalNotifications {
public:
    explicit ScriptedNotifications(std::shared_ptr<NotificationLog> log)
        : log_(std::move(log)) {}
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> schedule(LocalNotification notification, UtcInstant due) override {
        log_->scheduled.emplace_back(std::move(notification), due);
        co_return;
    }
    QCoro::Task<> show(LocalNotification notification) override {
        // Logged in the same list with a default instant, so an empty `scheduled` rules out
        // immediate notifications as well.
        log_->scheduled.emplace_back(std::move(notification), UtcInstant{});
        co_return;
    }
    QCoro::Task<> cancel(int id) override {
        log_->cancelled.push_back(id);
        co_return;
    }

private:
    std::shared_ptr<NotificationLog> log_;
};

// Holds the service's answers to uploads until the test opens it (answers run on the
// server's own thread).
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    // Open from the start, so tests that do not care about timing pass straight through.
    bool open = true;
    // Answers currently inside pass(). Tests poll it through held() to learn that an upload has
    // reached the service.
    int waiting = 0;

    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notified after the lock is dropped, so a woken thread does not run straight into a held
        // mutex.
        opened.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        // The condition is checked before sleeping and after each wake-up, so a release that came
        // first is not missed and a spurious wake-up does not let an answer out.
        opened.wait(lock, [this] { return open; });
        --waiting;
    }
    int held() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// The upload answers the fake gives, chosen by the test before it acts.
enum class Upload { Accept, Refuse };

// Runs the page inside a real navigator, with its services replaced by objects the test controls.
// A test normally enrols the device, seeds rows, opens the page and calls settle() after each
// action, then reads the widgets, the table and the recorded requests. Members are public because
// the table lambdas in LoadStates reach them through a reference to this class, which protected
// access would forbid.
class CaptureScreenTest : public OutboxFixture {
public:
    // Declared before `owner`, which takes its origin from this service while the fixture is being
    // built.
    FakeService service;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::shared_ptr<ScriptedLocation> location = std::make_shared<ScriptedLocation>();
    std::shared_ptr<CameraRig> rig = std::make_shared<CameraRig>();
    std::shared_ptr<NotificationLog> log = std::make_shared<NotificationLog>();
    // The lambda copies the handle and reads through it on each call, so the service follows the
    // fixture's clock.
    AttendanceNotificationService notifications{std::make_unique<ScriptedNotifications>(log),
                                                [c = clock.current] { return *c; }};
    std::shared_ptr<qint64> monotonic = std::make_shared<qint64>(0);
    ProcessCaptureClock processClock{
        {[c = clock.current] { return *c; }, [m = monotonic] { return *m; }}};
    // Has to name the same origin, cafe and user as session(); the device record and outbox key
    // are kept under this scope.
    const AttendanceOutboxScope owner{service.origin(), 12, 34};
    // Atomic because the test sets it while the server's thread reads it.
    std::shared_ptr<std::atomic<Upload>> upload =
        std::make_shared<std::atomic<Upload>>(Upload::Accept);
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // The time the scan page sees, in milliseconds. It stands still until a test moves it forward
    // between frames.
    qint64 frameMs = 10'000;
    PageNavigator navigator;
    // Becomes null when the navigator deletes the page, which is how tests know that a pop has
    // finished.
    QPointer<LocalCaptureScreen> screen;
    QStringList snacks;
    std::chrono::milliseconds snackDuration{0};

    void SetUp() override {
        harness::useServiceOrigin(service.origin());
        setAppLanguage(QStringLiteral("en"));
        clearAnswers();
        location->fix = baghdadFix();
        // Runs on the server's thread, so it captures shared pointers and not the fixture. A body
        // with a token is a live punch and is answered at once; the gate and the `upload` choice
        // apply to stored operations.
        service.on("POST", kPunchPath, [upload = upload, gate = gate](const RecordedRequest& r) {
            const Json body = r.json();
            if (body.contains("token"))
                return FakeResponse::json(200,
                                          {{"message", "تم تسجيل الحضور"}, {"time", "08:15 ص"}});
            gate->pass();
            // Read after the gate, so a test may still change the answer while an upload is held.
            if (*upload == Upload::Refuse)
                return FakeResponse::json(422, {{"message", "Station proof expired."}});
            // The receipt has to name the operation it is for: "op-1" is answered with
            // operation_id "op-1" and receipt_id "r-op-1".
            const std::string id = body.value("id", "");
            return FakeResponse::json(200, {{"operation_id", id}, {"receipt_id", "r-" + id}});
        });
        // Names no operation, so a punch held for review stays undecided and is asked about again
        // by the next run.
        service.on("POST", kStatusPath, FakeResponse::json(200, {{"statuses", Json::object()}}));
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(720, 900);
        navigator.show();
    }
    void TearDown() override {
        // Comes first, because an answer still held at the gate would keep its upload, and so the
        // page, from ending.
        gate->release();
        // The page closes its workspace on its way out; let that run before the folder goes.
        navigator.setHome(new QLabel(QStringLiteral("home")));
        waitUntil([&] { return screen.isNull(); });
        spinEventLoop(50ms);
        // Queued answers are static and would otherwise be taken by the dialogs of the next test.
        clearAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }
    static void clearAnswers() {
        ConfirmDialog::clearNextAnswers();
        ChoiceSheet::clearNextAnswers();
    }

    void damageOutboxKey() { secure->write(outboxKeyName(owner), QStringLiteral("not a key")); }
    StorageOptions storage() const { return StorageOptions{secure, preferences}; }
    // The token given here is the one expected in the uploads' authorization header.
    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("capture-token");
        s.name = QStringLiteral("Lina");
        s.userId = 34;
        s.cafeId = 12;
        s.origin = service.origin();
        return s;
    }
    // Does both steps of enrolment, since a prepared device without an id does not open the page.
    // The faked device answer in the enrolment test uses the same id, 41.
    void enrol() {
        const AttendanceDeviceStorage devices(owner, storage(), options().environment);
        runTask(devices.bind(runTask(devices.prepare()), 41));
    }
    // Stores operations through an outbox handle of its own, oldest first.
    void seed(const QList<Punch>& punches) {
        const auto outbox = runTask(openAttendanceOutbox(owner, storage(), options()));
        for (const Punch& p : punches)
            outbox->enqueue(signedOperation(p));
        // Closes this handle before the page opens its own on the same database.
        outbox->close();
    }
    // The defaults give a clock-in one hour before the fixture's time of 08:00 UTC.
    static Punch punch(const QString& id, const char* action = "in",
                       const char* occurredAt = "2024-05-01T07:00:00.000Z") {
        Punch p;
        p.id = id;
        p.action = QString::fromLatin1(action);
        p.occurredAt = QString::fromLatin1(occurredAt);
        return p;
    }
    // Empties the outbox table, making it first when nothing was stored yet.
    void clearOutbox() {
        seed({});
        sql(QStringLiteral("DELETE FROM attendance_outbox"));
    }
    int rows() { return sql(QStringLiteral("SELECT COUNT(*) FROM attendance_outbox")).toInt(); }
    // Edits rows behind the outbox's back to reach states that would take long to produce. A
    // `where` of "1" matches every row.
    void setRows(const QString& assignments, const QString& where) {
        sql(QStringLiteral("UPDATE attendance_outbox SET %1 WHERE %2").arg(assignments, where));
    }
    qint64 nowMs() const { return unixMillis(*clock.current); }

    // Hands the page pointers to fixture members and a lambda that captures `this`, so the page
    // has to be gone before the fixture is; TearDown waits for that.
    LocalCaptureOptions screenOptions() {
        LocalCaptureOptions o;
        o.outbox = options();
        o.camera = std::make_shared<RigLayer>(rig);
        o.location = location;
        // Short limits, so that waiting for a position does not slow the tests.
        o.positionLimits = {50ms, 100ms};
        o.clock = &processClock;
        o.now = [c = clock.current] { return *c; };
        o.scanMonotonicMs = [this] { return frameMs; };
        // Ticks are driven by the test; the timer itself never fires within one.
        o.retryInterval = 1h;
        o.notifications = &notifications;
        return o;
    }
    void create() {
        screen = new LocalCaptureScreen(owner, session(), storage(), screenOptions());
        SnackBarHost* host = screen->page()->snackBars();
        // Connected before the push, so messages shown during the first load are recorded too. The
        // host is also the context object, which ends the connection when the page goes.
        QObject::connect(host, &SnackBarHost::messageShown, host,
                         [this, host](const QString& text) {
                             snacks << text;
                             // Read while the message is being shown, as a later message may have
                             // another duration.
                             snackDuration = host->currentDuration();
                         });
        navigator.push(screen);
    }
    void open() {
        create();
        settle();
    }
    // The load, captures and uploads have ended.
    void settle() {
        // A page that is already gone counts as settled. A failed ASSERT here leaves just this
        // helper, and the calling test goes on with the failure recorded.
        ASSERT_TRUE(
            waitUntil([&] { return !screen || (!screen->isBusy() && !screen->isSyncing()); }));
    }
    LocalCaptureBody* body() const { return screen->body(); }
    // Asks whether the widget would show within the page, so the answer does not depend on another
    // page lying on top. A null widget counts as not offered.
    bool offered(const QWidget* widget) const { return widget && widget->isVisibleTo(screen); }
    // Null while a different page is on top, so it can be polled until the scan opens.
    OpticalScanScreen* scanPage() const {
        return qobject_cast<OpticalScanScreen*>(navigator.top());
    }

    // Shows the station's seven ring frames to the scan page on top.
    void scanRing(const OpticalProofEnvelope& envelope = kEnvelope) {
        // The camera starts some time after the page is pushed, and a frame sent earlier would
        // have no stream to go into.
        ASSERT_TRUE(waitUntil([&] { return scanPage() && rig->streaming(); }));
        // Guarded, because the scan page may be deleted as soon as it has what it needs.
        const QPointer<OpticalScanScreen> scan = scanPage();
        for (const QString& token : encodeOpticalFrames(envelope)) {
            // Moves the page's clock by one full spacing, so that the frame does not come too soon
            // after the one before it.
            frameMs += OpticalScanScreen::kFrameSpacingMs;
            ASSERT_TRUE(scan && rig->streaming());
            rig->stream(ringFrame(token));
            // Waits until the frame has been handled before sending the next. After the last frame
            // the page may close itself, and a null pointer ends the wait.
            ASSERT_TRUE(
                waitUntil([&] { return !scan || (scan->isCameraSettled() && !scan->isBusy()); }));
        }
        // The result goes back to the capture page, which still has to save it; callers follow
        // with settle().
        ASSERT_TRUE(waitUntil([&] { return navigator.top() == screen; }));
    }
    // In order of arrival. A live punch has no id and would appear here as an empty string.
    std::vector<std::string> uploadedIds() const {
        std::vector<std::string> ids;
        for (const RecordedRequest& r : service.requestsTo("POST", kPunchPath))
            ids.push_back(r.json().value("id", ""));
        return ids;
    }
};

// ---- Loading ---------------------------------------------------------------------------

TEST_F(CaptureScreenTest, LoadStates) {
    struct Case {
        const char* name;
        const char* language;
        // Takes the fixture as a parameter, so the table's lambdas need no captures.
        std::function<void(CaptureScreenTest&)> setUp;
        const char* error; // empty: none
        bool ready;
        bool enrollOffered;
    };
    const Case cases[] = {
        {"empty outbox", "en", [](CaptureScreenTest& t) { t.enrol(); }, "", true, false},
        {"device not enrolled", "ar", [](CaptureScreenTest&) {},
         "اطلب اعتماد هذا الجهاز أولًا من صفحة إعداد الجهاز.", false, true},
        {"prepared but not bound", "en",
         [](CaptureScreenTest& t) {
             const AttendanceDeviceStorage devices(t.owner, t.storage());
             runTask(devices.prepare());
         },
         "Enroll this device first from device setup.", false, true},
        {"damaged outbox key", "en",
         [](CaptureScreenTest& t) {
             t.enrol();
             t.damageOutboxKey();
         },
         "Could not finish saving. Please retry.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New secure storage and no database file, so a case does not inherit the enrolment or key
        // of the one before.
        secure = std::make_shared<MemorySecureStorage>();
        QFile::remove(path());
        setAppLanguage(QString::fromLatin1(c.language));
        c.setUp(*this);
        open();
        // The workspace exists just in the case that loaded fully; a device or key problem leaves
        // it null.
        EXPECT_EQ(bool(screen->workspace()), c.ready);
        EXPECT_EQ(str(body()->errorLabel()->text()), *c.error ? c.error : "");
        EXPECT_EQ(offered(body()->errorLabel()), *c.error != 0);
        EXPECT_EQ(offered(body()->enrollButton()), c.enrollOffered);
        EXPECT_TRUE(offered(body()->introduction()));
        EXPECT_TRUE(offered(body()->heading()));
        EXPECT_EQ(body()->mainButton()->isEnabled(), c.ready);
        EXPECT_EQ(screen->actions()->refreshButton()->isEnabled(), c.ready);
        // Upload stays enabled after a failed load, unlike refresh and the main button.
        EXPECT_TRUE(screen->actions()->uploadButton()->isEnabled());
        EXPECT_FALSE(offered(body()->clockedInStrip()));
        EXPECT_FALSE(offered(body()->savedLabel()));
        EXPECT_FALSE(offered(body()->retryUploadButton()));
        EXPECT_FALSE(offered(body()->progress()));
        EXPECT_TRUE(body()->cards().isEmpty());
        EXPECT_FALSE(screen->isRetryTimerRunning());
        navigator.pop();
        // Waits for the page to be deleted, so that the next case does not remove a database file
        // still in use.
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
    setAppLanguage(QStringLiteral("en"));
    enrol();
    open();
    EXPECT_EQ(str(body()->introduction()->text()),
              "Save attendance on this device. Final approval follows upload and review.");
    EXPECT_EQ(str(body()->heading()->text()), "Recent saved operations");
    EXPECT_EQ(str(body()->mainButton()->text()), "Clock in");
    EXPECT_EQ(str(screen->page()->topBar()->title()), "Offline attendance");
    // Covers the requests of the whole test: with nothing stored, opening the page posts no punch.
    EXPECT_TRUE(service.requestsTo("POST", kPunchPath).empty());
}

TEST_F(CaptureScreenTest, EnrolmentInDeviceSetupReloadsThePage) {
    // Matches the session's cafe 12 and user 34; an answer for another owner would be refused as
    // an identity mismatch.
    service.on("GET", "/api/v1/attendance/device",
               FakeResponse::json(200, {{"enrolled", true},
                                        {"id", 41},
                                        {"cafe_id", 12},
                                        {"user_id", 34},
                                        {"name", "Till"},
                                        {"status", "approved"}}));
    open();
    // The kind, not the translated text, tells a missing enrolment from other load errors.
    ASSERT_EQ(str(screen->errorKind()), "device");
    ASSERT_TRUE(offered(body()->enrollButton()));
    EXPECT_EQ(str(body()->enrollButton()->text()), "Enroll device now");
    body()->enrollButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DeviceSetupScreen*>(navigator.top()); }));
    auto* setup = qobject_cast<DeviceSetupScreen*>(navigator.top());
    EXPECT_EQ(setup->api().origin(), service.origin());
    // The test does not call enrol(), so the id has to reach the device record through the setup
    // page while it reads this status.
    ASSERT_TRUE(waitUntil([&] { return setup->status().has_value() && !setup->isBusy(); }));
    navigator.pop();
    // Nothing asks the page to reload; returning from device setup is enough.
    ASSERT_TRUE(waitUntil([&] { return screen->workspace() != nullptr; }));
    settle();
    EXPECT_TRUE(screen->errorKind().isEmpty());
    EXPECT_FALSE(offered(body()->errorLabel()));
    EXPECT_FALSE(offered(body()->enrollButton()));
    EXPECT_TRUE(body()->mainButton()->isEnabled());
}

TEST_F(CaptureScreenTest, AListingFailureKeepsThePreviousList) {
    enrol();
    seed({punch("op-1", "in"), punch("op-2", "out", "2024-05-01T07:30:00.000Z")});
    // Confirmed rows give the page nothing to upload, so the checks below see the listing alone.
    setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"), QStringLiteral("1"));
    open();
    ASSERT_EQ(body()->cards().size(), 2);
    // Renaming the table makes the query fail while the outbox stays open and its rows stay
    // intact.
    sql(QStringLiteral("ALTER TABLE attendance_outbox RENAME TO attendance_outbox_away"));
    screen->actions()->refreshButton()->click();
    settle();
    EXPECT_EQ(str(body()->errorLabel()->text()), "Could not refresh operations. Refresh again.");
    // The operations read earlier are kept, so a failed refresh does not look like an empty
    // outbox.
    EXPECT_EQ(screen->operations().size(), 2);
    EXPECT_EQ(body()->cards().size(), 2);
    sql(QStringLiteral("ALTER TABLE attendance_outbox_away RENAME TO attendance_outbox"));
    // A successful refresh leaves the message as it is.
    screen->actions()->refreshButton()->click();
    settle();
    EXPECT_EQ(str(screen->errorKind()), "list");
    EXPECT_EQ(body()->cards().size(), 2);
}

// ---- Capturing -------------------------------------------------------------------------

TEST_F(CaptureScreenTest, CaptureEndToEnd) {
    enrol();
    open();
    // Queued before the click, because the success sheet opens while settle() runs the event loop.
    // Answer 0 is its single choice, "Done".
    ChoiceSheet::setNextAnswer(0);
    body()->mainButton()->click();
    scanRing();
    settle();

    ASSERT_EQ(screen->operations().size(), 1);
    const AttendanceOperation stored = screen->operations().front();
    EXPECT_EQ(str(stored.action), "in");
    // The fixture's clock does not move during the scan, so the exact instant can be compared.
    EXPECT_EQ(str(stored.occurredAt), str(canonicalUtc(*clock.current)));
    EXPECT_EQ(stored.stationId, kEnvelope.stationId());
    // The upload followed the save by itself; the test did not press the upload button.
    EXPECT_EQ(stored.status, AttendanceSyncStatus::confirmed);
    EXPECT_TRUE(offered(body()->savedLabel()));
    EXPECT_EQ(str(body()->savedLabel()->text()),
              "Saved on this device. Awaiting upload and review.");

    // The upload carries the stored capture JSON byte for byte.
    const auto uploads = service.requestsTo("POST", kPunchPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads.front().body, json::dump(stored.captureJson()).toStdString());
    EXPECT_EQ(uploads.front().header("authorization"), "Bearer capture-token");

    // Reminder six hours after the save, cancelled once nothing waits any more.
    ASSERT_EQ(log->scheduled.size(), 1u);
    EXPECT_EQ(log->scheduled.front().first.id, AttendanceNotificationService::kReminderId);
    EXPECT_EQ(log->scheduled.front().second, *clock.current + 6h);
    EXPECT_EQ(log->cancelled, std::vector<int>{AttendanceNotificationService::kReminderId});

    // lastOptions() keeps what the most recent sheet was asked to show, so it can be read after
    // the sheet has closed.
    const auto sheet = ChoiceSheet::lastOptions();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(str(sheet->title), "Attendance synced successfully!");
    EXPECT_EQ(str(sheet->message), "Your attendance has been received and verified by the server.");
    ASSERT_EQ(sheet->choices.size(), 1);
    EXPECT_EQ(str(sheet->choices.front().title), "Done");
    EXPECT_EQ(sheet->direction, Qt::LeftToRight);
    EXPECT_TRUE(sheet->dragHandle);
    EXPECT_EQ(sheet->maxWidth, 480);
    EXPECT_FALSE(screen->isRetryTimerRunning());

    ASSERT_EQ(body()->cards().size(), 1);
    EXPECT_EQ(body()->cards().front()->displayState(), CaptureDisplayState::received);
    // A confirmed punch is already recorded by the service, so its card has no cancel.
    EXPECT_EQ(body()->cards().front()->cancelButton(), nullptr);
}

TEST_F(CaptureScreenTest, SuccessSheetTitles) {
    struct Case {
        const char* language;
        int count;
        const char* title;
        Qt::LayoutDirection direction;
    };
    // In Arabic the title changes with the count, and the digit stands between U+2066 and U+2069
    // so that it keeps its own direction within the right-to-left text. In English, 1 and 3 give
    // the same title.
    const Case cases[] = {
        {"ar", 1, "تم رفع واعتماد الحضور بنجاح!", Qt::RightToLeft},
        {"ar", 3, "تم رفع \u20663\u2069 عمليات حضور بنجاح!", Qt::RightToLeft},
        {"en", 1, "Attendance synced successfully!", Qt::LeftToRight},
        {"en", 3, "Attendance synced successfully!", Qt::LeftToRight},
        // Urdu reads the title in English.
        {"ur", 3, "Attendance synced successfully!", Qt::LeftToRight},
    };
    enrol();
    // Runs on across the cases, because the outbox is not emptied between them and each operation
    // needs an id of its own. Earlier operations are confirmed by then and do not add to the next
    // count.
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        setAppLanguage(QString::fromLatin1(c.language));
        QList<Punch> punches;
        for (int i = 0; i < c.count; ++i)
            punches << punch(QStringLiteral("op-%1").arg(next++));
        seed(punches);
        ChoiceSheet::setNextAnswer(0);
        // Opening the page uploads what was seeded, and that alone brings up the sheet.
        open();
        const auto sheet = ChoiceSheet::lastOptions();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(str(sheet->title), c.title);
        EXPECT_EQ(sheet->direction, c.direction);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

TEST_F(CaptureScreenTest, LivePunchShowsSavedWithoutReminderOrUpload) {
    enrol();
    open();
    // The answers are queued before the click, since the dialogs are asked while the event loop
    // runs.
    ConfirmDialog::setNextAnswer(true);
    ConfirmDialog::setNextAnswer(true);
    body()->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return scanPage() && rig->streaming(); }));
    frameMs += OpticalScanScreen::kFrameSpacingMs;
    // One frame is enough for a live token; the page returns without waiting for a whole ring.
    rig->stream(ringFrame(kLiveToken));
    ASSERT_TRUE(waitUntil([&] { return navigator.top() == screen; }));
    settle();
    EXPECT_TRUE(offered(body()->savedLabel()));
    // The service has already answered the live punch, so nothing is stored and there is nothing
    // to upload or be reminded of.
    EXPECT_TRUE(screen->operations().isEmpty());
    EXPECT_TRUE(log->scheduled.empty());
    const auto punches = service.requestsTo("POST", kPunchPath);
    ASSERT_EQ(punches.size(), 1u) << "the live punch only";
    EXPECT_EQ(punches.front().json()["token"], str(kLiveToken));
    EXPECT_EQ(punches.front().json()["action"], "in");
    EXPECT_EQ(rows(), 0);
}

TEST_F(CaptureScreenTest, AFailingStoreKeepsTheDraftAndBlocksBack) {
    enrol();
    open();
    // Refuses inserts but leaves reads working, so the page loads as usual and fails exactly at
    // the save.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON attendance_outbox "
                       "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    body()->mainButton()->click();
    scanRing();
    settle();
    EXPECT_EQ(str(body()->errorLabel()->text()), "Could not finish saving. Please retry.");
    // The table has no row for this punch, so the draft held by the page is what a retry depends
    // on.
    EXPECT_TRUE(screen->hasDraft());
    ASSERT_TRUE(offered(body()->retrySaveButton()));
    EXPECT_EQ(str(body()->retrySaveButton()->text()), "Retry saving this operation");
    EXPECT_TRUE(body()->retrySaveButton()->isEnabled());
    EXPECT_FALSE(body()->mainButton()->isEnabled()) << "no new capture over a kept draft";
    EXPECT_FALSE(screen->canGoBack());
    // The page vetoes leaving while it holds a draft; going back would drop a punch that was not
    // stored.
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_EQ(navigator.top(), screen);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(log->scheduled.empty());

    sql(QStringLiteral("DROP TRIGGER refuse"));
    // The retried save is followed by an upload, which the fake accepts, so a sheet will open.
    ChoiceSheet::setNextAnswer(0);
    body()->retrySaveButton()->click();
    // No second scan takes place: the retry stores the draft of the first one.
    settle();
    EXPECT_FALSE(screen->hasDraft());
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(offered(body()->savedLabel()));
    EXPECT_FALSE(offered(body()->retrySaveButton()));
    // The reminder belongs to a stored operation, so the failed save scheduled none and the retry
    // scheduled one.
    EXPECT_EQ(log->scheduled.size(), 1u);
    EXPECT_TRUE(screen->canGoBack());
}

TEST_F(CaptureScreenTest, AScanResultWhilePausedIsDropped) {
    enrol();
    open();
    body()->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return scanPage() && rig->streaming(); }));
    // The pause comes while the scan page is open, before any frame has been read.
    screen->lifecycleChanged(AppLifecycleState::Paused);
    EXPECT_FALSE(screen->isForeground());
    scanRing();
    settle();
    // The scan itself succeeded, yet its result is dropped because the page was in the background
    // when it arrived.
    EXPECT_EQ(str(body()->errorLabel()->text()), "Capture cancelled before saving. Scan again.");
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(screen->hasDraft());

    screen->lifecycleChanged(AppLifecycleState::Resumed);
    // Resuming starts work of its own, which has to end before the next capture begins.
    settle();
    ChoiceSheet::setNextAnswer(0);
    body()->mainButton()->click();
    scanRing();
    settle();
    EXPECT_EQ(rows(), 1);
    // The new capture also removed the message about the cancelled one.
    EXPECT_TRUE(screen->errorKind().isEmpty());
    EXPECT_TRUE(offered(body()->savedLabel()));
}

TEST_F(CaptureScreenTest, LocationNotReadyEndsTheCaptureQuietly) {
    enrol();
    open();
    location->enabled = false;
    ConfirmDialog::setNextAnswer(false); // the location service dialog
    body()->mainButton()->click();
    settle();
    // The scan page did not stay open: the capture ended at the declined dialog.
    EXPECT_EQ(navigator.top(), screen);
    // Declining is the user's choice, so it is not shown as an error.
    EXPECT_TRUE(screen->errorKind().isEmpty());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(body()->mainButton()->isEnabled());
}

// ---- The previous day ------------------------------------------------------------------

TEST_F(CaptureScreenTest, PreviousDayIsJudgedAtUtcPlusThree) {
    // The device's own zone is five hours behind UTC; the day still turns at UTC+03:00.
    const ScopedTimeZone zone("<-05>5");
    // At UTC+03:00, 23:30Z on 30 April is 02:30 on 1 May, the same day as now. 20:59:59Z is
    // 23:59:59 on 30 April, the last second of the day before. By the device's zone the first case
    // would be 18:30 on 30 April, so a page using local time would call it the previous day.
    struct Case {
        const char* name;
        QList<Punch> punches;
        bool previousDay;
        bool clockedIn;
        const char* mainText;
    };
    // Now is 2024-05-01T08:00Z, 11:00 at UTC+03:00.
    const Case cases[] = {
        {"in at 23:30 UTC counts for the next day",
         {punch("a-1", "in", "2024-04-30T23:30:00.000Z")},
         false,
         true,
         "Clocked in"},
        {"in of the day before",
         {punch("b-1", "in", "2024-04-30T20:59:59.000Z")},
         true,
         false,
         "Clock in for the new day"},
        {"out last",
         {punch("c-1", "in"), punch("c-2", "out", "2024-05-01T07:30:00.000Z")},
         false,
         false,
         "Clock in"},
    };
    enrol();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutbox();
        seed(c.punches);
        // With the rows confirmed there is no upload run, so what the page shows comes from the
        // times and actions alone.
        setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"), QStringLiteral("1"));
        open();
        EXPECT_EQ(screen->isPreviousDayOpen(), c.previousDay);
        EXPECT_EQ(screen->isClockedIn(), c.clockedIn);
        EXPECT_EQ(str(body()->mainButton()->text()), c.mainText);
        EXPECT_EQ(offered(body()->previousDayStrip()), c.previousDay);
        EXPECT_EQ(offered(body()->clockedInStrip()), c.clockedIn);
        // While clocked in, the main button is off; clocking out starts from a card instead.
        EXPECT_EQ(body()->mainButton()->isEnabled(), !c.clockedIn);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

TEST_F(CaptureScreenTest, NewDayAsksThreeTimesAndACancelStoresNothing) {
    enrol();
    seed({punch("y-1", "in", "2024-04-29T09:00:00.000Z")});
    setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"), QStringLiteral("1"));
    const char* titles[] = {"Did you forget your previous clock-out?",
                            "This records a new workday. The server will close the previous "
                            "shift at its scheduled end.",
                            "Final confirmation: start attendance for the new day?"};
    open();
    ASSERT_TRUE(screen->isPreviousDayOpen());
    // The number of questions confirmed before the refusal. With 1, the queue is yes, no, and the
    // second title is the last one asked.
    for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
        SCOPED_TRACE(cancelAt + 1);
        for (int i = 0; i < cancelAt; ++i)
            ConfirmDialog::setNextAnswer(true);
        ConfirmDialog::setNextAnswer(false);
        body()->mainButton()->click();
        settle();
        const auto asked = ConfirmDialog::lastOptions();
        ASSERT_TRUE(asked);
        // The last dialog is the refused one, so no later question followed it.
        EXPECT_EQ(str(asked->title), titles[cancelAt]);
        EXPECT_TRUE(asked->message.isEmpty());
        EXPECT_EQ(str(asked->confirmText), "Confirm");
        EXPECT_EQ(str(asked->cancelText), "Cancel");
        EXPECT_EQ(navigator.top(), screen) << "no scan after a cancel";
        EXPECT_EQ(rows(), 1);
    }
    for (int i = 0; i < 3; ++i)
        ConfirmDialog::setNextAnswer(true);
    ChoiceSheet::setNextAnswer(0);
    body()->mainButton()->click();
    scanRing();
    settle();
    // After three confirmations the third question is still the last, so there is no fourth before
    // the scan.
    EXPECT_EQ(str(ConfirmDialog::lastOptions()->title), titles[2]);
    // The old clock-in is kept and the new one is added beside it.
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(str(screen->operations().front().action), "in");
    EXPECT_TRUE(screen->isClockedIn());
}

TEST_F(CaptureScreenTest, EveryOpenInOffersAClockOut) {
    enrol();
    // Presses the clock-out of a different card on each pass, as either open clock-in has to lead
    // to the same result.
    for (int button = 0; button < 2; ++button) {
        SCOPED_TRACE(button);
        clearOutbox();
        const QString tag = QString::number(button);
        seed({punch(QStringLiteral("o-") + tag, "out", "2024-04-30T10:00:00.000Z"),
              punch(QStringLiteral("i1-") + tag, "in", "2024-05-01T05:00:00.000Z"),
              punch(QStringLiteral("i2-") + tag, "in", "2024-05-01T06:00:00.000Z")});
        setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"), QStringLiteral("1"));
        open();
        ASSERT_TRUE(screen->isClockedIn());
        EXPECT_TRUE(offered(body()->clockedInStrip()));
        const auto cards = body()->cards();
        // Cards run from newest to oldest: the 06:00 clock-in, the 05:00 one, then the clock-out
        // of the day before.
        ASSERT_EQ(cards.size(), 3);
        EXPECT_NE(cards[0]->openSessionStrip(), nullptr);
        EXPECT_NE(cards[1]->openSessionStrip(), nullptr);
        EXPECT_EQ(cards[2]->openSessionStrip(), nullptr) << "the clock-out itself";
        ASSERT_NE(cards[0]->clockOutButton(), nullptr);
        ASSERT_NE(cards[1]->clockOutButton(), nullptr);

        ChoiceSheet::setNextAnswer(0);
        cards[button]->clockOutButton()->click();
        scanRing();
        settle();
        // Three seeded rows and one new clock-out.
        EXPECT_EQ(rows(), 4);
        EXPECT_EQ(str(screen->operations().front().action), "out");
        // One clock-out ends the clocked-in state, even though two clock-ins were open.
        EXPECT_FALSE(screen->isClockedIn());
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

// ---- Uploads ---------------------------------------------------------------------------

TEST_F(CaptureScreenTest, RequestsDuringARunGiveExactlyOneMoreRun) {
    struct Case {
        const char* name;
        std::vector<bool> requests;
        size_t uploads; // a refused punch is due again only for a forced run
    };
    const Case cases[] = {
        {"none forced", {false, false, false}, 1},
        {"one forced", {false, true, false}, 2},
    };
    enrol();
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutbox();
        // A punch held for review makes every run ask about it: one status query per run.
        const QString id = QStringLiteral("p-%1").arg(next++);
        // The two rows have separate jobs: the held one counts runs through its status query, and
        // the other stops the first run at the gate.
        seed({punch(QStringLiteral("held-") + id), punch(id)});
        setRows(QStringLiteral("status = 'confirmed', receipt = 'review:r'"),
                QStringLiteral("id = 'held-%1'").arg(id));
        service.clearRequests();
        *upload = Upload::Refuse;
        // Closed before the page exists, so the run started by the load is caught in the middle.
        gate->close();
        create();
        // From here the first run is known to be in progress, so the requests below arrive during
        // it.
        ASSERT_TRUE(waitUntil([&] { return gate->held() == 1; }));
        EXPECT_TRUE(screen->isSyncing());
        EXPECT_FALSE(screen->actions()->uploadButton()->isEnabled());
        // The requests are merged into one waiting run. In the second case the middle one is
        // forced and the last is not, so force has to survive a later unforced request.
        for (bool force : c.requests)
            screen->upload(force);
        gate->release();
        settle();
        // One query from the held run and one from the single run that followed it.
        EXPECT_EQ(service.requestsTo("POST", kStatusPath).size(), 2u);
        // The refused punch is sent once by the first run. Just the forced follow-up sends it
        // again, which gives 2.
        EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), c.uploads);
        // Nothing further is queued.
        spinEventLoop(100ms);
        EXPECT_EQ(service.requestsTo("POST", kStatusPath).size(), 2u);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

TEST_F(CaptureScreenTest, TimerRunsWhileAnythingIsUnconfirmed) {
    enrol();
    seed({punch("t-1")});
    *upload = Upload::Refuse;
    open();
    ASSERT_EQ(screen->operations().front().status, AttendanceSyncStatus::failed);
    EXPECT_TRUE(screen->isRetryTimerRunning());
    // The service's own text, for four seconds.
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Station proof expired.")});
    EXPECT_EQ(snackDuration, 4000ms);
    ASSERT_TRUE(offered(body()->retryUploadButton()));
    EXPECT_EQ(str(body()->retryUploadButton()->text()), "Retry upload now");
    ASSERT_EQ(body()->cards().size(), 1);
    EXPECT_NE(body()->cards().front()->retryMark(), nullptr);

    // Ticks are skipped in the background.
    screen->lifecycleChanged(AppLifecycleState::Paused);
    // Called directly, because the timer's interval is set to an hour here.
    screen->retryTick();
    settle();
    EXPECT_EQ(uploadedIds().size(), 1u);
    screen->lifecycleChanged(AppLifecycleState::Resumed);
    settle();
    // The clock has not moved since the refusal, so resuming has to force the run to send this
    // punch again.
    EXPECT_EQ(uploadedIds().size(), 2u) << "resuming uploads";

    *upload = Upload::Accept;
    ChoiceSheet::setNextAnswer(0);
    screen->retryTick();
    settle();
    // The tick also retries without waiting for the punch's next due time.
    EXPECT_EQ(uploadedIds().size(), 3u);
    EXPECT_EQ(screen->operations().front().status, AttendanceSyncStatus::confirmed);
    EXPECT_FALSE(screen->isRetryTimerRunning());
    EXPECT_FALSE(offered(body()->retryUploadButton()));
    // The reminder goes once nothing waits; the two refused attempts did not cancel it.
    EXPECT_EQ(log->cancelled, std::vector<int>{AttendanceNotificationService::kReminderId});
}

// ---- Cancelling stored operations ------------------------------------------------------

TEST_F(CaptureScreenTest, CancelIsForPendingAndFailedAndNeverUnderARunningLease) {
    enrol();
    seed({punch("pending"), punch("failed"), punch("sending"), punch("confirmed")});
    // Out of the forced runs' reach, so the page's own uploads leave them as they are.
    const QString later = QString::number(nowMs() + 48 * 3600 * 1000);
    // 48 * 3600 * 1000 is 172,800,000 ms, two days ahead, while forced runs reach one day.
    setRows(QStringLiteral("not_before = ") + later, QStringLiteral("1"));
    setRows(QStringLiteral("status = 'failed'"), QStringLiteral("id = 'failed'"));
    // A lease in another holder's name with 60 seconds left, as if a second upload run were
    // sending the punch.
    const QString lease = QStringLiteral("status = 'sending', lease = 'other', lease_until = %1")
                              .arg(nowMs() + 60'000);
    setRows(lease, QStringLiteral("id = 'sending'"));
    setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"),
            QStringLiteral("id = 'confirmed'"));
    open();
    // Searches the current cards on each call, because the list is redrawn after a change and an
    // older card pointer may be gone.
    const auto cardOf = [&](const char* id) -> CaptureOperationCard* {
        for (CaptureOperationCard* card : body()->cards())
            if (card->operation().id == QLatin1String(id))
                return card;
        return nullptr;
    };
    struct Case {
        const char* id;
        bool cancel;
    };
    for (const Case c : {Case{"pending", true}, Case{"failed", true}, Case{"sending", false},
                         Case{"confirmed", false}}) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(cardOf(c.id), nullptr);
        EXPECT_EQ(cardOf(c.id)->cancelButton() != nullptr, c.cancel);
    }

    // An upload run of another workspace claims the failed punch after it was drawn: the
    // cancel then leaves it, as the service may be recording it.
    GlassIconButton* cancelFailed = cardOf("failed")->cancelButton();
    setRows(lease, QStringLiteral("id = 'failed'"));
    cancelFailed->click();
    settle();
    EXPECT_EQ(rows(), 4);
    ASSERT_NE(cardOf("failed"), nullptr);
    // After the refused cancel the card is drawn from the stored row again, and so shows the other
    // run's lease.
    EXPECT_EQ(cardOf("failed")->displayState(), CaptureDisplayState::uploading);
    EXPECT_EQ(cardOf("failed")->cancelButton(), nullptr);

    // A pending one goes at once, also while an upload runs.
    gate->close();
    *upload = Upload::Accept;
    // Makes five rows. This one has no later start time, so it is what the forced run sends.
    seed({punch("uploading")});
    screen->upload(true);
    ASSERT_TRUE(waitUntil([&] { return gate->held() == 1; }));
    cardOf("pending")->cancelButton()->click();
    // Five less the cancelled one. It is checked without settle(), as the row has to be gone when
    // click() returns.
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(cardOf("pending"), nullptr);
    // The released upload is accepted, and its success sheet needs an answer before the page can
    // settle.
    ChoiceSheet::setNextAnswer(0);
    gate->release();
    settle();
}

// Tests the cancel rule on the outbox itself, where lease times can be set exactly and no page is
// running uploads.
TEST(CaptureOutboxCancel, LeavesConfirmedRowsAndRunningLeases) {
    struct Case {
        const char* name;
        const char* assignments; // %1: now in Unix milliseconds
        bool removed;
    };
    // A lease protects its row while its end is still ahead, but not when that end is too far off
    // to believe: 60,000 ms ahead keeps the row, 1 ms ago does not, and a whole day ahead does not
    // either.
    const Case cases[] = {
        {"pending", "status = 'pending'", true},
        {"failed", "status = 'failed'", true},
        {"sending under a running lease",
         "status = 'sending', lease = 'l', lease_until = %1 + 60000", false},
        {"sending whose lease ran out", "status = 'sending', lease = 'l', lease_until = %1 - 1",
         true},
        {"sending under a lease from a shifted clock",
         "status = 'sending', lease = 'l', lease_until = %1 + 86400000", true},
        {"confirmed", "status = 'confirmed', receipt = 'r'", false},
    };
    // Makes the fixture usable as a plain object, with a new one for each case. TestBody has to be
    // defined because gtest leaves it pure virtual, and the using lines open up the members needed
    // below.
    class Fixture : public OutboxFixture {
        void TestBody() override {}

    public:
        using OutboxFixture::clock;
        using OutboxFixture::open;
        using OutboxFixture::sql;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto outbox = f.open();
        outbox->enqueue(signedOperation(QStringLiteral("op-1")));
        const qint64 now = unixMillis(f.clock.now());
        // Puts the current time in as a number and leaves the sum to SQLite, for example
        // "lease_until = <now> - 1".
        f.sql(
            QStringLiteral("UPDATE attendance_outbox SET ") +
            QString::fromLatin1(c.assignments).replace(QStringLiteral("%1"), QString::number(now)));
        // The return value says whether a row was removed, and the count after it confirms that.
        EXPECT_EQ(outbox->cancelOperation(QStringLiteral("op-1")), c.removed);
        EXPECT_EQ(f.sql(QStringLiteral("SELECT COUNT(*) FROM attendance_outbox")).toInt(),
                  c.removed ? 0 : 1);
        outbox->close();
    }
}

TEST_F(CaptureScreenTest, UnreadableRowsShowAfterTheListAndCanBeCancelled) {
    enrol();
    seed({punch("good")});
    setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"), QStringLiteral("1"));
    // Inserted by plain SQL, with four payload bytes that do not form a stored operation. The
    // status is pending, so it is the payload that keeps the row from being treated as waiting.
    sql(QStringLiteral("INSERT INTO attendance_outbox (scope, id, payload, fingerprint, status) "
                       "VALUES ('%1', 'broken', x'00010203', 'f', 'pending')")
            .arg(owner.id()));
    open();
    ASSERT_EQ(body()->cards().size(), 1);
    // Unreadable rows have a list of their own, so they do not shift the positions of the normal
    // cards.
    ASSERT_EQ(body()->unreadableCards().size(), 1);
    QWidget* unreadable = body()->unreadableCards().front();
    EXPECT_TRUE(offered(unreadable));
    auto* text = unreadable->findChild<QLabel*>(QStringLiteral("UnreadableOperationText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(str(text->text()), "This operation cannot be read on this device.");
    // It cannot be uploaded, so it does not keep the timer going.
    EXPECT_FALSE(screen->isRetryTimerRunning());

    auto* cancel = unreadable->findChild<GlassIconButton*>(QStringLiteral("CaptureCardCancel"));
    ASSERT_NE(cancel, nullptr);
    // Cancelling needs no readable payload, which is how such a row can be cleared away.
    cancel->click();
    settle();
    EXPECT_TRUE(body()->unreadableCards().isEmpty());
    // The readable punch is what remains.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(body()->cards().size(), 1);
}

TEST_F(CaptureScreenTest, AnOlderFailedPunchBeyondTheDrawnListStillCounts) {
    enrol();
    // One old failure, 99 confirmed and one new punch make 101, one more than the page lists.
    QList<Punch> punches;
    punches << punch(QStringLiteral("old-failed"));
    for (int i = 0; i < 99; ++i)
        punches << punch(QStringLiteral("done-%1").arg(i));
    punches << punch(QStringLiteral("newest"));
    seed(punches);
    setRows(QStringLiteral("status = 'confirmed', receipt = 'r'"),
            QStringLiteral("id LIKE 'done-%'"));
    // Failed, with its next try beyond the forced runs' day.
    setRows(QStringLiteral("status = 'failed', not_before = %1").arg(nowMs() + 48 * 3600 * 1000),
            QStringLiteral("id = 'old-failed'"));
    ChoiceSheet::setNextAnswer(0);
    open();
    EXPECT_EQ(uploadedIds(), std::vector<std::string>{"newest"});
    EXPECT_EQ(screen->operations().size(), 100);
    EXPECT_EQ(body()->cards().size(), 100);
    // The oldest operation listed is "done-0", so the one left out is the failed punch stored
    // before it.
    EXPECT_EQ(str(screen->operations().back().id), "done-0");
    // The list shows nothing unconfirmed by now, so the timer and the retry button have to come
    // from a check over the whole outbox.
    EXPECT_TRUE(screen->isRetryTimerRunning());
    EXPECT_TRUE(offered(body()->retryUploadButton()));
    EXPECT_TRUE(log->cancelled.empty()) << "the reminder stays while a punch still waits";
}

// ---- The workspace's entry -------------------------------------------------------------

TEST_F(CaptureScreenTest, WorkspaceEntryOpensThePageOrRunsOnCapture) {
    enrol();
    // Every workspace here draws its tabs from the fake's overview, whatever its session.
    service.on("GET", harness::kOverviewPath,
               FakeResponse::json(200, harness::workspaceOverview(12, 34)));
    const EmployeeApi api(service.origin());
    const auto localStore = std::make_shared<SecureEmployeeLocalStore>(storage());
    int captures = 0;
    // The last argument is the capture hook. When it is given, the entry calls it instead of
    // opening a page, so the navigator stays at depth 1.
    auto* withHook = new EmployeeShell(
        session(), [] {}, api, localStore, std::nullopt, {}, {}, {}, [&] { ++captures; });
    navigator.setHome(withHook);
    ActionPill* entry = harness::homeAction(withHook, QStringLiteral("QuickActionCapture"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(str(entry->label()), "Offline Scan");
    harness::tap(entry);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(navigator.depth(), 1);

    struct Case {
        const char* name;
        std::optional<qint64> cafeId;
        std::optional<qint64> userId;
        std::optional<QUrl> origin;
        bool opens;
    };
    // A session without an origin falls back to the service origin, which SetUp points at the
    // fake, so it opens the page for the same owner. The four refused rows each lack one thing a
    // scope needs: a cafe id, one above zero, a user id, or a secure origin.
    const Case cases[] = {
        {"store user", 12, 34, service.origin(), true},
        {"default service origin", 12, 34, std::nullopt, true},
        {"no store", std::nullopt, 34, service.origin(), false},
        {"store id 0", 0, 34, service.origin(), false},
        {"no user", 12, std::nullopt, service.origin(), false},
        {"insecure origin", 12, 34, QUrl(QStringLiteral("http://store.example.com")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobileSession s = session();
        s.cafeId = c.cafeId;
        s.userId = c.userId;
        s.origin = c.origin;
        auto* shell = new EmployeeShell(
            s, [] {}, api, localStore);
        navigator.setHome(shell);
        // The entry is there and can be tapped in every case; a session that has no valid scope
        // just opens nothing.
        ASSERT_TRUE(harness::tapHomeAction(shell, QStringLiteral("QuickActionCapture")));
        auto* page = qobject_cast<LocalCaptureScreen*>(navigator.top());
        EXPECT_EQ(page != nullptr, c.opens);
        if (page) {
            EXPECT_EQ(page->scope(), owner);
            // Handed to the fixture's pointer, so that settle() and TearDown wait for this page as
            // well.
            screen = page;
            settle();
            EXPECT_TRUE(page->workspace() != nullptr);
        }
    }
}

} // namespace
