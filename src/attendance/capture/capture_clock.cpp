/*
 * Checks and converts one clock sample to and from JSON. Both ways of making a sample end in the
 * constructor, so its range checks also cover parsed input.
 */
#include "attendance/capture/capture_clock.h"

#include "shared/codecs.h"
#include "shared/errors.h"

CaptureClock::CaptureClock(QString sessionId, qint64 elapsedMs, UtcInstant wallStartedAt)
    : sessionId_(std::move(sessionId))
    , elapsedMs_(elapsedMs)
    , wallStartedAt_(wallStartedAt) {
    // Tests the members, since the sessionId parameter has already been moved from.
    if (!codecs::isHex(sessionId_, 32) || elapsedMs_ < 0 || elapsedMs_ > kMaxElapsedMs)
        throw ArgumentError(QStringLiteral("Invalid process clock evidence."));
}

Json CaptureClock::toJson() const {
    Json out = Json::object();
    out["session_id"] = sessionId_.toStdString();
    out["elapsed_ms"] = elapsedMs_;
    out["wall_started_at"] = canonicalUtc(wallStartedAt_).toStdString();
    return out;
}

CaptureClock CaptureClock::fromJson(const Json& object) {
    // Runs before the lookups because operator[] on a const object requires the key to exist.
    captureKeys(object, {"session_id", "elapsed_ms", "wall_started_at"});
    const auto elapsed = jsonInt64(object["elapsed_ms"]);
    if (!object["session_id"].is_string() || !elapsed)
        throw FormatError(QStringLiteral("Invalid process clock fields."));
    const UtcInstant started = captureUtc(object["wall_started_at"]);
    // Values of the right type but out of range surface here as the constructor's ArgumentError,
    // not as a FormatError.
    return CaptureClock(QString::fromStdString(object["session_id"].get<std::string>()), *elapsed,
                        started);
}
