#include "attendance/camera_pixels.h"

#include "shared/errors.h"

#include <algorithm>
#include <cmath>

namespace {

// Strides come from the camera, so all size arithmetic is done in 64 bits.
using Size = std::int64_t;

void validateChroma(const PixelPlane& plane, int width, int height) {
    const Size halfWidth = (Size(width) + 1) / 2;
    const Size halfHeight = (Size(height) + 1) / 2;
    const Size pixel = plane.bytesPerPixel;
    if (pixel < 1 || plane.bytesPerRow < (halfWidth - 1) * pixel + 1 ||
        Size(plane.bytes.size()) <
            (halfHeight - 1) * plane.bytesPerRow + (halfWidth - 1) * pixel + 1)
        throw FormatError("Truncated camera plane.");
}

// BT.601 video range in thousandths: l = 1.164 (Y − 16), red = l + 1.596 v, green =
// l − 0.392 u − 0.813 v, blue = l + 2.017 u with u = U − 128 and v = V − 128. Whole numbers
// keep the sums exact, so halves round away from zero without a library call; anything
// at or below 0 clamps to 0 whichever way it would round.
std::uint8_t channel(int thousandths) {
    if (thousandths <= 0)
        return 0;
    return std::uint8_t(std::min((thousandths + 500) / 1000, 255));
}

} // namespace

void PixelPlane::validate(int width, int height, int minPixelSize) const {
    if (bytesPerPixel < minPixelSize)
        throw FormatError("Truncated camera plane.");
    const Size need = minPixelSize + (Size(width) - 1) * bytesPerPixel;
    if (bytesPerRow < need || Size(bytes.size()) < need + (Size(height) - 1) * bytesPerRow)
        throw FormatError("Truncated camera plane.");
}

OpticalImage CameraPixels::toOpticalImage(int maxSide) const {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        throw FormatError("Invalid camera dimensions.");
    const bool bgra = format == u"bgra8888" && planes.size() == 1;
    if (bgra) {
        planes[0].validate(width, height, 4);
    } else if (format == u"yuv420" && planes.size() == 3) {
        planes[0].validate(width, height, 1);
        validateChroma(planes[1], width, height);
        validateChroma(planes[2], width, height);
    } else {
        throw FormatError("Unsupported camera format.");
    }

    const double scale = double(std::max(width, height)) / double(maxSide);
    int outWidth = width;
    int outHeight = height;
    if (scale > 1) {
        outWidth = int(std::floor(width / scale));
        outHeight = int(std::floor(height / scale));
    }
    if (outWidth < 1 || outWidth > OpticalImage::kMaxSide || outHeight < 1 ||
        outHeight > OpticalImage::kMaxSide)
        throw ArgumentError("Invalid optical image.");

    std::vector<int> columns(outWidth);
    for (int j = 0; j < outWidth; ++j)
        columns[j] = int(Size(j) * width / outWidth);

    std::vector<std::uint8_t> rgba(std::size_t(outWidth) * std::size_t(outHeight) * 4);
    std::uint8_t* out = rgba.data();
    if (bgra) {
        const PixelPlane& plane = planes[0];
        for (int i = 0; i < outHeight; ++i) {
            const std::uint8_t* row =
                plane.bytes.data() + (Size(i) * height / outHeight) * plane.bytesPerRow;
            for (int j = 0; j < outWidth; ++j, out += 4) {
                const std::uint8_t* p = row + Size(columns[j]) * plane.bytesPerPixel;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
            }
        }
    } else {
        const PixelPlane& yPlane = planes[0];
        const PixelPlane& uPlane = planes[1];
        const PixelPlane& vPlane = planes[2];
        // Copied to locals: the byte stores below could otherwise alias every field.
        const Size yStride = yPlane.bytesPerPixel;
        const Size uStride = uPlane.bytesPerPixel;
        const Size vStride = vPlane.bytesPerPixel;
        for (int i = 0; i < outHeight; ++i) {
            const Size fy = Size(i) * height / outHeight;
            const std::uint8_t* yRow = yPlane.bytes.data() + fy * yPlane.bytesPerRow;
            const std::uint8_t* uRow = uPlane.bytes.data() + (fy / 2) * uPlane.bytesPerRow;
            const std::uint8_t* vRow = vPlane.bytes.data() + (fy / 2) * vPlane.bytesPerRow;
            for (int j = 0; j < outWidth; ++j, out += 4) {
                const Size fx = columns[j];
                const int l = 1164 * (yRow[fx * yStride] - 16);
                const int u = uRow[(fx / 2) * uStride] - 128;
                const int v = vRow[(fx / 2) * vStride] - 128;
                out[0] = channel(l + 1596 * v);
                out[1] = channel(l - 392 * u - 813 * v);
                out[2] = channel(l + 2017 * u);
                out[3] = 255;
            }
        }
    }
    return OpticalImage(outWidth, outHeight, std::move(rgba));
}
