#pragma once

#include "attendance/capture/capture_formats.h"
#include "shared/json.h"

#include <QString>

// One sample of the process's monotonic capture clock: which run of the clock (its session
// id and wall-clock start) and how far it had run.
class CaptureClock {
public:
    static constexpr qint64 kMaxElapsedMs = 9'007'199'254'740'991; // 2^53 - 1

    // ArgumentError "Invalid process clock evidence." for a session id that is not 32
    // lowercase hex digits or an elapsed time outside 0..2^53-1.
    CaptureClock(QString sessionId, qint64 elapsedMs, UtcInstant wallStartedAt);

    const QString& sessionId() const { return sessionId_; }
    qint64 elapsedMs() const { return elapsedMs_; }
    UtcInstant wallStartedAt() const { return wallStartedAt_; }

    Json toJson() const;
    static CaptureClock fromJson(const Json& object);

    bool operator==(const CaptureClock&) const = default;

private:
    QString sessionId_;
    qint64 elapsedMs_;
    UtcInstant wallStartedAt_;
};
