#include "attendance/camera_pixels.h"

#include "shared/errors.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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
// at or below 0 clamps to 0 whichever way it would round. Clamped before the division,
// which then is unsigned and cheap, and without a branch: bars flip between black and white
// every few pixels.
inline std::uint8_t channel(int thousandths) {
    return std::uint8_t(unsigned(std::clamp(thousandths + 500, 0, 255999)) / 1000u);
}

// The chroma terms of one U, V pair, shared by the pixels it covers.
struct Chroma {
    int red;
    int green;
    int blue;
};

inline Chroma chromaOf(int u, int v) {
    u -= 128;
    v -= 128;
    return {1596 * v, -392 * u - 813 * v, 2017 * u};
}

inline void yuvToRgb(int y, Chroma c, std::uint8_t* out) {
    const int l = 1164 * (y - 16);
    out[0] = channel(l + c.red);
    out[1] = channel(l + c.green);
    out[2] = channel(l + c.blue);
}

// The frame pixels that the output pixels along one axis cover, with their shares. Frame
// pixel s spans [s × out, (s + 1) × out) and output pixel k spans [k × in, (k + 1) × in), both
// divided by gcd(in, out): every share is a whole number and the shares of one output pixel
// add up to `total`. Each output pixel has `width` slots; unused ones repeat its last pixel
// with share 0, so the loops over them have a fixed length.
struct Taps {
    std::vector<int> pixels;
    std::vector<std::uint32_t> shares;
    int width = 0;
    std::uint32_t total = 0;

    Taps(int in, int out) {
        const int common = std::gcd(in, out);
        const Size unitIn = in / common;
        const Size unitOut = out / common;
        total = std::uint32_t(unitIn);
        const auto firstOf = [&](int k) { return Size(k) * unitIn / unitOut; };
        const auto endOf = [&](int k) { return (Size(k + 1) * unitIn + unitOut - 1) / unitOut; };
        for (int k = 0; k < out; ++k)
            width = std::max(width, int(endOf(k) - firstOf(k)));
        pixels.resize(std::size_t(out) * std::size_t(width));
        shares.resize(pixels.size());
        for (int k = 0; k < out; ++k) {
            const Size low = Size(k) * unitIn;
            const Size high = low + unitIn;
            for (int t = 0; t < width; ++t) {
                const Size pixel = std::min(firstOf(k) + t, endOf(k) - 1);
                const std::size_t slot = std::size_t(k) * std::size_t(width) + std::size_t(t);
                pixels[slot] = int(pixel);
                shares[slot] = firstOf(k) + t < endOf(k)
                                   ? std::uint32_t(std::min((pixel + 1) * unitOut, high) -
                                                   std::max(pixel * unitOut, low))
                                   : 0;
            }
        }
    }
};

// sums[k] += share × values[k], unrolled: at -O2 the compiler keeps this loop scalar.
void addScaled(std::uint32_t* __restrict sums, const std::uint8_t* __restrict values,
               std::size_t count, std::uint32_t share) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        sums[k] += share * values[k];
        sums[k + 1] += share * values[k + 1];
        sums[k + 2] += share * values[k + 2];
        sums[k + 3] += share * values[k + 3];
    }
    for (; k < count; ++k)
        sums[k] += share * values[k];
}

// floor(n / divisor) for the sums of the averaging, n ≤ 255 × divisor + divisor / 2 and
// divisor ≤ 2^24, as one multiply and a shift instead of a hardware division per channel:
// with m = ceil(2^56 / divisor) the product n × m stays below 2^64, and n × m / 2^56 exceeds
// n / divisor by less than n / 2^56 < 1 / divisor, too little to reach the next whole number.
class Divider {
public:
    explicit Divider(std::uint32_t divisor)
        : magic_(((std::uint64_t(1) << 56) + divisor - 1) / divisor) {}
    std::uint32_t operator()(std::uint32_t n) const {
        return std::uint32_t((std::uint64_t(n) * magic_) >> 56);
    }

private:
    std::uint64_t magic_;
};

} // namespace

void PixelPlane::validate(int width, int height, int minPixelSize) const {
    if (bytesPerPixel < minPixelSize)
        throw FormatError("Truncated camera plane.");
    const Size need = minPixelSize + (Size(width) - 1) * bytesPerPixel;
    if (bytesPerRow < need || Size(bytes.size()) < need + (Size(height) - 1) * bytesPerRow)
        throw FormatError("Truncated camera plane.");
}

OpticalImage CameraPixels::toOpticalImage(int maxSide, Shrink shrink) const {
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

    if (shrink == Shrink::AreaAverage && (outWidth != width || outHeight != height))
        return averaged(outWidth, outHeight);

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
                yuvToRgb(yRow[fx * yStride],
                         chromaOf(uRow[(fx / 2) * uStride], vRow[(fx / 2) * vStride]), out);
                out[3] = 255;
            }
        }
    }
    return OpticalImage(outWidth, outHeight, std::move(rgba));
}

void CameraPixels::convertRow(int y, std::uint8_t* rgb) const {
    // A local: the byte stores below could otherwise alias the field.
    const int width = this->width;
    if (format == u"bgra8888") {
        const PixelPlane& plane = planes[0];
        const Size stride = plane.bytesPerPixel;
        const std::uint8_t* p = plane.bytes.data() + Size(y) * plane.bytesPerRow;
        for (int x = 0; x < width; ++x, p += stride, rgb += 3) {
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
        }
        return;
    }
    const PixelPlane& yPlane = planes[0];
    const PixelPlane& uPlane = planes[1];
    const PixelPlane& vPlane = planes[2];
    const Size yStride = yPlane.bytesPerPixel;
    const Size uStride = uPlane.bytesPerPixel;
    const Size vStride = vPlane.bytesPerPixel;
    const std::uint8_t* yRow = yPlane.bytes.data() + Size(y) * yPlane.bytesPerRow;
    const std::uint8_t* uRow = uPlane.bytes.data() + Size(y / 2) * uPlane.bytesPerRow;
    const std::uint8_t* vRow = vPlane.bytes.data() + Size(y / 2) * vPlane.bytesPerRow;
    for (Size x = 0; x < width; x += 2, rgb += 6) {
        const Chroma c = chromaOf(uRow[(x / 2) * uStride], vRow[(x / 2) * vStride]);
        yuvToRgb(yRow[x * yStride], c, rgb);
        if (x + 1 < width)
            yuvToRgb(yRow[(x + 1) * yStride], c, rgb + 3);
    }
}

OpticalImage CameraPixels::averaged(int outWidth, int outHeight) const {
    const Taps across(width, outWidth);
    const Taps down(height, outHeight);
    // The two axes' totals multiply to at most 4096 × 4096, so with 255 per channel and the
    // half for rounding every sum fits 32 bits.
    const std::uint32_t total = across.total * down.total;
    const std::uint32_t half = total / 2;
    const Divider divide(total);
    const std::size_t rowValues = std::size_t(width) * 3;

    // Down first: the frame rows of one output row summed with their shares, so the work
    // across runs once per output row. Consecutive output rows share at most their boundary
    // row, so keeping the last converted one converts every frame row once.
    std::vector<std::uint8_t> frameRow(rowValues);
    int convertedRow = -1;
    std::vector<std::uint32_t> column(rowValues);
    std::vector<std::uint8_t> rgba(std::size_t(outWidth) * std::size_t(outHeight) * 4);
    std::uint8_t* out = rgba.data();
    for (int i = 0; i < outHeight; ++i) {
        std::fill(column.begin(), column.end(), 0u);
        for (int t = 0; t < down.width; ++t) {
            const std::size_t slot = std::size_t(i) * std::size_t(down.width) + std::size_t(t);
            const std::uint32_t share = down.shares[slot];
            if (share == 0)
                continue;
            if (down.pixels[slot] != convertedRow) {
                convertedRow = down.pixels[slot];
                convertRow(convertedRow, frameRow.data());
            }
            addScaled(column.data(), frameRow.data(), rowValues, share);
        }
        const int* pixels = across.pixels.data();
        const std::uint32_t* shares = across.shares.data();
        for (int j = 0; j < outWidth; ++j, out += 4) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (int t = 0; t < across.width; ++t, ++pixels, ++shares) {
                const std::uint32_t* in = column.data() + std::size_t(*pixels) * 3;
                r += *shares * in[0];
                g += *shares * in[1];
                b += *shares * in[2];
            }
            // Halves up, as everywhere in the conversion.
            out[0] = std::uint8_t(divide(r + half));
            out[1] = std::uint8_t(divide(g + half));
            out[2] = std::uint8_t(divide(b + half));
            out[3] = 255;
        }
    }
    return OpticalImage(outWidth, outHeight, std::move(rgba));
}
