/*
 * Covers the camera side of the ring code in stages: raw camera planes to an RGBA OpticalImage,
 * then anchor search, homography, sampling and decoding, and finally the token. The conversion
 * tests compare each result with integer arithmetic or a formula worked out in the test itself.
 * The round-trip tests paint the seven frames of an envelope into a scene, turn it into camera
 * planes, read the tokens back and pass them to a collector until it returns the envelope. The
 * remaining tests take one stage at a time and place inputs on both sides of its limits. Random
 * inputs come from fixed seeds.
 */
#include "attendance/camera_pixels.h"
#include "attendance/homography.h"
#include "attendance/link_payload.h"
#include "attendance/optical_anchors.h"
#include "attendance/optical_decoder.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_reader.h"
#include "optical_scene.h"
#include "shared/errors.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <functional>
#include <random>

using station_codes::str;

namespace {

// ---- Conversion of camera frames ---------------------------------------------------------

CameraPixels solidBgra(int width, int height, int padding = 0) {
    // The plane is exactly bytesPerRow × height long, with no spare bytes, so removing a single
    // byte makes it too short. The padding bytes get the same value as the pixels.
    CameraPixels frame{width, height, QStringLiteral("bgra8888"), {}};
    PixelPlane plane;
    plane.bytesPerPixel = 4;
    plane.bytesPerRow = width * 4 + padding;
    plane.bytes.assign(std::size_t(plane.bytesPerRow) * std::size_t(height), 0x80);
    frame.planes.push_back(std::move(plane));
    return frame;
}

CameraPixels solidYuv(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    // Chroma sizes round up, so an odd last column or row still has a sample: 5 × 3 pixels need 3
    // × 2 chroma samples.
    const int hw = (width + 1) / 2, hh = (height + 1) / 2;
    CameraPixels frame{width, height, QStringLiteral("yuv420"), {}};
    frame.planes.push_back(
        PixelPlane{std::vector<std::uint8_t>(std::size_t(width) * height, y), width, 1});
    frame.planes.push_back(PixelPlane{std::vector<std::uint8_t>(std::size_t(hw) * hh, u), hw, 1});
    frame.planes.push_back(PixelPlane{std::vector<std::uint8_t>(std::size_t(hw) * hh, v), hw, 1});
    return frame;
}

struct BadFrame {
    const char* name;
    // Changes a frame that would otherwise be accepted, so the message belongs to that single
    // change.
    std::function<void(CameraPixels&)> damage;
    // Picks the frame to damage: "yuv" gives the three-plane frame and any other text the BGRA
    // one.
    const char* yuvOrBgra;
    const char* message;
};

class CameraPixelsRefusal : public ::testing::TestWithParam<BadFrame> {};

TEST_P(CameraPixelsRefusal, NamesWhatIsWrong) {
    const BadFrame& bad = GetParam();
    CameraPixels frame =
        std::string(bad.yuvOrBgra) == "yuv" ? solidYuv(64, 48, 100, 128, 128) : solidBgra(64, 48);
    bad.damage(frame);
    try {
        frame.toOpticalImage();
        FAIL() << "accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(str(error.message()), bad.message);
    }
}

// The values sit one step past a limit where there is one. Sides of 4097 exceed 4096, a BGRA row
// of 255 bytes is one short of 64 × 4, and a chroma row of 31 is one short of the 32 samples a
// width of 64 needs. A pixel stride of 3 cannot hold a four-byte BGRA pixel.
INSTANTIATE_TEST_SUITE_P(
    Frames, CameraPixelsRefusal,
    ::testing::Values(
        BadFrame{"ZeroWidth", [](CameraPixels& f) { f.width = 0; }, "bgra",
                 "Invalid camera dimensions."},
        BadFrame{"TooWide", [](CameraPixels& f) { f.width = 4097; }, "bgra",
                 "Invalid camera dimensions."},
        BadFrame{"TooHigh", [](CameraPixels& f) { f.height = 4097; }, "yuv",
                 "Invalid camera dimensions."},
        BadFrame{"Nv21", [](CameraPixels& f) { f.format = QStringLiteral("nv21"); }, "yuv",
                 "Unsupported camera format."},
        BadFrame{"BgraWithTwoPlanes", [](CameraPixels& f) { f.planes.push_back(f.planes[0]); },
                 "bgra", "Unsupported camera format."},
        BadFrame{"YuvWithTwoPlanes", [](CameraPixels& f) { f.planes.pop_back(); }, "yuv",
                 "Unsupported camera format."},
        BadFrame{"BgraOneByteShort", [](CameraPixels& f) { f.planes[0].bytes.pop_back(); }, "bgra",
                 "Truncated camera plane."},
        BadFrame{"BgraRowStrideTooSmall", [](CameraPixels& f) { f.planes[0].bytesPerRow -= 1; },
                 "bgra", "Truncated camera plane."},
        BadFrame{"BgraPixelStrideThree", [](CameraPixels& f) { f.planes[0].bytesPerPixel = 3; },
                 "bgra", "Truncated camera plane."},
        BadFrame{"LumaOneByteShort", [](CameraPixels& f) { f.planes[0].bytes.pop_back(); }, "yuv",
                 "Truncated camera plane."},
        BadFrame{"VOneByteShort", [](CameraPixels& f) { f.planes[2].bytes.pop_back(); }, "yuv",
                 "Truncated camera plane."},
        BadFrame{"UPixelStrideZero", [](CameraPixels& f) { f.planes[1].bytesPerPixel = 0; }, "yuv",
                 "Truncated camera plane."},
        BadFrame{"URowStrideTooSmall", [](CameraPixels& f) { f.planes[1].bytesPerRow = 31; }, "yuv",
                 "Truncated camera plane."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraPixels, ScalesTheLongerSideDownToTheLimit) {
    // With no argument the longer side is limited to 640, so 1280 × 720 is halved.
    const OpticalImage small = solidBgra(1280, 720).toOpticalImage();
    EXPECT_EQ(small.width(), 640);
    EXPECT_EQ(small.height(), 360);
    const OpticalImage standard = solidBgra(1280, 720).toOpticalImage(CameraPixels::kStandardSide);
    EXPECT_EQ(standard.width(), 1280);
    EXPECT_EQ(standard.height(), 720);
    // The limit applies to the longer side even when that is the height: 1080 × 1440 / 1920 = 810.
    const OpticalImage portrait = solidYuv(1080, 1920, 16, 128, 128).toOpticalImage(1440);
    EXPECT_EQ(portrait.width(), 810);
    EXPECT_EQ(portrait.height(), 1440);
}

TEST(CameraPixels, AFrameScaledToNothingIsNoOpticalImage) {
    try {
        // Both sides pass the camera limits, but the height becomes 4 × 640 / 4096 = 0.625, which
        // is cut to 0. The refusal therefore comes from the image and not from the check on camera
        // dimensions.
        solidBgra(4096, 4).toOpticalImage();
        FAIL() << "accepted";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(str(error.message()), "Invalid optical image.");
    }
}

TEST(CameraPixels, BgraIsReadNearestNeighbourAcrossPaddedRows) {
    // Every source pixel carries its own coordinates, so any off-by-one in the strides or in
    // the nearest-neighbour pick shows as a wrong value.
    const int width = 1000, height = 300, padding = 24;
    CameraPixels frame = solidBgra(width, height, padding);
    auto& plane = frame.planes[0];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = plane.bytes.data() + std::size_t(y) * plane.bytesPerRow + x * 4;
            // x runs to 999 and needs two bytes, the low one in blue and the high one in red. The
            // alpha of 7 must not survive, since the image is expected to be opaque.
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x >> 8), p[3] = 7;
        }
    const OpticalImage image = frame.toOpticalImage();
    ASSERT_EQ(image.width(), 640);
    ASSERT_EQ(image.height(), 192);
    for (int i = 0; i < image.height(); i += 7)
        for (int j = 0; j < image.width(); j += 5) {
            // Integer division picks the source pixel: output column 5 reads column 5 × 1000 / 640
            // = 7, and output row 7 reads row 7 × 300 / 192 = 10.
            const int fx = j * width / 640, fy = i * height / 192;
            const std::uint8_t* p = image.pixel(j, i);
            // Red and blue change places on the way from BGRA to RGBA, so the high byte of x,
            // stored third, is now first.
            ASSERT_EQ(p[0], std::uint8_t(fx >> 8));
            ASSERT_EQ(p[1], std::uint8_t(fy));
            ASSERT_EQ(p[2], std::uint8_t(fx));
            ASSERT_EQ(p[3], 255);
        }
}

TEST(CameraPixels, VideoRangeBlackAndWhiteReachTheEnds) {
    // Luma 16 is video black and 235 video white: (235 - 16) × 1.164 = 254.9, which rounds to 255.
    // Chroma 128 is neutral and adds nothing.
    const OpticalImage black = solidYuv(8, 8, 16, 128, 128).toOpticalImage();
    const OpticalImage white = solidYuv(8, 8, 235, 128, 128).toOpticalImage();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(black.pixel(3, 3)[c], 0);
        EXPECT_EQ(white.pixel(3, 3)[c], 255);
    }
    // Saturated chroma clamps instead of wrapping.
    const OpticalImage red = solidYuv(8, 8, 81, 90, 255).toOpticalImage();
    // Red comes to 65 × 1.164 + 127 × 1.596, about 278, and green to about -13. Cast straight to a
    // byte, both would wrap to a wrong colour.
    EXPECT_EQ(red.pixel(0, 0)[0], 255);
    EXPECT_EQ(red.pixel(0, 0)[1], 0);
}

TEST(CameraPixels, ExactHalvesRoundAwayFromZero) {
    // Frames whose red channel (l + 1.596 v) or luminance is exactly n + 0.5, where floating
    // point could land on either side: they must give n + 1.
    int ties = 0;
    for (int y = 16; y < 236 && ties < 20; ++y)
        for (int v = 0; v < 256 && ties < 20; ++v) {
            // The red value in thousandths, kept as an integer so that a tie can be recognised
            // exactly. A sum of 1500 would mean 1.5 and must give 2. Sums above 254000 are skipped
            // so that clamping at 255 plays no part.
            const int thousandths = 1164 * (y - 16) + 1596 * (v - 128);
            if (thousandths <= 0 || thousandths % 1000 != 500 || thousandths > 254000)
                continue;
            ++ties;
            const OpticalImage image =
                solidYuv(2, 2, std::uint8_t(y), 128, std::uint8_t(v)).toOpticalImage();
            EXPECT_EQ(image.pixel(0, 0)[0], thousandths / 1000 + 1) << y << "," << v;
        }
    // Without this the test would also pass if the search found no tie and compared nothing.
    EXPECT_GT(ties, 0);

    ties = 0;
    for (int r = 0; r < 256 && ties < 20; ++r)
        for (int g = 0; g < 256 && ties < 20; ++g) {
            const int b = 0;
            // The luminance weights 0.2126, 0.7152 and 0.0722 scaled by 10000, again to find the
            // ties in integers. Blue stays 0 since red and green alone give enough of them.
            const int tenThousandths = 2126 * r + 7152 * g + 722 * b;
            if (tenThousandths % 10000 != 5000)
                continue;
            ++ties;
            const OpticalImage image(1, 1,
                                     {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255});
            EXPECT_EQ(image.luminance()[0], tenThousandths / 10000 + 1) << r << "," << g;
        }
    EXPECT_GT(ties, 0);
}

TEST(CameraPixels, YuvConversionFollowsTheFormulaForAnyTriple) {
    // Random Y per pixel and U, V per 2 × 2 block, checked against the formula as written.
    std::mt19937 random(11);
    // Draws int and narrows afterwards, because the standard does not allow a character-sized type
    // for uniform_int_distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    const int w = 128, h = 128;
    CameraPixels frame = solidYuv(w, h, 0, 0, 0);
    for (auto& plane : frame.planes)
        for (auto& b : plane.bytes)
            b = std::uint8_t(byte(random));
    const OpticalImage image = frame.toOpticalImage();
    // Rounds before it clamps and clamps before it narrows. Narrowing first would wrap values
    // outside 0 to 255.
    const auto channel = [](double value) {
        return std::uint8_t(std::clamp(std::round(value), 0.0, 255.0));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double l = (frame.planes[0].bytes[y * w + x] - 16) * 1.164;
            // Each chroma sample serves a 2 × 2 block, hence the halved coordinates. Both sides
            // are even here, so w / 2 is the exact row length of the chroma planes.
            const int u = frame.planes[1].bytes[(y / 2) * (w / 2) + x / 2] - 128;
            const int v = frame.planes[2].bytes[(y / 2) * (w / 2) + x / 2] - 128;
            const std::uint8_t* p = image.pixel(x, y);
            const double expected[] = {l + 1.596 * v, l - 0.392 * u - 0.813 * v, l + 2.017 * u};
            for (int c = 0; c < 3; ++c) {
                // Exact ties are the test above; floating point cannot tell them here.
                if (std::abs(std::abs(expected[c] - std::trunc(expected[c])) - 0.5) < 1e-6)
                    continue;
                ASSERT_EQ(p[c], channel(expected[c])) << x << "," << y << " channel " << c;
            }
        }
}

TEST(CameraPixels, ChromaIsTakenFromTheHalfResolutionSample) {
    // Odd sizes: the last chroma column and row serve a single luma pixel.
    CameraPixels frame = solidYuv(5, 3, 128, 128, 128);
    frame.planes[2].bytes[1 * 3 + 2] = 200; // V at chroma (2, 1) covers pixel (4, 2)
    const OpticalImage image = frame.toOpticalImage();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool tinted = x == 4 && y == 2;
            // Neutral chroma leaves red at 112 × 1.164, about 130. V = 200 adds 72 × 1.596, about
            // 115, and takes it to about 245, so 200 separates the two clearly.
            EXPECT_EQ(image.pixel(x, y)[0] > 200, tinted) << x << "," << y;
        }
}

// ---- Area-averaged shrinking, for the barcode search --------------------------------------

using Shrink = CameraPixels::Shrink;

// The mean of the frame area each output pixel covers, from the frame converted pixel by
// pixel at full size, worked out for each output pixel on its own in exact integers: frame
// pixel x spans [x × outWidth, (x + 1) × outWidth) and output pixel j spans
// [j × width, (j + 1) × width).
OpticalImage coveredMeans(const OpticalImage& full, int outWidth, int outHeight) {
    using Int = std::int64_t;
    const Int w = full.width(), h = full.height();
    // The length shared by a frame pixel and an output pixel on the common scale. Shrinking 4
    // pixels to 3, frame pixel 1 spans 3 to 6 and the outputs span 0 to 4 and 4 to 8, so it gives
    // 1 to output 0 and 2 to output 1.
    const auto overlap = [](Int pixel, Int out, Int k, Int in) {
        return std::min((pixel + 1) * out, (k + 1) * in) - std::max(pixel * out, k * in);
    };
    std::vector<std::uint8_t> rgba;
    for (Int i = 0; i < outHeight; ++i)
        for (Int j = 0; j < outWidth; ++j) {
            Int sum[3] = {0, 0, 0};
            // Starts at the first frame row that reaches into the output row and stops before the
            // first one past its end, so every overlap taken is positive. The column loop works
            // the same way.
            for (Int y = i * h / outHeight; y * outHeight < (i + 1) * h; ++y)
                for (Int x = j * w / outWidth; x * outWidth < (j + 1) * w; ++x) {
                    const Int weight = overlap(x, outWidth, j, w) * overlap(y, outHeight, i, h);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += weight * full.pixel(int(x), int(y))[c];
                }
            // The overlaps add up to w across and h down, so the weights of every output pixel
            // total w × h.
            const Int total = w * h;
            // Adds half the divisor before dividing, which rounds halves up. With sum 255 and
            // total 2 this is (510 + 2) / 4 = 128.
            for (int c = 0; c < 3; ++c)
                rgba.push_back(std::uint8_t((2 * sum[c] + total) / (2 * total)));
            rgba.push_back(255);
        }
    return OpticalImage(outWidth, outHeight, std::move(rgba));
}

struct ShrinkCase {
    const char* name;
    int width;
    int height;
    bool yuv;
    int maxSide;
    int padding;
    // Distance in bytes between neighbouring chroma samples: 1 for packed planes, 2 for samples
    // with a gap byte between them. BGRA cases do not use it.
    int chromaStride;
};

class AreaAverage : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(AreaAverage, EveryOutputPixelIsTheMeanOfTheAreaItCovers) {
    const ShrinkCase& test = GetParam();
    // Seeded from the frame size, so each case repeats the same bytes on every run.
    std::mt19937 random(std::uint32_t(test.width * 7919 + test.height));
    CameraPixels frame;
    if (test.yuv) {
        // Random bytes in every plane, at the strides and chroma layouts cameras use.
        const int hw = (test.width + 1) / 2, hh = (test.height + 1) / 2;
        const int chromaRow = hw * test.chromaStride + test.padding;
        frame = CameraPixels{test.width, test.height, QStringLiteral("yuv420"), {}};
        frame.planes.push_back(PixelPlane{
            std::vector<std::uint8_t>(std::size_t(test.width + test.padding) * test.height),
            test.width + test.padding, 1});
        for (int p = 0; p < 2; ++p)
            frame.planes.push_back(
                PixelPlane{std::vector<std::uint8_t>(std::size_t(chromaRow) * hh), chromaRow,
                           test.chromaStride});
        // Fills the row padding and the gaps between chroma samples with random bytes too, so that
        // a reader that strays into them gives a wrong mean.
        for (auto& plane : frame.planes)
            for (auto& b : plane.bytes)
                b = std::uint8_t(random());
    } else {
        frame = solidBgra(test.width, test.height, test.padding);
        for (auto& b : frame.planes[0].bytes)
            b = std::uint8_t(random());
    }
    // Used just for its size: both ways of shrinking must agree on the dimensions.
    const OpticalImage nearest = frame.toOpticalImage(test.maxSide);
    const OpticalImage averaged = frame.toOpticalImage(test.maxSide, Shrink::AreaAverage);
    ASSERT_EQ(averaged.width(), nearest.width());
    ASSERT_EQ(averaged.height(), nearest.height());
    // With the limit at the longer side nothing is shrunk, so this is the frame converted pixel by
    // pixel. The expected mean is therefore taken over converted RGB values, after their rounding
    // and clamping, and not over raw Y, U and V.
    const OpticalImage full = frame.toOpticalImage(std::max(test.width, test.height));
    const OpticalImage expected = coveredMeans(full, averaged.width(), averaged.height());
    for (int y = 0; y < averaged.height(); ++y)
        for (int x = 0; x < averaged.width(); ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(averaged.pixel(x, y)[c], expected.pixel(x, y)[c])
                    << x << "," << y << " channel " << c;
}

// The portrait case shrinks 13 × 29 to 2 × 6, since 13 × 6 / 29 is cut to 2, and so covers strong
// reduction with odd chroma sizes. The last case is already within the limit, where averaging must
// leave each pixel as converted.
INSTANTIATE_TEST_SUITE_P(
    CameraPixels, AreaAverage,
    ::testing::Values(
        // 4 : 3, the 1920-pixel frame brought to 1440: shares of 3 and 1 thirds.
        ShrinkCase{"BgraFourToThree", 1920, 12, false, 1440, 20, 1},
        ShrinkCase{"YuvFourToThreeInterleaved", 1920, 11, true, 1440, 64, 2},
        // Coprime sides: every share differs and the totals are at their largest.
        ShrinkCase{"BgraCoprime", 2047, 5, false, 1440, 0, 1},
        ShrinkCase{"YuvOddPortrait", 13, 29, true, 6, 3, 1},
        ShrinkCase{"BgraThirdOfTheSize", 300, 211, false, 100, 8, 1},
        ShrinkCase{"YuvFitsUnchanged", 640, 360, true, 1440, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraPixels, BarsOfOnePixelSurviveTheAveragedShrink) {
    // Alternate black and white columns, halved: nearest neighbour keeps only one colour
    // and the bars are gone; the average is the grey between, 127.5 rounded up.
    CameraPixels frame = solidBgra(2880, 4);
    auto& plane = frame.planes[0];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2880; ++x)
            for (int c = 0; c < 3; ++c)
                plane.bytes[std::size_t(y) * plane.bytesPerRow + std::size_t(x) * 4 +
                            std::size_t(c)] = x % 2 ? 255 : 0;
    const OpticalImage nearest = frame.toOpticalImage(1440);
    const OpticalImage averaged = frame.toOpticalImage(1440, Shrink::AreaAverage);
    ASSERT_EQ(averaged.width(), 1440);
    for (int x = 0; x < 1440; ++x) {
        // Output column x reads frame column 2x, which is even and therefore black.
        EXPECT_EQ(nearest.pixel(x, 1)[1], 0) << x;
        EXPECT_EQ(averaged.pixel(x, 1)[1], 128) << x;
    }
}

TEST(CameraPixels, TheLargestFrameAveragesWithoutOverflow) {
    // 4093 is prime: the shares do not cancel, so the sums of a white frame are at their
    // largest.
    const OpticalImage image =
        solidYuv(4093, 4093, 235, 128, 128).toOpticalImage(1440, Shrink::AreaAverage);
    // With weights that total 4093 × 4093, as in coveredMeans, a white channel sums to 255 ×
    // 16752649 = 4271925495. That is beyond a signed 32-bit integer and just below 2 to the power
    // 32, so doubling it for rounding needs 64 bits. Any mean other than 255 would show a lost
    // part.
    ASSERT_EQ(image.width(), image.height());
    for (int y = 0; y < image.height(); y += 97)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y)[0], 255) << x << "," << y;
}

} // namespace

namespace {

// ---- The ring code, drawn by the station's painter and read back -------------------------

const QString kLiveToken = QStringLiteral("0123456789abcdef01234567");

// Lists the corners clockwise from the top left, the same order as the perspective polygon in
// stationScene.
QPolygonF square(QPointF topLeft, double side) {
    return QPolygonF({topLeft, topLeft + QPointF(side, 0), topLeft + QPointF(side, side),
                      topLeft + QPointF(0, side)});
}

std::optional<QString> readFrame(const CameraPixels& frame) {
    return decode(OpticalDecodeInput{frame, false}).token;
}

enum class Layout { BgraPadded, Yuv420Planar, Yuv420Interleaved };
enum class View { Flat, Perspective, Rotated, Mirrored, Negative };

QSize frameSize(Layout layout) {
    // The planar layout uses a larger frame than the other two, so the round trip also covers a
    // second picture size.
    return layout == Layout::Yuv420Planar ? QSize(1920, 1080) : QSize(1280, 720);
}

// The ring as a phone sees a station screen: about 60 % of the frame height, off centre,
// tilted or turned, or seen in a mirror or with inverted exposure.
QImage stationScene(const QString& token, QSize size, View view, double phase) {
    QImage frame = optical_scene::scene(size);
    // In a 1280 × 720 frame the code is 432 pixels wide with its top left corner at (384, 180),
    // which leaves room for the tilted corners outside that square.
    const double side = 0.6 * size.height();
    const QPointF at(0.3 * size.width(), 0.25 * size.height());
    const QImage ring = optical_scene::ring(token, int(side), phase);
    switch (view) {
    case View::Perspective:
        optical_scene::place(
            frame, ring,
            QPolygonF({at + QPointF(0.1 * side, 0), at + QPointF(side, 0.12 * side),
                       at + QPointF(0.9 * side, 0.95 * side),
                       at + QPointF(-0.05 * side, 1.05 * side)}));
        break;
    case View::Rotated: {
        // 35° clockwise about the code's centre.
        QTransform turn;
        // QTransform applies the last call first: the square is moved so that its centre is the
        // origin, turned there, then moved to its place. In another order it would swing about a
        // different point.
        turn.translate(at.x() + side / 2, at.y() + side / 2)
            .rotate(35)
            .translate(-side / 2, -side / 2);
        optical_scene::place(frame, ring, turn.map(square(QPointF(0, 0), side)));
        break;
    }
    // Mirrored and negative views are painted flat here and changed further down.
    default:
        optical_scene::place(frame, ring, at);
    }
    // Mirrors the finished frame, background included, so the anchors run the other way round as
    // they would in a real mirror.
    if (view == View::Mirrored)
        frame = frame.mirrored(true, false);
    if (view == View::Negative)
        frame = optical_scene::negativeGreys(frame);
    return frame;
}

CameraPixels cameraFrame(const QImage& scene, Layout layout) {
    switch (layout) {
    case Layout::BgraPadded:
        return optical_scene::bgra(scene, 64);
    case Layout::Yuv420Planar:
        return optical_scene::yuv420(scene, 32, 1);
    case Layout::Yuv420Interleaved:
        return optical_scene::yuv420(scene, 128, 2);
    }
    // Reached only with a value outside the enumeration; the switch returns for all three layouts.
    return {};
}

class RingRoundTrip : public ::testing::TestWithParam<std::tuple<Layout, View>> {};

// The whole offline road on the camera side: seven frames of one envelope, painted at
// different points of the orbit animation, arrive in a shuffled order and the collector
// gives the envelope back on the seventh.
TEST_P(RingRoundTrip, SevenPaintedFramesGiveTheEnvelopeBack) {
    const auto [layout, view] = GetParam();
    // The view is below 16, so layout × 16 + view differs for each combination and each gets its
    // own seed.
    station_codes::EnvelopeGenerator envelopes(0x5eed + int(layout) * 16 + int(view));
    const OpticalProofEnvelope envelope = envelopes.next();
    const QStringList tokens = encodeOpticalFrames(envelope);
    std::vector<int> order{0, 1, 2, 3, 4, 5, 6};
    // Uses the engine that made the envelope, so one seed fixes both the envelope and the order.
    std::shuffle(order.begin(), order.end(), envelopes.engine());

    OpticalFrameCollector collector;
    std::optional<OpticalProofEnvelope> result;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const int index = order[n];
        // Moves the animation on by 0.29 per frame and wraps at 1: the phases begin 0.13, 0.42,
        // 0.71, and n = 4 is back at 0.29.
        const double phase = std::fmod(0.13 + 0.29 * double(n), 1.0);
        const auto token = readFrame(
            cameraFrame(stationScene(tokens[index], frameSize(layout), view, phase), layout));
        // Compares the token before the collector sees it, so a misread names the frame and phase.
        // Being an ASSERT, it also keeps the lines below from dereferencing an empty optional.
        ASSERT_EQ(token, tokens[index]) << "frame " << index << " at phase " << phase;
        ASSERT_TRUE(isOfflineFrameToken(*token));
        result = collector.add(encodeLinkPayload(*token));
        // The first six frames must give nothing, whatever order they came in.
        if (n + 1 < order.size())
            ASSERT_FALSE(result.has_value());
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, envelope);
}

std::string roundTripName(const ::testing::TestParamInfo<std::tuple<Layout, View>>& info) {
    // Indexed by the enumeration values, so both arrays must keep the order of Layout and View and
    // grow with them.
    static const char* layouts[] = {"BgraPadded", "Yuv420Planar", "Yuv420Interleaved"};
    static const char* views[] = {"Flat", "Perspective", "Rotated", "Mirrored", "Negative"};
    return std::string(layouts[int(std::get<0>(info.param))]) + views[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Camera, RingRoundTrip,
    ::testing::Combine(::testing::Values(Layout::BgraPadded, Layout::Yuv420Planar,
                                         Layout::Yuv420Interleaved),
                       ::testing::Values(View::Flat, View::Perspective, View::Rotated,
                                         View::Mirrored, View::Negative)),
    roundTripName);

TEST(OpticalReader, ALiveTokenInTheRingIsNoFrameToken) {
    const QImage scene = stationScene(kLiveToken, QSize(1280, 720), View::Perspective, 0.4);
    const auto token = readFrame(optical_scene::bgra(scene));
    // The reader accepts any valid token; telling live tokens from offline frames is left to
    // isOfflineFrameToken.
    ASSERT_EQ(token, kLiveToken);
    EXPECT_FALSE(isOfflineFrameToken(*token));
}

} // namespace

namespace {

// ---- Pieces of the reader ----------------------------------------------------------------

OpticalImage blankImage(int width, int height, QRgb colour = qRgb(10, 13, 18)) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = std::uint8_t(qRed(colour));
        rgba[i + 1] = std::uint8_t(qGreen(colour));
        rgba[i + 2] = std::uint8_t(qBlue(colour));
        rgba[i + 3] = 255;
    }
    return OpticalImage(width, height, std::move(rgba));
}

// Paints whole cells of the half-resolution search grid (2 × 2 pixels each).
OpticalImage withCells(const OpticalImage& image, int column, int row, int columns, int rows,
                       QRgb colour) {
    std::vector<std::uint8_t> rgba = image.rgba();
    // Cell (column, row) covers pixels 2 × column and 2 × column + 1 across, and the same
    // downwards. Nothing is clipped, so the rectangle must lie inside the image. The input image
    // stays unchanged because the pixels are copied first.
    for (int y = 2 * row; y < 2 * (row + rows); ++y)
        for (int x = 2 * column; x < 2 * (column + columns); ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t(y) * image.width() + x) * 4;
            p[0] = std::uint8_t(qRed(colour)), p[1] = std::uint8_t(qGreen(colour)),
            p[2] = std::uint8_t(qBlue(colour));
        }
    return OpticalImage(image.width(), image.height(), std::move(rgba));
}

OpticalImage opticalImageOf(const QImage& picture) {
    // Passes the largest allowed side, so that a picture within that limit keeps its own size.
    return optical_scene::bgra(picture).toOpticalImage(OpticalImage::kMaxSide);
}

const QRgb kRed = qRgb(255, 34, 34);

TEST(OpticalAnchors, KeepsTheFourLargestBlobsOfAColour) {
    // Red blobs of 10, 9, 8, 7 and 6 cells (columns of 2 cells wide), found left to right in
    // the order 6, 10, 8, 9, 7.
    OpticalImage image = blankImage(200, 100);
    const int sizes[] = {6, 10, 8, 9, 7};
    for (int i = 0; i < 5; ++i) {
        const int cells = sizes[i];
        // Two columns of cells / 2 rows, and an odd count gets one more cell below: 9 becomes four
        // rows of two plus one.
        image = withCells(image, 5 + 12 * i, 5, 2, cells / 2, kRed);
        if (cells % 2)
            image = withCells(image, 5 + 12 * i, 5 + cells / 2, 1, 1, kRed);
    }
    const auto anchors = findOpticalAnchors(image);
    const auto& red = anchors[int(AnchorColour::Red)];
    ASSERT_EQ(red.size(), 4u);
    // Centres left to right are at columns 5.5 + 12 i (times 2 for pixels): 10, 9, 8, 7.
    const int expected[] = {1, 3, 2, 4};
    // The result is sorted by size, largest first, and expected holds each blob's place from the
    // left: 10 cells at place 1, 9 at 3, 8 at 2, 7 at 4. The blob of 6 is dropped. The extra cell
    // of an odd blob pulls its centre slightly to the left, hence the tolerance.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(red[k].x, 2 * (5.5 + 12 * expected[k]), 1.0) << k;
    for (AnchorColour other : {AnchorColour::Green, AnchorColour::Blue, AnchorColour::Magenta})
        EXPECT_TRUE(anchors[int(other)].empty());
}

TEST(OpticalAnchors, EqualBlobsKeepTheOrderTheyWereFoundIn) {
    OpticalImage image = blankImage(200, 40);
    for (int i = 0; i < 5; ++i)
        image = withCells(image, 4 + 12 * i, 4, 3, 3, kRed);
    const auto anchors = findOpticalAnchors(image);
    const auto& red = anchors[int(AnchorColour::Red)];
    ASSERT_EQ(red.size(), 4u);
    // The blobs are the same size, so the first four from the left stay and the fifth is dropped.
    // Columns 4 to 6 have their centre at 5, which doubled gives an exact pixel position.
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(red[k].x, 2 * (5 + 12 * k));
}

TEST(OpticalAnchors, RefusesSpecksStreaksAndFloods) {
    // A grid of 60 × 60 cells: a twelfth is 300 cells.
    struct Blob {
        const char* name;
        int columns, rows;
        bool candidate;
    };
    // Three cells are the smallest candidate and 299 still pass, while exactly 300 do not. The two
    // streaks have 200 cells, well below that limit, so it is their shape that rules them out.
    // Accepted at 4.8 and refused at 8, they show that the limit on the ratio lies between the
    // two.
    const Blob blobs[] = {
        {"two cells", 2, 1, false},          {"three cells", 3, 1, true},
        {"40 x 5 (ratio 8)", 40, 5, false},  {"5 x 40", 5, 40, false},
        {"24 x 5 (ratio 4.8)", 24, 5, true}, {"20 x 15, a twelfth", 20, 15, false},
        {"299 cells", 23, 13, true},
    };
    for (const Blob& blob : blobs) {
        const OpticalImage image =
            withCells(blankImage(120, 120), 2, 2, blob.columns, blob.rows, kRed);
        const auto anchors = findOpticalAnchors(image);
        EXPECT_EQ(anchors[int(AnchorColour::Red)].size(), blob.candidate ? 1u : 0u) << blob.name;
    }
}

TEST(OpticalAnchors, ClassifiesThePaintedAnchorColours) {
    struct Case {
        QRgb colour;
        AnchorColour expected;
    };
    const Case cases[] = {{qRgb(255, 34, 34), AnchorColour::Red},
                          {qRgb(0, 230, 64), AnchorColour::Green},
                          {qRgb(34, 119, 255), AnchorColour::Blue},
                          {qRgb(224, 32, 255), AnchorColour::Magenta}};
    for (const Case& one : cases) {
        // Nine cells in a square pass the size and shape tests, so the colour alone decides the
        // outcome. The other three lists must stay empty, which shows that no colour falls into
        // two classes.
        const auto anchors =
            findOpticalAnchors(withCells(blankImage(40, 40), 4, 4, 3, 3, one.colour));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(anchors[c].size(), c == int(one.expected) ? 1u : 0u)
                << qRed(one.colour) << " " << c;
    }
    // The decoration's greys and blue-greys are no anchor.
    for (QRgb grey :
         {qRgb(83, 108, 120), qRgb(113, 132, 139), qRgb(67, 78, 90), qRgb(255, 255, 255)}) {
        const auto anchors = findOpticalAnchors(withCells(blankImage(40, 40), 4, 4, 3, 3, grey));
        for (const auto& list : anchors)
            EXPECT_TRUE(list.empty());
    }
}

TEST(OpticalReader, QuadTestTakesConvexQuadsInEitherWinding) {
    using optical_reader::validQuad;
    // Every side must be at least 30 long: the 30 × 30 square passes and the one with sides of 29
    // does not.
    const std::vector<OpticalPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    EXPECT_TRUE(validQuad(square));
    // The same square with left and right exchanged runs the other way round, as in a mirrored
    // picture, and must still be taken.
    EXPECT_TRUE(validQuad({{100, 0}, {0, 0}, {0, 100}, {100, 100}})); // mirrored
    EXPECT_TRUE(validQuad({{0, 0}, {30, 0}, {30, 30}, {0, 30}}));
    EXPECT_FALSE(validQuad({{0, 0}, {29, 0}, {29, 40}, {0, 40}}));     // one side of 29
    EXPECT_FALSE(validQuad({{0, 0}, {100, 100}, {100, 0}, {0, 100}})); // self-crossing
    EXPECT_FALSE(validQuad({{0, 0}, {100, 0}, {20, 20}, {0, 100}}));   // concave
    EXPECT_FALSE(validQuad({{0, 0}, {50, 0}, {100, 0}, {50, 60}}));    // a straight corner
}

TEST(HomographyMatrix, MapsTheSquareOntoTheCorners) {
    const std::vector<OpticalPoint> corners{{120, 80}, {410, 95}, {380, 360}, {100, 330}};
    const auto matrix = HomographyMatrix::fromCorners(corners);
    ASSERT_TRUE(matrix.has_value());
    // In the order top left, top right, bottom right, bottom left, with y pointing down as in the
    // picture. fromCorners expects its points in this order.
    const double square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const OpticalPoint p = matrix->map(square[i][0], square[i][1]);
        EXPECT_NEAR(p.x, corners[i].x, 1e-9);
        EXPECT_NEAR(p.y, corners[i].y, 1e-9);
    }
    // The matrix is scaled so that its last element is exactly 1.
    EXPECT_EQ(matrix->values()[8], 1.0);
}

TEST(HomographyMatrix, GivesNoneForDegenerateCorners) {
    // Three points are too few, four equal points span nothing, and four points on a line have no
    // area. None of them determines a mapping, so the answer is empty instead of a useless matrix.
    EXPECT_FALSE(HomographyMatrix::fromCorners({{0, 0}, {1, 0}, {1, 1}}).has_value());
    EXPECT_FALSE(HomographyMatrix::fromCorners({{5, 5}, {5, 5}, {5, 5}, {5, 5}}).has_value());
    EXPECT_FALSE(HomographyMatrix::fromCorners({{0, 0}, {10, 0}, {20, 0}, {30, 0}}).has_value());
}

// Stands in for sampled brightness: one value for every 1 bit and another for every 0 bit. Passing
// them the other way round models an inverted picture.
QList<double> dotValues(const QString& token, double one, double zero) {
    QList<double> values;
    for (int bit : encodeLinkPayload(token))
        values.append(bit ? one : zero);
    return values;
}

TEST(OpticalReader, DecodingTriesEachThresholdAndItsInverse) {
    using optical_reader::tryDecode;
    struct Case {
        const char* name;
        double one, zero;
    };
    // 135 separates the first; only the midpoint or the median the second (everything is
    // bright); the third has bright dots darker than dark ones.
    const Case cases[] = {{"normal", 240, 40},
                          {"washed out", 250, 190},
                          {"dim", 80, 20},
                          {"inverted", 20, 230},
                          {"inverted and washed out", 180, 250}};
    for (const Case& one : cases)
        EXPECT_EQ(tryDecode(dotValues(kLiveToken, one.one, one.zero)), kLiveToken) << one.name;

    QList<double> damaged = dotValues(kLiveToken, 240, 40);
    // Turns 240 into 40 or 40 into 240, so one dot reads clearly but wrongly. The payload's own
    // check must refuse it.
    damaged[17] = 240 + 40 - damaged[17];
    EXPECT_EQ(tryDecode(damaged), std::nullopt);
    // Equal values leave nothing to separate, so every threshold yields all zeros or all ones, and
    // neither may pass as a token.
    EXPECT_EQ(tryDecode(QList<double>(112, 128.0)), std::nullopt);
}

TEST(OpticalReader, SamplingStopsAtThePictureBorder) {
    const OpticalImage image = blankImage(200, 200);
    // Corners 2 pixels in: the dots (at most 0.82 of the half side) are well inside.
    const auto inside = HomographyMatrix::fromCorners({{2, 2}, {197, 2}, {197, 197}, {2, 197}});
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(optical_reader::sample(image, *inside).has_value());
    // The left corners are at x = -150, so part of the code lies outside the picture. The sampler
    // gives up on the whole code instead of guessing the missing dots.
    const auto outside =
        HomographyMatrix::fromCorners({{-150, 20}, {100, 20}, {100, 180}, {-150, 180}});
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(optical_reader::sample(image, *outside).has_value());
}

TEST(OpticalReader, SmallPicturesAreNotSearched) {
    // The code painted a little larger than the picture, so that its anchors just fit.
    const QImage ring = optical_scene::ring(kLiveToken, 120).copy(20, 20, 80, 80);
    // The crop keeps the middle 80 pixels of a 120-pixel code, and 80 × 80 is the smallest picture
    // that is read.
    EXPECT_EQ(readOpticalToken(opticalImageOf(ring)), kLiveToken);
    // One column less is enough for a refusal.
    EXPECT_EQ(readOpticalToken(opticalImageOf(ring.copy(0, 0, 79, 80))), std::nullopt);
    QImage tall = optical_scene::scene(QSize(79, 200));
    optical_scene::place(tall, ring, QPointF(0, 60));
    // The height of 200 is ample and the width of 79 is not, so the minimum holds for each side
    // and not for the area.
    EXPECT_EQ(readOpticalToken(opticalImageOf(tall)), std::nullopt);
}

TEST(OpticalReader, NeedsAllFourAnchors) {
    QImage ring = optical_scene::ring(kLiveToken, 400);
    // Reading the untouched picture first shows that the refusal below comes from the covered
    // anchor.
    ASSERT_EQ(readOpticalToken(opticalImageOf(ring)), kLiveToken);
    // Cover the magenta anchor (bottom left) with the background.
    const double r = 0.2975 * 400;
    QPainter painter(&ring);
    // The anchor lies 119 pixels left of and below the centre, at (81, 319), and the 40-pixel
    // square is centred on it. The fill has the same value as the default background of
    // blankImage.
    painter.fillRect(QRectF(200 - r - 20, 200 + r - 20, 40, 40), QColor(0xFF0A0D12));
    // The painter must finish before the image is read or copied.
    painter.end();
    EXPECT_EQ(readOpticalToken(opticalImageOf(ring)), std::nullopt);
}

TEST(OpticalReader, ADistractingBlobOfAnAnchorColourIsSkipped) {
    // A larger red patch elsewhere is the first red candidate; the quads built on it fail and
    // the real anchor is tried next.
    QImage frame = optical_scene::scene(QSize(1280, 720));
    optical_scene::place(frame, optical_scene::ring(kLiveToken, 440), QPointF(420, 140));
    QPainter painter(&frame);
    // Lies outside the code, which covers x from 420 to 860 and y from 140 to 580. In the image
    // shrunk to 640 it is 20 × 20 pixels, or 100 cells of the search grid, and so within the size
    // limits for an anchor.
    painter.fillRect(QRect(60, 600, 40, 40), QColor(255, 30, 30));
    painter.end();
    const OpticalImage image = optical_scene::bgra(frame).toOpticalImage();
    // Makes sure that the patch really is a second red candidate; otherwise the reading below
    // would prove nothing about skipping it.
    ASSERT_GE(findOpticalAnchors(image)[int(AnchorColour::Red)].size(), 2u);
    EXPECT_EQ(readOpticalToken(image), kLiveToken);
}

} // namespace
