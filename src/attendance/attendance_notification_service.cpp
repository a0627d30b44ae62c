/*
 * Schedules, shows or cancels one local notification, identified throughout by kReminderId, about
 * a punch still waiting after six hours. Scheduling and cancelling both go through init first, so
 * the facility is set up before either uses it. Failures are caught into an exception_ptr and
 * logged after the handler, except where scheduling lets an error from init or show reach its
 * caller.
 */
#include "attendance/attendance_notification_service.h"

#include "design_system/reading_alignment.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace {

// Rethrows the stored exception to read its message, so `failure` must not be null; callers test
// it first.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void logFailure(const char* what, const std::exception_ptr& failure) {
    qWarning().noquote() << QStringLiteral("[AttendanceNotificationService] %1 error: %2")
                                .arg(QLatin1String(what), failureText(failure));
}

LocalNotification reminder(qint64 hours) {
    return LocalNotification{AttendanceNotificationService::kReminderId, QStringLiteral("كافلورا"),
                             AttendanceNotificationService::reminderText(hours)};
}

} // namespace

AttendanceNotificationService& AttendanceNotificationService::instance() {
    // No clock is passed, so now() falls back to utcNow().
    static AttendanceNotificationService service(createLocalNotifications());
    return service;
}

AttendanceNotificationService::AttendanceNotificationService(
    std::unique_ptr<LocalNotifications> facility, std::function<UtcInstant()> now)
    : facility_(std::move(facility))
    , now_(std::move(now)) {}

QString AttendanceNotificationService::reminderText(qint64 hours) {
    return QStringLiteral("مرّت ") + leftToRightRun(QString::number(hours), Qt::RightToLeft) +
           QStringLiteral(" ساعات على تسجيل حضورك ولم يُرفع بعد. افتح التطبيق للمزامنة.");
}

QCoro::Task<> AttendanceNotificationService::init() {
    if (initialized_)
        co_return;
    co_await facility_->initialize();
    // Set only after success, so a refused start is tried again by the next call.
    initialized_ = true;
}

QCoro::Task<bool> AttendanceNotificationService::requestPermissions() {
    std::exception_ptr failure;
    try {
        co_await init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure("permission", failure);
        co_return false;
    }
    if (permissionAsked_)
        co_return true;
    permissionAsked_ = true;
    co_return false;
}

QCoro::Task<>
AttendanceNotificationService::scheduleSixHourPendingReminder(std::optional<UtcInstant> since) {
    // Awaited outside any try, so a failed setup ends the call here with its error. The init
    // inside requestPermissions then returns at once, and the answer of requestPermissions does
    // not affect the reminder.
    co_await init();
    co_await requestPermissions();

    const UtcInstant start = since.value_or(now());
    const UtcInstant due = start + kReminderDelay;
    const UtcInstant current = now();
    // Only a moment still ahead is scheduled: a punch at 08:00 is due at 14:00, so at 14:00
    // exactly the reminder is shown at once.
    if (due > current) {
        std::exception_ptr failure;
        try {
            // At the delay the reminder states six hours, as the late one states its own.
            LocalNotification notification = reminder(6);
            co_await facility_->schedule(std::move(notification), due);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logFailure("schedule", failure);
        co_return;
    }
    // The cast drops part hours: 7 h 30 min gives 7. The upper bound caps the number shown, so
    // 1,200 hours reads 999.
    const qint64 hours = std::clamp<qint64>(
        std::chrono::duration_cast<std::chrono::hours>(current - start).count(), 6, 999);
    LocalNotification notification = reminder(hours);
    co_await facility_->show(std::move(notification));
}

QCoro::Task<> AttendanceNotificationService::cancelPendingReminder() {
    std::exception_ptr failure;
    try {
        // Inside the try, so a failed setup is logged like a failed cancel.
        co_await init();
        co_await facility_->cancel(kReminderId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure("cancel", failure);
}
