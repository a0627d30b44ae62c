#include "support/demo_approvals_routes.h"

#include "support/demo_people.h"
#include "support/demo_route_shapes.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kPerPage = 5;

struct Reviews {
    std::mutex mutex;
    std::vector<Json> items;
    std::vector<Json> devices;
    std::vector<Json> profiles;
};

// Where the demo's branches are, and how far a punch may be from them.
struct Site {
    long branch;
    double lat;
    double lng;
};
const Site kMain{1, 33.3025, 44.4211};
const Site kMansour{2, 33.3152, 44.3661};

// A location review of one of the demo's people.
Json review(long id, long userId, const Site& site, int distance, int radius, double dLat,
            double dLng, double accuracy, const std::string& action, const std::string& at,
            bool enrolled) {
    const bool outside = distance > radius;
    return {{"id", id},
            {"user_id", userId},
            {"user_name", demoPersonName(userId)},
            {"kind", "location"},
            {"status", "pending"},
            {"work_date", at.substr(0, 10)},
            {"branch_name", demoBranchName(site.branch)},
            {"branch_radius_m", radius},
            {"device_enrolled", enrolled},
            {"device_name", enrolled ? Json("Galaxy A54") : Json(nullptr)},
            {"action", action},
            {"occurred_at", at},
            {"location_status", "available"},
            {"latitude", site.lat + dLat},
            {"longitude", site.lng + dLng},
            {"location_accuracy", accuracy},
            {"location_distance_m", distance},
            {"outside_radius", outside},
            {"reason", outside ? "الموقع خارج نطاق الفرع" : "مراجعة موقع البصمة"},
            {"created_at", at}};
}

std::vector<Json> seeded() {
    std::vector<Json> items;
    items.push_back(review(301, 11, kMain, 35, 100, 0.0002, -0.0001, 7.5, "in",
                           "2026-12-18T07:58:00+03:00", true));
    items.push_back(review(302, 33, kMain, 240, 100, 0.0016, 0.0012, 12, "in",
                           "2026-12-18T08:11:00+03:00", false));
    items.push_back({{"id", 303},
                     {"user_id", 35},
                     {"user_name", demoPersonName(35)},
                     {"kind", "location"},
                     {"shift_id", 41},
                     {"branch_name", demoBranchName(kMansour.branch)},
                     {"device_enrolled", true},
                     {"action", "out"},
                     {"occurred_at", "2026-12-18T16:02:00+03:00"},
                     {"location_status", "denied"},
                     {"reason", "لم يُلتقط الموقع عند البصمة"}});
    items.push_back({{"id", 304},
                     {"user_id", 31},
                     {"user_name", demoPersonName(31)},
                     {"kind", "shift_swap"},
                     {"kind_label", "طلب تبديل وردية"},
                     {"shift_id", 42},
                     {"work_date", "2026-12-20"},
                     {"branch_name", demoBranchName(kMain.branch)},
                     {"reason", "موعد طبي صباح السبت"}});
    items.push_back(review(305, 34, kMain, 60, 100, -0.0003, 0.0004, 4.2, "out",
                           "2026-12-18T15:30:00+03:00", true));
    items.push_back(review(306, 15, kMansour, 410, 150, -0.0030, 0.0021, 25.5, "in",
                           "2026-12-17T09:40:00+03:00", true));
    items.push_back({{"id", 307},
                     {"user_id", 14},
                     {"user_name", demoPersonName(14)},
                     {"kind", "leave"},
                     {"kind_label", "طلب إجازة"},
                     {"work_date", "2026-12-22"},
                     {"reason", "إجازة عائلية ليوم واحد"}});
    items.push_back(review(308, 16, kMansour, 15, 100, 0.0001, -0.0001, 3, "in",
                           "2026-12-17T07:55:00+03:00", true));
    return items;
}

// The store's attendance devices. Listed are those that wait for a decision (pending, an
// unlink request) and revoked ones, which may be approved again.
std::vector<Json> seededDevices() {
    const auto device = [](long id, long userId, const char* name, const char* status) {
        return Json{{"id", id},
                    {"user_id", userId},
                    {"name", name},
                    {"user_name", demoPersonName(userId)},
                    {"status", status}};
    };
    std::vector<Json> devices = {
        device(51, 33, "Galaxy A54", "pending"), device(52, 15, "iPhone 13", "pending"),
        device(53, 34, "Pixel 7", "approved"), device(54, 35, "Redmi Note 12", "revoked")};
    devices[0]["created_at"] = "2026-12-18T07:40:00Z";
    devices[1]["created_at"] = "2026-12-18T08:05:00Z";
    devices[2]["unlink_requested"] = true;
    devices[2]["unlink_reason"] = "تغيّر هاتفي، أرجو إلغاء ربط الجهاز القديم";
    devices[2]["approved_at"] = "2026-11-02T09:00:00Z";
    devices[3]["revoked_at"] = "2026-12-10T12:00:00Z";
    return devices;
}

// Profile-change requests; user 12 is the demo manager.
std::vector<Json> seededProfiles() {
    return {
        {{"id", 61},
         {"user_id", 32},
         {"user_name", demoPersonName(32)},
         {"status", "pending"},
         {"phone", "+964 770 555 0142"},
         {"has_portrait", true},
         {"created_at", "2026-12-18T10:15:00Z"}},
        {{"id", 62},
         {"user_id", 12},
         {"user_name", "Omar Manager"},
         {"status", "pending"},
         {"phone", "+964 750 222 0199"},
         {"created_at", "2026-12-18T11:00:00Z"}},
        {{"id", 63},
         {"user_id", 14},
         {"user_name", demoPersonName(14)},
         {"status", "pending"},
         {"has_id_front", true},
         {"has_id_back", true},
         {"created_at", "2026-12-17T16:20:00Z"}},
    };
}

bool awaitsDecision(const Json& device) {
    return device.value("status", "pending") == "pending" ||
           device.value("unlink_requested", false) == true;
}

long idOf(const RecordedRequest& request) {
    return std::stol(request.path.substr(request.path.rfind('/') + 1));
}

// The body's `key` when it holds one of the two choices, else empty.
std::string choiceOf(const RecordedRequest& request, const char* key, const char* first,
                     const char* second) {
    const Json body = Json::parse(request.body, nullptr, false);
    // A choice that is no text is no choice (and no thrown type error).
    const bool text = body.is_object() && body.contains(key) && body[key].is_string();
    const std::string choice = text ? body[key].get<std::string>() : std::string();
    return choice == first || choice == second ? choice : std::string();
}

FakeResponse invalidField(const char* key, const char* message) {
    return FakeResponse::json(
        422, {{"message", "The given data was invalid."}, {"errors", {{key, {message}}}}});
}

using UserOf = std::function<std::optional<long>(const std::string&)>;
using Entries = std::vector<Json>;

// A decision on one listed entry: the signed-in user's body names one of two choices in
// `field`, and the path ends in the entry's id.
struct DecisionRoute {
    const char* pattern;
    Entries Reviews::*list;
    const char* field;
    const char* first;
    const char* second;
    const char* invalid; // the field's error when it holds neither choice
    const char* gone;    // the 404 message when no entry has the id
};

// `decide` answers for the entry found, under the lock, and may change or erase it.
using Decide = std::function<FakeResponse(long user, const std::string& choice, Entries& list,
                                          Entries::iterator entry)>;

void onDecision(FakeService& service, const std::shared_ptr<Reviews>& reviews, const UserOf& userOf,
                const DecisionRoute& route, Decide decide) {
    service.onPattern(
        "POST", route.pattern, [reviews, userOf, route, decide](const RecordedRequest& request) {
            const std::optional<long> user = userOf(demoBearer(request));
            if (!user)
                return demoUnauthenticated();
            const std::string choice = choiceOf(request, route.field, route.first, route.second);
            if (choice.empty())
                return invalidField(route.field, route.invalid);
            const long id = idOf(request);
            std::lock_guard lock(reviews->mutex);
            Entries& list = (*reviews).*route.list;
            for (auto it = list.begin(); it != list.end(); ++it)
                if ((*it)["id"].get<long>() == id)
                    return decide(*user, choice, list, it);
            return FakeResponse::json(404, {{"message", route.gone}});
        });
}

// A decided request leaves the list.
FakeResponse decided(const std::string& decision, Entries& list, Entries::iterator entry) {
    list.erase(entry);
    return FakeResponse::json(200, {{"status", decision == "approve" ? "approved" : "rejected"}});
}

} // namespace

std::function<long()>
installApprovalsDemo(FakeService& service,
                     std::function<std::optional<long>(const std::string&)> userOf) {
    auto reviews = std::make_shared<Reviews>();
    reviews->items = seeded();
    reviews->devices = seededDevices();
    reviews->profiles = seededProfiles();
    const auto signedIn = [userOf](const std::string& token) { return userOf(token).has_value(); };

    service.on("GET", "/api/v1/admin/approvals/attendance-reviews",
               [=](const RecordedRequest& request) {
                   if (!signedIn(demoBearer(request)))
                       return demoUnauthenticated();
                   std::lock_guard lock(reviews->mutex);
                   const DemoPageSlice slice =
                       demoPageSlice(reviews->items.size(), demoPageOf(request), kPerPage);
                   Json page = Json::array();
                   for (size_t i = slice.from; i < slice.to; ++i)
                       page.push_back(reviews->items[i]);
                   return FakeResponse::json(
                       200, {{"attendance_requests", page},
                             {"counts", {{"pending_attendance", reviews->items.size()}}},
                             {"has_more", slice.hasMore}});
               });

    onDecision(service, reviews, userOf,
               {"/api/v1/admin/approvals/attendance-request/[0-9]+", &Reviews::items, "decision",
                "approve", "reject", "The decision must be approve or reject.",
                "This request is no longer pending."},
               [](long, const std::string& decision, Entries& list, Entries::iterator entry) {
                   return decided(decision, list, entry);
               });

    service.on("GET", "/api/v1/admin/approvals", [=](const RecordedRequest& request) {
        const std::optional<long> user = userOf(demoBearer(request));
        if (!user)
            return demoUnauthenticated();
        std::lock_guard lock(reviews->mutex);
        Json devices = Json::array();
        long pendingDevices = 0;
        for (const Json& device : reviews->devices) {
            devices.push_back(device);
            pendingDevices += awaitsDecision(device) ? 1 : 0;
        }
        Json profiles = Json::array();
        for (Json profile : reviews->profiles) {
            profile["is_self"] = profile.value("user_id", 0L) == *user;
            profiles.push_back(std::move(profile));
        }
        // The center lists the attendance requests; location reviews have a page of their own.
        Json requests = Json::array();
        for (const Json& item : reviews->items)
            if (item.value("kind", "") != "location")
                requests.push_back(item);
        return FakeResponse::json(200, {{"devices", devices},
                                        {"profile_requests", profiles},
                                        {"attendance_requests", requests},
                                        {"counts",
                                         {{"pending_devices", pendingDevices},
                                          {"pending_profiles", profiles.size()},
                                          {"pending_attendance", requests.size()}}}});
    });

    onDecision(service, reviews, userOf,
               {"/api/v1/admin/approvals/device/[0-9]+", &Reviews::devices, "action", "approve",
                "revoke", "The action must be approve or revoke.",
                "This device is no longer listed."},
               [](long, const std::string& action, Entries& list, Entries::iterator entry) {
                   if (action == "approve") {
                       // Approved and nothing asked: it leaves the list.
                       list.erase(entry);
                       return FakeResponse::json(200, {{"status", "approved"}});
                   }
                   if (entry->value("status", "") != "approved")
                       return FakeResponse::json(409, {{"message", "The device is not approved."}});
                   (*entry)["status"] = "revoked";
                   (*entry)["unlink_requested"] = false;
                   entry->erase("unlink_reason");
                   return FakeResponse::json(200, {{"status", "revoked"}});
               });

    onDecision(service, reviews, userOf,
               {"/api/v1/admin/approvals/profile-request/[0-9]+", &Reviews::profiles, "decision",
                "approve", "reject", "The decision must be approve or reject.",
                "This request is no longer pending."},
               [](long user, const std::string& decision, Entries& list, Entries::iterator entry) {
                   if (entry->value("user_id", 0L) == user)
                       return demoForbidden("You cannot review your own request.");
                   return decided(decision, list, entry);
               });
    return [reviews] {
        std::lock_guard lock(reviews->mutex);
        return long(reviews->items.size());
    };
}
