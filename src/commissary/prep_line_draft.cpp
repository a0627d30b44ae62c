/*
 * Turns typed prep amounts into numbers and kilogram weights, and numbers back into short text. A
 * draft stores the text as typed, and parsePrepNumber reads it anew on each call, so quantity,
 * weight and validity follow whatever the text holds now. The constructor goes the other way and
 * writes its numbers through fmtNum. Unit names, compared with fixed lists, decide whether an
 * amount can be converted to kilograms.
 */
#include "commissary/prep_line_draft.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Blank text counts as not filled in rather than wrong, so "" and "0" pass while "abc" and "-1"
// are invalid.
bool invalidNumberText(const QString& text) {
    if (text.trimmed().isEmpty())
        return false;
    const std::optional<double> value = parsePrepNumber(text);
    return !value || *value < 0;
}

} // namespace

QString trimmedDecimalText(double value, int decimals) {
    if (!std::isfinite(value))
        return QString::number(value);
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0"
    // The 1e15 bound keeps the cast to qint64 in range. A larger whole value takes the path below,
    // where with three decimals "1000000000000000.000" loses its zeros and then its point.
    if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15)
        return QString::number(qint64(rounded));
    QString text = QString::number(rounded, 'f', decimals);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

CommissaryUnitOption firstUnit(const CommissaryItem& item) {
    const QList<CommissaryUnitOption> units = item.availableUnits();
    return units.isEmpty() ? CommissaryUnitOption{} : units.first();
}

QList<CommissaryItem> prepLineItems(const QList<CommissaryItem>& items) {
    QList<CommissaryItem> usable;
    for (const CommissaryItem& item : items)
        if (!item.availableUnits().isEmpty())
            usable.append(item);
    // Falling back to the full list means a non-empty input gives a non-empty result, which
    // firstOf relies on.
    return usable.isEmpty() ? items : usable;
}

PrepLineDraft PrepLineDraft::firstOf(const QList<CommissaryItem>& items, const QString& category,
                                     const QString& role) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const CommissaryItem& item) {
        return item.category == category;
    });
    const CommissaryItem& item = it != items.end() ? *it : items.first();
    return PrepLineDraft(item, firstUnit(item), 1, std::nullopt, role);
}

std::optional<double> parsePrepNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only the plain form: digits, one point, a sign and an exponent ("inf" and "nan" are
    // not numbers a person types as a quantity).
    for (const QChar c : trimmed) {
        // isDigit also accepts digits of other scripts; the 0x80 limit narrows it to ASCII.
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('.') &&
            c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('e') &&
            c != QLatin1Char('E'))
            return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // Text made of permitted characters can still fail here: "1-2" is malformed and "1e999"
    // overflows.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Negative zero compares equal to 0, so "-0" comes back as plain 0.0.
    return value == 0 ? 0.0 : value;
}

bool isKilogramUnit(const QString& name) {
    static const QStringList names = {QStringLiteral("كيلو"),     QStringLiteral("كغم"),
                                      QStringLiteral("كجم"),      QStringLiteral("kg"),
                                      QStringLiteral("kilogram"), QStringLiteral("كيلوغرام")};
    // The whole name must match: " KG " does, "kg bag" does not.
    return names.contains(name.trimmed().toLower());
}

bool isGramUnit(const QString& name) {
    static const QStringList names = {QStringLiteral("غرام"), QStringLiteral("جرام"),
                                      QStringLiteral("غم"),   QStringLiteral("غ"),
                                      QStringLiteral("g"),    QStringLiteral("gm"),
                                      QStringLiteral("gram"), QStringLiteral("grams")};
    return names.contains(name.trimmed().toLower());
}

// Both numbers are stored as text with at most three decimals, so an initial 0.3333 reads back
// from quantity() as 0.333.
PrepLineDraft::PrepLineDraft(CommissaryItem item, CommissaryUnitOption unit, double initialQty,
                             std::optional<double> initialWeightKg, QString role)
    : item(std::move(item))
    , unit(std::move(unit))
    , role(std::move(role))
    , quantityText(fmtNum(initialQty))
    , netKgText(initialWeightKg ? fmtNum(*initialWeightKg) : QString()) {}

double PrepLineDraft::quantity() const {
    return parsePrepNumber(quantityText).value_or(0);
}

std::optional<double> PrepLineDraft::estimatedWeightKg() const {
    const std::optional<double> net = parsePrepNumber(netKgText);
    // A typed 0 is an answer and stops the estimate; negative or unreadable text is passed over
    // and the quantity decides.
    if (net && *net >= 0)
        return *net;
    const double q = quantity();
    if (!(q > 0))
        return std::nullopt;
    if (isKilogramUnit(unit.unitName))
        return q;
    if (isGramUnit(unit.unitName))
        return q / 1000;
    // The unit's own name came first because such a quantity needs no multiplier. Here the
    // multiplier leads to the base unit: 4 packs of 250 g give 4 * 250 / 1000 = 1 kg.
    if (isKilogramUnit(item.baseUnit))
        return q * unit.multiplierToBase;
    if (isGramUnit(item.baseUnit))
        return q * unit.multiplierToBase / 1000;
    return std::nullopt;
}

bool PrepLineDraft::quantityInvalid() const {
    return invalidNumberText(quantityText);
}

bool PrepLineDraft::netKgInvalid() const {
    return invalidNumberText(netKgText);
}

QString PrepLineDraft::fmtNum(double value) {
    return trimmedDecimalText(value, 3);
}
