/*
 * Turns a stored punch into JSON and back, and checks its device evidence. captureJson writes the
 * punch itself, toJson adds the sync state to it, and fromJson reads either form. Both directions
 * use the same status names, so a written status reads back as the same member. hasDeviceEvidence
 * compares the signed capture with the toJson form, which ties that check to the keys written
 * here.
 */
#include "attendance/attendance_operation.h"

#include "attendance/capture/capture_formats.h"
#include "attendance/capture/device_capture.h"
#include "shared/errors.h"

QString syncStatusName(AttendanceSyncStatus status) {
    switch (status) {
    case AttendanceSyncStatus::pending:
        return QStringLiteral("pending");
    case AttendanceSyncStatus::sending:
        return QStringLiteral("sending");
    case AttendanceSyncStatus::confirmed:
        return QStringLiteral("confirmed");
    case AttendanceSyncStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the four members, which then reads as pending.
    return QStringLiteral("pending");
}

// Searches by comparing with syncStatusName, so the spellings live in one place. The match is
// exact: "Pending" throws. A new member must also join the list in the loop, or its own name would
// be refused.
AttendanceSyncStatus syncStatusFromName(const QString& name) {
    for (auto status : {AttendanceSyncStatus::pending, AttendanceSyncStatus::sending,
                        AttendanceSyncStatus::confirmed, AttendanceSyncStatus::failed}) {
        if (syncStatusName(status) == name)
            return status;
    }
    throw ArgumentError(QStringLiteral("Unknown attendance sync status \"%1\".").arg(name));
}

namespace {

std::string stdText(const QString& text) {
    return text.toStdString();
}

// Being noreturn, it lets the readers below use the value right after their check.
[[noreturn]] void fieldTypeError(const char* key) {
    throw TypeError(QStringLiteral("Attendance operation field \"%1\" is missing or of the wrong "
                                   "type.")
                        .arg(QLatin1String(key)));
}

// An empty string passes; a JSON null does not, as it is not a string.
QString requiredText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        fieldTypeError(key);
    return QString::fromStdString(it->get<std::string>());
}

qint64 requiredInt(const Json& object, const char* key) {
    const auto it = object.find(key);
    const auto value = it == object.end() ? std::nullopt : jsonInt64(*it);
    if (!value)
        fieldTypeError(key);
    return *value;
}

// Absence gives nullopt, but a present value of another type is an error and is not treated as
// absent.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fieldTypeError(key);
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

// Leaves out everything that changes while the punch is retried, so a new status or retry count
// does not alter this output.
Json AttendanceOperation::captureJson() const {
    Json out = Json::object();
    out["id"] = stdText(id);
    out["user_id"] = userId;
    out["cafe_id"] = cafeId;
    out["station_id"] = stationId;
    out["branch_id"] = branchId;
    out["key_id"] = keyId;
    out["window_id"] = windowId;
    out["sequence"] = sequence;
    out["action"] = stdText(action);
    out["occurred_at"] = stdText(occurredAt);
    out["signature"] = stdText(signature);
    // Each device field is written on its own, so an operation holding just one of them keeps that
    // state through JSON.
    if (devicePayload)
        out["device_payload"] = stdText(*devicePayload);
    if (deviceSignature)
        out["device_signature"] = stdText(*deviceSignature);
    return out;
}

Json AttendanceOperation::toJson() const {
    Json out = captureJson();
    out["status"] = stdText(syncStatusName(status));
    out["retry_count"] = retryCount;
    if (receiptId)
        out["receipt_id"] = stdText(*receiptId);
    return out;
}

AttendanceOperation AttendanceOperation::fromJson(const Json& object) {
    if (!object.is_object())
        throw TypeError(QStringLiteral("An attendance operation must be a JSON object."));
    AttendanceOperation op;
    op.id = requiredText(object, "id");
    op.userId = requiredInt(object, "user_id");
    op.cafeId = requiredInt(object, "cafe_id");
    op.stationId = requiredInt(object, "station_id");
    op.branchId = requiredInt(object, "branch_id");
    op.keyId = requiredInt(object, "key_id");
    op.windowId = requiredInt(object, "window_id");
    op.sequence = requiredInt(object, "sequence");
    op.action = requiredText(object, "action");
    op.occurredAt = requiredText(object, "occurred_at");
    op.signature = requiredText(object, "signature");
    op.devicePayload = optionalText(object, "device_payload");
    op.deviceSignature = optionalText(object, "device_signature");
    // The sync fields may be missing, as in captureJson output; the struct's defaults then stand:
    // pending, 0 retries and no receipt.
    if (const auto status = optionalText(object, "status"))
        op.status = syncStatusFromName(*status);
    if (const Json* retries = json::present(object, "retry_count")) {
        const auto value = jsonInt64(*retries);
        if (!value)
            fieldTypeError("retry_count");
        op.retryCount = *value;
    }
    op.receiptId = optionalText(object, "receipt_id");
    return op;
}

AttendanceOperation AttendanceOperation::copyWith(AttendanceSyncStatus newStatus,
                                                  std::optional<qint64> newRetryCount,
                                                  std::optional<QString> newReceiptId) const {
    AttendanceOperation copy = *this;
    copy.status = newStatus;
    // Tests whether a count was given, not its value: with 2 stored, no argument keeps 2, 3 makes
    // it 3, and 0 resets it to 0.
    if (newRetryCount)
        copy.retryCount = *newRetryCount;
    if (newReceiptId)
        copy.receiptId = std::move(newReceiptId);
    return copy;
}

// Has three outcomes, which the upload run tells apart: false for a legacy punch, true for
// matching evidence, and an exception otherwise. Presence decides, not content, so an empty text
// still counts as a field.
bool AttendanceOperation::hasDeviceEvidence() const {
    if (!devicePayload && !deviceSignature)
        return false;
    if (devicePayload && deviceSignature) {
        // An error from parse passes straight to the caller, before the comparison.
        const DeviceCapture capture = DeviceCapture::parse(*devicePayload, *deviceSignature);
        if (capture.matchesProjection(toJson()))
            return true;
    }
    // Reached when just one device field is present, or when both are but the capture states a
    // different punch.
    throw FormatError(QStringLiteral("Device evidence does not match the operation."));
}
