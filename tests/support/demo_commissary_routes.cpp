#include "support/demo_commissary_routes.h"

#include "support/demo_xlsx.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <regex>

namespace {

struct Line {
    long id;
    long itemId;
    std::string name;
    double dispatched;
    double received = 0;
    double damaged = 0;
};

struct Manifest {
    long id;
    std::string number;
    std::string status;
    long source;
    long destination;
    std::string driver; // empty: none yet
    std::vector<Line> lines;
};

const Json kLocations = Json::parse(R"([
  {"id":1,"name":"المطبخ المركزي","code":"CK","type":"commissary"},
  {"id":2,"name":"المستودع الرئيسي","code":"WH","type":"warehouse"},
  {"id":3,"name":"فرع المنصور","code":"BR-M","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"},
  {"id":4,"name":"فرع الكرادة","code":"BR-K","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"},
  {"id":5,"name":"سيارة التوزيع 1","code":"VAN-1","type":"vehicle"}
])");

std::string locationName(long id) {
    for (const Json& l : kLocations)
        if (l["id"] == id)
            return l["name"];
    return "";
}

Json items() {
    struct Spec {
        const char* name;
        const char* brand;
        const char* category;
        const char* base;
        const char* purchase;
        double factor;
        long cost;
    };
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
        const double central = 5 + (n * 7) % 23;
        const double warehouse = 10 + (n * 11) % 31;
        const double branch = (n * 3) % 5;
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
        if (std::string(s.base) == "kg") {
            item["carton_weight_kg"] = s.factor;
            item["raw_readings"] = {
                {"1", {{"cartons", central}, {"weight_kg", central * s.factor}}}};
        } else {
            item["carton_pieces"] = s.factor;
            item["raw_readings"] = {{"1", {{"cartons", central}, {"pieces", central * s.factor}}}};
        }
        list.push_back(item);
        ++id;
        ++n;
    }
    return list;
}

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

// Invoices of the demo's procurement, each so many days before today.
struct Invoice {
    long id;
    int daysAgo;
    const char* number; // empty: none
    const char* supplier;
    const char* type;
    long location;
    std::vector<std::tuple<const char*, const char*, double, long>> lines; // name, unit, qty, price
};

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
    if (period == "week")
        return daysAgo < 7;
    if (period == "month")
        return today.addDays(-daysAgo).month() == today.month() &&
               today.addDays(-daysAgo).year() == today.year();
    const QDate day =
        QDate::fromString(QString::fromStdString(period), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day.daysTo(today) == daysAgo;
}

std::string createdAt(int daysAgo) {
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(9, 30), Qt::UTC)
        .toString(Qt::ISODate)
        .toStdString();
}

Json procurementFigures(const std::string& period) {
    long spend = 0, count = 0;
    std::map<std::string, long> byType;
    std::vector<std::pair<std::string, std::pair<long, long>>> suppliers; // name, count, amount
    std::vector<std::tuple<std::string, std::string, double, long>> items;
    Json recent = Json::array();
    for (const Invoice& inv : invoices()) {
        if (!inPeriod(period, inv.daysAgo))
            continue;
        long amount = 0;
        for (const auto& [name, unit, qty, price] : inv.lines) {
            amount += price;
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
        if (recent.size() < 6) {
            Json record = {{"id", inv.id},
                           {"type", inv.type},
                           {"total_amount", amount},
                           {"location", {{"name", locationName(inv.location)}}}};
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
    for (size_t i = 0; i < items.size() && i < 5; ++i)
        topItems.push_back({{"name", std::get<0>(items[i])},
                            {"unit_name", std::get<1>(items[i])},
                            {"quantity", std::get<2>(items[i])},
                            {"total_price", std::get<3>(items[i])}});
    return {{"total_spend", spend},
            {"invoices_count", count},
            {"average_invoice", count ? spend / count : 0},
            {"by_type", byType},
            {"top_suppliers", top},
            {"top_items", topItems},
            {"recent_procurements", recent}};
}

Json actionsFor(const std::string& role) {
    if (role == "driver" || role == "branch_receiver")
        return Json::array();
    return Json::array({"dispatch", "procure", "items_manage"});
}

class CommissaryDemo {
public:
    explicit CommissaryDemo(DemoEmployeeLookup lookup)
        : lookup_(std::move(lookup))
        , manifests_(seeded()) {}

    FakeResponse dashboard(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return refused();
        const std::string period = QUrlQuery(QString::fromStdString(request.query))
                                       .queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded)
                                       .toStdString();
        std::lock_guard lock(mutex_);
        Json body = {{"user",
                      {{"name", who->name},
                       {"commissary_actions", actionsFor(who->role)},
                       {"can_prep", who->role != "driver" && who->role != "branch_receiver"}}}};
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
        for (const Manifest& m : manifests_) {
            dispatched += m.status == "dispatched";
            inTransit += m.status == "in_transit";
            variance += m.status == "received_with_variance";
            Json lines = Json::array();
            // A line has a variance only once it has been received.
            const bool received = m.status != "dispatched" && m.status != "in_transit";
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
            if (!m.driver.empty())
                entry["driver"] = {{"name", m.driver}};
            list.push_back(entry);
            if (inPeriod(period, daysAgo(m)))
                periodManifests.push_back({entry, &m});
        }
        body["stats"] = {{"dispatched_count", dispatched},
                         {"in_transit_count", inTransit},
                         {"variance_count", variance},
                         {"items_count", 20}};
        body["active_manifests"] = list;
        body["locations"] = kLocations;
        body["items"] = countedItems();
        body["categories"] = Json::array();
        body["analytics"] = {{"procurement", procurementFigures(period)},
                             {"dispatch", dispatchFigures(periodManifests)}};
        return FakeResponse::json(200, body);
    }

    FakeResponse pickup(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return refused();
        std::lock_guard lock(mutex_);
        std::string message;
        if (!applyPickup(idIn(request.path), who->name, message))
            return FakeResponse::json(422, {{"message", message}});
        return FakeResponse::json(200, {{"success", true}});
    }

    FakeResponse receive(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return refused();
        Json body;
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::json(422, {{"message", "بيانات الاستلام غير صالحة."}});
        }
        std::lock_guard lock(mutex_);
        std::string message;
        if (!applyReceipt(idIn(request.path), body.value("items", Json::array()), message))
            return FakeResponse::json(422, {{"message", message}});
        return FakeResponse::json(200, {{"success", true}});
    }

    FakeResponse sync(const RecordedRequest& request) {
        const auto who = signedIn(request);
        if (!who)
            return refused();
        Json body;
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::json(422, {{"message", "بيانات المزامنة غير صالحة."}});
        }
        std::lock_guard lock(mutex_);
        Json results = Json::array();
        for (const Json& action : body.value("actions", Json::array())) {
            const std::string type = action.value("type", "");
            const Json payload = action.value("payload", Json::object());
            std::string message;
            bool ok = true;
            if (type == "pickup_transit")
                ok = applyPickup(payload.value("manifest_id", 0L), who->name, message);
            else if (type == "receive_branch")
                ok = applyReceipt(payload.value("manifest_id", 0L),
                                  payload.value("items", Json::array()), message);
            else if (type == "daily_audit")
                ok = applyAudit(payload, message);
            results.push_back({{"id", action.value("id", "")}, {"ok", ok}});
        }
        return FakeResponse::json(200, {{"success", true}, {"results", results}});
    }

    FakeResponse exportDaily(const RecordedRequest& request) {
        const QUrlQuery query(QString::fromStdString(request.query));
        const std::string token =
            query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
        const std::string date =
            query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded).toStdString();
        if (token.empty() || !lookup_(token))
            return FakeResponse::json(403, {{"message", "Forbidden"}});
        std::vector<std::vector<std::string>> rows = {{"الشحنة", "الحالة", "من", "إلى", "السائق"}};
        {
            std::lock_guard lock(mutex_);
            for (const Manifest& m : manifests_)
                rows.push_back({m.number, m.status, locationName(m.source),
                                locationName(m.destination), m.driver});
        }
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
        if (!signedIn(request))
            return refused();
        Json body;
        try {
            body = request.json();
        } catch (...) {
            return FakeResponse::json(422, {{"message", "بيانات الجرد غير صالحة."}});
        }
        std::lock_guard lock(mutex_);
        std::string message;
        if (!applyAudit(body, message))
            return FakeResponse::json(422, {{"message", message}});
        return FakeResponse::json(200, {{"success", true}});
    }

private:
    std::optional<DemoEmployee> signedIn(const RecordedRequest& request) const {
        const std::string header = request.header("authorization");
        if (header.rfind("Bearer ", 0) != 0)
            return std::nullopt;
        return lookup_(header.substr(7));
    }
    static FakeResponse refused() {
        return FakeResponse::json(401, {{"message", "Unauthenticated."}});
    }
    static long idIn(const std::string& path) {
        static const std::regex number("/manifests/([0-9]+)/");
        std::smatch m;
        return std::regex_search(path, m, number) ? std::stol(m[1]) : 0;
    }
    static std::string safe(const std::string& text) {
        std::string out;
        for (char c : text)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
                out.push_back(c);
        return out.empty() ? "all" : out;
    }
    Manifest* find(long id) {
        for (Manifest& m : manifests_)
            if (m.id == id)
                return &m;
        return nullptr;
    }
    bool applyPickup(long id, const std::string& driver, std::string& message) {
        Manifest* m = find(id);
        if (!m || m->status != "dispatched") {
            message = "الشحنة ليست بانتظار السائق.";
            return false;
        }
        m->status = "in_transit";
        m->driver = driver.empty() ? "السائق" : driver;
        return true;
    }
    bool applyReceipt(long id, const Json& lines, std::string& message) {
        Manifest* m = find(id);
        if (!m || m->status != "in_transit") {
            message = "الشحنة ليست على الطريق.";
            return false;
        }
        bool clean = true;
        for (Line& line : m->lines) {
            for (const Json& sent : lines) {
                if (sent.value("item_id", 0L) != line.itemId)
                    continue;
                line.received = sent.value("received_qty", 0.0);
                line.damaged = sent.value("damaged_qty", 0.0);
            }
            if (line.received != line.dispatched || line.damaged != 0)
                clean = false;
        }
        m->status = clean ? "received_clean" : "received_with_variance";
        return true;
    }

    // Seeded manifests lie a few days back (by id); new ones are today's.
    static int daysAgo(const Manifest& m) {
        static const std::map<long, int> seededDays = {{5001, 0}, {5002, 0}, {5003, 1},
                                                       {5004, 1}, {5005, 3}, {5006, 15}};
        const auto it = seededDays.find(m.id);
        return it == seededDays.end() ? 0 : it->second;
    }

    static Json dispatchFigures(const std::vector<std::pair<Json, const Manifest*>>& manifests) {
        std::map<std::string, long> byStatus;
        std::vector<std::pair<std::string, long>> branches;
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
            for (const Line& l : m->lines)
                varianceLines += (l.received + l.damaged != l.dispatched || l.damaged != 0) &&
                                 m->status != "dispatched" && m->status != "in_transit";
            if (!m->driver.empty()) {
                auto d = std::find_if(drivers.begin(), drivers.end(),
                                      [&](const auto& p) { return p.first == m->driver; });
                if (d == drivers.end()) {
                    drivers.push_back({m->driver, {0, 0, 0, 0}});
                    d = drivers.end() - 1;
                }
                ++d->second[0];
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

    // The catalog with the latest count of each item and location in place of its stock.
    Json countedItems() const {
        Json list = items();
        for (Json& item : list) {
            const long id = item["id"];
            const double factor = item.value("conversion_factor", 1.0);
            for (const auto& [key, closing] : counted_) {
                if (key.first != id)
                    continue;
                const std::string location = std::to_string(key.second);
                item["base_stocks"][location] = closing;
                item["stocks"][location] = factor > 0 ? closing / factor : closing;
            }
        }
        return list;
    }

    bool applyAudit(const Json& form, std::string& message) {
        const long location = form.value("location_id", 0L);
        bool known = false;
        for (const Json& l : kLocations)
            known = known || l["id"] == location;
        if (!known || !form.contains("items") || !form["items"].is_array()) {
            message = "موقع الجرد غير معروف.";
            return false;
        }
        for (const Json& line : form["items"]) {
            if (!line.is_object() || !line.contains("item_id"))
                continue;
            const double closing = line.value("actual_closing_base", 0.0);
            // The count is the new book stock of the item there.
            counted_[{line["item_id"].get<long>(), location}] = std::max(0.0, closing);
        }
        return true;
    }

    DemoEmployeeLookup lookup_;
    std::mutex mutex_;
    std::vector<Manifest> manifests_;
    std::map<std::pair<long, long>, double> counted_;
};

} // namespace

void installCommissaryDemo(FakeService& service, DemoEmployeeLookup lookup) {
    auto demo = std::make_shared<CommissaryDemo>(std::move(lookup));
    const std::string base = "/api/v1/commissary/";
    service.on("GET", base + "dashboard",
               [demo](const RecordedRequest& r) { return demo->dashboard(r); });
    service.onPattern("POST", base + "manifests/[0-9]+/pickup",
                      [demo](const RecordedRequest& r) { return demo->pickup(r); });
    service.onPattern("POST", base + "manifests/[0-9]+/receive",
                      [demo](const RecordedRequest& r) { return demo->receive(r); });
    service.on("POST", base + "offline-sync",
               [demo](const RecordedRequest& r) { return demo->sync(r); });
    service.on("GET", base + "export-daily",
               [demo](const RecordedRequest& r) { return demo->exportDaily(r); });
    service.on("POST", base + "audits",
               [demo](const RecordedRequest& r) { return demo->audit(r); });
}
