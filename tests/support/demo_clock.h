#pragma once

#include <QDate>
#include <QDateTime>
#include <string>

// The demo's one clock. Its days are the stores' business days (UTC+03:00) and follow the
// machine's date unless a day is pinned (the demo service's "--today", or a test), so that
// "today" on every screen is the same day and tests do not depend on when they run.

// Pins the business day (the time of day still runs); an invalid date unpins it.
void setDemoToday(QDate day);

// Now, as a UTC instant on the (pinned or real) business day.
QDateTime demoNow();
// The business day of now.
QDate demoToday();
// A business clock time (UTC+03:00) on a day, as a UTC instant.
QDateTime demoBusinessTime(QDate day, int hour, int minute = 0);

// YYYY-MM-DD of the business day `offset` days from today.
std::string demoDay(int offset = 0);
// An instant as the service writes it: YYYY-MM-DDTHH:MM:SSZ.
std::string demoIso(const QDateTime& instant);
// demoIso of a business clock time `offset` days from today.
std::string demoIsoAt(int offset, int hour, int minute = 0);
// The business clock time of an instant, HH:MM.
std::string demoClockText(const QDateTime& instant);

// Pins the business day for its lifetime (a test's), then unpins it.
class DemoTodayPin {
public:
    explicit DemoTodayPin(QDate day) { setDemoToday(day); }
    ~DemoTodayPin() { setDemoToday(QDate()); }
    DemoTodayPin(const DemoTodayPin&) = delete;
    DemoTodayPin& operator=(const DemoTodayPin&) = delete;
};
