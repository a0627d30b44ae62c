#pragma once

#include "commissary/commissary_records.h"

#include <QString>
#include <optional>

// `value` with at most `decimals` decimals: a whole value as an integer, any other rounded,
// then trailing zeros and a bare decimal point removed. Never "-0".
QString trimmedDecimalText(double value, int decimals);

// A number the user typed into a prep line: the trimmed text with an optional sign, a decimal
// point and an exponent (a comma is no decimal point); none when it does not read as a finite
// number.
std::optional<double> parsePrepNumber(const QString& text);

// Kilogram and gram unit names (after trimming and lower-casing). The display form "كغ" is
// not one of them.
bool isKilogramUnit(const QString& name);
bool isGramUnit(const QString& name);

// The first unit `item` offers, or a blank one.
CommissaryUnitOption firstUnit(const CommissaryItem& item);
// The items a line can take: an item without a single named unit cannot fill one (unless no
// item has one, where there is nothing better to offer).
QList<CommissaryItem> prepLineItems(const QList<CommissaryItem>& items);

// One editable line of a prep batch or a prep template: an item, one of its units, a role and
// the two texts typed for it. Its sheet binds the texts to its fields.
struct PrepLineDraft {
    CommissaryItem item;
    CommissaryUnitOption unit;
    // "primary", "secondary" or "output" in a batch; "input_primary", "input_secondary" or
    // "output" in a template.
    QString role = QStringLiteral("primary");
    QString quantityText;
    QString netKgText;

    PrepLineDraft() = default;
    PrepLineDraft(CommissaryItem item, CommissaryUnitOption unit, double initialQty = 1,
                  std::optional<double> initialWeightKg = std::nullopt,
                  QString role = QStringLiteral("primary"));

    // The quantity text as a number; 0 when it does not read as one.
    double quantity() const;
    // The typed net weight when it reads as 0 or more, else worked out from the quantity and
    // the unit (or the item's base unit); none when neither gives kilograms.
    std::optional<double> estimatedWeightKg() const;
    // A text that is not blank and not a number of 0 or more: the line cannot be sent as typed.
    bool quantityInvalid() const;
    bool netKgInvalid() const;
    bool hasInvalidNumber() const { return quantityInvalid() || netKgInvalid(); }

    // A line of `role` with the first item of `category` (else the first of `items`, which is
    // never empty) in its first unit, quantity 1.
    static PrepLineDraft firstOf(const QList<CommissaryItem>& items, const QString& category,
                                 const QString& role);

    // The line form of a number: at most three decimals (0.333, 7.5, 3).
    static QString fmtNum(double value);
};
