/*
 * Builds repeatable inputs for tests that need an outbox scope, an environment or a signed
 * operation. One set of punch values fills both the operation's own fields and the JSON payload
 * stored inside it, so the two agree unless a test changes one afterwards. Time and randomness are
 * passed on as functions over shared state, so moving the clock also moves the time seen by
 * environments already made from it.
 */
#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/capture/capture_clock.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_location.h"
#include "attendance/optical_proof.h"
#include "attendance/outbox_environment.h"
#include "attendance/outbox_scope.h"
#include "shared/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

// Shared pieces of the outbox and capture tests: a settable clock, a counting random source,
// and signed operations that pass the outbox's checks.
namespace outboxTest {

using namespace std::chrono_literals;

inline UtcInstant at(qint64 unixMs) {
    return fromUnixMillis(unixMs);
}

// 2024-05-01T08:00:00.000Z
inline constexpr qint64 kT0 = 1'714'550'400'000;

// Copies share one instant through the pointer, and a function that captured the pointer keeps
// working after the clock object is gone.
struct FakeClock {
    std::shared_ptr<UtcInstant> current = std::make_shared<UtcInstant>(at(kT0));
    void set(qint64 unixMs) { *current = at(unixMs); }
    void advance(std::chrono::milliseconds by) { *current += by; }
    UtcInstant now() const { return *current; }
};

// Bytes 0, 1, 2, ... continuing across calls, so every draw differs and runs repeat.
inline std::function<QByteArray(int)> countingRandom() {
    // The counter is shared by copies of the returned function, so they continue one sequence: two
    // draws of 12 bytes give 0 to 11 and then 12 to 23.
    auto next = std::make_shared<unsigned char>(0);
    return [next](int count) {
        QByteArray out(count, '\0');
        for (int i = 0; i < count; ++i)
            out[i] = char((*next)++);
        return out;
    };
}

// Each call starts a new random sequence at zero, so two environments draw the same bytes. Handles
// that must not repeat each other's draws need to share one source instead.
inline OutboxEnvironment environment(const FakeClock& clock) {
    return OutboxEnvironment{[c = clock.current] { return *c; }, countingRandom()};
}

// The default ids equal those of a default Punch, so a default operation belongs to the default
// scope.
inline AttendanceOutboxScope scope(qint64 cafeId = 12, qint64 userId = 34,
                                   const char* origin = "https://store.example.com") {
    return AttendanceOutboxScope(QUrl(QString::fromLatin1(origin)), cafeId, userId);
}

inline const QString kProofSignature = QStringLiteral("000102030405060708090a0b0c0d0e0f");
inline const QString kDeviceSignature = QString(64, QLatin1Char('d'));

struct Punch {
    QString id = QStringLiteral("op-1");
    qint64 cafeId = 12;
    qint64 userId = 34;
    qint64 stationId = 7;
    qint64 branchId = 3;
    qint64 keyId = 5;
    qint64 windowId = 114'303'360;
    qint64 sequence = 0;
    QString action = QStringLiteral("in");
    QString occurredAt = QStringLiteral("2024-05-01T08:00:00.123Z");
    qint64 latitudeE7 = 245'678'901;
    qint64 longitudeE7 = 467'123'456;
};

inline OpticalProofEnvelope envelopeOf(const Punch& p) {
    return OpticalProofEnvelope(2, p.stationId, p.branchId, p.keyId, p.windowId, p.sequence,
                                kProofSignature);
}

inline Json payloadOf(const Punch& p) {
    Json payload = Json::object();
    payload["v"] = 1;
    payload["id"] = p.id.toStdString();
    payload["cafe_id"] = p.cafeId;
    payload["user_id"] = p.userId;
    payload["device_id"] = 99;
    payload["proof"] = envelopeOf(p).toHex().toStdString();
    payload["action"] = p.action.toStdString();
    payload["occurred_at"] = p.occurredAt.toStdString();
    // The clock is anchored one minute before kT0 and the location is taken at kT0, so both
    // precede the default occurredAt, 123 ms after kT0.
    payload["clock"] = CaptureClock(QString(32, QLatin1Char('a')), 1234, at(kT0 - 60'000)).toJson();
    payload["location"] =
        CaptureLocation::available(p.latitudeE7, p.longitudeE7, 15'000, at(kT0), false).toJson();
    return payload;
}

// An operation as the device signer makes it: both device fields, agreeing with the payload.
inline AttendanceOperation signedOperation(const Punch& p = {}) {
    AttendanceOperation op;
    op.id = p.id;
    op.userId = p.userId;
    op.cafeId = p.cafeId;
    op.stationId = p.stationId;
    op.branchId = p.branchId;
    op.keyId = p.keyId;
    op.windowId = p.windowId;
    op.sequence = p.sequence;
    op.action = p.action;
    op.occurredAt = p.occurredAt;
    op.signature = kProofSignature;
    // Made from the same Punch as the fields above. Changing a field of the finished operation
    // leaves this text as it was, and the two then disagree.
    op.devicePayload = json::dump(payloadOf(p));
    op.deviceSignature = kDeviceSignature;
    return op;
}

// Sets the id before building, so it also reaches the payload; assigning op.id afterwards would
// not.
inline AttendanceOperation signedOperation(const QString& id) {
    Punch p;
    p.id = id;
    return signedOperation(p);
}

} // namespace outboxTest
