#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// 12-hour time texts for shifts, punches and schedules. The `arabic` flag picks "ص"/"م" over
// "AM"/"PM"; callers pass true only for Arabic, so Urdu screens get the English markers.

// A service time ("2024-05-01T18:30:00Z", with an offset, or without a zone meaning local
// time) or a clock text ("07:05", "07:05:59") as hh:mm plus the marker, in local time.
// Anything else comes back trimmed; none or blank gives the empty text.
QString formatTime12(const QString& text, bool arabic);

// hh:mm and the marker; out-of-range values are written as they come (hour 25 is 01 PM).
QString formatTimeOfDay12(int hour, int minute, bool arabic);

// "start – end", or whichever of the two is not empty.
QString formatTimeRange12(const QString& start, const QString& end, bool arabic);

// An ISO-8601 date and time: YYYY-MM-DD or YYYYMMDD, "T" or a space, hh[:mm[:ss[.fraction]]]
// (or hhmmss), then optionally "Z" or an offset ±hh[:mm]. Out-of-range fields are refused,
// not rolled over; a date without a time is not a date-time. Qt's own ISO reader accepts other
// shapes and rolls some over, so this one is ours.
struct IsoDateTime {
    QDate date;
    QTime time;                       // milliseconds kept, finer digits dropped
    std::optional<int> offsetSeconds; // none: no zone designator (local time)

    // With a zone: the instant it names; without: that wall-clock time in local time.
    QDateTime toDateTime() const;
};
std::optional<IsoDateTime> parseIsoDateTime(const QString& text);
