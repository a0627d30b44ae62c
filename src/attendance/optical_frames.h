#pragma once

#include "attendance/optical_proof.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

// An envelope cut into the seven ring frames a station cycles through. Each frame token is
// 12 bytes: the marker 0xA2, the first 4 bytes of the envelope's SHA-256, the index 0..6 and
// 6 envelope bytes (the last frame carries bytes 36..38 and three zeros).

constexpr int kOpticalFrameCount = 7;

// The seven tokens as 24 lowercase hex digits, index 0 first. Fails as
// OpticalProofEnvelope::toBytes.
QStringList encodeOpticalFrames(const OpticalProofEnvelope& envelope);

// Whether a token the readers returned is a ring frame ("a2", index byte below 7) rather
// than a live station token. Only 24 lowercase hex digits can be a frame, so a token that
// passes is always accepted by encodeLinkPayload.
bool isOfflineFrameToken(QStringView token);

// Gathers the frames of one envelope during one camera activation and gives it once. A
// frame of another digest starts over, so frames of the previous window shown during a
// change-over cannot mix into the new one. Not thread-safe; one per scanning run.
class OpticalFrameCollector {
public:
    // The 112 bits of one frame. The envelope when this frame completed a consistent set,
    // else none. Never fails.
    std::optional<OpticalProofEnvelope> add(const QList<int>& bits);

private:
    std::array<std::optional<std::array<char, 6>>, kOpticalFrameCount> parts_;
    std::optional<QByteArray> digestPrefix_;
    bool completed_ = false;
};
