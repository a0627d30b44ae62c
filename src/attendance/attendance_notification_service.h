#pragma once

#include "attendance/capture/capture_formats.h"
#include "platform/local_notifications.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The one reminder that a punch has waited six hours in the outbox without being uploaded.
// The capture screen schedules it after each save; the workspace's outbox watch reschedules
// it from the oldest pending punch or cancels it. Callers never wait for it on the way of a
// capture or an upload and ignore its failures.
class AttendanceNotificationService {
public:
    static constexpr int kReminderId = 6001;
    static constexpr std::chrono::seconds kReminderDelay{21'600};

    // The process-wide service over this build's notification facility, made at first use.
    static AttendanceNotificationService& instance();

    explicit AttendanceNotificationService(std::unique_ptr<LocalNotifications> facility,
                                           std::function<UtcInstant()> now = {});

    // Sets the facility up once; a failure leaves it to the next call.
    QCoro::Task<> init();
    // True when it has run before in this process. A failed init is logged and gives false.
    QCoro::Task<bool> requestPermissions();
    // Schedules the reminder six hours after `since` (now when none), or shows it at once
    // when that moment has passed. Fails with init's error or a failure to show; a failure
    // to schedule is only logged.
    QCoro::Task<> scheduleSixHourPendingReminder(std::optional<UtcInstant> since = std::nullopt);
    // Never fails: every failure is logged.
    QCoro::Task<> cancelPendingReminder();

    bool isInitialized() const { return initialized_; }

    // The text of the reminder after `hours` whole hours.
    static QString reminderText(qint64 hours);

private:
    UtcInstant now() const { return now_ ? now_() : utcNow(); }

    std::unique_ptr<LocalNotifications> facility_;
    std::function<UtcInstant()> now_;
    bool initialized_ = false;
    bool permissionAsked_ = false;
};
