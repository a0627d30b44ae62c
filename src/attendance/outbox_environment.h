#pragma once

#include "attendance/capture/capture_formats.h"
#include "platform/crypto.h"

#include <QByteArray>
#include <functional>

// The time and randomness the outbox and the device record draw on. Left empty they are the
// system clock and the secure random source; tests put a settable clock and fixed bytes in
// so leases, backoffs and sealed bytes can be checked without sleeping.
struct OutboxEnvironment {
    std::function<UtcInstant()> now;
    std::function<QByteArray(int)> randomBytes;

    UtcInstant currentTime() const { return now ? now() : utcNow(); }
    QByteArray random(int count) const {
        return randomBytes ? randomBytes(count) : crypto::randomBytes(count);
    }
};
