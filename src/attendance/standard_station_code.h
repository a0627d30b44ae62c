#pragma once

#include "attendance/optical_proof.h"

#include <QString>
#include <QStringView>
#include <optional>

// The proof text: "TV2:" and the envelope's 39 bytes in URL-safe Base64, 56 characters,
// for QR Code and Code 128.

// Fails as OpticalProofEnvelope::toBytes.
QString encodeStandardStationCode(const OpticalProofEnvelope& envelope);

// Exactly the 56-character form, prefix in upper case, no white space trimmed. Unlike the
// byte and hex readers this refuses window 0: a live station never shows the epoch's first
// window, so such a text is not a real proof. Never fails; none for anything else.
std::optional<OpticalProofEnvelope> parseStandardStationCode(QStringView text);
