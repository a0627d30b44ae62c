#include "approvals/approvals_records.h"

#include "shared/errors.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid approvals response");

TypeError typeError(const char* key, const char* what) {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(kInvalid, QLatin1String(key), QLatin1String(what)));
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    return json::optionalInteger(object, key, kInvalid);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

qint64 requiredId(const Json& object) {
    const std::optional<qint64> id = optionalInteger(object, "id");
    if (!id)
        throw typeError("id", "an integer");
    return *id;
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw typeError(key, "a flag");
    return value->get<bool>();
}

// A flag counts only when it is exactly true; another type still fails the answer.
bool flag(const Json& object, const char* key) {
    return optionalBool(object, key).value_or(false);
}

// Integers and reals alike, kept as a real.
std::optional<double> optionalNumber(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw typeError(key, "a number");
    return value->get<double>();
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object())
        throw TypeError(
            QStringLiteral("%1: %2 is not an object.").arg(kInvalid, QLatin1String(what)));
}

// Keys the client does not keep must still have their type.
void checkTexts(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        optionalText(object, key);
}

template <class Item> QList<Item> listOf(const Json& object, const char* key) {
    QList<Item> items;
    const Json* value = json::present(object, key);
    if (!value)
        return items;
    if (!value->is_array())
        throw typeError(key, "a list");
    items.reserve(qsizetype(value->size()));
    for (const Json& element : *value)
        items.append(Item::fromJson(element));
    return items;
}

} // namespace

ApprovalAttendanceItem ApprovalAttendanceItem::fromJson(const Json& json) {
    requireObject(json, "an attendance item");
    ApprovalAttendanceItem item;
    item.id = requiredId(json);
    item.userName = textOr(json, "user_name", item.userName);
    item.shiftId = optionalInteger(json, "shift_id").value_or(0);
    item.workDate = optionalText(json, "work_date");
    item.branchName = optionalText(json, "branch_name");
    item.branchRadiusM = optionalInteger(json, "branch_radius_m");
    item.deviceEnrolled = optionalBool(json, "device_enrolled");
    item.deviceName = optionalText(json, "device_name");
    item.action = optionalText(json, "action");
    item.occurredAt = optionalText(json, "occurred_at");
    item.locationStatus = optionalText(json, "location_status");
    item.latitude = optionalNumber(json, "latitude");
    item.longitude = optionalNumber(json, "longitude");
    item.locationAccuracy = optionalNumber(json, "location_accuracy");
    item.locationDistanceM = optionalInteger(json, "location_distance_m");
    item.outsideRadius = optionalBool(json, "outside_radius");
    item.kind = textOr(json, "kind", {});
    item.kindLabel = textOr(json, "kind_label", {});
    item.reason = textOr(json, "reason", item.reason);
    optionalInteger(json, "user_id");
    checkTexts(json, {"status", "created_at"});
    return item;
}

ApprovalProfileItem ApprovalProfileItem::fromJson(const Json& json) {
    requireObject(json, "a profile request");
    ApprovalProfileItem item;
    item.id = requiredId(json);
    item.userName = textOr(json, "user_name", item.userName);
    item.phone = optionalText(json, "phone");
    item.hasPortrait = flag(json, "has_portrait");
    item.hasIdFront = flag(json, "has_id_front");
    item.hasIdBack = flag(json, "has_id_back");
    item.isSelf = flag(json, "is_self");
    optionalInteger(json, "user_id");
    checkTexts(json, {"status", "portrait_url", "id_front_url", "id_back_url", "created_at"});
    return item;
}

ApprovalDeviceItem ApprovalDeviceItem::fromJson(const Json& json) {
    requireObject(json, "a device");
    ApprovalDeviceItem item;
    item.id = requiredId(json);
    item.name = textOr(json, "name", item.name);
    item.userName = textOr(json, "user_name", item.userName);
    item.status = textOr(json, "status", item.status);
    item.unlinkRequested = flag(json, "unlink_requested");
    item.unlinkReason = optionalText(json, "unlink_reason");
    optionalInteger(json, "user_id");
    checkTexts(json, {"approved_at", "revoked_at", "created_at"});
    return item;
}

ApprovalsData ApprovalsData::fromJson(const Json& json) {
    requireObject(json, "the answer");
    ApprovalsData data;
    data.devices = listOf<ApprovalDeviceItem>(json, "devices");
    data.profileRequests = listOf<ApprovalProfileItem>(json, "profile_requests");
    data.attendanceRequests = listOf<ApprovalAttendanceItem>(json, "attendance_requests");
    if (const Json* counts = json::present(json, "counts")) {
        requireObject(*counts, "\"counts\"");
        data.pendingDevices = optionalInteger(*counts, "pending_devices").value_or(0);
        data.pendingProfiles = optionalInteger(*counts, "pending_profiles").value_or(0);
        data.pendingAttendance = optionalInteger(*counts, "pending_attendance").value_or(0);
    }
    data.hasMore = flag(json, "has_more");
    return data;
}
