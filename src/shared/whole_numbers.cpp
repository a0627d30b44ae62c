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

} // namespace wholeNumbers
