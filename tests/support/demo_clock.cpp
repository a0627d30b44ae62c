/*
 * Turns the machine's UTC time into business days and instants, moved onto a pinned day when there
 * is one. The pinned day is the only state, guarded by a mutex, and an invalid QDate stands for no
 * pin.
 */
#include "support/demo_clock.h"

#include <mutex>

namespace {

constexpr int kBusinessOffset = 3 * 3600;

std::mutex& pinMutex() {
    static std::mutex mutex;
    return mutex;
}
QDate& pinned() {
    static QDate day;
    return day;
}

} // namespace

void setDemoToday(QDate day) {
    std::lock_guard lock(pinMutex());
    pinned() = day;
}

QDateTime demoNow() {
    const QDateTime real = QDateTime::currentDateTimeUtc();
    QDate day;
    {
        std::lock_guard lock(pinMutex());
        day = pinned();
    }
    if (!day.isValid())
        return real;
    // The real business time of day on the pinned day.
    const QDateTime local = real.addSecs(kBusinessOffset);
    // At 22:30 UTC the business time is 01:30; pinned to 5 March this gives 22:30 UTC on 4 March,
    // which demoToday turns back into 5 March.
    return QDateTime(day, local.time(), Qt::UTC).addSecs(-kBusinessOffset);
}

QDate demoToday() {
    return demoNow().addSecs(kBusinessOffset).date();
}

QDateTime demoBusinessTime(QDate day, int hour, int minute) {
    // Small hours fall on the previous UTC day: hour 1 gives 22:00 UTC the day before.
    return QDateTime(day, QTime(0, 0), Qt::UTC)
        .addSecs(hour * 3600 + minute * 60 - kBusinessOffset);
}

std::string demoDay(int offset) {
    return demoToday().addDays(offset).toString(Qt::ISODate).toStdString();
}

std::string demoIso(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
}

std::string demoIsoAt(int offset, int hour, int minute) {
    return demoIso(demoBusinessTime(demoToday().addDays(offset), hour, minute));
}

std::string demoClockText(const QDateTime& instant) {
    return instant.toUTC().addSecs(kBusinessOffset).toString(QStringLiteral("HH:mm")).toStdString();
}
