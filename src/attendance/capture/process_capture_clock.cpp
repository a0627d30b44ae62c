/*
 * Fixes a start on the monotonic and the wall clock at construction, then reports each sample as
 * the milliseconds since that start together with the present wall time. Session id and start
 * values stay unchanged afterwards. The random ids come from here too.
 */
#include "attendance/capture/process_capture_clock.h"

#include "platform/crypto.h"

#include <chrono>

namespace {

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ProcessCaptureClock& ProcessCaptureClock::shared() {
    static ProcessCaptureClock clock;
    return clock;
}

ProcessCaptureClock::ProcessCaptureClock(Sources sources)
    : sources_(std::move(sources)) {
    // Sources are filled in before the first reading below, since calling an empty std::function
    // throws.
    if (!sources_.wallNow)
        sources_.wallNow = utcNow;
    if (!sources_.monotonicMs)
        sources_.monotonicMs = steadyMs;
    startMs_ = sources_.monotonicMs();
    sessionId_ = newCaptureId().remove(QLatin1Char('-'));
    wallStartedAt_ = sources_.wallNow();
}

CaptureClockSample ProcessCaptureClock::sample() const {
    const UtcInstant now = sources_.wallNow();
    const qint64 elapsed = sources_.monotonicMs() - startMs_;
    return CaptureClockSample{CaptureClock(sessionId_, elapsed, wallStartedAt_), now};
}

QString newCaptureId() {
    QByteArray bytes = crypto::randomBytes(16);
    // A random 0xA7 becomes 0x47 here, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}
