#pragma once

#include "attendance/capture/capture_clock.h"
#include "attendance/capture/capture_formats.h"

#include <QString>
#include <functional>

// One reading of the process clock: the monotonic sample that goes into the evidence and the
// wall-clock time read with it, which becomes the punch time.
struct CaptureClockSample {
    CaptureClock clock;
    UtcInstant now;
};

// The monotonic clock that runs for the life of the process. Every sample of one run carries
// the same session id and wall start, so the service can order punches of one run even when
// the wall clock is moved meanwhile.
class ProcessCaptureClock {
public:
    struct Sources {
        std::function<UtcInstant()> wallNow; // empty: the system clock
        std::function<qint64()> monotonicMs; // empty: a steady clock
    };

    // The process's clock, made at its first use.
    static ProcessCaptureClock& shared();

    // A clock of its own over the given sources (tests move them by hand).
    explicit ProcessCaptureClock(Sources sources = {});

    CaptureClockSample sample() const;

    const QString& sessionId() const { return sessionId_; }
    UtcInstant wallStartedAt() const { return wallStartedAt_; }

private:
    Sources sources_;
    qint64 startMs_;
    QString sessionId_;
    UtcInstant wallStartedAt_;
};

// A random version-4 UUID in its 36-character lowercase form.
QString newCaptureId();
