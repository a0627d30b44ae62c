// The six-hour pending reminder over a scripted notification facility (the platform layer),
// and over this build's own facility, which has no notifications.
#include "attendance/attendance_notification_service.h"
#include "outbox_test_support.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono;
using outboxTest::FakeClock;

namespace {

// What the scripted platform was asked to do, and which steps it refuses.
struct PlatformLog {
    // Counts attempts, not successes: the refused ones are included, so a test can tell a retry
    // from a call that reused an earlier initialisation.
    int initializeCalls = 0;
    // Counts down by one per refusal, so 2 means that two calls throw and the third succeeds.
    int failInitializations = 0; // refuse this many initialisations
    bool failSchedule = false;
    bool failShow = false;
    bool failCancel = false;
    // Pairs a notification with its due instant, in call order. Refused calls leave no entry here.
    std::vector<std::pair<LocalNotification, UtcInstant>> scheduled;
    std::vector<LocalNotification> shown;
    std::vector<int> cancelled;
};

// Shares its log with the fixture through a shared_ptr because the service owns this object
// through a unique_ptr. The test can therefore change the failure flags and read the records while
// the service is in use.
class ScriptedNotifications : public LocalNotifications {
public:
    explicit ScriptedNotifications(std::shared_ptr<PlatformLog> log)
        : log_(std::move(log)) {}

    QCoro::Task<> initialize() override {
        // Must come before the refusal check; after it, the throw would skip the count and refused
        // attempts would not show.
        ++log_->initializeCalls;
        if (log_->failInitializations > 0) {
            --log_->failInitializations;
            throw ArgumentError(QStringLiteral("no settings"));
        }
        co_return;
    }
    QCoro::Task<> schedule(LocalNotification notification, UtcInstant due) override {
        // The check stands before the record, so a refused schedule leaves the list empty. The
        // show and cancel steps keep the same order.
        if (log_->failSchedule)
            throw StateError(QStringLiteral("exact alarms not allowed"));
        log_->scheduled.emplace_back(std::move(notification), due);
        co_return;
    }
    QCoro::Task<> show(LocalNotification notification) override {
        if (log_->failShow)
            throw StateError(QStringLiteral("channel blocked"));
        log_->shown.push_back(std::move(notification));
        co_return;
    }
    QCoro::Task<> cancel(int id) override {
        if (log_->failCancel)
            throw StateError(QStringLiteral("service gone"));
        log_->cancelled.push_back(id);
        co_return;
    }

private:
    std::shared_ptr<PlatformLog> log_;
};

// Global because a Qt message handler is a plain function without a context argument. It is null
// outside a running test, and capture then drops the line.
QStringList* capturedLines = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& line) {
    if (capturedLines)
        capturedLines->append(line);
}

class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the handler is installed, so that capture has somewhere to write from its
        // first call. TearDown undoes the two steps in reverse order.
        capturedLines = &lines;
        previousHandler = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        capturedLines = nullptr;
    }

    // Takes fractional hours, so 6.99 becomes 25164 seconds. The cast to microseconds truncates
    // towards zero.
    UtcInstant hoursAgo(double h) const {
        return clock.now() - duration_cast<microseconds>(duration<double, std::ratio<3600>>(h));
    }

    FakeClock clock;
    std::shared_ptr<PlatformLog> log = std::make_shared<PlatformLog>();
    // Must stay declared after clock and log, since members are initialised in declaration order
    // and this initialiser uses both. The lambda reads through clock.current at each call, so the
    // service sees the clock's present value and not the one at construction.
    AttendanceNotificationService service{std::make_unique<ScriptedNotifications>(log),
                                          [c = clock.current] { return *c; }};
    QStringList lines;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(NotificationServiceTest, ReminderIsScheduledSixHoursAfterTheSave) {
    struct Case {
        const char* name;
        std::optional<UtcInstant> since;
        UtcInstant due;
    };
    // The due time is the given instant plus six hours, with the current time standing in for a
    // missing instant. One microsecond short of six hours still leaves something to wait for, so
    // it is scheduled. A future instant is not clamped: two hours ahead gives eight hours from
    // now.
    const Case cases[] = {
        {"one hour ago", hoursAgo(1), clock.now() + hours(5)},
        {"no instant", std::nullopt, clock.now() + hours(6)},
        {"a microsecond short of six hours", hoursAgo(6) + microseconds(1),
         clock.now() + microseconds(1)},
        {"in the future", clock.now() + hours(2), clock.now() + hours(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->scheduled.clear();
        runTask(service.scheduleSixHourPendingReminder(c.since));
        ASSERT_EQ(log->scheduled.size(), 1u);
        EXPECT_EQ(log->scheduled[0].second, c.due);
        EXPECT_EQ(log->scheduled[0].first.id, AttendanceNotificationService::kReminderId);
        EXPECT_TRUE(log->shown.empty());
    }
    // One service ran all four cases, so its first call initialised the platform and the later
    // ones reused that.
    EXPECT_EQ(log->initializeCalls, 1);
}

TEST_F(NotificationServiceTest, OverdueReminderIsShownAtOnceWithTheHoursPassed) {
    struct Case {
        double hoursSince;
        int shownHours;
    };
    // Exactly six hours already counts as overdue. The hours are cut to whole ones, so 6.99 gives
    // 6, and held at 999, so both 999.5 and 2000 give 999.
    const Case cases[] = {{6, 6}, {6.99, 6}, {7, 7}, {30, 30}, {999.5, 999}, {2000, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hoursSince);
        log->shown.clear();
        runTask(service.scheduleSixHourPendingReminder(hoursAgo(c.hoursSince)));
        ASSERT_EQ(log->shown.size(), 1u);
        EXPECT_EQ(log->shown[0].id, AttendanceNotificationService::kReminderId);
        // The number sits between U+2066 (left-to-right isolate) and U+2069 (pop directional
        // isolate), which keep the digits' direction apart from the surrounding Arabic text. A
        // body without these invisible characters would not compare equal.
        EXPECT_EQ(log->shown[0].body,
                  QStringLiteral("مرّت %1 ساعات على تسجيل حضورك ولم يُرفع بعد. افتح التطبيق "
                                 "للمزامنة.")
                      .arg(QChar(0x2066) + QString::number(c.shownHours) + QChar(0x2069)));
    }
    EXPECT_TRUE(log->scheduled.empty());
}

TEST_F(NotificationServiceTest, PermissionAnswersTrueOnlyAfterItHasRun) {
    // The first answer is false although nothing went wrong; the empty log at the end tells this
    // case from a failed initialisation.
    EXPECT_FALSE(runTask(service.requestPermissions()));
    EXPECT_TRUE(runTask(service.requestPermissions()));
    EXPECT_TRUE(runTask(service.requestPermissions()));
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(NotificationServiceTest, RefusedInitialisationIsTriedAgainByTheNextCall) {
    log->failInitializations = 2;
    EXPECT_FALSE(runTask(service.requestPermissions()));
    EXPECT_FALSE(runTask(service.requestPermissions()));
    EXPECT_EQ(lines,
              (QStringList{"[AttendanceNotificationService] permission error: no settings",
                           "[AttendanceNotificationService] permission error: no settings"}));
    EXPECT_FALSE(service.isInitialized());

    // The flag stayed untouched while initialisation failed: this is the first real run.
    EXPECT_FALSE(runTask(service.requestPermissions()));
    EXPECT_TRUE(service.isInitialized());
    EXPECT_TRUE(runTask(service.requestPermissions()));
    // Two refusals and one success. The fourth call found the platform initialised and did not ask
    // again.
    EXPECT_EQ(log->initializeCalls, 3);
}

TEST_F(NotificationServiceTest, FailuresReachTheCallerOrTheLogAsEachStepDecides) {
    // Initialisation refused: scheduling fails, cancelling only logs.
    log->failInitializations = 2;
    // Uses up the first of the two refusals, and the cancel below uses up the second. The next
    // schedule call therefore gets past initialisation and reaches failSchedule.
    EXPECT_THROW(runTask(service.scheduleSixHourPendingReminder(std::nullopt)), ArgumentError);
    runTask(service.cancelPendingReminder());
    EXPECT_EQ(lines, (QStringList{"[AttendanceNotificationService] cancel error: no settings"}));
    lines.clear();

    // A refused schedule is logged and the call completes.
    log->failSchedule = true;
    // One hour ago leaves five hours to wait, so this takes the scheduling branch, where the error
    // is logged instead of thrown.
    runTask(service.scheduleSixHourPendingReminder(hoursAgo(1)));
    EXPECT_EQ(lines, (QStringList{"[AttendanceNotificationService] schedule error: exact alarms "
                                  "not allowed"}));
    lines.clear();

    // A refused immediate reminder reaches the caller.
    log->failShow = true;
    // Eight hours is overdue, so the reminder is shown directly. failSchedule is still set but
    // this branch does not reach it.
    EXPECT_THROW(runTask(service.scheduleSixHourPendingReminder(hoursAgo(8))), StateError);
    EXPECT_TRUE(lines.isEmpty());

    log->failCancel = true;
    runTask(service.cancelPendingReminder());
    EXPECT_EQ(lines, (QStringList{"[AttendanceNotificationService] cancel error: service gone"}));

    log->failCancel = false;
    runTask(service.cancelPendingReminder());
    // Holds one id, from the last call: the two earlier cancels threw before anything was
    // recorded.
    EXPECT_EQ(log->cancelled, (std::vector<int>{AttendanceNotificationService::kReminderId}));
}

// This build has no local notifications: nothing is ever scheduled or shown.
TEST_F(NotificationServiceTest, ThisBuildsFacilityRefusesEveryReminder) {
    // This is the shared instance, not the fixture's scripted service, so its state outlives the
    // test. The fixture is still needed to capture the log lines.
    AttendanceNotificationService& shared = AttendanceNotificationService::instance();
    EXPECT_EQ(&shared, &AttendanceNotificationService::instance());

    // The second attempt shows that a failed initialisation is not remembered as done: it throws
    // the same error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(shared.scheduleSixHourPendingReminder(std::nullopt));
            ADD_FAILURE() << "a reminder was scheduled";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), "No local notification settings for this platform.");
        }
    }
    EXPECT_FALSE(runTask(shared.requestPermissions()));
    runTask(shared.cancelPendingReminder());
    // Two lines only: the failed schedule calls threw to the caller and logged nothing.
    EXPECT_EQ(lines, (QStringList{"[AttendanceNotificationService] permission error: No local "
                                  "notification settings for this platform.",
                                  "[AttendanceNotificationService] cancel error: No local "
                                  "notification settings for this platform."}));
    EXPECT_FALSE(shared.isInitialized());
}

} // namespace
