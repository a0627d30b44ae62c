#include "platform/local_notifications.h"

#include "shared/errors.h"

namespace {

// Settings exist for the mobile platforms only; on the desktop the facility never comes up.
class UnavailableLocalNotifications : public LocalNotifications {
public:
    QCoro::Task<> initialize() override {
        throw ArgumentError(QStringLiteral("No local notification settings for this platform."));
        co_return;
    }
    QCoro::Task<> schedule(LocalNotification,
                           std::chrono::sys_time<std::chrono::microseconds>) override {
        co_await initialize();
    }
    QCoro::Task<> show(LocalNotification) override { co_await initialize(); }
    QCoro::Task<> cancel(int) override { co_await initialize(); }
};

} // namespace

std::unique_ptr<LocalNotifications> createLocalNotifications() {
    return std::make_unique<UnavailableLocalNotifications>();
}
