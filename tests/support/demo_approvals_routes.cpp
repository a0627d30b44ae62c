/*
 * Answers the listing and decision calls for approvals from per-store lists kept in memory.
 * installApprovalsDemo creates one shared Reviews object that the handlers and the returned
 * readers hold together, so a decision posted on one route shows in the next listing and its
 * counts. A store's lists are seeded at its first use; after that, decisions made through
 * onDecision erase entries or change them in place. Handlers find the token's user and store first
 * and lock the mutex afterwards, and listsOf relies on its caller holding that lock.
 */
#include "support/demo_approvals_routes.h"

#include "support/demo_clock.h"
#include "support/demo_people.h"
#include "support/demo_route_shapes.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Page size of the attendance reviews alone; the approvals center sends its lists whole. Store 1
// is seeded with eight reviews and so needs a second page, store 2 with three does not.
constexpr size_t kPerPage = 5;

// One store's lists.
struct StoreLists {
    // Location reviews and attendance requests share this list, told apart by `kind`: the reviews
    // route pages through both, the center takes those whose kind is not "location".
    std::vector<Json> items;
    std::vector<Json> devices;
    std::vector<Json> profiles;
};

// The mutex guards the map and the lists inside it. Adding a store to a std::map leaves references
// to the others valid, so listsOf can hand out a reference into it.
struct Reviews {
    std::mutex mutex;
    std::map<long, StoreLists> stores;
};

// Where the demo's branches are, and how far a punch may be from them.
struct Site {
    long branch;
    double lat;
    double lng;
};
const Site kMain{1, 33.3025, 44.4211};
const Site kMansour{2, 33.3152, 44.3661};
const Site kKarrada{21, 33.3120, 44.4370};

// A business clock time `offset` days from today, as the reviews carry it.
std::string localAt(int offset, const char* clock) {
    // The date comes first because review() cuts its work date from the first ten characters. With
    // clock "07:58" the text ends in T07:58:00+03:00.
    return demoDay(offset) + "T" + clock + ":00+03:00";
}

// A location review of one of the demo's people.
Json review(long id, long userId, const Site& site, int distance, int radius, double dLat,
            double dLng, double accuracy, const std::string& action, const std::string& at,
            bool enrolled) {
    // A distance equal to the radius still counts as inside: 100 of 100 is inside, 240 of 100 is
    // outside. The distance is an argument and not computed from the shifted coordinates, so a
    // change to one leaves the other as it was.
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

// Store 2 gets three entries and any other store its own copy of the eight below. Ids must be
// unique within a list, since onDecision takes the first entry that matches.
std::vector<Json> seeded(long store) {
    std::vector<Json> items;
    if (store == 2) {
        items.push_back(review(311, 36, kKarrada, 320, 120, 0.0021, -0.0018, 14, "in",
                               localAt(-1, "09:57"), true));
        items.push_back({{"id", 312},
                         {"user_id", 37},
                         {"user_name", demoPersonName(37)},
                         {"kind", "leave"},
                         {"kind_label", "طلب إجازة"},
                         {"work_date", demoDay(3)},
                         {"branch_name", demoBranchName(kKarrada.branch)},
                         {"reason", "مراجعة دائرة حكومية"}});
        items.push_back(review(313, 37, kKarrada, 40, 120, 0.0002, 0.0003, 6, "out",
                               localAt(-1, "16:02"), true));
        return items;
    }
    items.push_back(
        review(301, 11, kMain, 35, 100, 0.0002, -0.0001, 7.5, "in", localAt(-1, "07:58"), true));
    items.push_back(
        review(302, 33, kMain, 240, 100, 0.0016, 0.0012, 12, "in", localAt(-1, "08:11"), false));
    // Written out by hand because review() always fills in a position: with the location denied
    // there are no coordinates, accuracy, distance or radius, and `outside_radius` is absent too.
    items.push_back({{"id", 303},
                     {"user_id", 35},
                     {"user_name", demoPersonName(35)},
                     {"kind", "location"},
                     {"shift_id", 41},
                     {"branch_name", demoBranchName(kMansour.branch)},
                     {"device_enrolled", true},
                     {"action", "out"},
                     {"occurred_at", localAt(-1, "16:02")},
                     {"location_status", "denied"},
                     {"reason", "لم يُلتقط الموقع عند البصمة"}});
    items.push_back({{"id", 304},
                     {"user_id", 31},
                     {"user_name", demoPersonName(31)},
                     {"kind", "shift_swap"},
                     {"kind_label", "طلب تبديل وردية"},
                     {"shift_id", 42},
                     {"work_date", demoDay(1)},
                     {"branch_name", demoBranchName(kMain.branch)},
                     {"reason", "موعد طبي صباح السبت"}});
    items.push_back(
        review(305, 34, kMain, 60, 100, -0.0003, 0.0004, 4.2, "out", localAt(-1, "15:30"), true));
    items.push_back(review(306, 15, kMansour, 410, 150, -0.0030, 0.0021, 25.5, "in",
                           localAt(-2, "09:40"), true));
    items.push_back({{"id", 307},
                     {"user_id", 14},
                     {"user_name", demoPersonName(14)},
                     {"kind", "leave"},
                     {"kind_label", "طلب إجازة"},
                     {"work_date", demoDay(3)},
                     {"reason", "إجازة عائلية ليوم واحد"}});
    items.push_back(
        review(308, 16, kMansour, 15, 100, 0.0001, -0.0001, 3, "in", localAt(-2, "07:55"), true));
    return items;
}

// The store's attendance devices. Listed are those that wait for a decision (pending, an
// unlink request) and revoked ones, which may be approved again.
std::vector<Json> seededDevices(long store) {
    const auto device = [](long id, long userId, const char* name, const char* status) {
        return Json{{"id", id},
                    {"user_id", userId},
                    {"name", name},
                    {"user_name", demoPersonName(userId)},
                    {"status", status}};
    };
    if (store == 2) {
        std::vector<Json> devices = {device(55, 37, "Galaxy S23", "pending")};
        devices[0]["created_at"] = demoIsoAt(-1, 7, 50);
        return devices;
    }
    // The lines after this address the devices by position, so a reordering must move them along:
    // 0 and 1 wait as pending, 2 is approved and gets an unlink request, 3 is revoked.
    std::vector<Json> devices = {
        device(51, 33, "Galaxy A54", "pending"), device(52, 15, "iPhone 13", "pending"),
        device(53, 34, "Pixel 7", "approved"), device(54, 35, "Redmi Note 12", "revoked")};
    devices[0]["created_at"] = demoIsoAt(-1, 10, 40);
    devices[1]["created_at"] = demoIsoAt(-1, 11, 5);
    devices[2]["unlink_requested"] = true;
    devices[2]["unlink_reason"] = "تغيّر هاتفي، أرجو إلغاء ربط الجهاز القديم";
    devices[2]["approved_at"] = demoIsoAt(-47, 12);
    devices[3]["revoked_at"] = demoIsoAt(-9, 15);
    return devices;
}

// Profile-change requests; user 12 is the demo manager.
std::vector<Json> seededProfiles(long store) {
    if (store == 2)
        return {{{"id", 64},
                 {"user_id", 36},
                 {"user_name", demoPersonName(36)},
                 {"status", "pending"},
                 {"phone", "0750 111 9900"},
                 {"created_at", demoIsoAt(-1, 12, 30)}}};
    // Entry 62 belongs to user 12: the center marks it `is_self` for that user, and the decision
    // route refuses to let them decide it.
    return {
        {{"id", 61},
         {"user_id", 32},
         {"user_name", demoPersonName(32)},
         {"status", "pending"},
         {"phone", "+964 770 555 0142"},
         {"has_portrait", true},
         {"created_at", demoIsoAt(-1, 13, 15)}},
        {{"id", 62},
         {"user_id", 12},
         {"user_name", "Omar Manager"},
         {"status", "pending"},
         {"phone", "+964 750 222 0199"},
         {"created_at", demoIsoAt(-1, 14)}},
        {{"id", 63},
         {"user_id", 14},
         {"user_name", demoPersonName(14)},
         {"status", "pending"},
         {"has_id_front", true},
         {"has_id_back", true},
         {"created_at", demoIsoAt(-2, 19, 20)}},
    };
}

// A device without a status counts as pending. A revoked one with no unlink request stays listed
// but is not counted.
bool awaitsDecision(const Json& device) {
    return device.value("status", "pending") == "pending" ||
           device.value("unlink_requested", false) == true;
}

// The center's counts of a store's lists: devices awaiting a decision, profile requests and
// the attendance requests (location reviews have a page of their own).
struct CenterCounts {
    long devices = 0;
    long profiles = 0;
    long attendance = 0;
};
// Freshly seeded, store 1 counts 3 devices (51, 52 and 53, but not the revoked 54), 3 profiles and
// 2 attendance requests (304 and 307). Store 2 counts one of each.
CenterCounts centerCounts(const StoreLists& lists) {
    CenterCounts counts;
    for (const Json& device : lists.devices)
        counts.devices += awaitsDecision(device) ? 1 : 0;
    counts.profiles = long(lists.profiles.size());
    for (const Json& item : lists.items)
        counts.attendance += item.value("kind", "") != "location" ? 1 : 0;
    return counts;
}

// std::stol throws when there is no digit to read, so this is only for routes whose pattern ends
// in [0-9]+. For a path ending in "/device/53" it reads 53.
long idOf(const RecordedRequest& request) {
    return std::stol(request.path.substr(request.path.rfind('/') + 1));
}

// The body's `key` when it holds one of the two choices, else empty.
std::string choiceOf(const RecordedRequest& request, const char* key, const char* first,
                     const char* second) {
    // With exceptions switched off, a malformed body parses to a discarded value, which is no
    // object and so ends as an empty choice.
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
using StoreOf = std::function<long(const std::string&)>;

// The store whose lists a token sees: its session's, else store 1's (sessions without one).
// Asked before the lists' lock is taken: the session table has a lock of its own.
long storeSeenBy(const StoreOf& storeOf, const std::string& token) {
    const long store = storeOf ? storeOf(token) : 1;
    return store > 0 ? store : 1;
}

// A store's lists, seeded on first use. The lock is held.
StoreLists& listsOf(Reviews& reviews, long store) {
    // Seeding happens once per store, so decided entries do not come back, even when a list has
    // run empty. The relative dates in the entries are fixed at that moment. The returned
    // reference may be used only while the lock is held.
    auto it = reviews.stores.find(store);
    if (it == reviews.stores.end())
        it = reviews.stores
                 .emplace(store,
                          StoreLists{seeded(store), seededDevices(store), seededProfiles(store)})
                 .first;
    return it->second;
}
using Entries = std::vector<Json>;

// A decision on one listed entry: the signed-in user's body names one of two choices in
// `field`, and the path ends in the entry's id.
struct DecisionRoute {
    const char* pattern;
    Entries StoreLists::*list;
    const char* field;
    const char* first;
    const char* second;
    const char* invalid; // the field's error when it holds neither choice
    const char* gone;    // the 404 message when no entry has the id
};

// `decide` answers for the entry found, under the lock, and may change or erase it.
using Decide = std::function<FakeResponse(long user, const std::string& choice, Entries& list,
                                          Entries::iterator entry)>;

// Checks run in a fixed order: unknown token, then a choice that is neither of the two (422), then
// an id that is not listed (404). `decide` therefore gets a valid choice and a live entry. It runs
// with the mutex held and must not lock it again.
void onDecision(FakeService& service, const std::shared_ptr<Reviews>& reviews, const UserOf& userOf,
                const StoreOf& storeOf, const DecisionRoute& route, Decide decide) {
    service.onPattern("POST", route.pattern,
                      [reviews, userOf, storeOf, route, decide](const RecordedRequest& request) {
                          const std::optional<long> user = userOf(demoBearer(request));
                          if (!user)
                              return demoUnauthenticated();
                          const std::string choice =
                              choiceOf(request, route.field, route.first, route.second);
                          if (choice.empty())
                              return invalidField(route.field, route.invalid);
                          const long id = idOf(request);
                          const long store = storeSeenBy(storeOf, demoBearer(request));
                          std::lock_guard lock(reviews->mutex);
                          // The id is looked up in the caller's store alone: a session of store 1
                          // that posts a decision on 311, a store 2 entry, gets the 404.
                          Entries& list = listsOf(*reviews, store).*route.list;
                          // Returning straight after `decide` matters, because it may erase the
                          // entry and leave `it` invalid.
                          for (auto it = list.begin(); it != list.end(); ++it)
                              if ((*it)["id"].get<long>() == id)
                                  return decide(*user, choice, list, it);
                          return FakeResponse::json(404, {{"message", route.gone}});
                      });
}

// A decided request leaves the list.
FakeResponse decided(const std::string& decision, Entries& list, Entries::iterator entry) {
    // Once erased, the same id gets the 404 on a second decision. onDecision lets only the route's
    // two choices through, so what is not "approve" is a rejection.
    list.erase(entry);
    return FakeResponse::json(200, {{"status", decision == "approve" ? "approved" : "rejected"}});
}

} // namespace

DemoApprovalsReader
installApprovalsDemo(FakeService& service,
                     std::function<std::optional<long>(const std::string&)> userOf,
                     std::function<long(const std::string&)> storeOf) {
    auto reviews = std::make_shared<Reviews>();
    const auto signedIn = [userOf](const std::string& token) { return userOf(token).has_value(); };

    service.on(
        "GET", "/api/v1/admin/approvals/attendance-reviews", [=](const RecordedRequest& request) {
            if (!signedIn(demoBearer(request)))
                return demoUnauthenticated();
            const long store = storeSeenBy(storeOf, demoBearer(request));
            std::lock_guard lock(reviews->mutex);
            const std::vector<Json>& items = listsOf(*reviews, store).items;
            const DemoPageSlice slice = demoPageSlice(items.size(), demoPageOf(request), kPerPage);
            Json page = Json::array();
            for (size_t i = slice.from; i < slice.to; ++i)
                page.push_back(items[i]);
            // `counts` covers the store's whole list, not the page, and includes location reviews:
            // 8 for a fresh store 1, where the center's field of the same name says 2.
            return FakeResponse::json(200, {{"attendance_requests", page},
                                            {"counts", {{"pending_attendance", items.size()}}},
                                            {"has_more", slice.hasMore}});
        });

    onDecision(service, reviews, userOf, storeOf,
               {"/api/v1/admin/approvals/attendance-request/[0-9]+", &StoreLists::items, "decision",
                "approve", "reject", "The decision must be approve or reject.",
                "This request is no longer pending."},
               [](long, const std::string& decision, Entries& list, Entries::iterator entry) {
                   return decided(decision, list, entry);
               });

    service.on("GET", "/api/v1/admin/approvals", [=](const RecordedRequest& request) {
        const std::optional<long> user = userOf(demoBearer(request));
        if (!user)
            return demoUnauthenticated();
        const long store = storeSeenBy(storeOf, demoBearer(request));
        std::lock_guard lock(reviews->mutex);
        const StoreLists& lists = listsOf(*reviews, store);
        Json devices = Json::array();
        for (const Json& device : lists.devices)
            devices.push_back(device);
        Json profiles = Json::array();
        // The loop works on copies, since `is_self` depends on who is asking and has no place in
        // the stored entry.
        for (Json profile : lists.profiles) {
            profile["is_self"] = profile.value("user_id", 0L) == *user;
            profiles.push_back(std::move(profile));
        }
        Json requests = Json::array();
        for (const Json& item : lists.items)
            if (item.value("kind", "") != "location")
                requests.push_back(item);
        const CenterCounts counts = centerCounts(lists);
        return FakeResponse::json(200, {{"devices", devices},
                                        {"profile_requests", profiles},
                                        {"attendance_requests", requests},
                                        {"counts",
                                         {{"pending_devices", counts.devices},
                                          {"pending_profiles", counts.profiles},
                                          {"pending_attendance", counts.attendance}}}});
    });

    onDecision(service, reviews, userOf, storeOf,
               {"/api/v1/admin/approvals/device/[0-9]+", &StoreLists::devices, "action", "approve",
                "revoke", "The action must be approve or revoke.",
                "This device is no longer listed."},
               [](long, const std::string& action, Entries& list, Entries::iterator entry) {
                   // Approving drops the entry whatever its status was. For a pending device or an
                   // unlink request the count falls by one; for the revoked 54 it stays, as that
                   // one was not counted.
                   if (action == "approve") {
                       // Approved and nothing asked: it leaves the list.
                       list.erase(entry);
                       return FakeResponse::json(200, {{"status", "approved"}});
                   }
                   // Only an approved device can be revoked, so a pending one gets the 409, as
                   // does a second revoke of the same device.
                   if (entry->value("status", "") != "approved")
                       return FakeResponse::json(409, {{"message", "The device is not approved."}});
                   (*entry)["status"] = "revoked";
                   (*entry)["unlink_requested"] = false;
                   // The device stays in the list as revoked but no longer awaits a decision, so
                   // revoking 53 takes store 1 from 3 counted devices to 2.
                   entry->erase("unlink_reason");
                   return FakeResponse::json(200, {{"status", "revoked"}});
               });

    onDecision(service, reviews, userOf, storeOf,
               {"/api/v1/admin/approvals/profile-request/[0-9]+", &StoreLists::profiles, "decision",
                "approve", "reject", "The decision must be approve or reject.",
                "This request is no longer pending."},
               [](long user, const std::string& decision, Entries& list, Entries::iterator entry) {
                   // Tested before `decided`, so a refused request stays in the list and still
                   // counts.
                   if (entry->value("user_id", 0L) == user)
                       return demoForbidden("You cannot review your own request.");
                   return decided(decision, list, entry);
               });
    DemoApprovalsReader reader;
    // The readers lock the mutex themselves and must not be called while it is held, since
    // std::mutex is not recursive. Asking about a store not yet used seeds its lists.
    reader.reviews = [reviews](long store) {
        std::lock_guard lock(reviews->mutex);
        return long(listsOf(*reviews, store > 0 ? store : 1).items.size());
    };
    reader.center = [reviews](long store) {
        std::lock_guard lock(reviews->mutex);
        const CenterCounts counts = centerCounts(listsOf(*reviews, store > 0 ? store : 1));
        // For a fresh store 1 this is 3 + 3 + 2 = 8. The two attendance requests are counted by
        // `reviews` as well, so the results of the two readers overlap.
        return counts.devices + counts.profiles + counts.attendance;
    };
    return reader;
}
