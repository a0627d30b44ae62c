#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <optional>

// Reals from the service or the keyboard have no upper bound; a 64-bit integer has one.
namespace wholeNumbers {

// The whole part of `value` (cut toward zero) in decimal digits, exactly, at any size: 1e19
// is "10000000000000000000". Not a finite number: "0"; no "-0".
QString text(double value);

// `value` cut toward zero as a 64-bit integer, or none when it is not finite or its whole part
// is not above -2^63 and below 2^63; for the places that need an integer, not its text.
std::optional<qint64> checked(double value);

// The exact sum of a few 64-bit integers in decimal digits ("-" in front below zero), also when
// it does not fit in one: counts and amounts from the service may each be near 2^63.
QString sumText(std::initializer_list<qint64> terms);

} // namespace wholeNumbers
