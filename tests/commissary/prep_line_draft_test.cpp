// Prep lines without a screen: number forms, typed numbers and the kilogram estimate.
#include "commissary/new_dispatch_modal.h"
#include "commissary/prep_line_draft.h"

#include <gtest/gtest.h>

namespace {

CommissaryItem item(const char* baseUnit) {
    CommissaryItem i;
    i.id = 1;
    i.name = QStringLiteral("صدر دجاج");
    i.baseUnit = QString::fromUtf8(baseUnit);
    return i;
}

// Takes the quantity and net weight as typed text, so a test can hand in exactly what a person
// might enter, including text that is no number. An empty net weight means none was given.
PrepLineDraft line(const char* baseUnit, const char* unit, double multiplier, const char* qty,
                   const char* netKg = "") {
    PrepLineDraft draft(item(baseUnit), CommissaryUnitOption{QString::fromUtf8(unit), multiplier});
    draft.quantityText = QString::fromUtf8(qty);
    draft.netKgText = QString::fromUtf8(netKg);
    return draft;
}

} // namespace

TEST(PrepNumberForms, ShortAndLineForms) {
    struct Case {
        double value;
        const char* shortForm;
        const char* lineForm;
    };
    // The short form keeps up to two decimals and the line form up to three: 3.456 becomes 3.46 in
    // one and stays 3.456 in the other. Trailing zeros go, -0.0001 rounds to 0 without a minus
    // sign, and 1500000 is written out without an exponent.
    for (const Case& c :
         {Case{2.5, "2.5", "2.5"}, Case{2.004, "2", "2.004"}, Case{3.456, "3.46", "3.456"},
          Case{0.3333, "0.33", "0.333"}, Case{7.5, "7.5", "7.5"}, Case{12, "12", "12"},
          Case{0, "0", "0"}, Case{-0.0001, "0", "0"}, Case{1.9999, "2", "2"},
          Case{-2.25, "-2.25", "-2.25"}, Case{1500000, "1500000", "1500000"}}) {
        EXPECT_EQ(fmtNum(c.value), QString::fromUtf8(c.shortForm)) << c.value;
        EXPECT_EQ(PrepLineDraft::fmtNum(c.value), QString::fromUtf8(c.lineForm)) << c.value;
    }
}

TEST(PrepNumberForms, TypedNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Spaces around the number, a leading plus and an exponent are accepted. A decimal comma,
    // Arabic digits, inf, nan and a value beyond the range of a double such as 1e999 give no value
    // at all, not zero.
    for (const Case& c :
         {Case{"1.5", 1.5}, Case{" 2 ", 2.0}, Case{"+3", 3.0}, Case{"-2", -2.0}, Case{"1e2", 100.0},
          Case{".5", 0.5}, Case{"1,5", std::nullopt}, Case{"abc", std::nullopt},
          Case{"", std::nullopt}, Case{"inf", std::nullopt}, Case{"nan", std::nullopt},
          Case{"1.2.3", std::nullopt}, Case{"١٫٥", std::nullopt}, Case{"1e999", std::nullopt}})
        EXPECT_EQ(parsePrepNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(PrepLineDraftTest, QuantityAndInvalidTexts) {
    struct Case {
        const char* qty;
        const char* netKg;
        double quantity;
        bool quantityInvalid;
        bool netKgInvalid;
    };
    // Empty, blank and 0 all mean a quantity of 0 without an error, while 1,5 also reads as 0 but
    // is marked invalid. A negative quantity keeps its value and is marked. For the net weight 0
    // is valid; -2 and x are not.
    for (const Case& c : {Case{"1,5", "", 0, true, false}, Case{"", "", 0, false, false},
                          Case{"  ", "", 0, false, false}, Case{"0", "", 0, false, false},
                          Case{"-1", "", -1, true, false}, Case{"2", "-2", 2, false, true},
                          Case{"2", "0", 2, false, false}, Case{"2", "x", 2, false, true},
                          Case{"2.5", " 1.2 ", 2.5, false, false}}) {
        const PrepLineDraft draft = line("kg", "kg", 1, c.qty, c.netKg);
        EXPECT_EQ(draft.quantity(), c.quantity) << c.qty;
        EXPECT_EQ(draft.quantityInvalid(), c.quantityInvalid) << c.qty;
        EXPECT_EQ(draft.netKgInvalid(), c.netKgInvalid) << c.netKg;
    }
}

TEST(PrepLineDraftTest, KilogramEstimate) {
    struct Case {
        const char* base;
        const char* unit;
        double multiplier;
        const char* qty;
        const char* netKg;
        std::optional<double> kg;
    };
    // A net weight that is typed and not negative wins, even 0; with -2 the estimate falls back to
    // the quantity, 4 kg. Next a unit in grams or kilograms decides by itself: 500 g is 0.5 kg.
    // Otherwise the base unit counts through the multiplier: 4 bags of 250 grams are 1000 g, so 1
    // kg. Case and outer spaces do not matter. A quantity of 0, an unreadable one or units without
    // a known weight give no estimate.
    for (const Case& c : {
             Case{"piece", "g", 1, "500", "", 0.5},
             Case{"KG", "carton", 10, "2", "", 20.0},
             Case{"piece", "كغ", 1, "3", "", std::nullopt},
             Case{"kg", "kg", 1, "4", "0", 0.0},
             Case{"kg", "kg", 1, "4", "-2", 4.0},
             Case{"piece", "piece", 1, "4", "1.25", 1.25},
             Case{"غرام", "كيس", 250, "4", "", 1.0},
             Case{"piece", " Kilogram ", 1, "1.5", "", 1.5},
             Case{"kg", "kg", 1, "0", "", std::nullopt},
             Case{"kg", "kg", 1, "1,5", "", std::nullopt},
             Case{"piece", "carton", 12, "2", "", std::nullopt},
         }) {
        EXPECT_EQ(line(c.base, c.unit, c.multiplier, c.qty, c.netKg).estimatedWeightKg(), c.kg)
            << c.base << " " << c.unit << " " << c.qty << " " << c.netKg;
    }
}

TEST(PrepLineDraftTest, InitialTexts) {
    const PrepLineDraft plain(item("kg"), CommissaryUnitOption{QStringLiteral("kg"), 1});
    EXPECT_EQ(plain.quantityText, "1");
    EXPECT_EQ(plain.netKgText, "");
    EXPECT_EQ(plain.role, "primary");
    // In binary 1.2 * 3 is slightly less than 3.6, so this also shows that the initial net weight
    // is rounded for display and not written with all its digits.
    const PrepLineDraft scaled(item("kg"), CommissaryUnitOption{QStringLiteral("kg"), 1}, 7.5,
                               1.2 * 3, QStringLiteral("output"));
    EXPECT_EQ(scaled.quantityText, "7.5");
    EXPECT_EQ(scaled.netKgText, "3.6");
    EXPECT_EQ(scaled.role, "output");
}
