#pragma once

#include "attendance/camera_pixels.h"
#include "attendance/optical_proof.h"

#include <QFuture>
#include <QString>
#include <optional>

// The scan screen's per-frame decoder: the ring code first, then, when the screen allows it
// for this frame, QR Code and Code 128. Pure; nothing is kept between frames.

struct OpticalDecodeInput {
    CameraPixels pixels;
    // Barcodes cost far more than the ring, so the screen allows them only now and then.
    bool tryStandard = false;
};

// At most one is set. `token` is 24 lowercase hex digits: a ring frame token or a live
// station token (tell them apart with isOfflineFrameToken).
struct OpticalDecodeResult {
    std::optional<OpticalProofEnvelope> proof;
    std::optional<QString> token;
};

// A ring code wins over a barcode in the same frame, and a live token over a proof text.
// Raises the conversion errors of CameraPixels::toOpticalImage; every miss is an empty
// result.
OpticalDecodeResult decode(const OpticalDecodeInput& input);

// decode in a new worker thread on the input it is given (the frame is moved or copied in,
// the result copied out); a conversion error arrives through the future.
QFuture<OpticalDecodeResult> decodeInBackground(OpticalDecodeInput input);
