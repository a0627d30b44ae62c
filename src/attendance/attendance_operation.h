#pragma once

#include "shared/json.h"

#include <QString>
#include <optional>

// The sync state of a stored punch. The order is fixed: the capture card maps members by
// position 0..3.
enum class AttendanceSyncStatus { pending, sending, confirmed, failed };

// "pending", "sending", "confirmed", "failed": the texts the outbox column and JSON hold.
QString syncStatusName(AttendanceSyncStatus status);
// ArgumentError for a text that names no member.
AttendanceSyncStatus syncStatusFromName(const QString& name);

// One offline punch as it waits for the server. A value: build it, copy it, never change it
// in place (copyWith makes the changed copies the outbox hands out).
struct AttendanceOperation {
    QString id;
    qint64 userId = 0;
    qint64 cafeId = 0;
    qint64 stationId = 0;
    qint64 branchId = 0;
    qint64 keyId = 0;
    qint64 windowId = 0;
    qint64 sequence = 0;
    QString action;
    QString occurredAt;
    QString signature;
    std::optional<QString> devicePayload;
    std::optional<QString> deviceSignature;
    AttendanceSyncStatus status = AttendanceSyncStatus::pending;
    qint64 retryCount = 0;
    std::optional<QString> receiptId;

    // Keys in field order; the device fields and "receipt_id" only when present.
    Json toJson() const;
    // toJson without "status", "retry_count" and "receipt_id": what the outbox seals and,
    // byte for byte, what the upload posts.
    Json captureJson() const;
    // TypeError for a missing or wrongly typed required field or a wrongly typed optional
    // one; ArgumentError for a "status" that names no member. Nothing is range-checked.
    static AttendanceOperation fromJson(const Json& object);

    // A copy with another status; retry count and receipt stay unless given, so a copy never
    // clears a receipt.
    AttendanceOperation copyWith(AttendanceSyncStatus newStatus,
                                 std::optional<qint64> newRetryCount = std::nullopt,
                                 std::optional<QString> newReceiptId = std::nullopt) const;

    // False for a legacy operation (neither device field). True when the signed capture
    // states this very punch; otherwise the capture reader's FormatError, or FormatError
    // "Device evidence does not match the operation.".
    bool hasDeviceEvidence() const;

    bool operator==(const AttendanceOperation&) const = default;
};

// A receipt of a confirmed punch that the service still holds for review.
inline bool isReviewReceipt(const std::optional<QString>& receipt) {
    return receipt && receipt->startsWith(QLatin1String("review:"));
}
