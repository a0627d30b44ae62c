/*
 * Serves the attendance station routes of the demo from memory, so a kiosk can register, wait for
 * approval and then fetch offline keys. installStationDemo binds four routes to one shared
 * StationDemo, which knows a kiosk by its bearer token. Registration hands out a secret; later
 * status requests must carry it in the query, and the answers to them move the station from its
 * pair code to approved. Two fixed stations are approved from the start and can be issued keys
 * without registering.
 */
#include "support/demo_station_routes.h"

#include "support/demo_clock.h"

#include "support/demo_route_shapes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace {

const char* kStatus = "/api/v1/attendance/station/status";
const char* kRegister = "/api/v1/attendance/station/register";
const char* kStations = "/api/v1/attendance/stations";

struct Branch {
    long id;
    const char* name;
};
const Branch kBranches[] = {{1, "الفرع الرئيسي"}, {2, "فرع المنصور"}};

// Each branchId must appear in kBranches, because branchName's result goes straight into the JSON
// and a null pointer cannot become a string there. The ids must stay clear of those counted up
// from nextId_, since offlineKey looks in both sets.
struct ApprovedStation {
    long id;
    long branchId;
    const char* name;
};
const ApprovedStation kApproved[] = {{7, 1, "كاشير الاستقبال"}, {8, 2, "بوابة الموظفين"}};

// Doubles as the validity check for a branch id: 1 and 2 give a name, while 3 gives null, which
// registerStation turns into a 422.
const char* branchName(long id) {
    for (const Branch& branch : kBranches)
        if (branch.id == id)
            return branch.name;
    return nullptr;
}

struct KioskStation {
    long id = 0;
    long branchId = 0;
    std::string name;
    std::string secret;
    std::string pairCode;
    bool approved = false;
    // Status answers given since the registration; the second one approves.
    int statusAnswers = 0;
};

class StationDemo {
public:
    FakeResponse status(const RecordedRequest& request) {
        const std::string token = demoBearer(request);
        if (token.empty())
            return demoUnauthenticated();
        std::lock_guard lock(mutex_);
        Json answer = {{"has_station", false}, {"branches", branches()}};
        // An unknown token and a wrong or absent secret get the same 200 answer with has_station
        // false and the branches to choose from.
        const auto it = kiosks_.find(token);
        // A kiosk that lost its secret registers anew.
        if (it == kiosks_.end() || secretOf(request) != it->second.secret)
            return FakeResponse::json(200, answer);
        KioskStation& station = it->second;
        // The supervisor approves while the kiosk shows its code: on the first refresh.
        if (!station.approved && station.statusAnswers >= 1)
            station.approved = true;
        // Counted after the approval check, so the first answer still shows the pair code: it
        // finds 0 and leaves 1, and the second finds 1 and approves.
        ++station.statusAnswers;
        Json info = {{"id", station.id},
                     {"name", station.name},
                     {"branch_id", station.branchId},
                     {"branch_name", branchName(station.branchId)},
                     {"is_approved", station.approved}};
        if (station.approved) {
            info["approved_at"] = demoIso(demoNow());
        } else {
            info["pair_code"] = station.pairCode;
            info["pair_expired"] = false;
            // Worked out anew for each answer, so the expiry is ten minutes ahead every time and
            // the code never runs out.
            info["pair_expires_at"] = demoIso(demoNow().addSecs(10 * 60));
        }
        answer["has_station"] = true;
        answer["station"] = info;
        return FakeResponse::json(200, answer);
    }

    FakeResponse registerStation(const RecordedRequest& request) {
        const std::string token = demoBearer(request);
        if (token.empty())
            return demoUnauthenticated();
        // With exceptions turned off, a malformed body parses to a discarded value, which fails
        // is_object() and ends in the 422 below. The order of the checks matters: the type is
        // tested before get<long>() reads the value.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("branch_id") ||
            !body["branch_id"].is_number_integer() || !branchName(body["branch_id"].get<long>()))
            return FakeResponse::json(422, {{"message", "اختر فرعاً صحيحاً."}});
        if (!body.contains("name") || !body["name"].is_string() ||
            body["name"].get<std::string>().empty())
            return FakeResponse::json(422, {{"message", "اسم المحطة مطلوب."}});
        std::lock_guard lock(mutex_);
        KioskStation station;
        station.id = nextId_++;
        station.branchId = body["branch_id"].get<long>();
        station.name = body["name"].get<std::string>();
        station.secret = randomText("0123456789abcdef", 64);
        // The alphabet leaves out I, O, 0 and 1, which are easily misread.
        station.pairCode = randomText("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 6);
        // Replaces the token's earlier station, if any: the old secret stops matching, and
        // approval starts over under a new id.
        kiosks_[token] = station;
        return FakeResponse::json(201, {{"station",
                                         {{"id", station.id},
                                          {"name", station.name},
                                          {"branch_id", station.branchId},
                                          {"is_approved", false}}},
                                        {"secret", station.secret}});
    }

    // Lists just the fixed stations; a kiosk approved through status does not appear here. It
    // reads constants only, so it takes no lock.
    FakeResponse approvedStations(const RecordedRequest& request) {
        if (demoBearer(request).empty())
            return demoUnauthenticated();
        Json list = Json::array();
        for (const ApprovedStation& station : kApproved)
            list.push_back({{"id", station.id},
                            {"name", station.name},
                            {"branch_name", branchName(station.branchId)}});
        return FakeResponse::json(200, {{"stations", list}});
    }

    // A fresh key on every request (the client always forces a new one).
    FakeResponse offlineKey(const RecordedRequest& request) {
        const std::string token = demoBearer(request);
        if (token.empty())
            return demoUnauthenticated();
        // Narrower than the route's pattern, which takes any number of digits: an id of eleven
        // digits reaches this method and gets the 404.
        static const std::regex path(R"(/api/v1/attendance/stations/([0-9]{1,10})/offline-key)");
        std::smatch match;
        if (!std::regex_match(request.path, match, path))
            return notFound();
        const long id = std::stol(match[1].str());
        std::lock_guard lock(mutex_);
        std::optional<long> branchId;
        for (const ApprovedStation& station : kApproved)
            if (station.id == id)
                branchId = station.branchId;
        const auto it = kiosks_.find(token);
        // A registered station gets a key only through its own token and once status has approved
        // it, whereas the fixed stations answer to any non-empty token.
        if (it != kiosks_.end() && it->second.id == id && it->second.approved)
            branchId = it->second.branchId;
        if (!branchId)
            return notFound();
        long& issued = keyIds_[id];
        // Keeps key ids within 1 to 65535. A station's first request finds 0 in the map and gets
        // 1; after 65535 the remainder is 0, so the next id is 1 again.
        issued = issued % 65535 + 1;
        const long keyId = issued;
        return FakeResponse::json(201, {{"station_id", id},
                                        {"branch_id", *branchId},
                                        {"key_id", keyId},
                                        {"secret", randomText("0123456789abcdef", 64)}});
    }

private:
    static FakeResponse notFound() {
        return FakeResponse::json(404, {{"message", "المحطة غير موجودة أو غير معتمدة."}});
    }

    // The "secret" of the query; the demo's secrets are hex, so they travel unescaped.
    static std::string secretOf(const RecordedRequest& request) {
        // The leading group makes the name start a parameter: "a=1&secret=ab12" gives "ab12",
        // while "mysecret=ab12" gives an empty string.
        static const std::regex secret(R"((?:^|&)secret=([^&]*))");
        std::smatch match;
        return std::regex_search(request.query, match, secret) ? match[1].str() : std::string();
    }

    static Json branches() {
        Json list = Json::array();
        for (const Branch& branch : kBranches)
            list.push_back({{"id", branch.id}, {"name", branch.name}});
        return list;
    }

    // Called with the lock held.
    std::string randomText(const std::string& alphabet, int length) {
        // Both bounds are inclusive, hence the minus one; an empty alphabet would wrap it around,
        // so callers must pass at least one character.
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string out;
        for (int i = 0; i < length; ++i)
            out += alphabet[pick(random_)];
        return out;
    }

    // Guards all the members below, the random generator included, since each draw changes its
    // state.
    std::mutex mutex_;
    std::map<std::string, KioskStation> kiosks_; // by bearer token
    std::map<long, long> keyIds_;                // the last key id issued per station
    long nextId_ = 31;
    std::mt19937_64 random_{std::random_device{}()};
};

} // namespace

void installStationDemo(FakeService& service) {
    // Kept by the routes, so it lives as long as the service answers them.
    auto demo = std::make_shared<StationDemo>();
    service.on("GET", kStatus, [demo](const RecordedRequest& r) { return demo->status(r); });
    service.on("POST", kRegister,
               [demo](const RecordedRequest& r) { return demo->registerStation(r); });
    service.on("GET", kStations,
               [demo](const RecordedRequest& r) { return demo->approvedStations(r); });
    service.onPattern("POST", "/api/v1/attendance/stations/[0-9]+/offline-key",
                      [demo](const RecordedRequest& r) { return demo->offlineKey(r); });
}

Json demoKioskUser() {
    // Stands apart from StationDemo: the same fixed user on each call, whatever has been
    // registered.
    return {{"id", 21},         {"name", "Front counter kiosk"}, {"role", "kiosk"},
            {"is_kiosk", true}, {"can_view_menu", true},         {"can_manage_menu", true}};
}
