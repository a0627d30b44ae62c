/*
 * Turns service timestamps and clock texts into 12-hour labels. parseIsoDateTime() walks the text
 * once from left to right with a Scanner and gives up at the first field that does not fit or at
 * leftover characters. formatTime12() tries that parser when the text looks like a date, then a
 * looser clock pattern, and finally returns the trimmed input. formatTimeRange12() joins two of
 * those results.
 */
#include "design_system/time_format.h"

#include <QRegularExpression>

namespace {

// Reads fixed-width ASCII digit fields; anything else (Arabic-Indic digits included) stops it.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool peekDigit() const { return !atEnd() && isDigit(text_[pos_]); }

    // The atEnd() test matters because peek() returns a null character at the end, which would
    // otherwise equal a null c.
    bool take(QChar c) {
        if (peek() != c || atEnd())
            return false;
        ++pos_;
        return true;
    }

    // All or nothing: the position moves only after every digit has been accepted. On "7:05",
    // digits(2) fails at the colon and the scanner still stands at the 7.
    std::optional<int> digits(int count) {
        if (pos_ + count > text_.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = text_[pos_ + i];
            if (!isDigit(c))
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        pos_ += count;
        return value;
    }

private:
    static bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

    QStringView text_;
    qsizetype pos_ = 0;
};

} // namespace

QDateTime IsoDateTime::toDateTime() const {
    if (offsetSeconds)
        return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
    return QDateTime(date, time, Qt::LocalTime);
}

std::optional<IsoDateTime> parseIsoDateTime(const QString& text) {
    Scanner in(text);

    const auto year = in.digits(4);
    if (!year)
        return std::nullopt;
    // The first hyphen decides the form of the date and makes the second one mandatory, so
    // "2024-05-01" and "20240501" pass while "2024-0501" is refused.
    const bool extendedDate = in.take(u'-');
    const auto month = in.digits(2);
    if (!month || (extendedDate && !in.take(u'-')))
        return std::nullopt;
    const auto day = in.digits(2);
    // Checks the real calendar, so 2023-02-29 is refused.
    if (!day || !QDate::isValid(*year, *month, *day))
        return std::nullopt;

    if (!in.take(u'T') && !in.take(u' '))
        return std::nullopt;

    const auto hour = in.digits(2);
    if (!hour)
        return std::nullopt;
    int minute = 0, second = 0, millisecond = 0;
    // The time picks its form independently of the date. A colon after the hour requires one
    // before the seconds too: in "18:3000" the last two digits are left over and the final atEnd()
    // test refuses the text. An hour alone is accepted.
    const bool extendedTime = in.peek() == u':';
    if (extendedTime ? in.take(u':') : in.peekDigit()) {
        const auto m = in.digits(2);
        if (!m)
            return std::nullopt;
        minute = *m;
        if (extendedTime ? in.take(u':') : in.peekDigit()) {
            const auto s = in.digits(2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (in.take(u'.') || in.take(u',')) {
                if (!in.peekDigit())
                    return std::nullopt;
                // Each digit is worth a tenth of the one before: ".5" gives 500 and ".1239" gives
                // 100 + 20 + 3. From the fourth digit on the scale is 0, so further digits are
                // consumed without effect and the sum cannot exceed 999.
                int scale = 100;
                while (in.peekDigit()) {
                    const int digit = *in.digits(1);
                    millisecond += digit * scale;
                    scale /= 10;
                }
            }
        }
    }
    // Also refuses hour 24 and second 60.
    if (*hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    IsoDateTime result{QDate(*year, *month, *day), QTime(*hour, minute, second, millisecond),
                       std::nullopt};

    // Zero and no value differ here: zero is UTC, no value means local time.
    if (in.take(u'Z') || in.take(u'z')) {
        result.offsetSeconds = 0;
    } else if (in.peek() == u'+' || in.peek() == u'-') {
        const int sign = in.peek() == u'-' ? -1 : 1;
        in.take(in.peek());
        const auto offsetHours = in.digits(2);
        if (!offsetHours)
            return std::nullopt;
        int offsetMinutes = 0;
        if (in.take(u':') || in.peekDigit()) {
            const auto m = in.digits(2);
            if (!m)
                return std::nullopt;
            offsetMinutes = *m;
        }
        if (*offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" becomes -(10800 + 1800) = -12600.
        result.offsetSeconds = sign * (*offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!in.atEnd())
        return std::nullopt;
    return result;
}

QString formatTimeOfDay12(int hour, int minute, bool arabic) {
    // The second modulo keeps negative hours in range: -1 gives 11. Hours 0 and 12 both give 0,
    // which is written as 12 below.
    const int twelve = ((hour % 12) + 12) % 12;
    const QString marker = hour > 11 ? (arabic ? QStringLiteral("م") : QStringLiteral("PM"))
                                     : (arabic ? QStringLiteral("ص") : QStringLiteral("AM"));
    return QStringLiteral("%1:%2 %3")
        .arg(QString::number(twelve == 0 ? 12 : twelve).rightJustified(2, u'0'),
             QString::number(minute).rightJustified(2, u'0'), marker);
}

QString formatTime12(const QString& text, bool arabic) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();

    if (trimmed.contains(u'T') || trimmed.contains(u'-')) {
        if (const auto parsed = parseIsoDateTime(trimmed)) {
            // A zoned time is an instant shown in this machine's zone; an unzoned one is
            // already a local wall-clock time and is shown as written.
            QTime time = parsed->time;
            // Only the time of day survives the conversion. On a machine three hours ahead of UTC,
            // 22:30Z becomes 01:30 AM, with no hint that the day has changed.
            if (parsed->offsetSeconds)
                time = parsed->toDateTime().toLocalTime().time();
            return formatTimeOfDay12(time.hour(), time.minute(), arabic);
        }
    }

    // Anchored at the start only, so the seconds in "07:05:59" are ignored. "9:5" does not match,
    // as minutes need two digits, and comes back unchanged.
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2}):([0-9]{2})"));
    const auto match = clock.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    return formatTimeOfDay12(match.captured(1).toInt(), match.captured(2).toInt(), arabic);
}

QString formatTimeRange12(const QString& start, const QString& end, bool arabic) {
    const QString from = formatTime12(start, arabic);
    const QString to = formatTime12(end, arabic);
    if (from.isEmpty())
        return to;
    if (to.isEmpty())
        return from;
    return from + QStringLiteral(" \u2013 ") + to;
}
