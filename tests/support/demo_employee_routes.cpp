#include "support/demo_employee_routes.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct ProfileRequests {
    std::mutex mutex;
    long nextId = 500;
    std::map<std::pair<long, long>, std::vector<Json>> byOwner; // (store, user)
};

bool manages(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin" || who.role == "manager";
}

std::string bearer(const RecordedRequest& request) {
    const std::string header = request.header("authorization");
    const std::string prefix = "Bearer ";
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

Json shift(long id, const char* branch, const char* date, const char* state, const char* start,
           const char* end, std::optional<const char*> in, std::optional<const char*> out,
           long late) {
    Json s = {{"id", id},       {"branch_name", branch}, {"work_date", date}, {"status", "active"},
              {"state", state}, {"starts_at", start},    {"ends_at", end}};
    if (in)
        s["clock_in"] = *in;
    if (out)
        s["clock_out"] = *out;
    s["late_minutes"] = late;
    return s;
}

Json overviewFor(const DemoEmployee& who, const std::vector<Json>& submitted) {
    std::string storeName = "Kavlora";
    Json stores = Json::array();
    for (const auto& [id, name] : who.stores) {
        if (id == who.storeId)
            storeName = name;
        stores.push_back({{"id", id},
                          {"name", name},
                          {"slug", "store-" + std::to_string(id)},
                          {"role", who.role},
                          {"is_current", id == who.storeId}});
    }
    Json profileRequests = Json::array();
    long pending = 0;
    for (const Json& request : submitted) {
        profileRequests.push_back(request);
        ++pending;
    }
    profileRequests.push_back({{"id", 401},
                               {"status", "approved"},
                               {"phone", "0790000001"},
                               {"review_note", "تمت المراجعة"},
                               {"reviewed_at", "2026-12-01T10:00:00Z"},
                               {"created_at", "2026-11-30T08:00:00Z"}});
    const bool manager = manages(who);
    Json overview = {
        {"store", {{"id", who.storeId}, {"name", storeName}}},
        {"user",
         {{"id", who.userId},
          {"name", who.name},
          {"email", who.email},
          {"role", who.role},
          {"phone", "0790000001"},
          {"job_title", manager ? "مدير المتجر" : "باريستا"},
          {"joined_at", "2025-03-01"},
          {"is_platform_admin", who.platformAdmin}}},
        {"today_shifts", Json::array({shift(9001, "الفرع الرئيسي", "2026-12-19", "in_progress",
                                            "08:00", "16:00", "08:07", std::nullopt, 7)})},
        {"recent_shifts", Json::array({shift(8991, "الفرع الرئيسي", "2026-12-18", "completed",
                                             "08:00", "16:00", "07:58", "16:02", 0),
                                       shift(8981, "الفرع الرئيسي", "2026-12-17", "completed",
                                             "08:00", "16:00", "08:20", "16:00", 20)})},
        {"requests", Json::array({{{"id", 301},
                                   {"kind", "leave"},
                                   {"reason", "موعد طبي"},
                                   {"status", "pending"},
                                   {"created_at", "2026-12-15T09:00:00Z"}}})},
        {"profile",
         {{"phone", "0790000001"},
          {"job_title", manager ? "مدير المتجر" : "باريستا"},
          {"joined_at", "2025-03-01"},
          {"has_portrait", true},
          {"has_id_front", true},
          {"has_id_back", false},
          {"pending_requests", pending},
          {"requests", profileRequests}}},
        {"stores", stores},
        {"aggregated",
         {{"total_stores", long(who.stores.size())},
          {"total_employees", 14},
          {"today_shifts_count", 9},
          {"pending_approvals_count", manager ? 3 : 0},
          {"on_duty_count", 5},
          {"store_employees_count", 8},
          {"store_today_shifts_count", 6},
          {"store_on_duty_count", 4}}},
        {"can_view_menu_admin", manager},
        // The demo serves the export to the store owner and the administrator alone.
        {"can_export_attendance", who.platformAdmin || who.role == "owner" || who.role == "admin"},
        {"can_view_team_attendance", manager},
    };
    if (manager) {
        overview["pending_attendance_reviews"] = 2;
        overview["pending_attendance_count"] = 3;
    }
    return overview;
}

} // namespace

void installEmployeeDemo(FakeService& service, DemoEmployeeLookup lookup) {
    auto requests = std::make_shared<ProfileRequests>();
    service.on("GET", "/api/v1/employee/overview",
               [lookup, requests](const RecordedRequest& request) {
                   const std::optional<DemoEmployee> who = lookup(bearer(request));
                   if (!who)
                       return FakeResponse::json(401, {{"message", "Unauthenticated."}});
                   std::vector<Json> submitted;
                   {
                       std::lock_guard lock(requests->mutex);
                       submitted = requests->byOwner[{who->storeId, who->userId}];
                   }
                   return FakeResponse::json(200, overviewFor(*who, submitted));
               });
    service.on("POST", "/api/v1/employee/profile-request",
               [lookup, requests](const RecordedRequest& request) {
                   const std::optional<DemoEmployee> who = lookup(bearer(request));
                   if (!who)
                       return FakeResponse::json(401, {{"message", "Unauthenticated."}});
                   const Json body = Json::parse(request.body, nullptr, false);
                   if (!body.is_object() || body.empty())
                       return FakeResponse::json(200, {{"success", false}});
                   std::lock_guard lock(requests->mutex);
                   Json item = {{"id", requests->nextId++}, {"status", "pending"}};
                   if (body.contains("phone") && body["phone"].is_string())
                       item["phone"] = body["phone"];
                   item["created_at"] = "2026-12-19T09:00:00Z";
                   requests->byOwner[{who->storeId, who->userId}].insert(
                       requests->byOwner[{who->storeId, who->userId}].begin(), item);
                   return FakeResponse::json(200, {{"success", true}});
               });
}
