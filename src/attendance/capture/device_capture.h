#pragma once

#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_location.h"
#include "attendance/optical_proof.h"
#include "shared/json.h"

#include <QString>

// The device-capture payload of an offline punch, read back: who punched, where and when,
// at which station proof. The device id and clock sample are checked but not kept. Only the
// signature's form is checked here; its value is the service's business.
class DeviceCapture {
public:
    static constexpr int kMaxPayloadBytes = 4096;

    // Checks in a fixed order and raises the first failure: FormatError "Invalid device
    // capture envelope.", the JSON decoder's error, "Invalid capture object.", "Unexpected
    // capture fields.", "Invalid capture identity.", then the timestamp, clock and location
    // readers' errors (their range checks raise ArgumentError).
    static DeviceCapture parse(const QString& payload, const QString& signature);

    // Whether an operation's JSON states the same punch: id, owner, the proof's fields and
    // signature, action and the canonical occurred-at text. A missing key compares unequal.
    bool matchesProjection(const Json& operation) const;

    const QString& id() const { return id_; }
    const QString& action() const { return action_; }
    qint64 cafeId() const { return cafeId_; }
    qint64 userId() const { return userId_; }
    const OpticalProofEnvelope& proof() const { return proof_; }
    UtcInstant occurredAt() const { return occurredAt_; }
    const CaptureLocation& location() const { return location_; }

private:
    DeviceCapture(QString id, QString action, qint64 cafeId, qint64 userId,
                  OpticalProofEnvelope proof, UtcInstant occurredAt, CaptureLocation location);

    QString id_;
    QString action_;
    qint64 cafeId_;
    qint64 userId_;
    OpticalProofEnvelope proof_;
    UtcInstant occurredAt_;
    CaptureLocation location_;
};

// "^[a-zA-Z0-9_-]{1,128}$": the operation identifiers that capture records and the outbox
// accept.
bool isOperationId(QStringView text);
