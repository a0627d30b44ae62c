#pragma once

#include "attendance/optical_proof.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// Signs the station's proof of every 15-second window with the station key, without any
// network. An immutable value: copies share one key, which nothing outside `sign` reads and
// which is wiped when the last copy goes.
class OpticalProofSigner {
public:
    static constexpr qint64 kWindowMilliseconds = 15'000;

    // `secret` is the key as 64 lowercase hex digits. ArgumentError "A 32-byte hexadecimal
    // station key is required." for anything else; the envelope's RangeError, naming the
    // field, for an id outside its range, so a bad station fails here and not at its first
    // proof. Neither message carries the secret.
    OpticalProofSigner(qint64 stationId, qint64 branchId, qint64 keyId, const QString& secret);

    qint64 stationId() const { return stationId_; }
    qint64 branchId() const { return branchId_; }
    qint64 keyId() const { return keyId_; }

    // The window holding an instant: its Unix milliseconds divided by 15,000, rounded down.
    static qint64 windowOf(const QDateTime& instant);

    // The signed proof of the window holding `now` (any zone; converted to UTC), sequence 0.
    // The same envelope for every instant of one window.
    OpticalProofEnvelope sign(const QDateTime& now) const;

private:
    struct Key {
        std::array<std::uint8_t, 32> bytes{};
        ~Key();
    };

    qint64 stationId_;
    qint64 branchId_;
    qint64 keyId_;
    std::shared_ptr<const Key> key_;
};
