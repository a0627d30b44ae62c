#pragma once

#include "attendance/optical_image.h"
#include "attendance/optical_proof.h"
#include "platform/barcode.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The proof text: "TV2:" and the envelope's 39 bytes in URL-safe Base64, 56 characters,
// for QR Code and Code 128.

// Fails as OpticalProofEnvelope::toBytes.
QString encodeStandardStationCode(const OpticalProofEnvelope& envelope);

// Exactly the 56-character form, prefix in upper case, no white space trimmed. Unlike the
// byte and hex readers this refuses window 0: a live station never shows the epoch's first
// window, so such a text is not a real proof. Never fails; none for anything else.
std::optional<OpticalProofEnvelope> parseStandardStationCode(QStringView text);

// A live station token in one of its printed forms: 24 hex digits, "tuvani:" and 24 hex
// digits, or a link whose fragment is the percent-encoded Base64 of the prefixed form. Case
// does not matter anywhere; white space around the text is ignored. The 24 digits in
// lowercase, else none. Never fails.
std::optional<QString> extractStationToken(QStringView text);

// The QR Code or Code 128 search of one picture, shared by the live-token and proof readers.
// Each of the two orientations (unturned, then turned 90 degrees clockwise) is searched at
// most once, however many questions are asked.
class StandardCodeReading {
public:
    explicit StandardCodeReading(const OpticalImage& image);

    // The first text in either orientation that is a live token form.
    std::optional<QString> token();
    // The first text decoded in either orientation decides: its proof, or none.
    std::optional<OpticalProofEnvelope> proof();

private:
    const std::optional<QString>& text(int orientation);

    barcode::LuminanceImage upright_;
    std::array<std::optional<std::optional<QString>>, 2> texts_;
};

// A live station token from a barcode, or none.
std::optional<QString> readStandardStationToken(const OpticalImage& image);
// The proof of a barcode holding a proof text, or none.
std::optional<OpticalProofEnvelope> readStandardStationCode(const OpticalImage& image);
