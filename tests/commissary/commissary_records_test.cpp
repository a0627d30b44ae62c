// The commissary records read from the service's JSON: tolerant numbers, strict kinds.
#include "commissary/commissary_records.h"
#include "shared/errors.h"

#include <gtest/gtest.h>

namespace {

// Parsing throws on malformed text, so a typo in a case table shows up as an exception and not as
// a value quietly read as 0.
Json parsed(const char* text) {
    return Json::parse(text);
}

} // namespace

// Pins how the two number readers treat each JSON value. Text counts as a number if the whole of
// it is one, blanks around it aside; so " 42 " gives 42, while "12abc" and "0x10" give 0.
// Booleans, null, lists and objects give 0 instead of throwing.
TEST(CommissaryNumbers, ReadTextAndNumbersAlike) {
    struct Case {
        const char* json;
        qint64 integer;
        double real;
    };
    // Fractions are cut towards zero, not rounded: 1500.9 gives 1500 and -1.5 gives -1, not -2.
    // The largest qint64 sent as text must come out exact, although its nearest double is 2^63,
    // one past the range; going through a double alone would lose it. Text that is not finite,
    // such as "nan" or "1e999", counts as unreadable.
    const Case cases[] = {
        {R"("1500.00")", 1500, 1500.0}, // money sent as text reads as the number would
        {R"("12.5")", 12, 12.5},
        {"1500.9", 1500, 1500.9},
        {"-1.5", -1, -1.5},
        {"12.9", 12, 12.9},
        {R"(" 42 ")", 42, 42.0},
        {R"("-7")", -7, -7.0},
        {R"("1e3")", 1000, 1000.0},
        {R"("9223372036854775807")", 9223372036854775807LL, 9223372036854775807.0},
        {R"("abc")", 0, 0},
        {R"("")", 0, 0},
        {R"("12abc")", 0, 0},
        {R"("0x10")", 0, 0},
        {R"("nan")", 0, 0},
        {R"("1e999")", 0, 0},
        {"true", 0, 0},
        {"false", 0, 0},
        {"null", 0, 0},
        {"[1]", 0, 0},
        {R"({"a":1})", 0, 0},
        {"1e300", 0, 1e300}, // no 64-bit integer holds it
        {"18446744073709551615", 0, 18446744073709551615.0},
    };
    // Both readers run on the same text, which is also the failure message, so a broken row can be
    // found without counting through the table.
    for (const Case& c : cases) {
        EXPECT_EQ(toInt(parsed(c.json)), c.integer) << c.json;
        EXPECT_DOUBLE_EQ(toDouble(parsed(c.json)), c.real) << c.json;
    }
}

// Covers how an item reads its prices, per-location stock, defaults, unit list and raw readings.
// The blocks are independent, each building its own item from a small JSON object.
TEST(CommissaryItemRecord, MoneyStockAndUnits) {
    struct Case {
        const char* cost;
        qint64 expected;
    };
    const Case costs[] = {
        {R"("1500.00")", 1500}, {R"("12.5")", 12}, {"1500.9", 1500}, {R"("abc")", 0}, {"true", 0}};
    for (const Case& c : costs) {
        // The cost is pasted in as a JSON fragment, quotes included, so the row "12.5" becomes
        // {"cost":"12.5"} and tests text, while 1500.9 tests a number. The temporary string lives
        // until the end of the full expression, so the pointer is still valid while it is parsed.
        const Json json = parsed((std::string(R"({"cost":)") + c.cost + "}").c_str());
        EXPECT_EQ(CommissaryItem::fromJson(json).costPerPurchaseUnit, c.expected) << c.cost;
    }
    // "cost_per_purchase_unit" wins over "cost" unless it is null.
    EXPECT_EQ(CommissaryItem::fromJson(parsed(R"({"cost_per_purchase_unit":7,"cost":9})"))
                  .costPerPurchaseUnit,
              7);
    // A null preferred key counts as absent, so the reader moves on to "cost" and gives 9. Testing
    // for mere presence of the key would give 0 here.
    EXPECT_EQ(CommissaryItem::fromJson(parsed(R"({"cost_per_purchase_unit":null,"cost":9})"))
                  .costPerPurchaseUnit,
              9);

    // JSON object keys are text, so location 12 arrives as "12" and has to be matched with the
    // numeric id that the lookups take. The quantity may be text as well: "3.5" reads as 3.5.
    const CommissaryItem stocked =
        CommissaryItem::fromJson(parsed(R"({"stocks":{"12":"3.5"},"base_stocks":{"12":42}})"));
    EXPECT_DOUBLE_EQ(stocked.stockAt(12), 3.5);
    EXPECT_DOUBLE_EQ(stocked.stockAt(13), 0);
    EXPECT_DOUBLE_EQ(stocked.baseStockAt(12), 42);
    // With no location chosen the stock is 0, the same answer as for a location that is not in the
    // map, so callers need no separate check.
    EXPECT_DOUBLE_EQ(stocked.baseStockAt(std::nullopt), 0);
    // Missing readings are reported as absent and not as zeros, so "not counted" can be told apart
    // from "counted as nothing".
    EXPECT_FALSE(stocked.readingsAt(12));

    // Defaults, and the factor: only a missing one is 1.
    const CommissaryItem bare = CommissaryItem::fromJson(Json::object());
    EXPECT_EQ(bare.category, "food_raw");
    EXPECT_EQ(bare.baseUnit, "piece");
    EXPECT_EQ(bare.purchaseUnit, "carton");
    EXPECT_DOUBLE_EQ(bare.conversionFactor, 1);
    // A factor that is present but unreadable follows the ordinary number rule and becomes 0. The
    // default of 1 is kept for a missing key, so the two cases give different results.
    EXPECT_DOUBLE_EQ(
        CommissaryItem::fromJson(parsed(R"({"conversion_factor":"x"})")).conversionFactor, 0);

    const CommissaryItem units = CommissaryItem::fromJson(parsed(R"({
        "base_unit":"piece","purchase_unit":"piece","conversion_factor":12,
        "units":[{"unit_name":" box ","multiplier_to_base":0},{"name":"tray","multiplier":6},
                 {"unit_name":"piece","multiplier_to_base":3},{"unit_name":"  "}]})"));
    // The base unit comes first with 1. The purchase unit has the same name, so its factor 12 is
    // not added. " box " is trimmed and its multiplier 0 becomes 1; "tray" is read through the
    // alternative keys "name" and "multiplier". The second "piece" is dropped as a duplicate, so
    // the base stays 1 and not 3, and the blank name is skipped.
    const QList<CommissaryUnitOption> expected{{"piece", 1}, {"box", 1}, {"tray", 6}};
    EXPECT_EQ(units.availableUnits(), expected);

    const CommissaryItem purchase = CommissaryItem::fromJson(
        parsed(R"({"base_unit":"","purchase_unit":"carton","conversion_factor":-2})"));
    // An empty base unit adds no option, which leaves the purchase unit in first place. Its factor
    // of -2 is not positive and is replaced by 1.
    EXPECT_EQ(purchase.availableUnits(), (QList<CommissaryUnitOption>{{"carton", 1}}));

    // Readings that are not objects are skipped, the others kept.
    const CommissaryItem readings = CommissaryItem::fromJson(
        parsed(R"({"raw_readings":{"3":{"cartons":"2","pieces":5},"4":7,"5":null}})"));
    // This must stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(readings.readingsAt(3));
    // "2" sent as text becomes the count 2, and the third reading, which the JSON does not give,
    // stays empty instead of becoming 0.
    EXPECT_EQ(*readings.readingsAt(3), (CommissaryRawReadings{2, 5.0, std::nullopt}));
    EXPECT_FALSE(readings.readingsAt(4));
    EXPECT_FALSE(readings.readingsAt(5));
}

// Writing a record and reading it back must give an equal record, or data would change on its way
// through storage. The exact dumps also pin the order of the keys and which optional keys are left
// out.
TEST(CommissaryItemRecord, ItemAndLocationReadBackEqualFromTheirJson) {
    // The input uses the tolerant forms on purpose: numbers as text, the short key "cost" and an
    // unknown key. The first read settles these into plain fields, so the comparison is between
    // two records and not between two JSON texts.
    const CommissaryItem full = CommissaryItem::fromJson(parsed(R"({
        "id":5,"name":"لحم","brand_name":"B","category":"packaging","base_unit":"kg",
        "purchase_unit":"box","conversion_factor":"2.5","carton_pieces":10,"carton_weight_kg":4.5,
        "cost":"1500.00","stocks":{"12":"3.5","3":1},"base_stocks":{"12":7},
        "raw_readings":{"12":{"cartons":1,"weight_kg":2}},
        "units":[{"unit_name":"tray","multiplier_to_base":6}],"ignored":true})"));
    const CommissaryItem bare = CommissaryItem::fromJson(Json::object());
    // The bare item is included because defaults have to survive the trip too: an empty category
    // written out and read back would no longer equal "food_raw".
    for (const CommissaryItem& item : {full, bare})
        EXPECT_EQ(CommissaryItem::fromJson(item.toJson()), item) << item.toJson().dump();
    // Keys in their order; optional ones only when set.
    EXPECT_EQ(
        bare.toJson().dump(),
        R"({"id":0,"name":"","category":"food_raw","base_unit":"piece","purchase_unit":"carton",)"
        R"("conversion_factor":1.0,"cost_per_purchase_unit":0,"stocks":{},"base_stocks":{},)"
        R"("raw_readings":{},"units":[]})");

    // The cafe's name arrives nested as {"cafe":{"name":...}} but is written flat as "cafe_name".
    // The reader therefore has to accept both forms for the round trip below to hold. The id "12"
    // is written back as the number 12.
    const CommissaryLocation store = CommissaryLocation::fromJson(parsed(
        R"({"id":"12","name":"N","code":"C","type":"branch","cafe_id":3,"cafe":{"name":"Cafe"}})"));
    EXPECT_EQ(store.cafeName, "Cafe");
    EXPECT_EQ(store.displayName(), "Cafe • N");
    const CommissaryLocation bareLocation = CommissaryLocation::fromJson(Json::object());
    for (const CommissaryLocation& location : {store, bareLocation})
        EXPECT_EQ(CommissaryLocation::fromJson(location.toJson()), location);
    // With no cafe set, "cafe_id" and "cafe_name" are left out altogether, not written as null,
    // while "is_shared" is written even when false.
    EXPECT_EQ(bareLocation.toJson().dump(),
              R"({"id":0,"name":"","code":"","type":"commissary","is_shared":false})");
    EXPECT_EQ(
        store.toJson().dump(),
        R"({"id":12,"name":"N","code":"C","type":"branch","cafe_id":3,"cafe_name":"Cafe","is_shared":false})");

    // An empty category object still yields something that can be drawn, with a key, a name, an
    // icon and a colour. All of them are written back, so a stored default reads the same later.
    const CommissaryCategory category = CommissaryCategory::fromJson(Json::object());
    EXPECT_EQ(category.toJson().dump(),
              R"({"id":0,"key":"other","name":"أخرى","icon":"category","color":"#8B5CF6",)"
              R"("sort_order":0,"is_default":false,"items_count":0})");
    EXPECT_EQ(CommissaryCategory::fromJson(category.toJson()), category);
}

// Flags do not share the tolerance of the number readers. Accepted values are matched exactly, so
// 2 and the text "true" are false for all three records.
TEST(CommissaryFlags, ExactValuesOnly) {
    struct Case {
        const char* value;
        bool shared;    // location "is_shared": true, 1 or "1"
        bool isDefault; // category "is_default" and batch "yield_alert": true or 1
    };
    // The text "1" is the row that separates the two rules: it makes a location shared but does
    // not make a category the default or raise a batch's yield alert.
    const Case cases[] = {
        {"true", true, true},        {"1", true, true},      {R"("1")", true, false},
        {R"("true")", false, false}, {"0", false, false},    {"2", false, false},
        {"false", false, false},     {"null", false, false},
    };
    for (const Case& c : cases) {
        const Json value = parsed(c.value);
        EXPECT_EQ(CommissaryLocation::fromJson(Json{{"is_shared", value}}).isShared, c.shared)
            << c.value;
        EXPECT_EQ(CommissaryCategory::fromJson(Json{{"is_default", value}}).isDefault, c.isDefault)
            << c.value;
        EXPECT_EQ(CommissaryPrepBatch::fromJson(Json{{"yield_alert", value}}).yieldAlert,
                  c.isDefault)
            << c.value;
    }
    // Three rules meet here: the text "1" marks the location as shared, a shared location shows
    // the common label, and that label takes the place of the cafe name "X" that is also given.
    const CommissaryLocation shared =
        CommissaryLocation::fromJson(parsed(R"({"name":"M","is_shared":"1","cafe_name":"X"})"));
    EXPECT_EQ(shared.displayName(), "🏢 موحد • M");
}

// Checks what the user object allows. A missing or null action list grants everything, whereas an
// empty list grants nothing, so the reader must not treat the two alike.
TEST(CommissaryDashboard, PermissionsFromTheUserObject) {
    struct Case {
        const char* json;
        QStringList actions;
        bool canPrep;
    };
    const QStringList all{"dispatch", "procure", "items_manage"};
    // Preparing is allowed by "can_prep" being exactly true or by the "dispatch" action. The last
    // row shows the second way: can_prep is false, yet the result is true. The text "true" does
    // not count, "Dispatch" with a capital gives no right, and the number 1 in the list is kept as
    // the text "1".
    const Case cases[] = {
        {"{}", all, true},
        {R"({"user":{}})", all, true},
        {R"({"user":{"commissary_actions":null}})", all, true},
        {R"({"user":{"commissary_actions":[]}})", {}, false},
        {R"({"user":{"commissary_actions":[],"can_prep":true}})", {}, true},
        {R"({"user":{"commissary_actions":[],"can_prep":"true"}})", {}, false},
        {R"({"user":{"commissary_actions":["procure",1]}})", {"procure", "1"}, false},
        {R"({"user":{"commissary_actions":["Dispatch"]}})", {"Dispatch"}, false},
        {R"({"user":{"commissary_actions":["dispatch"],"can_prep":false}})", {"dispatch"}, true},
    };
    for (const Case& c : cases) {
        const CommissaryDashboardData data = CommissaryDashboardData::fromJson(parsed(c.json));
        EXPECT_EQ(data.commissaryActions, c.actions) << c.json;
        EXPECT_EQ(data.canPrep, c.canPrep) << c.json;
        // The expected answers come from the action list itself, so the three questions are
        // checked against the same rule in every row: an exact match in the list.
        EXPECT_EQ(data.canDispatch(), c.actions.contains("dispatch")) << c.json;
        EXPECT_EQ(data.canProcure(), c.actions.contains("procure")) << c.json;
        EXPECT_EQ(data.canManageItems(), c.actions.contains("items_manage")) << c.json;
    }
}

TEST(CommissaryDashboard, ManifestListsAndDefaults) {
    struct Case {
        const char* json;
        qsizetype count;
    };
    // The older key "manifests" is used when "active_manifests" is missing or null. An empty list
    // is a real answer and gives 0, and when both lists have entries they are not merged: the last
    // row gives 1, not 3.
    const Case cases[] = {
        {R"({"active_manifests":null,"manifests":[{"id":1},{"id":2}]})", 2},
        {R"({"active_manifests":[],"manifests":[{"id":1}]})", 0},
        {R"({"manifests":[{"id":1}]})", 1},
        {R"({"active_manifests":[{"id":1}],"manifests":[{"id":2},{"id":3}]})", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommissaryDashboardData::fromJson(parsed(c.json)).activeManifests.size(), c.count)
            << c.json;

    const CommissaryDashboardData empty = CommissaryDashboardData::fromJson(Json::object());
    EXPECT_EQ(empty.stats, CommissaryStats{});
    // Absent analytics stay empty and are not replaced by a record of zeros, so a caller can tell
    // that none were sent.
    EXPECT_FALSE(empty.analytics);
    const CommissaryDashboardData stats = CommissaryDashboardData::fromJson(parsed(
        R"({"stats":{"dispatched":"3","in_transit_count":2,"variance":1.5,"items_count":null,"items":9}})"));
    // Either name of a counter is accepted, as in "dispatched" and "in_transit_count". The
    // variance 1.5 is cut to 1, and the null "items_count" gives way to "items", hence 9.
    EXPECT_EQ(stats.stats, (CommissaryStats{3, 2, 1, 9}));
}

// Checks the names shown for both ends of a shipment and the lock, which follows from the status
// or from the flag.
TEST(CommissaryManifestRecord, LabelsAndLock) {
    struct Case {
        const char* json;
        const char* source;
        const char* destination;
        bool locked;
    };
    // The two ends differ for an empty object: a source of {} gives an empty name, a destination
    // of {} falls back to the default. A cafe without a location name keeps its separator, "Cafe •
    // ". The status wins over the flag, so "in_transit" is locked even with is_locked false, and
    // the number 1 is not taken for true.
    const Case cases[] = {
        {"{}", "التجهيز", "الفرع", false},
        {R"({"source_location":{}})", "", "الفرع", false},
        {R"({"source_location":{"name":"S"},"dest_location":{"name":"D","cafe_name":""}})", "S",
         "D", false},
        {R"({"dest_location":{"cafe_name":"Cafe"}})", "التجهيز", "Cafe • ", false},
        {R"({"dest_location":{"cafe_name":"Cafe","name":"D"}})", "التجهيز", "Cafe • D", false},
        {R"({"dest_location":{}})", "التجهيز", "الفرع", false},
        {R"({"status":"in_transit","is_locked":false})", "التجهيز", "الفرع", true},
        {R"({"status":"received_with_variance"})", "التجهيز", "الفرع", true},
        {R"({"status":"completed"})", "التجهيز", "الفرع", true},
        {R"({"status":"dispatched","is_locked":true})", "التجهيز", "الفرع", true},
        {R"({"status":"dispatched","is_locked":1})", "التجهيز", "الفرع", false},
    };
    for (const Case& c : cases) {
        const CommissaryManifest manifest = CommissaryManifest::fromJson(parsed(c.json));
        EXPECT_EQ(manifest.sourceName, QString::fromUtf8(c.source)) << c.json;
        EXPECT_EQ(manifest.destinationName, QString::fromUtf8(c.destination)) << c.json;
        EXPECT_EQ(manifest.isLocked, c.locked) << c.json;
    }
    EXPECT_EQ(CommissaryManifest::fromJson(Json::object()).status, "dispatched");

    const CommissaryManifest lines =
        CommissaryManifest::fromJson(parsed(R"({"driver":{"name":"Ali"},
        "items":[{"item":{},"item_name":"x","qty_dispatched_base":4,"qty_damaged_raw":"1"},
                 {"item_name":"y","quantity_dispatched":null,"qty_dispatched_raw":2,"variance_base":-1},
                 {}]})"));
    EXPECT_EQ(lines.driverName, "Ali");
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(lines.items.size(), 3);
    // Once a nested "item" object is present the name is taken from it, even if it has none. The
    // flat "item_name" of "x" is therefore not used and the name is empty.
    EXPECT_EQ(lines.items[0], (CommissaryManifestItem{0, 0, "", 4, 1, 0}));
    // The null "quantity_dispatched" is passed over and the raw quantity 2 is used. The variance
    // keeps its sign, -1 for a shortage.
    EXPECT_EQ(lines.items[1], (CommissaryManifestItem{0, 0, "y", 2, 0, -1}));
    EXPECT_EQ(lines.items[2].itemName, "صنف");
}

// Covers the smaller records, whose names may come from nested objects and fall back to fixed
// texts, and the analytics record that gathers several lists.
TEST(CommissaryOtherRecords, DefaultsAndNestedNames) {
    const CommissaryConversionRule rule = CommissaryConversionRule::fromJson(Json::object());
    EXPECT_EQ(rule, CommissaryConversionRule{});
    EXPECT_EQ(rule.rawItemName, "مادة خام");
    EXPECT_EQ(rule.preparedUnitLabel(), "قطعة مجهّزة");
    const CommissaryConversionRule kg = CommissaryConversionRule::fromJson(
        parsed(R"({"raw_item":{"name":"R","brand_name":"B"},"prepared_item":{"name":"P"},)"
               R"("prepared_unit_mode":"kg","raw_qty":"2","prepared_qty":"x"})"));
    EXPECT_EQ(kg.rawItemName, "R");
    EXPECT_EQ(kg.rawBrandName, "B");
    EXPECT_EQ(kg.preparedItemName, "P");
    EXPECT_DOUBLE_EQ(kg.rawQty, 2);
    EXPECT_DOUBLE_EQ(kg.preparedQty, 0);
    EXPECT_EQ(kg.preparedUnitLabel(), "كغ مجهّز");

    const CommissaryPrepBatch batch = CommissaryPrepBatch::fromJson(parsed(R"({
        "id":3,"batch_no":"B-1","location":{"name":"K"},"template":{},"prepared_by":{"name":"Z"},
        "waste_weight_kg":"0.5","yield_pct":null,"total_input_cost":"2500.00",
        "inputs":[{"item":{"name":"I"},"role":"secondary","quantity_raw":2}],
        "outputs":[{"unit_cost_computed":"99.9"}]})"));
    EXPECT_EQ(batch.locationName, "K");
    // An empty template object gives no template name at all, not an empty one, which keeps "no
    // template" recognisable.
    EXPECT_FALSE(batch.templateName);
    EXPECT_EQ(batch.preparedByName, "Z");
    EXPECT_EQ(batch.status, "completed");
    EXPECT_FALSE(batch.yieldPct);
    EXPECT_EQ(batch.totalInputCost, 2500);
    EXPECT_EQ(batch.inputs, (QList<CommissaryPrepBatchInput>{{"I", "secondary", "", 2, {}}}));
    // An output without an item gets the general product name, and its computed unit cost "99.9"
    // is cut to 99 because money is held in whole units.
    EXPECT_EQ(batch.outputs, (QList<CommissaryPrepBatchOutput>{{"منتج", "", 0, {}, 99}}));

    const CommissaryPrepTemplate prepTemplate = CommissaryPrepTemplate::fromJson(
        parsed(R"({"name":"T","expected_yield_min_pct":"80","items":[{"role":"output"}]})"));
    EXPECT_EQ(prepTemplate.expectedYieldMinPct, 80.0);
    EXPECT_EQ(prepTemplate.items,
              (QList<CommissaryPrepTemplateItem>{{"output", 0, "", 1, std::nullopt}}));

    const CommissaryAnalytics analytics = CommissaryAnalytics::fromJson(parsed(R"({
        "procurement":{"total_spend":"1000.00","by_type":{"direct_market":"3","emergency_daily":2.7},
          "top_suppliers":[{"name":"S"}],
          "top_items":[{"item":{"name":"A"},"name":"B","total_qty":3,"total_spend":5},{"name":"C"},{}],
          "recent_procurements":[{"location":{}},{"location":{"name":"W"},"invoice_no":"9"}]},
        "dispatch":{"total_manifests":4,"by_status":{"completed":1},"by_branch":[{}],
          "recent_manifests":[{"status":"completed"}]},"date_filter":"all"})"));
    EXPECT_EQ(analytics.totalSpend, 1000);
    // The counts by type follow the same integer rule as the other numbers: "3" becomes 3 and 2.7
    // becomes 2.
    EXPECT_EQ(analytics.byType,
              (QMap<QString, qint64>{{"direct_market", 3}, {"emergency_daily", 2}}));
    EXPECT_EQ(analytics.topSuppliers, (QList<Json>{Json{{"name", "S"}}}));
    // Three sources are tried for the name, in this order: the nested item ("A" wins over "B"),
    // the flat "name" ("C"), and a fixed text for the empty entry.
    EXPECT_EQ(analytics.topItems,
              (QList<ProcurementItemDetail>{{"A", "", 3, 5}, {"C", "", 0, 0}, {"مادة", "", 0, 0}}));
    ASSERT_EQ(analytics.recentProcurements.size(), 2);
    EXPECT_EQ(analytics.recentProcurements[0].locationName, "المستودع");
    EXPECT_EQ(analytics.recentProcurements[0].type, "scheduled_monthly");
    EXPECT_EQ(analytics.recentProcurements[1].locationName, "W");
    EXPECT_EQ(analytics.recentProcurements[1].invoiceNo, "9");
    EXPECT_EQ(analytics.totalManifests, 4);
    // The manifests inside the analytics follow the same lock rule as those of the dashboard:
    // "completed" alone locks this one.
    EXPECT_TRUE(analytics.recentManifests[0].isLocked);
    EXPECT_EQ(CommissaryAnalytics::fromJson(Json::object()), CommissaryAnalytics{});
}

// The counterpart to the tolerant numbers: a container or a text field of the wrong kind is
// refused. A number given as a name is an error, although a text given as a number is not.
TEST(CommissaryRecordKinds, EachWrongKindIsATypeError) {
    // Each case puts one value of the wrong JSON kind into an otherwise sound dashboard.
    const char* cases[] = {
        R"([])",
        R"({"stats":[]})",
        R"({"stats":{"items":1},"analytics":"x"})",
        R"({"user":"x"})",
        R"({"user":{"commissary_actions":"dispatch"}})",
        R"({"user":{"commissary_actions":{}}})",
        R"({"locations":{}})",
        R"({"locations":[1]})",
        R"({"locations":[{"name":5}]})",
        R"({"locations":[{"cafe_name":{}}]})",
        R"({"items":[{"name":"ok"},{"name":["x"]}]})",
        R"({"items":[{"stocks":[]}]})",
        R"({"items":[{"base_stocks":"x"}]})",
        R"({"items":[{"raw_readings":[]}]})",
        R"({"items":[{"units":{}}]})",
        R"({"items":[{"units":["box"]}]})",
        R"({"items":[{"brand_name":1}]})",
        R"({"categories":[{"color":1}]})",
        R"({"active_manifests":{}})",
        R"({"manifests":"x"})",
        R"({"active_manifests":[{"items":[{"item":"x"}]}]})",
        R"({"active_manifests":[{"items":[{"item":{"name":1}}]}]})",
        R"({"active_manifests":[{"source_location":"S"}]})",
        R"({"active_manifests":[{"dest_location":{"cafe_name":3}}]})",
        R"({"active_manifests":[{"status":1}]})",
        R"({"prep_templates":[{"items":[1]}]})",
        R"({"recent_prep_batches":[{"location":"K"}]})",
        R"({"recent_prep_batches":[{"inputs":{}}]})",
        R"({"conversion_rules":[{"raw_item":[]}]})",
        R"({"custody_alerts":[{"summary":{}}]})",
        R"({"analytics":{"procurement":[]}})",
        R"({"analytics":{"dispatch":"x"}})",
        R"({"analytics":{"procurement":{"by_type":[]}}})",
        R"({"analytics":{"procurement":{"top_suppliers":[1]}}})",
        R"({"analytics":{"procurement":{"top_items":[{"unit_name":2}]}}})",
        R"({"analytics":{"procurement":{"recent_procurements":[{"invoice_no":9}]}}})",
        R"({"analytics":{"dispatch":{"by_branch":{}}}})",
        R"({"analytics":{"dispatch":{"by_driver":["x"]}}})",
        R"({"analytics":{"dispatch":{"recent_manifests":[[]]}}})",
    };
    // All cases enter through the dashboard, so the error must travel up from the deepest record,
    // for instance the name of an item inside a manifest line. One bad entry fails the whole
    // dashboard, even next to a sound one as in the case that lists "ok" first.
    for (const char* c : cases)
        EXPECT_THROW(CommissaryDashboardData::fromJson(parsed(c)), TypeError) << c;
}
