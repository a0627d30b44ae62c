/*
 * Keeps a central kitchen's items, shipments, prep batches and recipes in memory and answers the
 * commissary routes from them. A write signs the caller in, reads what it was sent, takes the one
 * mutex and then changes the state. Stock changes are not written into the item list: they gather
 * as signed base units in a table of moves, which is laid over a copy of the items whenever stock
 * is read. An offline sync runs the same steps as the single routes, one after another, and puts a
 * snapshot back when one of them refuses. The private helpers take no lock and rely on the handler
 * holding it.
 */
#include "support/demo_commissary_routes.h"

#include "support/demo_route_shapes.h"
#include "support/demo_xlsx.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>

namespace {

struct Line {
    long id;
    long itemId;
    // Copied from the item when a shipment is made, so renaming the item later leaves the
    // manifest's text as it was.
    std::string name;
    // Counted in shipped units, as are the two quantities below: 3 cartons with a toBase of 10 are
    // 30 base units.
    double dispatched;
    double received = 0;
    double damaged = 0;
    double toBase = 0; // base units in one shipped unit; 0: the item's purchase unit
};

struct Manifest {
    long id;
    std::string number;
    // Goes from dispatched to in_transit on pickup, then to received_clean or
    // received_with_variance on receipt. The value completed comes from the seeded data alone.
    std::string status;
    long source;
    long destination;
    std::string driver; // empty: none yet
    std::vector<Line> lines;
};

// The ids are also the keys of an item's stock maps, written there as text, so location 3 is found
// under "3". The vehicle has no seeded stock and reads as 0 until something moves there.
const Json kLocations = Json::parse(R"([
  {"id":1,"name":"المطبخ المركزي","code":"CK","type":"commissary"},
  {"id":2,"name":"المستودع الرئيسي","code":"WH","type":"warehouse"},
  {"id":3,"name":"فرع المنصور","code":"BR-M","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"},
  {"id":4,"name":"فرع الكرادة","code":"BR-K","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"},
  {"id":5,"name":"سيارة التوزيع 1","code":"VAN-1","type":"vehicle"}
])");

// An unknown id gives an empty string, which isLocation takes as its test, so a location needs a
// name to be accepted.
std::string locationName(long id) {
    for (const Json& l : kLocations)
        if (l["id"] == id)
            return l["name"];
    return "";
}

// Stock moved by procurements, dispatches, receipts, prep batches and counts: item id ->
// location id -> base units.
using StockMoves = std::map<long, std::map<long, double>>;

// Moves an item's stock at each location by base units: its stock in purchase units, its base
// stock and its readings there (cartons and their kilograms or pieces) all read the new stock.
void moveStock(Json& item, const std::map<long, double>& byLocation) {
    // Without a factor, one purchase unit counts as one base unit. With a factor of 10 and 50 kg
    // in stock, a move of -20 leaves 30 in base_stocks and 3 in stocks.
    const double factor = item.value("conversion_factor", 1.0);
    for (const auto& [where, base] : byLocation) {
        const std::string key = std::to_string(where);
        // A location with no entry starts from 0, so the first move there creates it. Nothing is
        // clamped, so the figure can fall below 0.
        const double now = item["base_stocks"].value(key, 0.0) + base;
        item["base_stocks"][key] = now;
        item["stocks"][key] = factor > 0 ? now / factor : now;
        // A reading is updated where it already exists and is not created for a new location.
        if (!item.contains("raw_readings") || !item["raw_readings"].contains(key))
            continue;
        Json& reading = item["raw_readings"][key];
        reading["cartons"] = factor > 0 ? now / factor : now;
        for (const char* part : {"weight_kg", "pieces"})
            if (reading.contains(part))
                reading[part] = now;
    }
}

Json items(const StockMoves& moves = {}) {
    struct Spec {
        const char* name;
        // Null leaves brand_name out of the item altogether.
        const char* brand;
        const char* category;
        const char* base;
        const char* purchase;
        double factor;
        // The price of one purchase unit, such as a carton, not of a kilogram or piece. The
        // prepared foods have 0, so they add nothing to the cost of a batch that uses them.
        long cost;
    };
    // Ids are handed out from 101 in this order, and the seeded manifests, rules and templates
    // refer to items by those ids. A row added in the middle would shift the later ones: 111 is
    // the eleventh row.
    static const Spec specs[] = {
        {"صدر دجاج", "الكفيل", "food_raw", "kg", "carton", 10, 52000},
        {"أفخاذ دجاج", "الكفيل", "food_raw", "kg", "carton", 10, 46000},
        {"لحم غنم", nullptr, "food_raw", "kg", "carton", 8, 120000},
        {"لحم بقر مفروم", nullptr, "food_raw", "kg", "carton", 10, 98000},
        {"بطاطا مجمدة", "مكين", "food_raw", "kg", "carton", 12, 30000},
        {"طحين", "الأمير", "food_raw", "kg", "carton", 25, 27000},
        {"زيت قلي", "العافية", "food_raw", "piece", "carton", 4, 44000},
        {"أرز بسمتي", "محمود", "food_raw", "kg", "carton", 10, 35000},
        {"جبن موزاريلا", "المراعي", "food_raw", "kg", "carton", 6, 66000},
        {"خبز صمون", nullptr, "food_raw", "piece", "carton", 50, 12500},
        {"دجاج مسحب متبل", nullptr, "prepared_food", "kg", "carton", 5, 0},
        {"صوص الثوم", nullptr, "prepared_food", "kg", "carton", 4, 0},
        {"صوص حار", nullptr, "prepared_food", "kg", "carton", 4, 0},
        {"عجينة بيتزا", nullptr, "prepared_food", "piece", "carton", 30, 0},
        {"كبة مجهزة", nullptr, "prepared_food", "piece", "carton", 40, 0},
        {"علب كرتون وجبات", nullptr, "packaging", "piece", "carton", 200, 38000},
        {"أكياس ورقية", nullptr, "packaging", "piece", "carton", 500, 21000},
        {"أكواب مشروبات", nullptr, "packaging", "piece", "carton", 1000, 45000},
        {"ملصقات الطلبات", nullptr, "packaging", "piece", "carton", 2000, 15000},
        {"مناديل", nullptr, "other", "piece", "carton", 100, 9000},
    };
    Json list = Json::array();
    long id = 101;
    int n = 0;
    for (const Spec& s : specs) {
        // Spreads the stock without random numbers, so each start shows the same figures. Rows 0,
        // 1 and 2 get 5, 12 and 19 here, and 10, 21 and 32 in the warehouse.
        const double central = 5 + (n * 7) % 23;
        const double warehouse = 10 + (n * 11) % 31;
        const double branch = (n * 3) % 5;
        // stocks counts purchase units and base_stocks counts base units, and the two must agree:
        // the first item has 5 cartons of 10 kg at location 1, so 5 and 50.
        Json item = {
            {"id", id},
            {"name", s.name},
            {"category", s.category},
            {"base_unit", s.base},
            {"purchase_unit", s.purchase},
            {"conversion_factor", s.factor},
            {"cost_per_purchase_unit", s.cost},
            {"stocks", {{"1", central}, {"2", warehouse}, {"3", branch}, {"4", branch + 1}}},
            {"base_stocks",
             {{"1", central * s.factor},
              {"2", warehouse * s.factor},
              {"3", branch * s.factor},
              {"4", (branch + 1) * s.factor}}},
            {"units",
             Json::array({{{"unit_name", s.base}, {"multiplier_to_base", 1}},
                          {{"unit_name", s.purchase}, {"multiplier_to_base", s.factor}}})}};
        if (s.brand)
            item["brand_name"] = s.brand;
        // A kg item gets a weight beside its cartons and other items get pieces. Readings are
        // seeded for location 1 only, so moves elsewhere change just the two stock maps.
        if (std::string(s.base) == "kg") {
            item["carton_weight_kg"] = s.factor;
            item["raw_readings"] = {
                {"1", {{"cartons", central}, {"weight_kg", central * s.factor}}}};
        } else {
            item["carton_pieces"] = s.factor;
            item["raw_readings"] = {{"1", {{"cartons", central}, {"pieces", central * s.factor}}}};
        }
        // Applied last, because moveStock needs the stock maps and the readings already in place.
        if (const auto moved = moves.find(id); moved != moves.end())
            moveStock(item, moved->second);
        list.push_back(item);
        ++id;
        ++n;
    }
    return list;
}

// Newest first, as applyDispatch keeps the list by inserting at the front. The first two can be
// picked up and 5003 can be received. These rows have no stock moves behind them; a later receipt
// makes the first one. Their lines leave toBase at 0 and so use the item's own factor.
std::vector<Manifest> seeded() {
    return {
        {5001,
         "MF-2026-5001",
         "dispatched",
         1,
         3,
         "",
         {{1, 111, "دجاج مسحب متبل", 12},
          {2, 112, "صوص الثوم", 4},
          {3, 116, "علب كرتون وجبات", 2}}},
        {5002,
         "MF-2026-5002",
         "dispatched",
         2,
         4,
         "",
         {{4, 105, "بطاطا مجمدة", 6}, {5, 110, "خبز صمون", 3.5}}},
        {5003,
         "MF-2026-5003",
         "in_transit",
         1,
         4,
         "حيدر السائق",
         {{6, 114, "عجينة بيتزا", 5}, {7, 113, "صوص حار", 2}}},
        {5004,
         "MF-2026-5004",
         "received_clean",
         1,
         3,
         "حيدر السائق",
         {{8, 115, "كبة مجهزة", 3, 3, 0}}},
        {5005,
         "MF-2026-5005",
         "received_with_variance",
         2,
         3,
         "حيدر السائق",
         {{9, 109, "جبن موزاريلا", 4, 3, 1}}},
        {5006, "MF-2026-5006", "completed", 1, 4, "حيدر السائق", {{10, 108, "أرز بسمتي", 2, 2, 0}}},
    };
}

// These rules name the raw item but give no raw_item_id, so storing goods by one of them raises
// the prepared item's stock and draws no raw stock. A rule saved through saveRule always has that
// id.
Json conversionRules() {
    return Json::parse(R"([
  {"id":1,"raw_item":{"name":"صدر دجاج","brand_name":"الكفيل"},"raw_unit_mode":"kg","raw_qty":1,
   "prepared_item_id":111,"prepared_item":{"name":"دجاج مسحب متبل"},"prepared_unit_mode":"kg",
   "prepared_qty":0.85},
  {"id":2,"raw_item":{"name":"طحين","brand_name":"الأمير"},"raw_unit_mode":"carton","raw_qty":1,
   "prepared_item_id":114,"prepared_item":{"name":"عجينة بيتزا"},"prepared_unit_mode":"piece",
   "prepared_qty":60},
  {"id":3,"raw_item":{"name":"لحم بقر مفروم"},"raw_unit_mode":"kg","raw_qty":2.5,
   "prepared_item_id":115,"prepared_item":{"name":"كبة مجهزة"},"prepared_unit_mode":"piece",
   "prepared_qty":40}
])");
}

// applyPrep compares a batch's yield with expected_yield_min_pct when the body names the template.
// The ratios take no part in its arithmetic.
Json prepTemplates() {
    return Json::parse(R"([
  {"id":1,"name":"دجاج مسحب كنتاكي","expected_yield_min_pct":85,"items":[
    {"role":"input_primary","item_id":101,"unit_name":"kg","ratio_qty":10},
    {"role":"input_secondary","item_id":112,"unit_name":"kg","ratio_qty":0.5},
    {"role":"output","item_id":111,"unit_name":"kg","ratio_qty":9,"net_weight_kg":9}]},
  {"id":2,"name":"عجينة بيتزا يومية","expected_yield_min_pct":95.5,"items":[
    {"role":"input_primary","item_id":106,"unit_name":"kg","ratio_qty":5},
    {"role":"output","item_id":114,"unit_name":"piece","ratio_qty":30,"net_weight_kg":7.5}]}
])");
}

// A fixed list: receipts and counts do not add to it or clear it.
Json custodyAlerts() {
    return Json::parse(R"([
  {"manifest_no":"MF-2026-5005","employee_name":"حيدر السائق","summary":"نقص 1 كغ جبن موزاريلا بعد الاستلام"},
  {"manifest_no":"FR-2026-0031","employee_name":"كرار مسؤول العهدة","summary":"دجاج مسحب في الثلاجة منذ 3 أيام"}
])");
}

// Newest first, with ids 12 down to 10, which is why lastBatch_ starts at 12. None of them has an
// entry in prepMoves_, so cancelling one changes its status and no stock.
std::vector<Json> seededBatches() {
    return {Json::parse(R"({"id":12,"batch_no":"PB-2026-0012","status":"completed",
  "location":{"name":"المطبخ المركزي"},"template":{"name":"دجاج مسحب كنتاكي"},
  "prepared_by":{"name":"كرار مسؤول العهدة"},"waste_weight_kg":1.15,"yield_pct":88.5,
  "yield_alert":false,"total_input_cost":546000,
  "inputs":[{"item":{"name":"صدر دجاج"},"role":"primary","unit_name":"kg","quantity_raw":10,"net_weight_kg":10},
            {"item":{"name":"صوص الثوم"},"role":"secondary","unit_name":"kg","quantity_raw":0.5}],
  "outputs":[{"item":{"name":"دجاج مسحب متبل"},"unit_name":"kg","quantity_raw":9.35,"net_weight_kg":9.35,"unit_cost_computed":5840}]})"),
            Json::parse(R"({"id":11,"batch_no":"PB-2026-0011","status":"completed",
  "location":{"name":"المطبخ المركزي"},"template":{"name":"عجينة بيتزا يومية"},
  "prepared_by":{"name":"كرار مسؤول العهدة"},"waste_weight_kg":1.6,"yield_pct":68,
  "yield_alert":true,"total_input_cost":5400,
  "inputs":[{"item":{"name":"طحين"},"role":"primary","unit_name":"kg","quantity_raw":5}],
  "outputs":[{"item":{"name":"عجينة بيتزا"},"unit_name":"piece","quantity_raw":24,"net_weight_kg":3.4,"unit_cost_computed":225}]})"),
            Json::parse(R"({"id":10,"batch_no":"PB-2026-0010","status":"cancelled",
  "location":{"name":"المستودع الرئيسي"},"prepared_by":{"name":"كرار مسؤول العهدة"},
  "waste_weight_kg":0,"total_input_cost":0,
  "inputs":[{"item":{"name":"بطاطا مجمدة"},"role":"primary","unit_name":"carton","quantity_raw":1}],
  "outputs":[{"item":{"name":"بطاطا مجمدة"},"unit_name":"kg","quantity_raw":12}]})")};
}

// Invoices of the demo's procurement, each so many days before today.
struct Invoice {
    long id;
    int daysAgo;
    const char* number; // empty: none
    const char* supplier;
    const char* type;
    long location;
    // The price covers the whole line and not one unit: 12 cartons at 52000 are written as 624000.
    std::vector<std::tuple<const char*, const char*, double, long>> lines; // name, unit, qty, price
};

// Ordered newest first, which procurementFigures relies on for its recent list. A procurement sent
// to the service moves stock but adds no invoice here.
const std::vector<Invoice>& invoices() {
    static const std::vector<Invoice> list = {
        {9001,
         0,
         "INV-9001",
         "شركة الكفيل",
         "scheduled_monthly",
         2,
         {{"صدر دجاج", "carton", 12, 624000}, {"أفخاذ دجاج", "carton", 6, 276000}}},
        {9002, 0, "", "سوق الشورجة", "emergency_daily", 1, {{"زيت قلي", "carton", 2, 88000}}},
        {9003,
         1,
         "INV-9003",
         "سوق جميلة",
         "direct_market",
         1,
         {{"بطاطا مجمدة", "carton", 5, 150000}, {"خبز صمون", "carton", 4, 50000}}},
        {9004,
         2,
         "INV-9004",
         "شركة المراعي",
         "scheduled_monthly",
         2,
         {{"جبن موزاريلا", "carton", 3, 198000}}},
        {9005,
         4,
         "INV-9005",
         "شركة الكفيل",
         "scheduled_monthly",
         2,
         {{"صدر دجاج", "carton", 8, 416000}}},
        {9006, 6, "INV-9006", "سوق جميلة", "direct_market", 1, {{"طحين", "carton", 10, 270000}}},
        {9007,
         12,
         "INV-9007",
         "مطبعة الرافدين",
         "scheduled_monthly",
         2,
         {{"علب كرتون وجبات", "carton", 4, 152000}, {"ملصقات الطلبات", "carton", 2, 30000}}},
        {9008, 20, "", "", "emergency_daily", 1, {{"صوص حار", "carton", 1, 35000}}},
        {9009,
         45,
         "INV-9009",
         "شركة الكفيل",
         "scheduled_monthly",
         2,
         {{"لحم غنم", "carton", 3, 360000}}},
        {9010,
         80,
         "INV-9010",
         "سوق الشورجة",
         "direct_market",
         1,
         {{"أرز بسمتي", "carton", 6, 210000}}},
    };
    return list;
}

// Whether a day so many days before today belongs to the period ("all", "today",
// "yesterday", "week", "month" or a day as YYYY-MM-DD).
bool inPeriod(const std::string& period, int daysAgo) {
    const QDate today = QDate::currentDate();
    if (period.empty() || period == "all")
        return true;
    if (period == "today")
        return daysAgo == 0;
    if (period == "yesterday")
        return daysAgo == 1;
    // The last seven days with today among them, so 0 to 6 days ago, whatever weekday it is.
    if (period == "week")
        return daysAgo < 7;
    // The calendar month, not the last 30 days: on the 10th an invoice from 6 days ago belongs to
    // it and one from 12 days ago does not.
    if (period == "month")
        return today.addDays(-daysAgo).month() == today.month() &&
               today.addDays(-daysAgo).year() == today.year();
    // Other text has to be a date and then matches that single day; text that does not parse
    // matches nothing.
    const QDate day =
        QDate::fromString(QString::fromStdString(period), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day.daysTo(today) == daysAgo;
}

std::string createdAt(int daysAgo) {
    // Entries of one day share the time 09:30 UTC, so the time cannot tell which of them came
    // first.
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(9, 30), Qt::UTC)
        .toString(Qt::ISODate)
        .toStdString();
}

Json procurementFigures(const std::string& period) {
    long spend = 0, count = 0;
    std::map<std::string, long> byType;
    // Vectors searched from the front rather than maps, since both lists are sorted by amount
    // further down.
    std::vector<std::pair<std::string, std::pair<long, long>>> suppliers; // name, count, amount
    std::vector<std::tuple<std::string, std::string, double, long>> items;
    Json recent = Json::array();
    for (const Invoice& inv : invoices()) {
        if (!inPeriod(period, inv.daysAgo))
            continue;
        long amount = 0;
        for (const auto& [name, unit, qty, price] : inv.lines) {
            amount += price;
            // Lines merge by item name across invoices and keep the unit of the first one. Over
            // all periods the first item comes from 9001 and 9005, so 12 + 8 = 20 cartons for
            // 624000 + 416000 = 1040000.
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const auto& t) { return std::get<0>(t) == name; });
            if (it == items.end())
                items.emplace_back(name, unit, qty, price);
            else {
                std::get<2>(*it) += qty;
                std::get<3>(*it) += price;
            }
        }
        spend += amount;
        ++count;
        ++byType[inv.type];
        const std::string supplier = inv.supplier;
        // An invoice without a supplier, such as 9002 once its name is empty, still counts in the
        // spend and by type but has no place in the supplier list.
        if (!supplier.empty()) {
            auto it = std::find_if(suppliers.begin(), suppliers.end(),
                                   [&](const auto& p) { return p.first == supplier; });
            if (it == suppliers.end())
                suppliers.push_back({supplier, {1, amount}});
            else {
                it->second.first += 1;
                it->second.second += amount;
            }
        }
        // The invoices come newest first, so the first six that pass the period are the latest
        // ones.
        if (recent.size() < 6) {
            Json record = {{"id", inv.id},
                           {"type", inv.type},
                           {"total_amount", amount},
                           {"location", {{"name", locationName(inv.location)}}}};
            // Tests the first character, so an empty number leaves the key out.
            if (*inv.number)
                record["invoice_no"] = inv.number;
            if (!supplier.empty())
                record["supplier_name"] = supplier;
            recent.push_back(record);
        }
    }
    std::sort(suppliers.begin(), suppliers.end(),
              [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return std::get<3>(a) > std::get<3>(b); });
    Json top = Json::array();
    for (const auto& [name, c] : suppliers)
        // The service sends the total as a decimal number.
        top.push_back(
            {{"supplier_name", name}, {"count", c.first}, {"total_amount", double(c.second)}});
    Json topItems = Json::array();
    // At most five items; a period with fewer gives a shorter list.
    for (size_t i = 0; i < items.size() && i < 5; ++i)
        topItems.push_back({{"name", std::get<0>(items[i])},
                            {"unit_name", std::get<1>(items[i])},
                            {"quantity", std::get<2>(items[i])},
                            {"total_price", std::get<3>(items[i])}});
    // The average is an integer division and 0 when the period has no invoice. Today's two, 900000
    // and 88000, give 988000 / 2 = 494000.
    return {{"total_spend", spend},
            {"invoices_count", count},
            {"average_invoice", count ? spend / count : 0},
            {"by_type", byType},
            {"top_suppliers", top},
            {"top_items", topItems},
            {"recent_procurements", recent}};
}

// The empty list does double duty: the dashboard shows it as no actions, and the item and category
// writes take it as a refusal. A role other than these two gets all three actions.
Json actionsFor(const std::string& role) {
    if (role == "driver" || role == "branch_receiver")
        return Json::array();
    return Json::array({"dispatch", "procure", "items_manage"});
}

// All routes share one instance. A handler that holds the mutex must not call another that takes
// it, since std::mutex is not recursive and the call would block for good.
class CommissaryDemo {
public:
    explicit CommissaryDemo(DemoEmployeeLookup lookup)
        : lookup_(std::move(lookup))
        , manifests_(seeded())
        , items_(items())
        , categories_(seededCategories())
        , batches_(seededBatches())
        , templates_(prepTemplates())
        , rules_(conversionRules()) {}

    FakeResponse dashboard(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        const std::string period = QUrlQuery(QString::fromStdString(request.query))
                                       .queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded)
                                       .toStdString();
        // Held to the end of the reply, so the counts, the manifests and the stock come from the
        // same moment.
        std::lock_guard lock(mutex_);
        Json body = {{"user",
                      {{"name", who->name},
                       {"commissary_actions", actionsFor(who->role)},
                       {"can_prep", who->role != "driver" && who->role != "branch_receiver"}}}};
        // The seeded kitchen belongs to store 1. Another store still gets 200 with its user block,
        // zero counts and empty lists, but no categories, recipes or analytics keys.
        if (who->storeId != 1) {
            body["stats"] = {{"dispatched_count", 0},
                             {"in_transit_count", 0},
                             {"variance_count", 0},
                             {"items_count", 0}};
            body["active_manifests"] = Json::array();
            body["locations"] = Json::array();
            body["items"] = Json::array();
            return FakeResponse::json(200, body);
        }
        long dispatched = 0, inTransit = 0, variance = 0;
        Json list = Json::array();
        std::vector<std::pair<Json, const Manifest*>> periodManifests;
        // The counts and the active list take in every manifest; the period narrows only the
        // analytics.
        for (const Manifest& m : manifests_) {
            dispatched += m.status == "dispatched";
            inTransit += m.status == "in_transit";
            variance += m.status == "received_with_variance";
            Json lines = Json::array();
            // A line has a variance only once it has been received.
            const bool received = m.status != "dispatched" && m.status != "in_transit";
            // Variance is received plus damaged less dispatched, so a line can read 0 on a
            // manifest marked with variance: in 5005, 3 received and 1 damaged balance the 4 sent.
            for (const Line& l : m.lines)
                lines.push_back(
                    {{"id", l.id},
                     {"item_id", l.itemId},
                     {"item_name", l.name},
                     {"quantity_dispatched", l.dispatched},
                     {"quantity_damaged", l.damaged},
                     {"variance", received ? l.received + l.damaged - l.dispatched : 0.0}});
            Json entry = {
                {"id", m.id},
                {"manifest_no", m.number},
                {"status", m.status},
                {"source_location", {{"id", m.source}, {"name", locationName(m.source)}}},
                {"dest_location", {{"id", m.destination}, {"name", locationName(m.destination)}}},
                {"created_at", createdAt(daysAgo(m))},
                {"items", lines}};
            // The key is left out, not sent empty, while the manifest waits for a driver.
            if (!m.driver.empty())
                entry["driver"] = {{"name", m.driver}};
            list.push_back(entry);
            // The pointer leads into manifests_ and stays valid because the lock is held and
            // nothing is inserted before it is used.
            if (inPeriod(period, daysAgo(m)))
                periodManifests.push_back({entry, &m});
        }
        body["stats"] = {{"dispatched_count", dispatched},
                         {"in_transit_count", inTransit},
                         {"variance_count", variance},
                         {"items_count", items_.size()}};
        body["active_manifests"] = list;
        body["locations"] = kLocations;
        // Takes the copy with the moves laid over it; items_ alone would show the starting stock.
        body["items"] = stockedItems();
        body["categories"] = countedCategories();
        body["conversion_rules"] = rules_;
        body["prep_templates"] = templates_;
        body["custody_alerts"] = custodyAlerts();
        Json batches = Json::array();
        for (const Json& batch : batches_)
            batches.push_back(batch);
        body["recent_prep_batches"] = batches;
        body["analytics"] = {{"procurement", procurementFigures(period)},
                             {"dispatch", dispatchFigures(periodManifests)}};
        return FakeResponse::json(200, body);
    }

    // Items: a create takes the keys it is sent; an update changes only the keys it is sent,
    // as the service does, so a quick category change keeps the rest.
    FakeResponse createItem(const RecordedRequest& request) {
        Json body;
        if (auto refusal = writeRefusal(request, body))
            return *refusal;
        std::lock_guard lock(mutex_);
        // Checked before an id is drawn, so a refused create uses up no number.
        if (body.value("name", std::string()).empty())
            return FakeResponse::json(422, {{"message", "اسم الصنف مطلوب."}});
        // The stock maps must exist as objects even while empty, because moveStock calls value on
        // base_stocks and that throws on null.
        Json item = {{"id", nextItemId_++},
                     {"stocks", Json::object()},
                     {"base_stocks", Json::object()},
                     {"units", Json::array()}};
        // Set before the merge, so a category in the body replaces it.
        item["category"] = "food_raw";
        mergeItem(item, body);
        items_.push_back(item);
        return FakeResponse::json(201, {{"item", item}});
    }

    FakeResponse updateItem(const RecordedRequest& request) {
        Json body;
        if (auto refusal = writeRefusal(request, body))
            return *refusal;
        std::lock_guard lock(mutex_);
        const long id = lastId(request.path);
        for (Json& item : items_) {
            if (item["id"] != id)
                continue;
            // A missing name is fine, an empty one is refused. The test stands before the merge,
            // so a refused update leaves the item as it was.
            if (body.contains("name") && body.value("name", std::string()).empty())
                return FakeResponse::json(422, {{"message", "اسم الصنف مطلوب."}});
            mergeItem(item, body);
            return FakeResponse::json(200, {{"item", item}});
        }
        return FakeResponse::json(404, {{"message", "الصنف غير موجود."}});
    }

    FakeResponse listCategories(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        // Reading from another store gives an empty list, while writeRefusal turns the same store
        // away with 403 when it writes.
        if (who->storeId != 1)
            return FakeResponse::json(200, {{"categories", Json::array()}});
        std::lock_guard lock(mutex_);
        return FakeResponse::json(200, {{"categories", countedCategories()}});
    }

    FakeResponse createCategory(const RecordedRequest& request) {
        Json body;
        if (auto refusal = writeRefusal(request, body))
            return *refusal;
        std::lock_guard lock(mutex_);
        const std::string name = body.value("name", std::string());
        if (name.empty())
            return FakeResponse::json(422, {{"message", "اسم القسم مطلوب."}});
        // The key is built from the id, so it is unique without regard to the name: the first new
        // category gets custom_8.
        const long id = nextCategoryId_++;
        Json category = {{"id", id},
                         {"key", "custom_" + std::to_string(id)},
                         {"name", name},
                         {"icon", "category"},
                         {"color", body.value("color", std::string("#8B5CF6"))},
                         {"sort_order", long(categories_.size()) + 1},
                         {"is_default", false}};
        categories_.push_back(category);
        // The category is stored without a count; items_count is added to the copy in the reply
        // and worked out again for each reading.
        return FakeResponse::json(201, {{"category", withCount(category)}});
    }

    FakeResponse updateCategory(const RecordedRequest& request) {
        Json body;
        if (auto refusal = writeRefusal(request, body))
            return *refusal;
        std::lock_guard lock(mutex_);
        const long id = lastId(request.path);
        for (Json& category : categories_) {
            if (category["id"] != id)
                continue;
            // Name and colour are all that can change. The key stays the same, so items that refer
            // to the category remain in it.
            if (body.contains("name")) {
                const std::string name = body.value("name", std::string());
                if (name.empty())
                    return FakeResponse::json(422, {{"message", "اسم القسم مطلوب."}});
                category["name"] = name;
            }
            // A colour that is not text is passed over rather than refused.
            if (body.contains("color") && body["color"].is_string())
                category["color"] = body["color"];
            return FakeResponse::json(200, {{"category", withCount(category)}});
        }
        return FakeResponse::json(404, {{"message", "القسم غير موجود."}});
    }

    FakeResponse deleteCategory(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        // Makes the same two checks as writeRefusal, which cannot be used here because it also
        // demands a JSON body.
        if (actionsFor(who->role).empty() || who->storeId != 1)
            return demoForbidden("لا تملك صلاحية إدارة الأصناف.");
        std::lock_guard lock(mutex_);
        const long id = lastId(request.path);
        for (auto it = categories_.begin(); it != categories_.end(); ++it) {
            if ((*it)["id"] != id)
                continue;
            // A category that exists but may not go answers 200 with success false, so a caller
            // has to read that flag and not just the status. An unknown id gives 404.
            if ((*it).value("is_default", false))
                return FakeResponse::json(
                    200, {{"success", false}, {"message", "لا يمكن حذف قسم أساسي."}});
            // Items hold the category's key and not its id, so removing a used one would leave
            // them with a key no category has.
            if (itemsIn((*it)["key"]) > 0)
                return FakeResponse::json(200,
                                          {{"success", false}, {"message", "القسم مرتبط بأصناف."}});
            // The iterator is invalid after this, so the loop must be left at once.
            categories_.erase(it);
            return FakeResponse::json(200, {{"success", true}});
        }
        return FakeResponse::json(404, {{"message", "القسم غير موجود."}});
    }

    FakeResponse recordPrep(const RecordedRequest& request) {
        return applied(request, "بيانات وجبة التجهيز غير صالحة.",
                       [this](const DemoEmployee& who, const Json& body, Outcome& out) {
                           Json batch;
                           // On refusal applyPrep fills the message, which applied sends as the
                           // 422. On success the step raises the status to 201 and adds the batch
                           // to the reply.
                           if (!applyPrep(body, who.name, batch, out.message))
                               return false;
                           out.status = 201;
                           out.reply["prep_batch"] = batch;
                           return true;
                       });
    }

    FakeResponse cancelPrep(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        static const std::regex number("/prep-batches/([0-9]+)/cancel");
        std::smatch m;
        // A path without a number gives 0, an id no batch has, so the loop finds nothing and the
        // answer is 404.
        const long id = std::regex_search(request.path, m, number) ? std::stol(m[1]) : 0;
        std::lock_guard lock(mutex_);
        for (Json& batch : batches_) {
            if (batch.value("id", 0L) != id)
                continue;
            // Only a completed batch can be cancelled. A second request therefore stops here, and
            // the stock is given back once.
            if (batch.value("status", "") != "completed")
                return FakeResponse::json(422, {{"message", "الوجبة ملغاة مسبقاً."}});
            batch["status"] = "cancelled";
            // Its inputs go back and its outputs leave.
            if (const auto moved = prepMoves_.find(id); moved != prepMoves_.end()) {
                // The moves are signed, so one subtraction undoes both directions: an input kept
                // as -10 puts 10 back, and an output kept as 9 takes 9 away.
                for (const auto& [item, byLocation] : moved->second)
                    for (const auto& [location, base] : byLocation)
                        moves_[item][location] -= base;
                prepMoves_.erase(moved);
            }
            return FakeResponse::json(200, {{"success", true}, {"prep_batch", batch}});
        }
        return FakeResponse::json(404, {{"message", "الوجبة غير موجودة."}});
    }

    // Templates, rules and fridge stores: created whole, deleted whole.
    FakeResponse saveTemplate(const RecordedRequest& request) {
        if (!signedIn(request))
            return demoUnauthenticated();
        Json body;
        // A body that is not JSON leaves body null, and the object test below gives it the same
        // 422 as an incomplete template.
        try {
            body = request.json();
        } catch (...) {
        }
        if (!body.is_object() || body.value("name", std::string()).empty() ||
            !body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return FakeResponse::json(422, {{"message", "بيانات القالب غير صالحة."}});
        std::lock_guard lock(mutex_);
        Json saved = body;
        // Written after the copy, so an id sent in the body is replaced by the service's own.
        saved["id"] = nextTemplate_++;
        templates_.push_back(saved);
        return FakeResponse::json(201, {{"success", true}, {"prep_template", saved}});
    }

    FakeResponse saveRule(const RecordedRequest& request) {
        if (!signedIn(request))
            return demoUnauthenticated();
        Json body;
        try {
            body = request.json();
        } catch (...) {
        }
        std::lock_guard lock(mutex_);
        // raw and prepared point into this copy, so it has to live as long as they are used.
        const Json catalog = stockedItems();
        const Json* raw =
            body.is_object() ? itemOf(catalog, body.value("raw_item_id", 0L)) : nullptr;
        const Json* prepared =
            body.is_object() ? itemOf(catalog, body.value("prepared_item_id", 0L)) : nullptr;
        // The negated comparison refuses zero and negative quantities, and missing ones too, as
        // those read as 0.
        if (!raw || !prepared || !(body.value("raw_qty", 0.0) > 0) ||
            !(body.value("prepared_qty", 0.0) > 0))
            return FakeResponse::json(422, {{"message", "بيانات المعادلة غير صالحة."}});
        Json saved = body;
        saved["id"] = nextRule_++;
        // The item names are copied into the rule in the shape the seeded ones have. storeFridge
        // puts them straight into its batch, so a rule keeps the old name when the item is
        // renamed.
        saved["raw_item"] = {{"name", raw->value("name", "")}};
        if (raw->contains("brand_name"))
            saved["raw_item"]["brand_name"] = (*raw)["brand_name"];
        saved["prepared_item"] = {{"name", prepared->value("name", "")}};
        rules_.push_back(saved);
        return FakeResponse::json(201, {{"success", true}, {"conversion_rule", saved}});
    }

    // Serves both lists. The caller passes a reference to a member, which is read only after the
    // lock below is taken.
    FakeResponse deleteFrom(const RecordedRequest& request, Json& list, const char* missing) {
        if (!signedIn(request))
            return demoUnauthenticated();
        std::lock_guard lock(mutex_);
        const long id = lastId(request.path);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it).value("id", 0L) != id)
                continue;
            list.erase(it);
            return FakeResponse::json(200, {{"success", true}});
        }
        return FakeResponse::json(404, {{"message", missing}});
    }
    FakeResponse deleteTemplate(const RecordedRequest& request) {
        return deleteFrom(request, templates_, "القالب غير موجود.");
    }
    FakeResponse deleteRule(const RecordedRequest& request) {
        return deleteFrom(request, rules_, "المعادلة غير موجودة.");
    }

    // The prepared goods join the location's stock; the rule's raw item, when known, leaves it.
    FakeResponse storeFridge(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        Json body;
        try {
            body = request.json();
        } catch (...) {
        }
        std::lock_guard lock(mutex_);
        // The zeros stand for a body that is not an object or lacks the key; both then fail the
        // check below.
        const long where = body.is_object() ? body.value("location_id", 0L) : 0L;
        const double quantity = body.is_object() ? body.value("prepared_qty", 0.0) : 0.0;
        const Json* rule = nullptr;
        // Rule ids start at 1, so a body without conversion_rule_id looks for 0 and finds no rule.
        // The pointer leads into rules_ and stays valid under the lock.
        for (const Json& r : rules_)
            if (body.is_object() && r.value("id", 0L) == body.value("conversion_rule_id", 0L))
                rule = &r;
        if (!isLocation(where) || !rule || !(quantity > 0))
            return FakeResponse::json(422, {{"message", "بيانات الحفظ بالثلاجة غير صالحة."}});
        const double preparedQty = rule->value("prepared_qty", 1.0);
        // Scales the rule to the stored quantity: at 1 raw for 0.85 prepared, storing 1.7 draws
        // 1.7 * (1 / 0.85) = 2 raw.
        const double draw =
            preparedQty > 0 ? quantity * (rule->value("raw_qty", 1.0) / preparedQty) : 0;
        moves_[rule->value("prepared_item_id", 0L)][where] += quantity;
        if (rule->contains("raw_item_id"))
            moves_[rule->value("raw_item_id", 0L)][where] -= draw;
        // Shares its counter with applyPrep, so the two kinds of batch do not get the same id.
        ++lastBatch_;
        // Adding 10000 and dropping the first digit pads the number to four places: 13 becomes
        // 10013 and then 0013, as applyPrep writes it.
        Json batch = {
            {"id", lastBatch_},
            {"batch_no", "PB-2026-" + std::to_string(10000 + lastBatch_).substr(1)},
            {"status", "completed"},
            {"location", {{"name", locationName(where)}}},
            {"prepared_by", {{"name", who->name}}},
            {"waste_weight_kg", 0},
            {"total_input_cost", 0},
            {"inputs", Json::array({{{"item", rule->value("raw_item", Json::object())},
                                     {"role", "primary"},
                                     {"unit_name", rule->value("raw_unit_mode", "")},
                                     {"quantity_raw", draw}}})},
            {"outputs", Json::array({{{"item", rule->value("prepared_item", Json::object())},
                                      {"unit_name", rule->value("prepared_unit_mode", "")},
                                      {"quantity_raw", quantity}}})}};
        // New batches go to the front, which keeps the list newest first for the dashboard.
        batches_.insert(batches_.begin(), batch);
        return FakeResponse::json(201, {{"success", true}, {"prep_batch", batch}});
    }

    FakeResponse pickup(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        std::lock_guard lock(mutex_);
        std::string message;
        // The signed-in caller becomes the driver; the request names no one.
        if (!applyPickup(idIn(request.path), who->name, message))
            return FakeResponse::json(422, {{"message", message}});
        return FakeResponse::json(200, {{"success", true}});
    }

    FakeResponse receive(const RecordedRequest& request) {
        // Read here because the step below is given the body and not the path.
        const long id = idIn(request.path);
        return applied(request, "بيانات الاستلام غير صالحة.",
                       [this, id](const DemoEmployee&, const Json& body, Outcome& out) {
                           return applyReceipt(id, body.value("items", Json::array()), out.message);
                       });
    }

    FakeResponse sync(const RecordedRequest& request) {
        std::optional<DemoEmployee> who;
        Json body;
        if (const auto refusal = signedInBody(request, "بيانات المزامنة غير صالحة.", who, body))
            return *refusal;
        std::lock_guard lock(mutex_);
        // All or nothing: the client keeps its outbox unless the reply is a success, so an
        // action that cannot be applied undoes the ones before it and is named in the error.
        const Snapshot before = snapshot();
        const Json actions = body.value("actions", Json::array());
        // Actions run in the order sent, and each sees what the ones before it left, so one sync
        // can hold a manifest's pickup and then its receipt.
        for (const Json& action : actions.is_array() ? actions : Json::array()) {
            // An entry that is not an object gets an empty type, fails as unknown and so undoes
            // the whole sync.
            const std::string type = action.is_object() ? action.value("type", "") : "";
            Json payload =
                action.is_object() ? action.value("payload", Json::object()) : Json::object();
            if (!payload.is_object())
                payload = Json::object();
            // Stands for a type that none of the branches knows; a step that refuses puts its own
            // words in its place.
            std::string message = "نوع العملية غير معروف.";
            bool ok = false;
            if (type == "pickup_transit")
                ok = applyPickup(payload.value("manifest_id", 0L), who->name, message);
            else if (type == "manifest_dispatch")
                ok = applyDispatch(payload, message) != 0;
            else if (type == "procurement")
                ok = applyProcurement(payload, message);
            else if (type == "receive_branch")
                ok = applyReceipt(payload.value("manifest_id", 0L),
                                  payload.value("items", Json::array()), message);
            else if (type == "prep_batch") {
                // Only the single route sends the batch back. Here it is dropped, as applyPrep has
                // already put it in the list.
                Json batch;
                ok = applyPrep(payload, who->name, batch, message);
            } else if (type == "daily_audit")
                ok = applyAudit(payload, message);
            if (!ok) {
                // Runs while the lock is still held, so no other request sees the half-applied
                // actions.
                restore(before);
                return FakeResponse::json(422, {{"message", message}});
            }
        }
        return FakeResponse::json(200, {{"success", true}, {"synced", actions.size()}});
    }

    // What the writes change, taken before a sync so a refused one leaves nothing behind.
    struct Snapshot {
        // Whole copies, so a restore also undoes changes inside a manifest, such as its status or
        // received quantities. Categories, templates and rules are left out because no sync action
        // touches them.
        std::vector<Manifest> manifests;
        Json items;
        StockMoves moves;
        long nextManifest;
        long nextLine;
        std::vector<Json> batches;
        long lastBatch;
        std::map<long, StockMoves> prepMoves;
    };
    Snapshot snapshot() const {
        // The values are matched to Snapshot by position, so a new field has to take the same
        // place here, and be put back in restore.
        return {manifests_, items_,   moves_,     nextManifest_,
                nextLine_,  batches_, lastBatch_, prepMoves_};
    }
    void restore(const Snapshot& s) {
        manifests_ = s.manifests;
        items_ = s.items;
        moves_ = s.moves;
        // The counters go back with the data, so a refused sync leaves no gap in the manifest or
        // batch numbers.
        nextManifest_ = s.nextManifest;
        nextLine_ = s.nextLine;
        batches_ = s.batches;
        lastBatch_ = s.lastBatch;
        prepMoves_ = s.prepMoves;
    }

    FakeResponse dispatch(const RecordedRequest& request) {
        return applied(request, "بيانات الشحنة غير صالحة.",
                       [this](const DemoEmployee&, const Json& body, Outcome& out) {
                           const long id = applyDispatch(body, out.message);
                           // Filled in even when the id is 0; applied then sends the message and
                           // drops this reply.
                           out.reply["manifest"] = {{"id", id}};
                           return id != 0;
                       });
    }

    FakeResponse procurement(const RecordedRequest& request) {
        return applied(request, "بيانات الفاتورة غير صالحة.",
                       [this](const DemoEmployee&, const Json& body, Outcome& out) {
                           return applyProcurement(body, out.message);
                       });
    }

    FakeResponse exportDaily(const RecordedRequest& request) {
        const QUrlQuery query(QString::fromStdString(request.query));
        // The token is read from the query, where the other routes read the request's bearer
        // token.
        const std::string token =
            query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
        const std::string date =
            query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded).toStdString();
        // An empty token is turned away before the lookup is asked.
        if (token.empty() || !lookup_(token))
            return demoForbidden("Forbidden");
        std::vector<std::vector<std::string>> rows = {{"الشحنة", "الحالة", "من", "إلى", "السائق"}};
        {
            // The inner block frees the lock once the rows are copied, so the workbook is built
            // without holding up other requests.
            std::lock_guard lock(mutex_);
            for (const Manifest& m : manifests_)
                rows.push_back({m.number, m.status, locationName(m.source),
                                locationName(m.destination), m.driver});
        }
        // Labels the sheet with the date as it was sent, in a closing row under the manifests.
        rows.push_back({"الفترة", date});
        FakeResponse response;
        response.status = 200;
        response.body = demoXlsx(rows);
        response.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        response.headers = {
            {"Content-Disposition", "attachment; filename=\"commissary-" + safe(date) + ".xlsx\""}};
        return response;
    }

    FakeResponse audit(const RecordedRequest& request) {
        return applied(request, "بيانات الجرد غير صالحة.",
                       [this](const DemoEmployee&, const Json& body, Outcome& out) {
                           return applyAudit(body, out.message);
                       });
    }

private:
    // Handlers call this before they take the mutex, so the lookup does not run under it.
    std::optional<DemoEmployee> signedIn(const RecordedRequest& request) const {
        return lookup_(demoBearer(request));
    }
    // Signed in with a JSON body, or the refusal: 401, or 422 `invalid`.
    std::optional<FakeResponse> signedInBody(const RecordedRequest& request, const char* invalid,
                                             std::optional<DemoEmployee>& who, Json& body) const {
        // Settled before the body is read, so a caller who is not signed in gets 401 even when the
        // body is broken.
        who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::json(422, {{"message", invalid}});
        }
        return std::nullopt;
    }
    // What one write step answers: its message is the 422 when it refuses.
    struct Outcome {
        // A step that sets neither this nor the reply answers 200 with success true.
        int status = 200;
        Json reply = {{"success", true}};
        std::string message;
    };
    // A write decided by one step: signed in, a JSON body, the step under the lock.
    template <class Step>
    FakeResponse applied(const RecordedRequest& request, const char* invalid, Step step) {
        std::optional<DemoEmployee> who;
        Json body;
        if (const auto refusal = signedInBody(request, invalid, who, body))
            return *refusal;
        // Held from before the step until the reply is built, so what the step checks is still
        // true when it writes. Whatever the step calls must not lock again.
        std::lock_guard lock(mutex_);
        Outcome out;
        // who has a value here, because signedInBody would otherwise have given a refusal.
        if (!step(*who, body, out))
            return FakeResponse::json(422, {{"message", out.message}});
        return FakeResponse::json(out.status, out.reply);
    }
    // Signed in with the right to manage items, and a JSON object body.
    std::optional<FakeResponse> writeRefusal(const RecordedRequest& request, Json& body) const {
        // The checks run from the caller to the body: 401, then 403 for the role, 403 for the
        // store and 422 for the body. A handler has to return the refusal at once; when there is
        // none, body holds an object.
        const auto who = signedIn(request);
        if (!who)
            return demoUnauthenticated();
        if (actionsFor(who->role).empty())
            return demoForbidden("لا تملك صلاحية إدارة الأصناف.");
        if (who->storeId != 1)
            return demoForbidden("لا يوجد مخزن مركزي لهذا المتجر.");
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::json(422, {{"message", "بيانات غير صالحة."}});
        }
        // The handlers go on to call value on the body, which throws on an array or a plain value,
        // so those are turned away here.
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "بيانات غير صالحة."}});
        return std::nullopt;
    }
    static long lastId(const std::string& path) {
        // Takes the last part of the path, so items/105 gives 105. Text that is no number, or one
        // too large for a long, ends in the catch as 0, which no stored entry has, and the
        // handlers answer 404.
        const size_t slash = path.rfind('/');
        try {
            return std::stol(path.substr(slash + 1));
        } catch (...) {
            return 0;
        }
    }
    // Keys outside this list are passed over, so a body cannot set an item's id, units or stock.
    // Stock changes go through the moves instead.
    static void mergeItem(Json& item, const Json& body) {
        for (const char* key :
             {"name", "brand_name", "category", "purchase_unit", "base_unit", "conversion_factor",
              "carton_pieces", "carton_weight_kg", "cost_per_purchase_unit", "min_stock_alert"})
            if (body.contains(key))
                item[key] = body[key];
    }
    // Compares JSON values. An item without a category reads as null and so counts for no
    // category's text key.
    long itemsIn(const Json& key) const {
        long n = 0;
        for (const Json& item : items_)
            n += item.value("category", Json()) == key;
        return n;
    }
    // Takes its argument by value, so the stored category does not gain the count.
    Json withCount(Json category) const {
        category["items_count"] = itemsIn(category["key"]);
        return category;
    }
    Json countedCategories() const {
        Json list = Json::array();
        for (const Json& category : categories_)
            list.push_back(withCount(category));
        return list;
    }
    static Json seededCategories() {
        Json list = Json::array();
        // The keys tie items to categories, so those used in items() have to be spelled the same
        // here. Being default protects these six from deletion.
        const std::pair<const char*, const char*> defaults[] = {
            {"packaging", "مطبوعات وتغليف"},   {"food_raw", "لحوم ومواد خام"},
            {"prepared_food", "تجهيز وصوصات"}, {"cleaning", "تنظيف ومستهلكات"},
            {"equipment", "معدات وأدوات"},     {"other", "أخرى ومستلزمات"}};
        long id = 1;
        for (const auto& [key, name] : defaults) {
            list.push_back({{"id", id},
                            {"key", key},
                            {"name", name},
                            {"icon", "category"},
                            {"color", "#8B5CF6"},
                            {"sort_order", id},
                            {"is_default", true}});
            ++id;
        }
        // The one seeded category that can be deleted: it is not default and no seeded item uses
        // its key.
        list.push_back({{"id", 7},
                        {"key", "spices"},
                        {"name", "بهارات وتوابل"},
                        {"icon", "category"},
                        {"color", "#F59E0B"},
                        {"sort_order", 7},
                        {"is_default", false}});
        return list;
    }
    static long idIn(const std::string& path) {
        // Needs a slash after the digits, so manifests/5003/receive gives 5003. Without a match
        // the result is 0, which no manifest has.
        static const std::regex number("/manifests/([0-9]+)/");
        std::smatch m;
        return std::regex_search(path, m, number) ? std::stol(m[1]) : 0;
    }
    // The result goes inside a quoted header value, so letters, digits and hyphens are all that
    // stay: 2026-03-05 passes unchanged, and text with nothing left becomes all.
    static std::string safe(const std::string& text) {
        std::string out;
        // The bytes of multi-byte text can be negative as char, which isalnum may not be given,
        // hence the cast.
        for (char c : text)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
                out.push_back(c);
        return out.empty() ? "all" : out;
    }
    // The pointer leads into manifests_ and must not be kept past an insertion, as applyDispatch
    // makes one.
    Manifest* find(long id) {
        for (Manifest& m : manifests_)
            if (m.id == id)
                return &m;
        return nullptr;
    }
    bool applyPickup(long id, const std::string& driver, std::string& message) {
        Manifest* m = find(id);
        // An unknown id and a manifest in another state are refused alike, so a second pickup of
        // the same one fails.
        if (!m || m->status != "dispatched") {
            message = "الشحنة ليست بانتظار السائق.";
            return false;
        }
        // Pickup moves no stock: a dispatch has already taken the goods from the source, and the
        // destination waits for the receipt.
        m->status = "in_transit";
        m->driver = driver.empty() ? "السائق" : driver;
        return true;
    }
    bool applyReceipt(long id, const Json& lines, std::string& message) {
        Manifest* m = find(id);
        // Only a manifest on the road can be received. The status changes below, so its goods join
        // the destination's stock once.
        if (!m || m->status != "in_transit") {
            message = "الشحنة ليست على الطريق.";
            return false;
        }
        bool clean = true;
        // Copied once before the loop, which reads only conversion factors from it; the moves made
        // meanwhile do not alter those.
        const Json catalog = stockedItems();
        for (Line& line : m->lines) {
            // When an item is sent twice, the last entry wins. A line whose item is not sent keeps
            // 0 received, which makes the receipt one with variance.
            for (const Json& sent : lines) {
                if (sent.value("item_id", 0L) != line.itemId)
                    continue;
                line.received = sent.value("received_qty", 0.0);
                line.damaged = sent.value("damaged_qty", 0.0);
            }
            // Clean takes an exact match without damage: of 12 sent, 11 received or 12 received
            // with 1 damaged both count as variance.
            if (line.received != line.dispatched || line.damaged != 0)
                clean = false;
            // What arrived whole joins the branch's stock; the damaged goods do not.
            const Json* item = itemOf(catalog, line.itemId);
            // The conversion noted at dispatch goes first, then the item's factor, then 1. For
            // 5003, which has none noted, 5 cartons of item 114 with 30 pieces each add 150.
            const double toBase = line.toBase > 0
                                      ? line.toBase
                                      : (item ? item->value("conversion_factor", 1.0) : 1.0);
            moves_[line.itemId][m->destination] += line.received * toBase;
        }
        m->status = clean ? "received_clean" : "received_with_variance";
        return true;
    }

    // The result points into the list passed in, so callers keep their catalog copy in a local
    // variable and do not pass a temporary.
    static const Json* itemOf(const Json& list, long id) {
        for (const Json& item : list)
            if (item.value("id", 0L) == id)
                return &item;
        return nullptr;
    }
    static bool isLocation(long id) { return !locationName(id).empty(); }
    // A new manifest waiting for its driver; the goods leave the source. Gives its id, or 0.
    long applyDispatch(const Json& body, std::string& message) {
        const long source = body.value("source_location_id", 0L);
        const long destination = body.value("dest_location_id", 0L);
        const Json lines = body.value("items", Json::array());
        // Both ends must be known and differ, as goods sent to their own source would go nowhere.
        if (!isLocation(source) || !isLocation(destination) || source == destination) {
            message = "المصدر والوجهة غير صالحين.";
            return 0;
        }
        if (!lines.is_array() || lines.empty()) {
            message = "لا توجد مواد في الشحنة.";
            return 0;
        }
        const Json catalog = stockedItems();
        Manifest manifest{nextManifest_,
                          "MF-2026-" + std::to_string(nextManifest_),
                          "dispatched",
                          source,
                          destination,
                          "",
                          {}};
        for (const Json& line : lines) {
            const long itemId = line.value("item_id", 0L);
            const double quantity = line.value("dispatched_qty", 0.0);
            const Json* item = itemOf(catalog, itemId);
            // Refuses an item that is not in the catalog, and a quantity that is missing, zero or
            // negative.
            if (!item || !(quantity > 0)) {
                message = "صنف أو كمية غير صالحة.";
                return 0;
            }
            // Base units in one shipped unit, taken as the purchase unit when the line does not
            // say. With a factor of 10, 3 cartons take 30 from the source, while 3 sent with a
            // multiplier of 1 take 3.
            const double multiplier =
                line.value("multiplier_to_base", item->value("conversion_factor", 1.0));
            // The multiplier is kept on the line so that the receipt adds what the dispatch took
            // away, even if the item's factor is edited in between.
            manifest.lines.push_back(
                {nextLine_++, itemId, item->value("name", ""), quantity, 0, 0, multiplier});
            moves_[itemId][source] -= quantity * multiplier;
        }
        // Raised only after all lines have passed, so a refused dispatch uses up no manifest
        // number.
        ++nextManifest_;
        manifests_.insert(manifests_.begin(), manifest);
        return manifest.id;
    }
    // The live item list with the stock that the writes moved.
    Json stockedItems() const {
        // The moves go onto a copy. Written into items_ itself, they would be added again at each
        // later reading.
        Json list = items_;
        for (Json& item : list)
            if (const auto moved = moves_.find(item.value("id", 0L)); moved != moves_.end())
                moveStock(item, moved->second);
        return list;
    }

    // Seeded manifests lie a few days back (by id); new ones are today's.
    static int daysAgo(const Manifest& m) {
        // The ids have to match those in seeded(); the dashboard derives both the shown date and
        // the period from these days.
        static const std::map<long, int> seededDays = {{5001, 0}, {5002, 0}, {5003, 1},
                                                       {5004, 1}, {5005, 3}, {5006, 15}};
        const auto it = seededDays.find(m.id);
        return it == seededDays.end() ? 0 : it->second;
    }

    static Json dispatchFigures(const std::vector<std::pair<Json, const Manifest*>>& manifests) {
        std::map<std::string, long> byStatus;
        std::vector<std::pair<std::string, long>> branches;
        // The four numbers are deliveries, completed, in transit and with variance, and the reply
        // below reads them by index in that order.
        std::vector<std::pair<std::string, std::array<long, 4>>> drivers;
        long varianceLines = 0;
        Json recent = Json::array();
        for (const auto& [entry, m] : manifests) {
            ++byStatus[m->status];
            const std::string branch = locationName(m->destination);
            auto b = std::find_if(branches.begin(), branches.end(),
                                  [&](const auto& p) { return p.first == branch; });
            if (b == branches.end())
                branches.push_back({branch, 1});
            else
                ++b->second;
            // Damage counts even when the quantities balance, so the 3 received and 1 damaged of 4
            // in 5005 make a variance line. Lines still waiting or on the road are left out, as
            // their received quantity is not known.
            for (const Line& l : m->lines)
                varianceLines += (l.received + l.damaged != l.dispatched || l.damaged != 0) &&
                                 m->status != "dispatched" && m->status != "in_transit";
            if (!m->driver.empty()) {
                auto d = std::find_if(drivers.begin(), drivers.end(),
                                      [&](const auto& p) { return p.first == m->driver; });
                if (d == drivers.end()) {
                    drivers.push_back({m->driver, {0, 0, 0, 0}});
                    // push_back can move the storage, so the iterator is taken afresh.
                    d = drivers.end() - 1;
                }
                ++d->second[0];
                // A manifest with a driver falls into exactly one of these three counts, so
                // together they add up to the deliveries.
                d->second[1] += m->status == "received_clean" || m->status == "completed";
                d->second[2] += m->status == "in_transit";
                d->second[3] += m->status == "received_with_variance";
            }
            recent.push_back(entry);
        }
        Json branchList = Json::array();
        for (const auto& [name, n] : branches)
            branchList.push_back({{"branch_name", name}, {"manifest_count", n}});
        Json driverList = Json::array();
        for (const auto& [name, n] : drivers)
            driverList.push_back({{"driver_name", name},
                                  {"delivery_count", n[0]},
                                  {"completed_count", n[1]},
                                  {"in_transit_count", n[2]},
                                  {"variance_count", n[3]}});
        return {{"total_manifests", long(manifests.size())},
                {"by_status", byStatus},
                {"by_branch", branchList},
                {"by_driver", driverList},
                {"total_variance_count", varianceLines},
                {"recent_manifests", recent}};
    }

    // The invoice's lines raise the location's stock.
    bool applyProcurement(const Json& body, std::string& message) {
        const long where = body.value("location_id", 0L);
        const Json lines = body.value("items", Json::array());
        if (!isLocation(where) || !lines.is_array() || lines.empty()) {
            message = "فاتورة غير صالحة.";
            return false;
        }
        const Json catalog = stockedItems();
        // All lines are checked before the first one is booked, so a refused invoice leaves the
        // stock as it was.
        for (const Json& line : lines)
            if (!itemOf(catalog, line.value("item_id", 0L)) || !(line.value("quantity", 0.0) > 0)) {
                message = "صنف أو كمية غير صالحة.";
                return false;
            }
        // A line without a multiplier counts in base units, unlike in applyDispatch: 2 alone adds
        // 2, and 2 with a multiplier of 10 adds 20.
        for (const Json& line : lines)
            moves_[line.value("item_id", 0L)][where] +=
                line.value("quantity", 0.0) * line.value("multiplier_to_base", 1.0);
        return true;
    }

    // A new batch, first in the list: names from the catalog, kilograms from the typed net
    // weight or a kilogram unit, the input cost from the purchase-unit prices, spread over the
    // outputs by weight (by quantity when no weight is known).
    bool applyPrep(const Json& body, const std::string& by, Json& batch, std::string& message) {
        const Json inputs = body.value("inputs", Json::array());
        const Json outputs = body.value("outputs", Json::array());
        if (!inputs.is_array() || !outputs.is_array() || inputs.empty() || outputs.empty()) {
            message = "أدخل مادة خام وصنفاً مجهزاً واحداً على الأقل.";
            return false;
        }
        const Json catalog = stockedItems();
        // Hides the member of the same name and always searches this catalog copy.
        const auto itemOf = [&](long id) -> const Json* {
            for (const Json& item : catalog)
                if (item["id"] == id)
                    return &item;
            return nullptr;
        };
        // A typed net weight wins, even one of 0. Without it a kg item's quantity is converted,
        // and an item counted in pieces weighs 0, as nothing here gives the weight of a piece.
        const auto kilograms = [&](const Json& line, const Json& item) {
            if (line.contains("net_weight_kg") && line["net_weight_kg"].is_number())
                return line["net_weight_kg"].get<double>();
            const double base = line.value("quantity", 0.0) * line.value("multiplier_to_base", 1.0);
            return item.value("base_unit", "") == "kg" ? base : 0.0;
        };
        double in = 0, out = 0, cost = 0;
        Json sentInputs = Json::array();
        for (const Json& line : inputs) {
            const Json* item = itemOf(line.value("item_id", 0L));
            if (!item) {
                message = "صنف غير معروف في المدخلات.";
                return false;
            }
            in += kilograms(line, *item);
            // Brings the quantity to base units and then to purchase units, the unit that is
            // priced: 20 kg of an item with 10 kg cartons at 52000 is 2 cartons and costs 104000.
            const double base = line.value("quantity", 0.0) * line.value("multiplier_to_base", 1.0);
            cost += base / item->value("conversion_factor", 1.0) *
                    item->value("cost_per_purchase_unit", 0.0);
            Json entry = {{"item", {{"name", (*item)["name"]}}},
                          {"role", line.value("role", "primary")},
                          {"unit_name", line.value("unit_name", "")},
                          {"quantity_raw", line.value("quantity", 0.0)}};
            if (line.contains("net_weight_kg"))
                entry["net_weight_kg"] = line["net_weight_kg"];
            sentInputs.push_back(entry);
        }
        // One entry per output, in the same order. The costs need the total of all shares first,
        // hence a second pass over the outputs by index.
        std::vector<double> shares;
        double shareTotal = 0;
        for (const Json& line : outputs) {
            const Json* item = itemOf(line.value("item_id", 0L));
            if (!item) {
                message = "صنف غير معروف في المخرجات.";
                return false;
            }
            const double kg = kilograms(line, *item);
            out += kg;
            // The choice is made for each output by itself, so one without a known weight enters
            // with its quantity.
            shares.push_back(kg > 0 ? kg : line.value("quantity", 0.0));
            shareTotal += shares.back();
        }
        Json sentOutputs = Json::array();
        for (size_t i = 0; i < outputs.size(); ++i) {
            const Json& line = outputs[i];
            // Not tested again, since the first pass has refused unknown ids.
            const Json* item = itemOf(line.value("item_id", 0L));
            const double quantity = line.value("quantity", 0.0);
            // With a cost of 90000 and outputs of 6 and 3 kg, the first gets 90000 * 6 / 9 =
            // 60000, so 10000 for each of its 6 kg. Adding 0.5 before the cast below rounds to the
            // nearest whole amount.
            const double part = shareTotal > 0 ? cost * shares[i] / shareTotal : 0;
            Json entry = {{"item", {{"name", (*item)["name"]}}},
                          {"unit_name", line.value("unit_name", "")},
                          {"quantity_raw", quantity},
                          {"unit_cost_computed", quantity > 0 ? long(part / quantity + 0.5) : 0}};
            if (line.contains("net_weight_kg"))
                entry["net_weight_kg"] = line["net_weight_kg"];
            sentOutputs.push_back(entry);
        }
        // Drawn after the last possible refusal, so the batch numbers have no gaps.
        const long id = ++lastBatch_;
        char number[32];
        std::snprintf(number, sizeof number, "PB-2026-%04ld", id);
        // Waste is held at 0 when the outputs weigh more than the inputs, as happens when an input
        // in pieces has no typed weight.
        batch = {{"id", id},
                 {"batch_no", number},
                 {"status", "completed"},
                 {"location", {{"name", locationName(body.value("location_id", 0L))}}},
                 {"prepared_by", {{"name", by.empty() ? "مسؤول التجهيز" : by}}},
                 {"waste_weight_kg", in > out ? in - out : 0.0},
                 {"total_input_cost", long(cost + 0.5)},
                 {"inputs", sentInputs},
                 {"outputs", sentOutputs}};
        if (body.contains("notes"))
            batch["notes"] = body["notes"];
        // Stays empty without a known template, and then no yield, however low, raises the alert.
        std::optional<double> minimum;
        if (body.contains("template_id")) {
            for (const Json& t : templates_) {
                if (t["id"] != body["template_id"])
                    continue;
                batch["template"] = {{"name", t["name"]}};
                // A template without the figure gives 0, which a positive yield cannot fall below.
                minimum = t.value("expected_yield_min_pct", 0.0);
            }
        }
        // With no weight on one side a percentage would mean nothing, so both yield keys are left
        // out.
        if (in > 0 && out > 0) {
            // 10.5 kg in and 9 kg out give about 85.7, just above the 85 that template 1 expects,
            // so there is no alert.
            const double yield = out / in * 100;
            batch["yield_pct"] = yield;
            batch["yield_alert"] = minimum && yield < *minimum;
        }
        // The inputs leave the kitchen's stock and the outputs join it.
        const long where = body.value("location_id", 0L);
        // An unknown location does not refuse the batch: it is recorded with an empty location
        // name and moves no stock.
        if (isLocation(where)) {
            // Gathered in a table of its own first, so that exactly what is added to moves_ can
            // also be kept for cancelPrep. An item that is both input and output nets out: 5 in
            // and 2 out give -3.
            StockMoves moved;
            for (const Json& line : inputs)
                moved[line.value("item_id", 0L)][where] -=
                    line.value("quantity", 0.0) * line.value("multiplier_to_base", 1.0);
            for (const Json& line : outputs)
                moved[line.value("item_id", 0L)][where] +=
                    line.value("quantity", 0.0) * line.value("multiplier_to_base", 1.0);
            for (const auto& [item, byLocation] : moved)
                for (const auto& [location, base] : byLocation)
                    moves_[item][location] += base;
            prepMoves_[id] = moved;
        }
        // The front of the list is the newest batch, also for the next reading of the dashboard.
        batches_.insert(batches_.begin(), batch);
        return true;
    }

    bool applyAudit(const Json& form, std::string& message) {
        const long location = form.value("location_id", 0L);
        bool known = false;
        for (const Json& l : kLocations)
            known = known || l["id"] == location;
        // The items must be an array, but it may be empty; such a count is accepted and changes
        // nothing.
        if (!known || !form.contains("items") || !form["items"].is_array()) {
            message = "موقع الجرد غير معروف.";
            return false;
        }
        const Json catalog = stockedItems();
        // A line without a whole-number id, or for an item the catalog does not have, is passed
        // over, and the rest of the count still applies.
        for (const Json& line : form["items"]) {
            if (!line.is_object() || !line.contains("item_id") ||
                !line["item_id"].is_number_integer())
                continue;
            const long id = line["item_id"].get<long>();
            const Json* item = itemOf(catalog, id);
            if (!item)
                continue;
            // The count is the new book stock of the item there; later writes move it on.
            const double closing = std::max(0.0, line.value("actual_closing_base", 0.0));
            const double book = (*item)["base_stocks"].value(std::to_string(location), 0.0);
            // Books the difference, because stock is kept as moves: with 50 on the books and 42
            // counted, -8 is added and the next reading gives 42. A missing or negative count is
            // taken as 0.
            moves_[id][location] += closing - book;
        }
        return true;
    }

    DemoEmployeeLookup lookup_;
    // Guards the members below. It is not mutable, so the const helpers cannot lock it and depend
    // on their caller.
    std::mutex mutex_;
    std::vector<Manifest> manifests_;
    // Holds the items with the stock they started with; what has changed since lies in moves_.
    Json items_;
    Json categories_;
    // Well clear of the seeded ids, which run from 101 to 120.
    long nextItemId_ = 201;
    long nextCategoryId_ = 8;
    // The net change of each item at each location since the start, in base units, from which
    // stockedItems works out the present stock.
    StockMoves moves_;
    long nextManifest_ = 6001;
    // Seeded lines use 1 to 10.
    long nextLine_ = 100;
    std::vector<Json> batches_;
    // Raised before use, unlike the other counters here, which hold the next number to give: the
    // first new batch is 13.
    long lastBatch_ = 12;
    // The stock each recorded prep batch moved, given back when it is cancelled.
    std::map<long, StockMoves> prepMoves_;
    // A JSON array, as rules_ is, so that deleteFrom can work on either.
    Json templates_;
    Json rules_;
    // Seeded templates take 1 and 2, and the seeded rules take 1 to 3, so each counter starts one
    // past its own seeds.
    long nextTemplate_ = 3;
    long nextRule_ = 4;
};

} // namespace

void installCommissaryDemo(FakeService& service, DemoEmployeeLookup lookup) {
    // Each handler holds a share of the object, so the state lives as long as any of them is kept,
    // and all routes see the same data.
    auto demo = std::make_shared<CommissaryDemo>(std::move(lookup));
    const std::string base = "/api/v1/commissary/";
    service.on("GET", base + "dashboard",
               [demo](const RecordedRequest& r) { return demo->dashboard(r); });
    // Paths with an id are registered as patterns. The handler reads the id from the path again
    // with its own expression, so the two must be changed together.
    service.onPattern("POST", base + "manifests/[0-9]+/pickup",
                      [demo](const RecordedRequest& r) { return demo->pickup(r); });
    service.onPattern("POST", base + "manifests/[0-9]+/receive",
                      [demo](const RecordedRequest& r) { return demo->receive(r); });
    service.on("POST", base + "offline-sync",
               [demo](const RecordedRequest& r) { return demo->sync(r); });
    service.on("POST", base + "dispatch",
               [demo](const RecordedRequest& r) { return demo->dispatch(r); });
    service.on("POST", base + "procurements",
               [demo](const RecordedRequest& r) { return demo->procurement(r); });
    service.on("GET", base + "export-daily",
               [demo](const RecordedRequest& r) { return demo->exportDaily(r); });
    service.on("POST", base + "prep-batches",
               [demo](const RecordedRequest& r) { return demo->recordPrep(r); });
    service.onPattern("POST", base + "prep-batches/[0-9]+/cancel",
                      [demo](const RecordedRequest& r) { return demo->cancelPrep(r); });
    service.on("POST", base + "prep-templates",
               [demo](const RecordedRequest& r) { return demo->saveTemplate(r); });
    // lastId takes the id from the end of the path, so this pattern and the other DELETE and PUT
    // ones must end in the number.
    service.onPattern("DELETE", base + "prep-templates/[0-9]+",
                      [demo](const RecordedRequest& r) { return demo->deleteTemplate(r); });
    service.on("POST", base + "conversion-rules",
               [demo](const RecordedRequest& r) { return demo->saveRule(r); });
    service.onPattern("DELETE", base + "conversion-rules/[0-9]+",
                      [demo](const RecordedRequest& r) { return demo->deleteRule(r); });
    service.on("POST", base + "prep-fridge",
               [demo](const RecordedRequest& r) { return demo->storeFridge(r); });
    service.on("POST", base + "audits",
               [demo](const RecordedRequest& r) { return demo->audit(r); });
    service.on("POST", base + "items",
               [demo](const RecordedRequest& r) { return demo->createItem(r); });
    service.onPattern("PUT", base + "items/[0-9]+",
                      [demo](const RecordedRequest& r) { return demo->updateItem(r); });
    service.on("GET", base + "categories",
               [demo](const RecordedRequest& r) { return demo->listCategories(r); });
    service.on("POST", base + "categories",
               [demo](const RecordedRequest& r) { return demo->createCategory(r); });
    service.onPattern("PUT", base + "categories/[0-9]+",
                      [demo](const RecordedRequest& r) { return demo->updateCategory(r); });
    service.onPattern("DELETE", base + "categories/[0-9]+",
                      [demo](const RecordedRequest& r) { return demo->deleteCategory(r); });
}
