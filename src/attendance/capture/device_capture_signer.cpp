/*
 * Builds the JSON payload of a punch, signs it with the device's secret and returns it inside a
 * pending operation. The operation repeats the payload's main values as plain fields, taken from
 * the same arguments, and a last check confirms that evidence and fields agree.
 */
#include "attendance/capture/device_capture_signer.h"

#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/errors.h"

DeviceCaptureSigner::DeviceCaptureSigner(AttendanceOutboxScope scope, LocalAttendanceDevice device)
    : scope_(std::move(scope))
    , device_(std::move(device)) {
    if (!device_.id || *device_.id <= 0 || !codecs::isHex(device_.secret, 64))
        throw ArgumentError(QStringLiteral("An enrolled device key is required."));
}

AttendanceOperation DeviceCaptureSigner::sign(const QString& action, const CaptureClock& clock,
                                              const QString& id, const CaptureLocation& location,
                                              UtcInstant occurredAt,
                                              const OpticalProofEnvelope& envelope) const {
    // Formatted once and used in both payload and operation, so the two texts cannot differ.
    const QString occurred = canonicalUtc(occurredAt);
    Json payload = Json::object();
    payload["v"] = 1;
    payload["id"] = id.toStdString();
    payload["cafe_id"] = scope_.cafeId();
    payload["user_id"] = scope_.userId();
    payload["device_id"] = *device_.id;
    payload["proof"] = envelope.toHex().toStdString();
    payload["action"] = action.toStdString();
    payload["occurred_at"] = occurred.toStdString();
    payload["clock"] = clock.toJson();
    payload["location"] = location.toJson();
    // The bytes are fixed here: the MAC covers exactly this text and the operation stores it.
    // Serialising again later could yield other bytes, and the MAC would no longer match.
    const QByteArray text = QByteArray::fromStdString(payload.dump());

    const QByteArray key = codecs::decodeHex(device_.secret);
    // The 64 hex digits of the secret give a 32-byte key. The label is read up to its terminating
    // zero, so 30 bytes precede the payload; the 32-byte result becomes 64 hex digits below.
    const QByteArray mac = crypto::hmacSha256(key, QByteArray(kDeviceCaptureMacLabel) + text);

    AttendanceOperation operation;
    operation.id = id;
    operation.userId = scope_.userId();
    operation.cafeId = scope_.cafeId();
    operation.stationId = envelope.stationId();
    operation.branchId = envelope.branchId();
    operation.keyId = envelope.keyId();
    operation.windowId = envelope.windowId();
    operation.sequence = envelope.sequence();
    operation.action = action;
    operation.occurredAt = occurred;
    operation.signature = envelope.signature();
    operation.devicePayload = QString::fromUtf8(text);
    operation.deviceSignature = QString::fromLatin1(mac.toHex());
    operation.status = AttendanceSyncStatus::pending;
    operation.retryCount = 0;
    // Runs last because it needs the finished fields, payload and signature.
    if (!operation.hasDeviceEvidence())
        throw FormatError(QStringLiteral("Device capture missing."));
    return operation;
}
