/*
 * Turns microsecond UTC instants into Unix milliseconds or text and back, and checks the shape of
 * JSON values. Reading is tolerant and writing is not: parseIsoInstant walks a Cursor over several
 * ISO spellings, while canonicalUtc has one text for each instant. captureUtc joins the two,
 * parsing a text and formatting the result again, so that a second spelling of the same instant is
 * refused. Nothing here keeps state between calls.
 */
#include "attendance/capture/capture_formats.h"

#include "shared/errors.h"

#include <limits>

using namespace std::chrono;

UtcInstant utcNow() {
    return time_point_cast<microseconds>(system_clock::now());
}

qint64 unixMillis(UtcInstant instant) {
    // floor, not a cast: one microsecond before 1970 becomes -1 ms, where duration_cast would cut
    // it to 0.
    return floor<milliseconds>(instant).time_since_epoch().count();
}

UtcInstant fromUnixMillis(qint64 millis) {
    return UtcInstant(milliseconds(millis));
}

namespace {

// Zero-padded decimal of a non-negative value; written by hand because QString::arg goes
// through the locale machinery and shows up in every enqueue's evidence check.
QString padded(qint64 value, int width) {
    char digits[24];
    int n = 0;
    // Runs at least once, so zero still gives the digit 0.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    // The width is a minimum, never a cut: a longer number keeps all its digits. They were
    // gathered lowest first and so are written from the right; 75 at width 3 is stored as 5, 7 and
    // comes out as 075.
    QString out(qMax(width, n), QLatin1Char('0'));
    for (int i = 0; i < n; ++i)
        out[out.size() - 1 - i] = QLatin1Char(digits[i]);
    return out;
}

// A small cursor over the text; every reader leaves the position untouched on failure.
struct Cursor {
    QStringView text;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    // Past the end this is a null QChar, so take() fails there for any real character without a
    // bounds check of its own.
    QChar peek() const { return atEnd() ? QChar() : text[pos]; }
    bool take(QChar c) {
        if (peek() != c)
            return false;
        ++pos;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<qint64> digits(int count) {
        // The position moves only after the whole group has been read, which lets a caller try an
        // optional group and carry on without it.
        if (pos + count > text.size())
            return std::nullopt;
        qint64 value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = text[pos + i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        pos += count;
        return value;
    }
    qsizetype digitRun() const {
        qsizetype n = 0;
        while (pos + n < text.size() && text[pos + n] >= QLatin1Char('0') &&
               text[pos + n] <= QLatin1Char('9'))
            ++n;
        return n;
    }
};

} // namespace

QString canonicalUtc(UtcInstant instant) {
    // Rounding down keeps the time of day non-negative before 1970: -1 microsecond falls on
    // 1969-12-31 with 86,399,999,999 microseconds left, written as 23:59:59.999999.
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const auto inDay = instant - day;
    const qint64 totalMicros = duration_cast<microseconds>(inDay).count();
    const qint64 micros = totalMicros % 1'000'000;
    const qint64 totalSeconds = totalMicros / 1'000'000;

    const int y = int(date.year());
    QString yearText;
    // Year 33 gives 0033, -5 gives -0005 and 12345 gives +012345.
    if (y >= 0 && y <= 9999)
        yearText = padded(y, 4);
    else if (y < 0 && y >= -9999)
        yearText = QLatin1Char('-') + padded(-qint64(y), 4);
    else
        yearText =
            (y < 0 ? QLatin1Char('-') : QLatin1Char('+')) + padded(y < 0 ? -qint64(y) : y, 6);

    QString out = yearText + QLatin1Char('-') + padded(unsigned(date.month()), 2) +
                  QLatin1Char('-') + padded(unsigned(date.day()), 2) + QLatin1Char('T') +
                  padded(totalSeconds / 3600, 2) + QLatin1Char(':') +
                  padded(totalSeconds / 60 % 60, 2) + QLatin1Char(':') +
                  padded(totalSeconds % 60, 2) + QLatin1Char('.') + padded(micros / 1000, 3);
    // 120,500 microseconds give .120500, but 120,000 stop at .120.
    if (micros % 1000 != 0)
        out += padded(micros % 1000, 3);
    out += QLatin1Char('Z');
    return out;
}

std::optional<UtcInstant> parseIsoInstant(QStringView text) {
    Cursor in{text};
    int sign = 1;
    if (!in.take(QLatin1Char('+')) && in.take(QLatin1Char('-')))
        sign = -1;
    const qsizetype yearDigits = in.digitRun();
    if (yearDigits < 4 || yearDigits > 6)
        return std::nullopt;
    const qint64 yearValue = *in.digits(int(yearDigits));

    const bool extendedDate = in.take(QLatin1Char('-'));
    const auto month = in.digits(2);
    if (!month || (extendedDate && !in.take(QLatin1Char('-'))))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day)
        return std::nullopt;

    if (!in.take(QLatin1Char('T')) && !in.take(QLatin1Char(' ')))
        return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour)
        return std::nullopt;
    qint64 minute = 0, second = 0, micros = 0;
    // The character after the hour fixes the form for the rest of the time. With a colon the
    // minutes must follow, and so must the seconds after a second colon; without one, T14Z and
    // T1430Z are both complete.
    const bool extendedTime = in.take(QLatin1Char(':'));
    if (auto m = in.digits(2)) {
        minute = *m;
        if (extendedTime ? in.take(QLatin1Char(':')) : true) {
            if (auto s = in.digits(2)) {
                second = *s;
                if (in.take(QLatin1Char('.')) || in.take(QLatin1Char(','))) {
                    const qsizetype fraction = in.digitRun();
                    if (fraction == 0)
                        return std::nullopt;
                    // Six steps whatever the run's length, so .5 is filled up to 500,000 and
                    // .1234567 is cut to 123,456; the position then moves past the whole run,
                    // unread digits included.
                    for (qsizetype i = 0; i < 6; ++i)
                        micros =
                            micros * 10 + (i < fraction ? text[in.pos + i].unicode() - '0' : 0);
                    in.pos += fraction;
                }
            } else if (extendedTime) {
                return std::nullopt;
            }
        }
    } else if (extendedTime) {
        return std::nullopt;
    }

    in.take(QLatin1Char(' '));
    qint64 offsetMinutes = 0;
    if (in.take(QLatin1Char('Z')) || in.take(QLatin1Char('z'))) {
        // UTC
    } else if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
        const int offsetSign = in.peek() == QLatin1Char('-') ? -1 : 1;
        ++in.pos;
        const auto offsetHours = in.digits(2);
        if (!offsetHours || *offsetHours > 23)
            return std::nullopt;
        qint64 offsetMins = 0;
        const bool colon = in.take(QLatin1Char(':'));
        if (auto m = in.digits(2))
            offsetMins = *m;
        else if (colon)
            return std::nullopt;
        if (offsetMins > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike: -03:30 is -210.
        offsetMinutes = offsetSign * (*offsetHours * 60 + offsetMins);
    } else {
        return std::nullopt; // no zone designator
    }
    if (!in.atEnd())
        return std::nullopt;

    if (*hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // std::chrono::year keeps its value in a short: a six-digit year beyond its range would
    // wrap to another year instead of failing, so it is checked before the conversion.
    const qint64 signedYear = sign * yearValue;
    if (signedYear < int(year::min()) || signedYear > int(year::max()))
        return std::nullopt;
    const year_month_day date{year(int(signedYear)), std::chrono::month(unsigned(*month)),
                              std::chrono::day(unsigned(*day))};
    // Catches what two digits alone let through, such as month 13, 31 April or 29 February outside
    // a leap year.
    if (!date.ok())
        return std::nullopt;
    // Local time minus its offset is UTC: 10:00+03:00 becomes 07:00.
    const UtcInstant instant = UtcInstant(sys_days(date)) + hours(*hour) + minutes(minute) +
                               seconds(second) + microseconds(micros) - minutes(offsetMinutes);
    // An offset can push the first or last day of that range out of it; such an instant has
    // no calendar date that the formatter could write back.
    if (instant < UtcInstant(sys_days(year::min() / January / 1)) ||
        instant >= UtcInstant(sys_days(year::max() / December / 31) + days(1)))
        return std::nullopt;
    return instant;
}

UtcInstant captureUtc(const Json& value) {
    if (!value.is_string())
        throw FormatError(QStringLiteral("A canonical UTC timestamp is required."));
    const QString text = QString::fromStdString(value.get<std::string>());
    // The longest canonical text, a signed six-digit year with microseconds, has 30 characters and
    // fits the limit.
    if (text.size() > 32 || !text.endsWith(QLatin1Char('Z')))
        throw FormatError(QStringLiteral("A canonical UTC timestamp is required."));
    const auto instant = parseIsoInstant(text);
    // A time of 10:00:00Z parses but is written back as 10:00:00.000Z, so it fails here, as does a
    // fraction of .120000.
    if (!instant || canonicalUtc(*instant) != text)
        throw FormatError(QStringLiteral("Invalid capture timestamp."));
    return *instant;
}

void captureKeys(const Json& object, std::initializer_list<const char*> keys) {
    // With equal counts and no key listed twice, finding each listed key below also proves that
    // there is no extra one.
    if (!object.is_object() || object.size() != keys.size())
        throw FormatError(QStringLiteral("Unexpected capture fields."));
    for (const char* key : keys) {
        if (!object.contains(key))
            throw FormatError(QStringLiteral("Unexpected capture fields."));
    }
}

std::optional<qint64> jsonInt64(const Json& value) {
    return json::wholeNumber(value);
}
