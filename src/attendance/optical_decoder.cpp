/*
 * Decodes one frame in up to two passes, each converting the same pixels to an image of its own,
 * so the second conversion is paid for only when the ring gave nothing and barcodes are allowed.
 */
#include "attendance/optical_decoder.h"

#include "attendance/optical_reader.h"
#include "attendance/standard_station_code.h"
#include "platform/background_worker.h"

OpticalDecodeResult decode(const OpticalDecodeInput& input) {
    OpticalDecodeResult result;
    // The assignment is also the test: an empty optional leaves the token unset and lets the next
    // step run.
    if ((result.token = readOpticalToken(input.pixels.toOpticalImage(CameraPixels::kRingSide))))
        return result;
    if (!input.tryStandard)
        return result;
    // Averaged, not sampled: bars of one or two frame pixels survive the shrink.
    StandardCodeReading reading(input.pixels.toOpticalImage(CameraPixels::kStandardSide,
                                                            CameraPixels::Shrink::AreaAverage));
    if ((result.token = reading.token()))
        return result;
    result.proof = reading.proof();
    return result;
}

QFuture<OpticalDecodeResult> decodeInBackground(OpticalDecodeInput input) {
    return background::run([](const OpticalDecodeInput& in) { return decode(in); },
                           std::move(input));
}
