// The procurement sheet on its own: prices by unit mode, carton sizes, totals, the payload and
// the automatic invoice number.
#include "commissary/new_procurement_modal.h"
#include "commissary/quantity_stepper.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/text_input_dialog.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

CommissaryLocation location(qint64 id, const char* name, const char* type) {
    CommissaryLocation l;
    l.id = id;
    l.name = QString::fromUtf8(name);
    l.type = QString::fromLatin1(type);
    return l;
}

// The stock is fixed at 3 cartons and 72 pieces, whatever factor is passed, and sits under the key
// "1", the id of the store in kStore. The two figures agree at a factor of 24.
CommissaryItem item(qint64 id, const char* name, double factor, qint64 cost,
                    const char* category = "food_raw") {
    CommissaryItem i;
    i.id = id;
    i.name = QString::fromUtf8(name);
    i.category = QString::fromLatin1(category);
    i.baseUnit = QStringLiteral("piece");
    i.purchaseUnit = QStringLiteral("carton");
    i.conversionFactor = factor;
    i.costPerPurchaseUnit = cost;
    i.stocks = {{"1", 3}};
    i.baseStocks = {{"1", 72}};
    return i;
}

// Shows a real sheet and keeps each payload it sends. The callback holds the address of this
// object, so a Sheet must stay where it was built. The list is declared before the modal and is
// therefore destroyed after it.
struct Sheet {
    QList<Json> sent;
    std::unique_ptr<NewProcurementModal> modal;

    Sheet(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
          ProcurementSources sources = {}) {
        modal = std::make_unique<NewProcurementModal>(
            std::move(locations), std::move(items), [this](Json payload) { sent.append(payload); },
            std::move(sources));
        modal->resize(760, 900);
        modal->show();
        deliverPostedEvents();
    }
    // Lets a test write sheet->... for the modal and sheet.sent for the payloads.
    NewProcurementModal* operator->() const { return modal.get(); }
};

const QList<CommissaryLocation> kStore = {location(1, "المستودع", "warehouse")};

} // namespace

TEST(ProcurementSheet, PricesTotalsAndCartonSizes) {
    struct Case {
        const char* name;
        double factor;
        qint64 cost;
        bool base;
        double carton; // 0: the stored factor
        double quantity;
        qint64 unitPrice;
        qint64 lineTotal;
        double effective;
        const char* unitName;
        double multiplier;
        const char* expected;
    };
    // In base mode the price is rounded first and then multiplied: 1000 / 24 gives 42, and 10
    // pieces cost 420, not 417. A stored factor of 0 counts as 1. Half a carton at 1001 is 500.5,
    // which rounds up to 501. Expected stock adds cartons and pieces separately: with a carton of
    // 30, 3 + 2 makes 5.0 cartons while 72 + 2 * 30 makes 132 pieces, so one figure cannot be
    // derived from the other.
    const QList<Case> cases = {
        {"base mode", 24, 1000, true, 0, 10, 42, 420, 24, "piece", 1.0,
         "\u20663.4\u2069 كرتون (\u2068\u206682\u2069 piece\u2069)"},
        {"purchase mode", 24, 1000, false, 0, 2, 1000, 2000, 24, "carton (24 piece)", 24.0,
         "\u20665.0\u2069 كرتون (\u2068\u2066120\u2069 piece\u2069)"},
        {"factor 0 in base mode", 0, 1000, true, 0, 1, 1000, 1000, 1, "piece", 1.0,
         "\u20664.0\u2069 كرتون (\u2068\u206673\u2069 piece\u2069)"},
        {"carton of 30", 24, 1000, false, 30, 2, 1000, 2000, 30, "carton (30 piece)", 30.0,
         "\u20665.0\u2069 كرتون (\u2068\u2066132\u2069 piece\u2069)"},
        {"half a carton", 24, 1001, false, 0, 0.5, 1001, 501, 24, "carton (24 piece)", 24.0,
         "\u20663.5\u2069 كرتون (\u2068\u206684\u2069 piece\u2069)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(kStore, {item(5, "دجاج", c.factor, c.cost)});
        if (c.base)
            sheet->unitChip(5, true)->click();
        if (c.carton > 0)
            sheet->setCartonSize(5, c.carton);
        sheet->setQuantity(5, c.quantity);
        EXPECT_EQ(sheet->unitPrice(5), c.unitPrice);
        EXPECT_EQ(sheet->lineTotal(5), c.lineTotal);
        EXPECT_DOUBLE_EQ(sheet->effectiveFactor(5), c.effective);
        // With a single line on the sheet the invoice total has to equal that line's total.
        EXPECT_EQ(sheet->calculateTotalAmount(), c.lineTotal);
        // The invisible characters U+2066 and U+2069 isolate the number as left-to-right text
        // inside the Arabic sentence. They are part of the label, so the comparison needs them.
        EXPECT_EQ(sheet->totalBadge(5)->text(),
                  "\u2066" + QString::number(c.lineTotal) + "\u2069 د.ع");
        EXPECT_EQ(sheet->totalLabel()->text(),
                  "إجمالي الفاتورة: \u2066" + QString::number(c.lineTotal) + "\u2069 د.ع");
        EXPECT_EQ(sheet->expectedStock(5)->text(), QString::fromUtf8(c.expected));
        // The header quotes the factor stored with the item, here 24 even when the carton size on
        // the sheet was changed to 30, and 0 when that is what is stored.
        EXPECT_EQ(sheet->headerLine(5)->text(), "لحوم ومواد خام • المعيار: كرتون = \u2068\u2066" +
                                                    QString::number(qint64(c.factor)) +
                                                    "\u2069 piece\u2069");
        sheet->submit();
        ASSERT_EQ(sheet.sent.size(), 1);
        const Json line = sheet.sent[0]["items"][0];
        EXPECT_EQ(line["unit_name"], c.unitName);
        // Compared as dumped text because the numbers 1 and 1.0 would compare equal as JSON
        // values; this way the multiplier also has to be written as a decimal.
        EXPECT_EQ(line["multiplier_to_base"].dump(), Json(c.multiplier).dump());
        EXPECT_EQ(line["unit_price"], c.unitPrice);
        EXPECT_EQ(line["total_price"], c.lineTotal);
    }
}

// Amounts past 64 bits never wrap into a figure or a payload: the sheet shows a dash, marks
// the price and keeps confirm disabled.
TEST(ProcurementSheet, AmountsThatDoNotFitAreNeitherShownNorSent) {
    struct Case {
        const char* name;
        std::function<void(Sheet&)> enter;
        bool unfitLine; // the first line's price or total does not fit
    };
    // The limit is 9223372036854775807. The first case passes it within one line, 9e18 * 2. In the
    // second each line fits by itself and only the sum of 1e19 does not. In the third the division
    // overflows: 1000 over a carton of 1e-300 pieces is about 1e303.
    const QList<Case> cases = {
        {"price 9e18 times 2",
         [](Sheet& s) {
             s->setQuantity(5, 2);
             s->priceField(5)->setText("9000000000000000000");
         },
         true},
        {"two lines of 5e18",
         [](Sheet& s) {
             s->setQuantity(5, 1);
             s->priceField(5)->setText("5000000000000000000");
             s->setQuantity(6, 1);
             s->priceField(6)->setText("5000000000000000000");
         },
         false},
        {"base price over a tiny carton",
         [](Sheet& s) {
             s->setCartonSize(5, 1e-300);
             s->unitChip(5, true)->click();
             s->setQuantity(5, 1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(kStore, {item(5, "دجاج", 24, 1000), item(6, "لحم", 1, 1000)});
        c.enter(sheet);
        EXPECT_EQ(sheet->calculateTotalAmount(), std::nullopt);
        EXPECT_EQ(sheet->totalLabel()->text(), "إجمالي الفاتورة: \u2066—\u2069 د.ع");
        EXPECT_FALSE(sheet->submitButton()->isEnabled());
        if (c.unfitLine) {
            EXPECT_EQ(sheet->lineTotal(5), std::nullopt);
            EXPECT_EQ(sheet->totalBadge(5)->text(), "\u2066—\u2069 د.ع");
            EXPECT_TRUE(sheet->priceError(5)->isVisibleTo(sheet.modal.get()));
        } else {
            // The line that fits keeps its own figure although the invoice total has none.
            EXPECT_EQ(sheet->lineTotal(5), 5000000000000000000);
        }
        // Called directly, past the disabled button, to show that submit itself refuses as well.
        sheet->submit();
        EXPECT_TRUE(sheet.sent.isEmpty());
    }

    // The largest total that fits still goes.
    Sheet sheet(kStore, {item(5, "دجاج", 24, 1000), item(6, "لحم", 1, 1000)});
    // The two prices add up to 2^63 - 1024, the largest double below 2^63. Both prices and their
    // sum are exact as doubles, so the expected figure holds to the last digit even if the amounts
    // pass through floating point.
    sheet->setQuantity(5, 1);
    sheet->priceField(5)->setText("4611686018427387904"); // 2^62
    sheet->setQuantity(6, 1);
    sheet->priceField(6)->setText("4611686018427386880"); // 2^62 - 1024
    ASSERT_EQ(sheet->calculateTotalAmount(), 9223372036854774784);
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    EXPECT_FALSE(sheet->priceError(5)->isVisibleTo(sheet.modal.get()));
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 1);
    EXPECT_EQ(sheet.sent[0]["total_amount"], 9223372036854774784);
}

// Follows one line through both unit modes and then through typed prices. The steps build on each
// other: the quantity of 12 reached with the quick button is still there when the sheet is finally
// sent.
TEST(ProcurementSheet, ModeSwitchesResetThePriceAndTypedPricesAreChecked) {
    Sheet sheet(kStore, {item(5, "دجاج", 24, 1000)});
    EXPECT_EQ(sheet->priceField(5)->text(), "1000");
    EXPECT_EQ(sheet->priceCaption(5)->text(), "سعر الكرتون (د.ع)");
    EXPECT_TRUE(sheet->cartonTag(5)->isVisibleTo(sheet.modal.get()));
    EXPECT_EQ(sheet->cartonTag(5)->text(), "\u2068\u206624\u2069 piece\u2069 بالكرتون");
    EXPECT_EQ(sheet->quickAdd(5, 0)->text(), "\u2068\u2066+5\u2069 carton\u2069");
    sheet->setQuantity(5, 2);
    sheet->priceField(5)->setText("900");
    EXPECT_EQ(sheet->unitPrice(5), 900);

    // The 900 typed for a carton must not survive as the price of a piece. The switch puts in the
    // default again, 1000 / 24 rounded to 42.
    sheet->unitChip(5, true)->click();
    EXPECT_EQ(sheet->priceField(5)->text(), "42");
    EXPECT_EQ(sheet->priceCaption(5)->text(), "سعر القطعة (د.ع)");
    EXPECT_FALSE(sheet->cartonTag(5)->isVisibleTo(sheet.modal.get()));
    EXPECT_DOUBLE_EQ(sheet->quantity(5), 2) << "2 cartons become 2 pieces";
    EXPECT_EQ(sheet->quickAdd(5, 1)->text(), "\u2068\u2066+50\u2069 piece\u2069");
    // The first quick button adds 10 in pieces, while in cartons its label was +5: 2 + 10 gives
    // 12.
    sheet->quickAdd(5, 0)->click();
    EXPECT_DOUBLE_EQ(sheet->quantity(5), 12);
    sheet->unitChip(5, false)->click();
    EXPECT_EQ(sheet->unitPrice(5), 1000);
    EXPECT_EQ(sheet->priceField(5)->text(), "1000");

    // A cleared field: the default price, the field stays empty.
    sheet->priceField(5)->setText("700");
    sheet->priceField(5)->clear();
    EXPECT_EQ(sheet->unitPrice(5), 1000);
    EXPECT_TRUE(sheet->priceField(5)->text().isEmpty());
    EXPECT_FALSE(sheet->priceError(5)->isVisibleTo(sheet.modal.get()));

    // A price nobody could mean: said on the field and in the footer, nothing sent.
    for (const char* typed : {"1500.5", "-3", "abc", "12a"}) {
        // Prices are whole amounts, so a fraction is refused like a negative number or letters.
        // 12a must not be read as 12.
        SCOPED_TRACE(typed);
        sheet->priceField(5)->setText(QString::fromLatin1(typed));
        EXPECT_EQ(sheet->priceError(5)->text(), "أدخل رقماً صالحاً.");
        EXPECT_TRUE(sheet->priceError(5)->isVisibleTo(sheet.modal.get()));
        sheet->submitButton()->click();
        EXPECT_TRUE(sheet.sent.isEmpty());
        EXPECT_EQ(sheet->errorText(), "أدخل رقماً صالحاً. «دجاج»");
    }
    // An Arabic-Indic zero. Zero is a real price and is sent as 0, unlike the empty field, which
    // means the default. The footer message goes away as soon as the text is valid, before the
    // next submit.
    sheet->priceField(5)->setText("٠");
    EXPECT_TRUE(sheet->errorText().isEmpty());
    sheet->submitButton()->click();
    ASSERT_EQ(sheet.sent.size(), 1);
    EXPECT_EQ(sheet.sent[0]["items"][0]["unit_price"], 0);
    EXPECT_EQ(sheet.sent[0]["total_amount"], 0);
}

TEST(ProcurementSheet, PayloadKeepsHiddenItemsInTheOrderEntered) {
    Sheet sheet({location(9, "سيارة", "vehicle"), location(8, "سيارة 2", "vehicle")},
                {item(5, "دجاج", 10, 500), item(6, "أكياس", 100, 2000, "packaging"),
                 item(7, "مناديل", 50, 900, "other")});
    // Only vehicles: all of them are offered, the first chosen.
    EXPECT_EQ(sheet->locationChoice()->count(), 2);
    EXPECT_EQ(sheet->locationId(), 9);
    // Nothing has a quantity yet, so there is nothing to confirm.
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    // Items are entered in the order 6, 5, 7, which differs from the order of the list. Item 7
    // goes back to 0 and must leave the payload, the count and the total.
    sheet->setQuantity(6, 1);
    sheet->setQuantity(5, 3);
    sheet->setQuantity(7, 2);
    sheet->setQuantity(7, 0);
    // Filtering hides the card of item 5 but does not drop its line: two items are still counted,
    // and the total stays at 1 * 2000 + 3 * 500 = 3500.
    sheet->setCategoryFilter("packaging");
    EXPECT_FALSE(sheet->isCardShown(5));
    EXPECT_EQ(sheet->countLabel()->text(), "المواد المحددة: \u20662\u2069 صنف");
    EXPECT_EQ(sheet->totalLabel()->text(), "إجمالي الفاتورة: \u20663500\u2069 د.ع");
    sheet->setProcurementType("emergency_daily");
    sheet->supplierField()->setText("  شركة الكفيل ");
    sheet->submitButton()->click();
    ASSERT_EQ(sheet.sent.size(), 1);
    // Comparing the dumped text fixes more than the values: the order of the keys, quantities and
    // multipliers with a decimal point, prices without one, the trimmed supplier name, and empty
    // strings for the invoice number and notes that were not filled in.
    EXPECT_EQ(sheet.sent[0].dump(),
              R"j({"location_id":9,"supplier_name":"شركة الكفيل","invoice_no":"",)j"
              R"j("type":"emergency_daily","total_amount":3500,"notes":"","items":[)j"
              R"j({"item_id":6,"quantity":1.0,"unit_name":"carton (100 piece)",)j"
              R"j("multiplier_to_base":100.0,"unit_price":2000,"total_price":2000},)j"
              R"j({"item_id":5,"quantity":3.0,"unit_name":"carton (10 piece)",)j"
              R"j("multiplier_to_base":10.0,"unit_price":500,"total_price":1500}]})j");
}

TEST(ProcurementSheet, AutomaticInvoiceNumberFromTheClockAndAnEvenDraw) {
    struct Case {
        QList<quint32> draws;
        const char* number;
    };
    // The number is 1000 plus the draw modulo 9000: 8999 gives 9999 and 9000 starts again at 1000.
    const QList<Case> cases = {
        {{0}, "INV-20260307-1000"},
        {{8999}, "INV-20260307-9999"},
        {{9000}, "INV-20260307-1000"},
        // Past the last whole multiple of 9000 a value would favour the low numbers: drawn again.
        {{0xFFFFFFFFu, 1234}, "INV-20260307-2234"},
    };
    // 9000 goes 477218 whole times into the 2^32 possible draws, so values from 4294962000 up are
    // thrown away. 0xFFFFFFFF is one of them, and the next draw, 1234, gives 2234.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The queue is shared with the lambda because the sources are passed into the sheet by
        // value. That way the check at the end sees what the sheet has taken.
        auto draws = std::make_shared<QList<quint32>>(c.draws);
        ProcurementSources sources;
        sources.clock = [] { return QDateTime(QDate(2026, 3, 7), QTime(23, 59)); };
        sources.random = [draws](int count) {
            EXPECT_EQ(count, 4);
            // One value for each request, and the list must end up empty: a sheet that drew once
            // too often or too rarely would fail.
            const quint32 value = draws->takeFirst();
            QByteArray bytes(4, '\0');
            // Copies the integer's bytes in the machine's own order, so the sheet has to read them
            // back in that same order to arrive at the expected number.
            std::memcpy(bytes.data(), &value, 4);
            return bytes;
        };
        Sheet sheet(kStore, {item(5, "دجاج", 10, 500)}, sources);
        EXPECT_EQ(sheet->autoInvoiceButton()->toolTip(), "توليد رقم فاتورة تلقائي اختياري");
        // Text already in the field is replaced, not kept or extended.
        sheet->invoiceField()->setText("old");
        sheet->autoInvoiceButton()->click();
        EXPECT_EQ(sheet->invoiceField()->text(), QString::fromLatin1(c.number));
        EXPECT_TRUE(draws->isEmpty());
    }
    // The system's sources: the same shape.
    Sheet sheet(kStore, {item(5, "دجاج", 10, 500)});
    sheet->generateAutoInvoiceNo();
    const QString number = sheet->invoiceField()->text();
    // 4 characters for the prefix, 8 for the date, 1 for the dash and 4 for the draw make 17, so
    // the draw starts at position 13. If those characters were no number, toInt would give 0 and
    // fail the lower bound.
    ASSERT_EQ(number.size(), 17) << number.toStdString();
    EXPECT_TRUE(number.startsWith("INV-"));
    const int draw = number.mid(13).toInt();
    EXPECT_GE(draw, 1000);
    EXPECT_LE(draw, 9999);
}

TEST(ProcurementSheet, CartonSizeDialogTakesOnlyAPositiveNumber) {
    Sheet sheet(kStore, {item(5, "دجاج", 24, 1000)});
    sheet->setQuantity(5, 2);
    // The answer has to be queued before the click, which opens the dialog and takes it.
    TextInputDialog::setNextAnswer(QStringLiteral("30"));
    sheet->cartonTag(5)->click();
    // A queued answer comes back at once.
    EXPECT_DOUBLE_EQ(sheet->effectiveFactor(5), 30);
    // A copy, because the options are those of the latest dialog and the loop below opens more of
    // them. The initial text is 24, the size in force before the answer of 30.
    const TextInputOptions asked = *TextInputDialog::lastOptions();
    EXPECT_EQ(asked.title, "سعة كرتون دجاج");
    EXPECT_EQ(asked.label, "عدد piece في الكرتون");
    EXPECT_EQ(asked.initialText, "24");
    EXPECT_EQ(asked.submitText, "اعتماد");
    ASSERT_EQ(asked.presets.size(), 3);
    EXPECT_EQ(asked.presets[1].first, "100 قطعة");
    EXPECT_EQ(asked.presets[1].second, "100");
    EXPECT_EQ(sheet->cartonTag(5)->text(), "\u2068\u206630\u2069 piece\u2069 بالكرتون");
    // Zero, a negative number and text are ignored, so the size accepted before stays at 30 and
    // does not fall back to the stored 24.
    for (const char* answer : {"0", "-4", "abc"}) {
        TextInputDialog::setNextAnswer(QString::fromLatin1(answer));
        sheet->cartonTag(5)->click();
        EXPECT_FALSE(TextInputDialog::lastOptions()->title.isEmpty());
        EXPECT_DOUBLE_EQ(sheet->effectiveFactor(5), 30) << answer;
    }
    TextInputDialog::clearNextAnswers();
}

TEST(ProcurementSheet, ALongListBuildsOnlyTheCardsOnScreenAndKeepsPricesAndModesOfAnyOfThem) {
    QList<CommissaryItem> items;
    for (qint64 id = 1; id <= 400; ++id)
        items.append(item(id, "دجاج", 24, 1000));
    Sheet sheet(kStore, items);
    // Counts the card widgets that exist at the moment by their object name, so it can be asked
    // again after the sheet has moved to other items.
    const auto built = [&] {
        return sheet.modal->findChildren<GlassCard*>(QStringLiteral("NewProcurementItem")).size();
    };
    EXPECT_LT(built(), 40) << "a card per item";

    // A mistyped price on the first item, then pieces on the last: whichever card the first
    // item gets back, it shows its own text, mode and error, and the check still holds.
    sheet->setQuantity(1, 2);
    sheet->priceField(1)->setText("12a");
    // Works on the far end of the list, where item 400 needs a card of its own. The text, mode and
    // error of item 1 therefore have to be kept apart from its widget.
    sheet->setQuantity(400, 3);
    sheet->unitChip(400, true)->click();
    sheet->priceField(400)->setText("40");
    EXPECT_LT(built(), 40);
    EXPECT_EQ(sheet->priceField(1)->text(), "12a");
    EXPECT_TRUE(sheet->priceError(1)->isVisibleTo(sheet.modal.get()));
    EXPECT_FALSE(sheet->isBaseMode(1));
    EXPECT_EQ(sheet->priceCaption(1)->text(), "سعر الكرتون (د.ع)");
    EXPECT_EQ(sheet->priceCaption(400)->text(), "سعر القطعة (د.ع)");
    EXPECT_FALSE(sheet->priceError(400)->isVisibleTo(sheet.modal.get()));
    // The bad price of item 1 blocks the whole invoice, although the line for item 400 is valid.
    sheet->submitButton()->click();
    EXPECT_TRUE(sheet.sent.isEmpty());
    EXPECT_EQ(sheet->errorText(), "أدخل رقماً صالحاً. «دجاج»");

    sheet->priceField(1)->setText("900");
    sheet->submitButton()->click();
    ASSERT_EQ(sheet.sent.size(), 1);
    // 2 cartons at 900 and 3 pieces at 40 make 1920; item 400 comes second, as it was entered
    // second.
    EXPECT_EQ(sheet.sent[0]["total_amount"], 2 * 900 + 3 * 40);
    EXPECT_EQ(sheet.sent[0]["items"][1]["unit_name"], "piece");
}
