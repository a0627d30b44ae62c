// The dispatch sheet on its own: defaults, the fridge checks, the raw line and the payload.
#include "commissary/new_dispatch_modal.h"
#include "commissary/quantity_stepper.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Names go through fromUtf8 because the tests pass Arabic literals; the type is a plain ASCII
// keyword, so Latin-1 is enough.
CommissaryLocation location(qint64 id, const char* name, const char* type) {
    CommissaryLocation l;
    l.id = id;
    l.name = QString::fromUtf8(name);
    l.type = QString::fromLatin1(type);
    return l;
}

// The fridge figure is stored in baseStocks under the location id written as text, so it counts
// for a sheet whose source is that location. The default of 1 matches the first stop of kRoute.
// With 0 or less no entry is made at all, which is how the tests get an item without fridge stock.
CommissaryItem item(qint64 id, const char* name, const char* category, double fridge = 0,
                    qint64 at = 1) {
    CommissaryItem i;
    i.id = id;
    i.name = QString::fromUtf8(name);
    i.category = QString::fromLatin1(category);
    i.baseUnit = QStringLiteral("kg");
    i.purchaseUnit = QStringLiteral("carton");
    i.conversionFactor = 4;
    if (fridge > 0)
        i.baseStocks.insert(QString::number(at), fridge);
    return i;
}

// Reads as "rawQty of raw in rawMode makes preparedQty of the prepared item". With rawQty 1, mode
// "kg" and preparedQty 4, a need of 6 prepared units takes 6 / 4 * 1 = 1.5 kg of raw.
CommissaryConversionRule rule(qint64 id, qint64 prepared, const char* raw, double rawQty,
                              const char* rawMode, double preparedQty) {
    CommissaryConversionRule r;
    r.id = id;
    r.rawItemName = QString::fromUtf8(raw);
    r.rawQty = rawQty;
    r.rawUnitMode = QString::fromLatin1(rawMode);
    r.preparedItemId = prepared;
    r.preparedQty = preparedQty;
    return r;
}

// A shown sheet and the payloads it handed over.
struct Sheet {
    // Declared before the modal so that it is destroyed after it: the modal's callback appends
    // here through the captured this pointer.
    QList<Json> sent;
    std::unique_ptr<NewDispatchModal> modal;

    // The callback keeps the address of this object, so a Sheet has to stay where it was
    // constructed. It records the payload and does nothing else, which is why a test can press
    // submit again on the same sheet and compare a second payload.
    Sheet(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
          QList<CommissaryConversionRule> rules = {}) {
        modal = std::make_unique<NewDispatchModal>(std::move(locations), std::move(items),
                                                   std::move(rules),
                                                   [this](Json payload) { sent.append(payload); });
        // The height bounds how many item cards fit on screen, which the long list test depends
        // on.
        modal->resize(760, 900);
        modal->show();
        deliverPostedEvents();
    }
    // Gives each test two ways in: sheet-> reaches the modal, while sheet.sent and sheet.modal
    // stay on the wrapper.
    NewDispatchModal* operator->() const { return modal.get(); }
};

// A commissary followed by a branch makes the sheet start with source 1 and destination 2, so
// tests using this route can submit without choosing either end.
const QList<CommissaryLocation> kRoute = {location(1, "المطبخ", "commissary"),
                                          location(2, "فرع المنصور", "branch")};

} // namespace

TEST(DispatchNumbers, ShortNumberText) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{12.0, "12"}, Case{2.5, "2.5"}, Case{2.346, "2.35"}, Case{0.001, "0"},
                          Case{1.5, "1.5"}, Case{7.9995, "8"}, Case{0, "0"}, Case{-2.25, "-2.25"},
                          Case{10.10, "10.1"}, Case{-0.001, "0"}})
        EXPECT_EQ(fmtNum(c.value), QString::fromLatin1(c.text)) << c.value;
}

// In these three line-ups the destination starts out equal to the source, so an untouched route
// has to be refused at submit.
TEST(DispatchSheet, DefaultsAndTheSameLocationAtBothEnds) {
    struct Case {
        const char* name;
        QList<CommissaryLocation> locations;
        qint64 source;
        qint64 dest;
        int sourceChoices;
    };
    // The last figure is the number of sources on offer. With a warehouse present the branch is
    // not offered as a source, hence 1; with two branches and nothing else both are offered, hence
    // 2, and the first one is preselected.
    const QList<Case> cases = {
        {"warehouse and branch",
         {location(1, "W", "warehouse"), location(2, "B", "branch")},
         1,
         1,
         1},
        {"one commissary", {location(7, "C", "commissary")}, 7, 7, 1},
        {"two branches", {location(3, "B1", "branch"), location(4, "B2", "branch")}, 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(c.locations, {item(5, "خبز", "food_raw")});
        EXPECT_EQ(sheet->sourceId(), c.source);
        EXPECT_EQ(sheet->destId(), c.dest);
        EXPECT_EQ(sheet->sourceChoice()->count(), c.sourceChoices);
        // The ids held by the sheet and the entries shown in the boxes are checked separately,
        // since a box could display one place while the payload names another.
        EXPECT_EQ(sheet->sourceChoice()->currentData().toLongLong(), c.source);
        EXPECT_EQ(sheet->destinationChoice()->currentData().toLongLong(), c.dest);
        // No vehicle among the locations: direct delivery only.
        ASSERT_EQ(sheet->vehicleChoice()->count(), 1);
        EXPECT_EQ(sheet->vehicleChoice()->itemText(0), "تسليم مباشر بدون وسيط");

        // Without a quantity the button is disabled and the click would do nothing, so the route
        // check would never be reached.
        sheet->setQuantity(5, 3);
        sheet->submitButton()->click();
        EXPECT_TRUE(sheet.sent.isEmpty()) << "a manifest from a place to itself";
        EXPECT_EQ(sheet->errorText(), "المصدر والوجهة نفس الموقع. اختر وجهة أخرى.");
        EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet.modal.get()));
        // With a single location there is no other destination to pick, so this case ends at the
        // refusal.
        if (c.locations.size() < 2)
            continue;
        // Changing the destination is the sole correction made; the quantity entered before the
        // refusal must still be there for the second press to pass.
        sheet->setDestination(c.locations.at(1).id);
        sheet->submitButton()->click();
        ASSERT_EQ(sheet.sent.size(), 1);
        EXPECT_EQ(sheet.sent[0]["source_location_id"], c.source);
        EXPECT_EQ(sheet.sent[0]["dest_location_id"], c.locations.at(1).id);
        EXPECT_TRUE(sheet.sent[0]["transit_location_id"].is_null());
        EXPECT_TRUE(sheet->errorText().isEmpty());
    }
}

TEST(DispatchSheet, QuantitiesButtonsAndTotals) {
    Sheet sheet(kRoute, {item(5, "خبز", "food_raw"), item(6, "أكياس", "packaging")});
    EXPECT_FALSE(sheet->submitButton()->isEnabled()) << "no quantity yet";
    sheet->setQuantity(5, 12);
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    // Stepped back to 0: the item leaves the map and the button is off again.
    sheet->setQuantity(5, 0);
    EXPECT_TRUE(sheet->quantityOrder().isEmpty());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());

    sheet->setQuantity(6, 2.5);
    // The button adds to the present figure rather than replacing it: 2.5 + 10 = 12.5.
    sheet->addButton(6, 10)->click();
    EXPECT_DOUBLE_EQ(sheet->quantity(6), 12.5);
    // The escapes are Unicode isolates, U+2066 to open and U+2069 to close. They keep a number
    // left-to-right inside right-to-left text, and they are part of the label, so an expected
    // string without them would not match.
    EXPECT_EQ(sheet->stepper(6)->valueButton()->text(), "\u206612.5\u2069");
    // One step from nothing makes the quantity 1, so the totals below are 2 items and 12.5 + 1 =
    // 13.5 units.
    sheet->stepper(5)->increment();
    EXPECT_EQ(sheet->countLabel()->text(), "المواد المحددة: \u20662\u2069 صنف");
    EXPECT_EQ(sheet->totalLabel()->text(), "إجمالي الكميات: \u206613.5\u2069 وحدة");
    // The order in which items first got a quantity.
    EXPECT_EQ(sheet->quantityOrder(), (QList<qint64>{6, 5}));
    sheet->notesField()->setText("  عاجل ");
    sheet->submitButton()->click();
    ASSERT_EQ(sheet.sent.size(), 1);
    // Comparing the dumped text checks key order and number form as well as values: the note is
    // trimmed, a whole quantity is written as 1.0, and items without fridge stock carry no fridge
    // keys.
    EXPECT_EQ(sheet.sent[0].dump(),
              R"({"source_location_id":1,"transit_location_id":null,"dest_location_id":2,)"
              R"("dispatch_notes":"عاجل","items":[{"item_id":6,"dispatched_qty":12.5},)"
              R"({"item_id":5,"dispatched_qty":1.0}]})");
}

TEST(DispatchSheet, FridgeChecksNameTheItemEvenWhenItsCardIsHidden) {
    struct Case {
        const char* fromFridge;
        double fridge;
        const char* reason;
        const char* error; // empty: passes
    };
    // Each row ships 10. Blank and "abc" both count as unconfirmed. 8.5 exceeds the stock of 8,
    // and a negative gets the same message. 11 fits a stock of 20 but not the shipment of 10. The
    // draw expected is the smaller of stock and shipment, here 8, so 5 needs a reason and spaces
    // are not one. 7.9995 is close enough to 8 to pass without a reason.
    const QList<Case> cases = {
        {"", 8, "", "يرجى تأكيد الكمية المسحوبة من الثلاجة لصنف «دجاج مسحب»."},
        {"abc", 8, "", "يرجى تأكيد الكمية المسحوبة من الثلاجة لصنف «دجاج مسحب»."},
        {"8.5", 8, "", "المسحوب من الثلاجة لصنف «دجاج مسحب» يتجاوز المتوفر (\u20668\u2069)."},
        {"-1", 8, "", "المسحوب من الثلاجة لصنف «دجاج مسحب» يتجاوز المتوفر (\u20668\u2069)."},
        {"11", 20, "", "المسحوب من الثلاجة لصنف «دجاج مسحب» أكبر من الكمية المرسلة."},
        {"5", 8, "", "اكتب سبب عدم السحب الكامل من الثلاجة لصنف «دجاج مسحب»."},
        {"5", 8, "   ", "اكتب سبب عدم السحب الكامل من الثلاجة لصنف «دجاج مسحب»."},
        {"5", 8, " محجوز لفرع آخر ", ""},
        {"7.9995", 8, "", ""},
        {"8", 8, "", ""},
    };
    // Every row runs a second time with the card filtered away. The checks must cover the entered
    // lines and not the visible cards, and the message has to name the item because nothing on
    // screen points to it.
    for (const bool hidden : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fromFridge) + (hidden ? " hidden" : ""));
            Sheet sheet(kRoute, {item(10, "دجاج مسحب", "prepared_food", c.fridge),
                                 item(11, "أكياس", "packaging")});
            // The fridge field appears once an item has both a quantity and fridge stock, so this
            // comes before the field is used.
            sheet->setQuantity(10, 10);
            ASSERT_NE(sheet->fromFridgeField(10), nullptr);
            EXPECT_TRUE(sheet->fromFridgeField(10)->isVisibleTo(sheet.modal.get()));
            sheet->fromFridgeField(10)->setText(QString::fromUtf8(c.fromFridge));
            sheet->reasonField(10)->setText(QString::fromUtf8(c.reason));
            if (hidden) {
                sheet->setCategoryFilter("packaging");
                EXPECT_FALSE(sheet->isCardShown(10));
            }
            sheet->submit();
            // Tests the first character, so an empty string means the row should pass.
            if (*c.error) {
                EXPECT_EQ(sheet->errorText(), QString::fromUtf8(c.error));
                EXPECT_TRUE(sheet.sent.isEmpty());
                continue;
            }
            ASSERT_EQ(sheet.sent.size(), 1);
            const Json line = sheet.sent[0]["items"][0];
            // The draw is sent as typed and not rounded for display: 7.9995 stays 7.9995 although
            // it is accepted as the full 8.
            EXPECT_DOUBLE_EQ(line["from_fridge_qty"].get<double>(),
                             QString::fromUtf8(c.fromFridge).toDouble());
            // The row whose reason is only spaces has already left through the error branch, so a
            // reason here is real text, expected without its outer spaces. Rows without one must
            // leave the key out rather than send an empty string.
            if (*c.reason)
                EXPECT_EQ(line["fridge_bypass_reason"], "محجوز لفرع آخر");
            else
                EXPECT_FALSE(line.contains("fridge_bypass_reason"));
        }
    }
}

TEST(DispatchSheet, ReasonFieldFollowsTheShortfallAndTheChipsFillTheDraw) {
    Sheet sheet(kRoute, {item(10, "دجاج مسحب", "prepared_food", 8)});
    // With 8 in the fridge and 10 to ship, a full draw is 8. That figure decides below when the
    // reason field shows.
    sheet->setQuantity(10, 10);
    EXPECT_EQ(sheet->availableChip(10)->text(), "المتاح (\u20668\u2069)");
    // A blank draw is not yet a shortfall, so no reason is asked for until a number below 8 is
    // typed.
    EXPECT_FALSE(sheet->reasonField(10)->isVisibleTo(sheet.modal.get()));
    sheet->fromFridgeField(10)->setText("3");
    EXPECT_TRUE(sheet->reasonField(10)->isVisibleTo(sheet.modal.get()));
    // The chip writes 8 into the field, and that change must go through the same path as typing so
    // the reason field hides again.
    sheet->availableChip(10)->click();
    EXPECT_EQ(sheet->fromFridgeField(10)->text(), "8");
    EXPECT_FALSE(sheet->reasonField(10)->isVisibleTo(sheet.modal.get()));
    // A failing check's text goes with the next keystroke.
    sheet->fromFridgeField(10)->clear();
    sheet->submit();
    EXPECT_FALSE(sheet->errorText().isEmpty());
    sheet->fromFridgeField(10)->setText("8");
    EXPECT_TRUE(sheet->errorText().isEmpty());

    // No fridge stock: no field, no check, no "from_fridge_qty".
    Sheet empty(kRoute, {item(12, "صوص", "prepared_food", 0)});
    empty->setQuantity(12, 4);
    EXPECT_FALSE(empty->fromFridgeField(12)->isVisibleTo(empty.modal.get()));
    empty->submit();
    ASSERT_EQ(empty.sent.size(), 1);
    EXPECT_EQ(empty.sent[0]["items"][0].dump(), R"({"item_id":12,"dispatched_qty":4.0})");
}

TEST(DispatchSheet, RawLineFollowsEveryKeystrokeAndTheLineMapsInKeyOrder) {
    // The item is listed as food_raw, yet having a conversion rule is enough to give it the raw
    // deduction line and the surplus and carton fields.
    Sheet sheet(kRoute, {item(10, "دجاج مسحب", "food_raw", 12)},
                {rule(70, 10, "صدر دجاج", 1, "kg", 4)});
    sheet->setQuantity(10, 10);
    EXPECT_EQ(sheet->subtitleLine(10)->text(),
              "تجهيز ← يخصم من \u2068صدر دجاج\u2069 (\u2068\u20661\u2069 كغ خام\u2069 = "
              "\u2068\u20664\u2069 قطعة مجهّزة\u2069)");
    // The fixture fills the base stock but not the carton stock, so the line shows 0 cartons
    // beside 12 kg. The carton count is not worked out from the 12 kg and the factor of 4.
    EXPECT_EQ(sheet->stockLine(10)->text(),
              "\u200F\u2068\u20660\u2069 carton\u2069 (\u2068\u206612\u2069 kg\u2069)");
    sheet->fromFridgeField(10)->setText("6");
    sheet->setExtrasUnfolded(10, true);
    ASSERT_TRUE(sheet->surplusField(10)->isVisibleTo(sheet.modal.get()));
    EXPECT_EQ(sheet->foldLine(10)->text(), "▾ إخفاء خيارات الفائض والكراتين المفتوحة");
    // Fresh 4 plus a surplus of 2: 6 prepared from raw at 1 kg per 4.
    sheet->surplusField(10)->setText("2");
    EXPECT_EQ(sheet->rawLine(10)->text(),
              "يُخصم آلياً من \u2068صدر دجاج\u2069: \u2068\u20661.5\u2069 كغ خام\u2069");
    // A second value with no submit in between: fresh 4 plus surplus 6 is 10 prepared, and 10 / 4
    // = 2.5 kg. A line computed only once would still say 1.5.
    sheet->surplusField(10)->setText("6");
    EXPECT_EQ(sheet->rawLine(10)->text(),
              "يُخصم آلياً من \u2068صدر دجاج\u2069: \u2068\u20662.5\u2069 كغ خام\u2069");
    sheet->surplusField(10)->setText("2");
    sheet->cartonsField(10)->setText("1");
    // Needed for the submit to pass: 6 is drawn while the fridge could cover all 10.
    sheet->reasonField(10)->setText("محجوز");
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 1);
    // The chosen rule brings its id, unit and multiplier into the line, followed by the fridge
    // figures and then the reason. The text comparison fixes that order.
    EXPECT_EQ(sheet.sent[0]["items"][0].dump(),
              R"({"item_id":10,"dispatched_qty":10.0,"conversion_rule_id":70,"unit_name":"kg",)"
              R"("multiplier_to_base":1.0,"from_fridge_qty":6.0,"surplus_to_fridge_qty":2.0,)"
              R"("opened_raw_cartons":1.0,"fridge_bypass_reason":"محجوز"})");

    // The whole shipment from the fridge: nothing raw is deducted; "0" and blank send nothing.
    sheet->fromFridgeField(10)->setText("10");
    sheet->surplusField(10)->setText("0");
    sheet->cartonsField(10)->clear();
    EXPECT_EQ(sheet->rawLine(10)->text(), "كامل الشحنة من الثلاجة (لن يُخصم خام من المخزن ✓)");
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 2);
    // The reason field still holds the text typed earlier, but with the full 10 drawn there is no
    // shortfall, so the stale reason must not be sent.
    EXPECT_EQ(sheet.sent[1]["items"][0].dump(),
              R"({"item_id":10,"dispatched_qty":10.0,"conversion_rule_id":70,"unit_name":"kg",)"
              R"("multiplier_to_base":1.0,"from_fridge_qty":10.0})");
}

TEST(DispatchSheet, SurplusOrCartonsThatAreNotNumbersStopTheSubmit) {
    for (const char* field : {"surplus", "cartons"}) {
        // One text without any number, one that is a number but negative, and one that starts like
        // a number and ends in a letter. All three get the same message.
        for (const char* text : {"abc", "-2", "1,5x"}) {
            SCOPED_TRACE(std::string(field) + " " + text);
            // No fridge stock, so no fridge check can stop the submit and the refusal has to come
            // from the field under test.
            Sheet sheet(kRoute, {item(10, "دجاج مسحب", "prepared_food", 0)});
            sheet->setQuantity(10, 4);
            sheet->setExtrasUnfolded(10, true);
            QLineEdit* edit =
                std::string(field) == "surplus" ? sheet->surplusField(10) : sheet->cartonsField(10);
            edit->setText(QString::fromLatin1(text));
            // The field's own error shows as soon as the text changes, before any submit. The
            // sheet's error after submit adds the item name.
            EXPECT_EQ(sheet->fieldError(10, field)->text(), "أدخل رقماً صالحاً.");
            EXPECT_TRUE(sheet->fieldError(10, field)->isVisibleTo(sheet.modal.get()));
            sheet->submit();
            EXPECT_TRUE(sheet.sent.isEmpty());
            EXPECT_EQ(sheet->errorText(), "أدخل رقماً صالحاً. «دجاج مسحب»");
            // Arabic digits read as numbers.
            edit->setText("٣");
            EXPECT_FALSE(sheet->fieldError(10, field)->isVisibleTo(sheet.modal.get()));
            sheet->submit();
            ASSERT_EQ(sheet.sent.size(), 1);
            const char* key =
                std::string(field) == "surplus" ? "surplus_to_fridge_qty" : "opened_raw_cartons";
            // The accepted entry is sent as a number under the payload's own key, which differs
            // from the short field name used above.
            EXPECT_EQ(sheet.sent[0]["items"][0][key], 3.0);
        }
    }
}

TEST(DispatchSheet, TwoRulesOfferAChoiceAndTheFilterAndSearchHideCards) {
    Sheet sheet(kRoute,
                {item(10, "Lamb chops", "prepared_food", 0), item(11, "مناديل", "other"),
                 item(12, "أكياس", "packaging")},
                {rule(70, 10, "غنم", 1, "kg", 4), rule(71, 10, "غنم مستورد", 1, "carton", 2)});
    // The first rule applies until another is chosen: 4 prepared at 1 kg per 4 is 1 kg. Rule 71
    // gives 1 carton per 2, so the same 4 become 2 cartons.
    sheet->setQuantity(10, 4);
    ASSERT_TRUE(sheet->ruleChoice(10)->isVisibleTo(sheet.modal.get()));
    EXPECT_EQ(sheet->ruleChoice(10)->count(), 2);
    EXPECT_EQ(sheet->rawLine(10)->text(),
              "يُخصم آلياً من \u2068غنم\u2069: \u2068\u20661\u2069 كغ خام\u2069");
    sheet->chooseRule(10, 71);
    EXPECT_EQ(sheet->rawLine(10)->text(),
              "يُخصم آلياً من \u2068غنم مستورد\u2069: \u2068\u20662\u2069 كارتون خام\u2069");
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 1);
    EXPECT_EQ(sheet.sent[0]["items"][0]["conversion_rule_id"], 71);

    EXPECT_EQ(sheet->categoryChip("all")->text(), "الكل (\u20663\u2069)");
    // Matching ignores letter case and outer spaces.
    sheet->setSearch("  LAMB ");
    EXPECT_TRUE(sheet->isCardShown(10));
    EXPECT_FALSE(sheet->isCardShown(11));
    // This word is not in the name of item 11; it is found through the label of its category
    // "other", so the search covers category labels too.
    sheet->setSearch("أخرى");
    EXPECT_FALSE(sheet->isCardShown(10));
    EXPECT_TRUE(sheet->isCardShown(11));
    EXPECT_FALSE(sheet->isCardShown(12));
    // The search is cleared first so that the category filter alone decides what is hidden.
    sheet->setSearch("");
    sheet->setCategoryFilter("packaging");
    EXPECT_FALSE(sheet->isCardShown(10));
    EXPECT_TRUE(sheet->isCardShown(12));
    EXPECT_TRUE(sheet->categoryChip("packaging")->isChecked());
    EXPECT_FALSE(sheet->categoryChip("all")->isChecked());
}

TEST(DispatchSheet, TheStockFollowsTheSourceAndAVehicleIsSent) {
    CommissaryItem bread = item(5, "خبز", "food_raw");
    // Stock maps are keyed by location id as text. Location 1 gets 3 cartons and 12 kg; location 9
    // has zero cartons but a separate reading of 2 cartons, 20 pieces and 1.5 kg.
    bread.stocks = {{"1", 3}, {"9", 0}};
    bread.baseStocks = {{"1", 12}};
    bread.rawReadings.insert("9", CommissaryRawReadings{2, 20, 1.5});
    Sheet sheet({location(1, "المطبخ", "commissary"), location(9, "المستودع", "warehouse"),
                 location(2, "فرع", "branch"), location(5, "سيارة", "vehicle")},
                {bread});
    EXPECT_EQ(sheet->stockLine(5)->text(),
              "\u200F\u2068\u20663\u2069 carton\u2069 (\u2068\u206612\u2069 kg\u2069)");
    sheet->setQuantity(5, 2);
    // The stock line must be rebuilt for the new source. Where a raw reading exists it is shown in
    // place of the carton and base figures, so the 0 cartons stored for location 9 do not appear.
    sheet->setSource(9);
    EXPECT_EQ(sheet->stockLine(5)->text(),
              "\u200F\u2068\u20662\u2069 carton\u2069 · \u206620\u2069 قطعة · \u20661.5\u2069 كغ");
    EXPECT_DOUBLE_EQ(sheet->quantity(5), 2) << "a new source keeps the quantities";
    // Direct delivery plus the one vehicle. The vehicle's id happens to equal the item's id, so 5
    // below means the vehicle.
    ASSERT_EQ(sheet->vehicleChoice()->count(), 2);
    sheet->setVehicle(5);
    sheet->setDestination(2);
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 1);
    EXPECT_EQ(sheet.sent[0]["source_location_id"], 9);
    EXPECT_EQ(sheet.sent[0]["transit_location_id"], 5);
    // Untouched notes are sent as an empty string and not left out.
    EXPECT_EQ(sheet.sent[0]["dispatch_notes"], "");
}

TEST(DispatchSheet, ALongListBuildsOnlyTheCardsOnScreenAndKeepsWhatWasTypedIntoAnyOfThem) {
    QList<CommissaryItem> items;
    // Every item has the same name and stock, so lines can be told apart by id alone; one that
    // followed its card or its name would show the wrong figures.
    for (qint64 id = 1; id <= 400; ++id)
        items.append(item(id, "دجاج مسحب", "prepared_food", 8));
    Sheet sheet(kRoute, items);
    // Counts the cards that exist under the modal, hidden ones included, so it measures what was
    // built rather than what is visible.
    const auto built = [&] {
        return sheet.modal->findChildren<GlassCard*>(QStringLiteral("NewDispatchItem")).size();
    };
    EXPECT_LT(built(), 40) << "a card per item";

    // Typed into the first card, then into the last: the first card's place has gone to
    // another item in between, yet both lines keep their figures and reach the payload.
    sheet->setQuantity(1, 10);
    sheet->fromFridgeField(1)->setText("3");
    sheet->reasonField(1)->setText("محجوز لفرع آخر");
    // Shipping 5 with 8 in stock makes the full draw 5, so this line needs no reason while the
    // first one, 3 of 8, does.
    sheet->setQuantity(400, 5);
    sheet->fromFridgeField(400)->setText("5");
    EXPECT_LT(built(), 40);
    // The field is asked for by id again instead of keeping the earlier pointer, because the
    // widget may be showing another item by now.
    EXPECT_EQ(sheet->fromFridgeField(1)->text(), "3");
    EXPECT_EQ(sheet->reasonField(1)->text(), "محجوز لفرع آخر");
    EXPECT_TRUE(sheet->reasonField(1)->isVisibleTo(sheet.modal.get()));
    EXPECT_EQ(sheet->fromFridgeField(400)->text(), "5");
    EXPECT_EQ(sheet->countLabel()->text(), "المواد المحددة: \u20662\u2069 صنف");

    // A search keeps the lines whose cards it hides.
    sheet->setSearch("لا شيء");
    EXPECT_FALSE(sheet->isCardShown(1));
    // Cards may stay built for reuse while nothing matches, so the check is that none is visible,
    // not that none exists.
    for (const GlassCard* card :
         sheet.modal->findChildren<GlassCard*>(QStringLiteral("NewDispatchItem")))
        EXPECT_FALSE(card->isVisibleTo(sheet.modal.get()));
    sheet->setSearch("");
    sheet->submit();
    ASSERT_EQ(sheet.sent.size(), 1);
    EXPECT_EQ(sheet.sent[0]["items"].dump(),
              R"([{"item_id":1,"dispatched_qty":10.0,"from_fridge_qty":3.0,)"
              R"("fridge_bypass_reason":"محجوز لفرع آخر"},)"
              R"({"item_id":400,"dispatched_qty":5.0,"from_fridge_qty":5.0}])");
}
