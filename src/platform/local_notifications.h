#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

// One local notification as the platform shows it.
struct LocalNotification {
    int id = 0;
    QString title;
    QString body;
};

// The platform's local notifications with time-zone-aware scheduling. A platform that has
// none refuses in initialize(), and every caller treats that as "no reminder".
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    // Loads the time-zone data and sets the facility up; may be called again after a failure.
    virtual QCoro::Task<> initialize() = 0;
    // Shows the notification at the UTC instant `due`, replacing one with the same id.
    virtual QCoro::Task<> schedule(LocalNotification notification,
                                   std::chrono::sys_time<std::chrono::microseconds> due) = 0;
    // Shows the notification now, replacing one with the same id.
    virtual QCoro::Task<> show(LocalNotification notification) = 0;
    // Removes a scheduled or shown notification; an unknown id is no failure.
    virtual QCoro::Task<> cancel(int id) = 0;
};

// The facility of this build. The desktop builds carry no notification settings, so its
// initialisation refuses with ArgumentError "No local notification settings for this
// platform." and nothing is ever scheduled or shown.
std::unique_ptr<LocalNotifications> createLocalNotifications();
