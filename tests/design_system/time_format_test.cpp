/*
 * Feeds date-times, clock texts and plain words to the time formatters and the ISO parser and
 * compares what comes back, with English and Arabic markers. A text that names a zone is shown in
 * the process's local time, so tests that format such texts pin the zone first; without that the
 * expected hours would depend on the machine. The formatter returns a text it can't read trimmed
 * but otherwise unchanged, while the parser returns nothing for it.
 */
#include "design_system/time_format.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <ctime>

namespace {

// Pins the process time zone for one test and puts the previous one back.
class ScopedTimeZone {
public:
    // Both members are read before the body overwrites TZ. Whether TZ was set is kept apart from
    // its value, because qgetenv returns an empty array for an unset variable and for an empty one
    // alike.
    explicit ScopedTimeZone(const char* zone)
        : hadZone_(qEnvironmentVariableIsSet("TZ"))
        , previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it read earlier; tzset makes it read TZ again.
        tzset();
    }
    ~ScopedTimeZone() {
        // An empty TZ can mean UTC instead of the system's zone, so a variable that was not there
        // is removed, not set to an empty text.
        if (hadZone_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_;
    QByteArray previous_;
};

struct TimeCase {
    const char* text;
    bool arabic;
    const char* expected;
};

// Baghdad is UTC+03:00 all year.
TEST(FormatTime12, BaghdadTime) {
    ScopedTimeZone zone("Asia/Baghdad");
    // A zoned text goes through UTC: 18:30+05:00 is 13:30 UTC, which is 16:30 in Baghdad, so
    // "04:30 PM". A clock text only has to begin like one, so "13:45 (late)" loses its tail, but a
    // date-time must fit to its last character, so "Z junk" at the end brings the whole text back.
    const TimeCase cases[] = {
        {"2024-05-01T18:30:00Z", false, "09:30 PM"},
        {"2024-05-01T18:30:00Z", true, "09:30 م"},
        {"2024-05-01T18:30:00.123456Z", false, "09:30 PM"},
        {"2024-05-01T18:30:00,5z", false, "09:30 PM"},
        {"20240501T183000Z", false, "09:30 PM"},
        {"2024-05-01 18:30:00Z", false, "09:30 PM"},
        {"2024-05-01T18:30Z", false, "09:30 PM"},
        {"2024-05-01T18Z", false, "09:00 PM"},
        {"2024-05-01T18:30:00+05:00", false, "04:30 PM"},
        {"2024-05-01T12:00:00+0530", false, "09:30 AM"},
        {"2024-05-01T12:00:00+05", false, "10:00 AM"},
        {"2024-05-01T23:30:00-01:00", false, "03:30 AM"}, // next day in Baghdad
        {"2024-05-01T21:15:00Z", true, "12:15 ص"},
        {"  2024-05-01T00:00:00Z\t", false, "03:00 AM"},
        // Without a zone the text is a local time already.
        {"2024-05-01T18:30:00", false, "06:30 PM"},
        {"2024-05-01 07:05:59.999", false, "07:05 AM"},
        // Clock texts.
        {"07:05:59", false, "07:05 AM"},
        {"7:05", true, "07:05 ص"},
        {"13:45 (late)", false, "01:45 PM"},
        {"24:00", false, "12:00 PM"},
        {"10:30-11:00", false, "10:30 AM"}, // holds "-", is no date, starts like a clock
        // Anything else comes back trimmed.
        {"7:5", false, "7:5"},
        {"   ", false, ""},
        {"", true, ""},
        {" 12-abc ", false, "12-abc"},
        {"2024-13-01T10:00:00Z", false, "2024-13-01T10:00:00Z"},
        {"2024-02-30T10:00:00Z", false, "2024-02-30T10:00:00Z"},
        {"2024-05-01T25:00:00Z", false, "2024-05-01T25:00:00Z"},
        {"2024-05-01T10:60:00Z", false, "2024-05-01T10:60:00Z"},
        {"2024-05-01T10:00:00+24:00", false, "2024-05-01T10:00:00+24:00"},
        {"2024-05-01T10:00:00Z junk", false, "2024-05-01T10:00:00Z junk"},
        {"2024-0501T10:00:00Z", false, "2024-0501T10:00:00Z"},
        {"2024-05-01T10:0000", false, "2024-05-01T10:0000"},
        {"2024-05-01", false, "2024-05-01"}, // a date is not a date-time
        {"T10:00", false, "T10:00"},
        {"Tomorrow", false, "Tomorrow"},
        {"٠٧:٠٥", false, "٠٧:٠٥"},
    };
    // The brackets in the message keep blank inputs visible when a case fails.
    for (const TimeCase& c : cases)
        EXPECT_EQ(formatTime12(QString::fromUtf8(c.text), c.arabic), QString::fromUtf8(c.expected))
            << '[' << c.text << "] arabic=" << c.arabic;
    EXPECT_EQ(formatTime12(QString(), false), QString());
}

// The offset of the instant's own date counts, not today's.
TEST(FormatTime12, ZoneWithSummerTime) {
    ScopedTimeZone zone("Europe/London");
    EXPECT_EQ(formatTime12("2024-07-01T12:00:00Z", false), "01:00 PM");
    EXPECT_EQ(formatTime12("2024-01-01T12:00:00Z", false), "12:00 PM");
    // One second apart, on either side of the clock change at 01:00 UTC: 00:59:59 still has offset
    // zero, and the next second already reads 02:00.
    EXPECT_EQ(formatTime12("2024-03-31T00:59:59Z", false), "12:59 AM");
    EXPECT_EQ(formatTime12("2024-03-31T01:00:00Z", false), "02:00 AM");
}

TEST(FormatTimeOfDay12, HoursMinutesAndMarkers) {
    // Hours outside the day wrap: 25 leaves 1 after division by 12 and is not below 12, hence
    // "01:00 PM", while -1 wraps up to 11 and stays AM. Minutes are padded to two digits but not
    // carried into the hour, so 75 stays 75.
    struct Case {
        int hour, minute;
        bool arabic;
        const char* expected;
    } const cases[] = {
        {0, 0, false, "12:00 AM"},   {12, 0, false, "12:00 PM"},     {23, 59, true, "11:59 م"},
        {9, 5, false, "09:05 AM"},   {21, 5, true, "09:05 م"},       {11, 59, true, "11:59 ص"},
        {25, 0, false, "01:00 PM"},  {7, 75, false, "07:75 AM"},     {-1, 0, false, "11:00 AM"},
        {-13, 0, false, "11:00 AM"}, {100, 123, false, "04:123 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTimeOfDay12(c.hour, c.minute, c.arabic), QString::fromUtf8(c.expected))
            << c.hour << ':' << c.minute;
}

TEST(FormatTimeRange12, JoinsWithAnEnDash) {
    ScopedTimeZone zone("Asia/Baghdad");
    EXPECT_EQ(formatTimeRange12("08:00", "17:30", false), QString::fromUtf8("08:00 AM – 05:30 PM"));
    // Each end is formatted by itself: the start moves from 05:00 UTC to 08:00 in Baghdad, the end
    // is a clock text and stays put.
    EXPECT_EQ(formatTimeRange12("2024-05-01T05:00:00Z", "17:30", true),
              QString::fromUtf8("08:00 ص – 05:30 م"));
    // A blank end takes the dash with it. Words that are no time still count as present and are
    // joined as they stand.
    EXPECT_EQ(formatTimeRange12("08:00", "  ", false), "08:00 AM");
    EXPECT_EQ(formatTimeRange12(QString(), "17:30", false), "05:30 PM");
    EXPECT_EQ(formatTimeRange12(" ", QString(), false), QString());
    EXPECT_EQ(formatTimeRange12("soon", "later", false), QString::fromUtf8("soon – later"));
}

TEST(ParseIsoDateTime, KeepsTheZoneAndTheMilliseconds) {
    const auto zoned = parseIsoDateTime("2024-05-01T18:30:15.1279-02:30");
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->date, QDate(2024, 5, 1));
    // The fraction is cut, not rounded: .1279 gives 127 milliseconds.
    EXPECT_EQ(zoned->time, QTime(18, 30, 15, 127));
    EXPECT_EQ(zoned->offsetSeconds, -(2 * 3600 + 30 * 60));
    EXPECT_EQ(zoned->toDateTime().toUTC(),
              QDateTime(QDate(2024, 5, 1), QTime(21, 0, 15, 127), Qt::UTC));

    const auto local = parseIsoDateTime("2024-02-29 06:07");
    ASSERT_TRUE(local);
    // No offset is kept apart from an offset of zero, which would mean UTC; without one the time
    // is taken as local.
    EXPECT_FALSE(local->offsetSeconds);
    EXPECT_EQ(local->toDateTime().timeSpec(), Qt::LocalTime);

    // The parser does not trim, so the leading space is refused here although formatTime12 accepts
    // it.
    for (const char* refused :
         {"2023-02-29T10:00", "2024-05-01T", "2024-05-01T1", "2024-05-01T10:00:00.",
          "2024-05-01T10:00:00+5", "2024-05-01T10:00:00Z+01:00", "24-05-01T10:00",
          "2024-05-01t10:00", " 2024-05-01T10:00"})
        EXPECT_FALSE(parseIsoDateTime(QString::fromUtf8(refused))) << refused;
}

} // namespace
