/*
 * Turns the JSON of an approvals answer into typed records and rejects one whose shape is wrong.
 * ApprovalsData::fromJson takes a whole answer: it checks the outer object, has each of the three
 * lists read as its record type, then adds the counts and the paging flag. All the parsers share
 * one constant reader, so a malformed value is reported the same way wherever it sits.
 */
#include "approvals/approvals_records.h"

#include "shared/json_reader.h"

namespace {

const json::Reader kReader(QStringLiteral("Invalid approvals response"));

} // namespace

ApprovalAttendanceItem ApprovalAttendanceItem::fromJson(const Json& json) {
    kReader.requireObject(json, "an attendance item");
    ApprovalAttendanceItem item;
    item.id = kReader.requiredId(json);
    // The record's own default is handed in as the fallback, so an absent user_name leaves the "—"
    // set in the header and the default is written in one place.
    item.userName = kReader.textOr(json, "user_name", item.userName);
    // A missing shift and a shift id of 0 look the same afterwards. The optional fields below keep
    // "not given" apart from a real value, such as outside_radius absent against false.
    item.shiftId = kReader.optionalInteger(json, "shift_id").value_or(0);
    item.workDate = kReader.optionalText(json, "work_date");
    item.branchName = kReader.optionalText(json, "branch_name");
    item.branchRadiusM = kReader.optionalInteger(json, "branch_radius_m");
    item.deviceEnrolled = kReader.optionalFlag(json, "device_enrolled");
    item.deviceName = kReader.optionalText(json, "device_name");
    item.action = kReader.optionalText(json, "action");
    item.occurredAt = kReader.optionalText(json, "occurred_at");
    item.locationStatus = kReader.optionalText(json, "location_status");
    item.latitude = kReader.optionalNumber(json, "latitude");
    item.longitude = kReader.optionalNumber(json, "longitude");
    item.locationAccuracy = kReader.optionalNumber(json, "location_accuracy");
    item.locationDistanceM = kReader.optionalInteger(json, "location_distance_m");
    item.outsideRadius = kReader.optionalFlag(json, "outside_radius");
    item.kind = kReader.textOr(json, "kind", {});
    item.kindLabel = kReader.textOr(json, "kind_label", {});
    item.reason = kReader.textOr(json, "reason", item.reason);
    // user_id, status and created_at are read for their type alone and their values dropped; a
    // wrong type in them still fails the answer.
    kReader.optionalInteger(json, "user_id");
    kReader.checkTexts(json, {"status", "created_at"});
    return item;
}

ApprovalProfileItem ApprovalProfileItem::fromJson(const Json& json) {
    kReader.requireObject(json, "a profile request");
    ApprovalProfileItem item;
    item.id = kReader.requiredId(json);
    item.userName = kReader.textOr(json, "user_name", item.userName);
    item.phone = kReader.optionalText(json, "phone");
    item.hasPortrait = kReader.flagOr(json, "has_portrait");
    item.hasIdFront = kReader.flagOr(json, "has_id_front");
    item.hasIdBack = kReader.flagOr(json, "has_id_back");
    item.isSelf = kReader.flagOr(json, "is_self");
    kReader.optionalInteger(json, "user_id");
    kReader.checkTexts(json,
                       {"status", "portrait_url", "id_front_url", "id_back_url", "created_at"});
    return item;
}

ApprovalDeviceItem ApprovalDeviceItem::fromJson(const Json& json) {
    kReader.requireObject(json, "a device");
    ApprovalDeviceItem item;
    item.id = kReader.requiredId(json);
    item.name = kReader.textOr(json, "name", item.name);
    item.userName = kReader.textOr(json, "user_name", item.userName);
    // Without a status the device stays "pending", for which isApproved() and isRevoked() are both
    // false.
    item.status = kReader.textOr(json, "status", item.status);
    item.unlinkRequested = kReader.flagOr(json, "unlink_requested");
    item.unlinkReason = kReader.optionalText(json, "unlink_reason");
    kReader.optionalInteger(json, "user_id");
    kReader.checkTexts(json, {"approved_at", "revoked_at", "created_at"});
    return item;
}

ApprovalsData ApprovalsData::fromJson(const Json& json) {
    kReader.requireObject(json, "the answer");
    ApprovalsData data;
    data.devices = kReader.listOf<ApprovalDeviceItem>(json, "devices");
    data.profileRequests = kReader.listOf<ApprovalProfileItem>(json, "profile_requests");
    data.attendanceRequests = kReader.listOf<ApprovalAttendanceItem>(json, "attendance_requests");
    // The counts are the server's own, not worked out from the lists: without "counts" all three
    // stay 0, even beside a list of five devices.
    if (const Json* counts = json::present(json, "counts")) {
        kReader.requireObject(*counts, "\"counts\"");
        data.pendingDevices = kReader.optionalInteger(*counts, "pending_devices").value_or(0);
        data.pendingProfiles = kReader.optionalInteger(*counts, "pending_profiles").value_or(0);
        data.pendingAttendance = kReader.optionalInteger(*counts, "pending_attendance").value_or(0);
    }
    data.hasMore = kReader.flagOr(json, "has_more");
    return data;
}
