/*
 * Answers the demo's attendance calls: it enrolls devices, checks signed punches and settles the
 * ones held for review. installDemoAttendance binds five routes to one DemoAttendance object,
 * which keeps its state in memory behind a single mutex; handlers look up the caller's account
 * before they lock it. A device registers as pending and becomes approved at its next status call,
 * and a punch is taken only from an approved device. Every third punch taken is held for review,
 * and outboxStatuses reports it pending once, then settled.
 */
#include "support/demo_attendance.h"

#include "attendance/capture/device_capture_signer.h"
#include "platform/crypto.h"
#include "shared/codecs.h"
#include "support/demo_attendance_device.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const std::string kApi = "/api/v1/attendance/";

struct Device {
    long id = 0;
    long userId = 0;
    long cafeId = 0;
    // Hex text with two uses: status calls find the device by it, and punch() decodes it into the
    // HMAC key.
    std::string secret;
    std::string name;
    std::string status; // pending, approved, revoked
    bool unlinkRequested = false;
    std::string unlinkReason;
};

// A punch the service holds for review: settled on the second status query that asks about
// it, so the person at the app sees "Needs review" first.
struct Held {
    int queries = 0;
    // Set when the punch is taken, not when it is settled; held punches alternate, starting with
    // an approval.
    bool approve = true;
};

class DemoAttendance {
public:
    explicit DemoAttendance(DemoUserLookup lookup)
        : lookup_(std::move(lookup)) {
        Device seeded;
        seeded.id = demo::kDeviceId;
        seeded.userId = demo::kStaffUserId;
        seeded.cafeId = demo::kStaffCafeId;
        seeded.secret = demo::kDeviceSecret;
        seeded.name = demo::kDeviceName;
        seeded.status = "approved";
        devices_.push_back(seeded);
    }

    FakeResponse deviceStatus(const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return unauthenticated();
        const std::string secret = queryValue(request.query, "secret");
        std::lock_guard lock(mutex_);
        Device* device = deviceWithSecret(*user, secret);
        if (!device)
            return FakeResponse::json(200, {{"enrolled", false}});
        // A registration is approved by the time the device asks again.
        if (device->status == "pending")
            device->status = "approved";
        return FakeResponse::json(200, describe(*device));
    }

    FakeResponse registerDevice(const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return unauthenticated();
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string name = body.is_object() ? body.value("name", "") : "";
        const std::string secret = body.is_object() ? body.value("secret", "") : "";
        if (name.empty() || name.size() > 100 || !codecs::isHex(QString::fromStdString(secret), 64))
            return FakeResponse::json(422, {{"message", "A device name and key are required."}});
        std::lock_guard lock(mutex_);
        // Registering the same key again returns the known device with 200, its first name and its
        // status unchanged, where a new one gets 201.
        if (Device* known = deviceWithSecret(*user, secret))
            return FakeResponse::json(200, describe(*known));
        Device device;
        device.id = nextDeviceId_++;
        device.userId = user->userId;
        device.cafeId = user->cafeId;
        device.secret = secret;
        device.name = name;
        device.status = "pending";
        devices_.push_back(device);
        return FakeResponse::json(201, describe(device));
    }

    FakeResponse requestUnlink(const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return unauthenticated();
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string reason = body.is_object() ? body.value("reason", "") : "";
        if (reason.empty())
            return FakeResponse::json(422, {{"message", "A reason is required."}});
        std::lock_guard lock(mutex_);
        // The request names no key: it concerns the account's latest approved device.
        for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
            // New devices are appended, so walking backwards meets the latest one first.
            if (it->userId == user->userId && it->cafeId == user->cafeId &&
                it->status == "approved") {
                // The status stays approved, so the device can still punch after the request. A
                // repeated request replaces the reason.
                it->unlinkRequested = true;
                it->unlinkReason = reason;
                return FakeResponse::json(
                    200, {{"message", "Unlink request sent."}, {"device", describe(*it)}});
            }
        }
        return FakeResponse::json(404, {{"message", "No approved device."}});
    }

    FakeResponse punch(const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return unauthenticated();
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        if (body.contains("token"))
            return FakeResponse::json(
                422, {{"message", "Live station codes are not part of the demo."}});
        const auto text = [&](const char* key) {
            const auto it = body.find(key);
            return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const std::string id = text("id");
        // The signature covers this exact text, so it is kept as sent and only parsed on the side;
        // writing the parsed JSON out again could change its bytes.
        const std::string payloadText = text("device_payload");
        const std::string signature = text("device_signature");
        if (id.empty() || payloadText.empty() || signature.empty())
            return FakeResponse::json(422, {{"message", "Device evidence required."}});
        if (body.value("user_id", 0L) != user->userId || body.value("cafe_id", 0L) != user->cafeId)
            return FakeResponse::json(403, {{"message", "This punch belongs to another account."}});

        std::lock_guard lock(mutex_);
        // A resent id gets its first answer back with 200, before the device checks, so a retry
        // neither counts as a new punch nor shifts which one is held.
        if (const auto answered = answers_.find(id); answered != answers_.end())
            return FakeResponse::json(200, answered->second);
        const Json payload = Json::parse(payloadText, nullptr, false);
        // The id inside the signed payload has to equal the outer one, which ties the signature to
        // this punch.
        if (!payload.is_object() || payload.value("id", "") != id)
            return FakeResponse::json(422, {{"message", "Device evidence does not match."}});
        const long deviceId = payload.value("device_id", 0L);
        const Device* device = nullptr;
        for (const Device& candidate : devices_)
            if (candidate.id == deviceId && candidate.userId == user->userId)
                device = &candidate;
        if (!device)
            return FakeResponse::json(422, {{"message", "Unknown attendance device."}});
        // A newly registered device ends up here until it has asked for its status once, as that
        // call approves it.
        if (device->status != "approved")
            return FakeResponse::json(422, {{"message", "The attendance device is not approved."}});
        const QByteArray key = codecs::decodeHex(QString::fromStdString(device->secret));
        // The signer has to hash the same label followed by the same payload bytes. toHex() writes
        // lowercase digits, so a signature in uppercase does not match.
        const QByteArray mac =
            crypto::hmacSha256(key, QByteArray(DeviceCaptureSigner::kDeviceCaptureMacLabel) +
                                        QByteArray::fromStdString(payloadText));
        if (mac.toHex().toStdString() != signature)
            return FakeResponse::json(422, {{"message", "Device signature mismatch."}});

        // Counted after the checks, so refused punches take no number. The count runs across all
        // users: punches 1 and 2 are accepted, 3 goes to review, as do 6 and 9.
        const int number = ++punches_;
        const bool review = number % 3 == 0;
        Json answer = {{"operation_id", id},
                       {"receipt_id", "demo-receipt-" + std::to_string(number)},
                       {"state", review ? "review" : "accepted"}};
        // heldCount_ is read before it grows: punch 3 sees 0 and will be accepted, punch 6 sees 1
        // and will be rejected.
        if (review)
            held_[id] = Held{0, heldCount_++ % 2 == 0};
        answers_[id] = answer;
        return FakeResponse::json(201, answer);
    }

    FakeResponse outboxStatuses(const RecordedRequest& request) {
        const auto user = userOf(request);
        if (!user)
            return unauthenticated();
        const Json body = Json::parse(request.body, nullptr, false);
        Json statuses = Json::object();
        if (body.is_object() && body.contains("operation_ids") &&
            body["operation_ids"].is_array()) {
            std::lock_guard lock(mutex_);
            for (const Json& value : body["operation_ids"]) {
                if (!value.is_string())
                    continue;
                const std::string id = value.get<std::string>();
                if (const auto decided = decided_.find(id); decided != decided_.end()) {
                    statuses[id] = decided->second;
                    continue;
                }
                const auto held = held_.find(id);
                // An id that was never held, such as that of a punch accepted at once, is left out
                // of the answer.
                if (held == held_.end())
                    continue;
                // The first query raises the counter to 1 and reports pending; the second makes it
                // 2 and settles the punch. An id listed twice in one request counts as two
                // queries.
                if (++held->second.queries < 2) {
                    statuses[id] = "pending";
                    continue;
                }
                // Read before the erase below, which ends the entry. Moving the id to decided_
                // keeps later queries on the same decision.
                const std::string decision = held->second.approve ? "accepted" : "rejected";
                decided_[id] = decision;
                held_.erase(held);
                statuses[id] = decision;
            }
        }
        return FakeResponse::json(200, {{"statuses", statuses}});
    }

private:
    static FakeResponse unauthenticated() {
        return FakeResponse::json(401, {{"message", "Unauthenticated."}});
    }
    // Returns the first match, without percent-decoding. For "a=1&secret=ab" and the key "secret",
    // the part "a=1" is passed over, start moves to 4 and "ab" is returned.
    static std::string queryValue(const std::string& query, const std::string& key) {
        size_t start = 0;
        // With `<=` the loop also handles an empty last part. When no `&` is left, min() gives the
        // end of the text, so start becomes size + 1 and the loop stops.
        while (start <= query.size()) {
            const size_t end = std::min(query.find('&', start), query.size());
            const std::string part = query.substr(start, end - start);
            if (part.rfind(key + "=", 0) == 0)
                return part.substr(key.size() + 1);
            start = end + 1;
        }
        return {};
    }
    std::optional<DemoAttendanceUser> userOf(const RecordedRequest& request) const {
        const std::string header = request.header("authorization");
        const std::string prefix = "Bearer ";
        if (header.rfind(prefix, 0) != 0)
            return std::nullopt;
        return lookup_(header.substr(prefix.size()));
    }
    // The caller holds the lock. The pointer leads into devices_ and may dangle once a push_back
    // grows it.
    Device* deviceWithSecret(const DemoAttendanceUser& user, const std::string& secret) {
        for (Device& device : devices_)
            if (!secret.empty() && device.secret == secret && device.userId == user.userId &&
                device.cafeId == user.cafeId)
                return &device;
        return nullptr;
    }
    static Json describe(const Device& device) {
        Json answer = {{"enrolled", true},
                       {"id", device.id},
                       {"cafe_id", device.cafeId},
                       {"user_id", device.userId},
                       {"name", device.name},
                       {"status", device.status},
                       {"unlink_requested", device.unlinkRequested}};
        if (device.unlinkRequested)
            answer["unlink_reason"] = device.unlinkReason;
        return answer;
    }

    DemoUserLookup lookup_;
    // Guards the members below it; lookup_ is called without it.
    std::mutex mutex_;
    std::vector<Device> devices_;
    long nextDeviceId_ = demo::kDeviceId + 1;
    int punches_ = 0;
    int heldCount_ = 0;
    std::map<std::string, Json> answers_;
    std::map<std::string, Held> held_;
    std::map<std::string, std::string> decided_;
};

} // namespace

void installDemoAttendance(FakeService& service, DemoUserLookup lookup) {
    // Shared by the handlers, which the service keeps for its whole life.
    const auto state = std::make_shared<DemoAttendance>(std::move(lookup));
    // This helper lives only during setup and may capture by reference; the inner handler outlives
    // it, so it copies the state pointer and the member function pointer.
    const auto route = [&](const char* method, const std::string& path,
                           FakeResponse (DemoAttendance::*handler)(const RecordedRequest&)) {
        service.on(method, kApi + path,
                   [state, handler](const RecordedRequest& r) { return ((*state).*handler)(r); });
    };
    route("GET", "device", &DemoAttendance::deviceStatus);
    route("POST", "device", &DemoAttendance::registerDevice);
    route("POST", "device/unlink-request", &DemoAttendance::requestUnlink);
    route("POST", "punch", &DemoAttendance::punch);
    route("POST", "outbox-statuses", &DemoAttendance::outboxStatuses);
}
