#include "shared/whole_numbers.h"

#include <charconv>
#include <cmath>

namespace wholeNumbers {

QString text(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double whole = std::trunc(value);
    if (whole == 0)
        return QStringLiteral("0");
    // The largest double has 309 digits.
    char buffer[320];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

std::optional<qint64> checked(double value) {
    constexpr double kLimit = 9223372036854775808.0; // 2^63, exact as a double
    if (!std::isfinite(value) || value >= kLimit || value <= -kLimit)
        return std::nullopt;
    return static_cast<qint64>(value);
}

QString sumText(std::initializer_list<qint64> terms) {
    // Each term is split at 10^18 (both parts with its sign), so neither running total can
    // overflow for fewer than nine terms.
    constexpr qint64 kBase = 1000000000000000000;
    Q_ASSERT(terms.size() < 9);
    qint64 high = 0;
    qint64 low = 0;
    for (const qint64 term : terms) {
        high += term / kBase;
        low += term % kBase;
    }
    high += low / kBase;
    low %= kBase;
    // Both parts take the sign of the whole.
    if (high > 0 && low < 0) {
        --high;
        low += kBase;
    } else if (high < 0 && low > 0) {
        ++high;
        low -= kBase;
    }
    if (high == 0)
        return QString::number(low);
    const QString lowDigits = QString::number(low < 0 ? -low : low);
    return QString::number(high) + QString(18 - lowDigits.size(), QLatin1Char('0')) + lowDigits;
}

} // namespace wholeNumbers
