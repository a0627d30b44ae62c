#pragma once

#include "attendance/optical_image.h"

#include <QString>
#include <cstdint>
#include <vector>

// One plane of a camera frame, owned by value so the hand-over to the decoder's worker is a
// plain copy.
struct PixelPlane {
    std::vector<std::uint8_t> bytes;
    int bytesPerRow = 0;
    // Already resolved: 4 for a BGRA frame and 1 otherwise when the camera reports none.
    int bytesPerPixel = 1;

    // FormatError "Truncated camera plane." unless the plane holds width × height pixels of
    // at least minPixelSize bytes each at its strides.
    void validate(int width, int height, int minPixelSize) const;
};

// A camera frame as the stream delivers it: "bgra8888" (one plane, bytes blue, green, red,
// alpha) or "yuv420" (Y, U, V planes; U and V at half resolution both ways, any pixel stride,
// so interleaved chroma planes work too).
struct CameraPixels {
    static constexpr int kMaxSide = 4096;
    static constexpr int kRingSide = 640;
    static constexpr int kStandardSide = 1440;

    int width = 0;
    int height = 0;
    QString format;
    std::vector<PixelPlane> planes;

    // How a frame larger than maxSide is brought down to size.
    enum class Shrink {
        // Output pixel (j, i) is frame pixel (j × width div outWidth, i × height div
        // outHeight): cheapest, and what the ring search is tuned to.
        Nearest,
        // Every output pixel is the mean of the frame area it covers, partly covered pixels
        // weighed by their share, rounded to the nearest with halves up. Bars of one or two
        // pixels stay bars instead of vanishing or doubling, which barcodes need.
        AreaAverage,
    };

    // Scaled so the longer side is at most maxSide. FormatError "Invalid camera dimensions.",
    // "Unsupported camera format." or "Truncated camera plane." for a frame that cannot be
    // read; ArgumentError "Invalid optical image." when a side scales down to nothing (or
    // maxSide allows more than an OpticalImage holds). A frame that fits is copied as it is
    // either way.
    OpticalImage toOpticalImage(int maxSide = kRingSide, Shrink shrink = Shrink::Nearest) const;

private:
    // A validated frame's row y as red, green, blue bytes, width pixels.
    void convertRow(int y, std::uint8_t* rgb) const;
    OpticalImage averaged(int outWidth, int outHeight) const;
};
