#include "attendance/optical_decoder.h"
#include "attendance/standard_station_code.h"
#include "optical_scene.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The station's proof text as QR Code and Code 128, painted by the station's own painter at
// whole device pixels a module, photographed the way a phone or webcam sees a screen (a grey
// surround right up to the painted area, a slight turn and perspective, mild blur, sensor
// noise, JPEG), and read through the scan screen's decoder. Seeded: the same pictures on
// every run.

// Device pixels a module on the station screen.
constexpr int kCode128ModulePixels = 2;
constexpr int kQrModulePixels = 8;

// The code box as the station display lays it out: 4 : 1 for Code 128, square for QR Code.
QImage painted(const barcode::Matrix& matrix, barcode::Kind kind) {
    if (kind == barcode::Kind::Code128) {
        const int width = kCode128ModulePixels * matrix.width;
        return CodePainter(matrix).toImage(QSize(width, width / 4));
    }
    const int side = kQrModulePixels * matrix.width;
    return CodePainter(matrix).toImage(QSize(side, side));
}

CameraPixels asBgra(const QImage& image) {
    return optical_scene::bgra(image, 32);
}
CameraPixels asYuv(const QImage& image) {
    return optical_scene::yuv420(image, 64, 2);
}

struct CameraCase {
    const char* name;
    barcode::Kind kind;
    QSize frame;
    CameraPixels (*layout)(const QImage&);
    // The code's width as a share of the frame's width (Code 128) or of its height (QR
    // Code, which is square and could not span that much of a landscape frame's width).
    double share[2];
    std::uint32_t seed;
};

void PrintTo(const CameraCase& test, std::ostream* os) {
    *os << test.name;
}

// A picture of the station's code for a random envelope, and that envelope.
struct Picture {
    OpticalProofEnvelope envelope;
    QImage shot;
};

class CameraPictures {
public:
    explicit CameraPictures(const CameraCase& test)
        : test_(test)
        , envelopes_(test.seed)
        , random_(test.seed) {}

    Picture next() {
        OpticalProofEnvelope envelope = envelopes_.next();
        // A proof text of the epoch's first window is refused by design.
        while (envelope.windowId() <= 0)
            envelope = envelopes_.next();
        const QImage code =
            painted(barcode::write(encodeStandardStationCode(envelope), test_.kind), test_.kind);
        const double side =
            test_.kind == barcode::Kind::Code128 ? test_.frame.width() : test_.frame.height();
        const double width = optical_scene::uniform(random_, test_.share[0], test_.share[1]) * side;
        return {envelope, optical_scene::cameraShot(code, test_.frame, width, random_)};
    }

private:
    const CameraCase& test_;
    station_codes::EnvelopeGenerator envelopes_;
    std::mt19937 random_;
};

class StationCodeFromCamera : public ::testing::TestWithParam<CameraCase> {};

TEST_P(StationCodeFromCamera, ReadsNearlyEveryPictureAndNeverAWrongEnvelope) {
    constexpr int kPictures = 20;
    CameraPictures pictures(GetParam());
    int read = 0;
    for (int n = 0; n < kPictures; ++n) {
        const Picture picture = pictures.next();
        ASSERT_FALSE(picture.shot.isNull());
        const OpticalDecodeResult result =
            decode(OpticalDecodeInput{GetParam().layout(picture.shot), true});
        EXPECT_EQ(result.token, std::nullopt) << "picture " << n;
        if (result.proof) {
            EXPECT_EQ(*result.proof, picture.envelope) << "picture " << n;
            ++read;
        }
    }
    EXPECT_GE(read, kPictures - 1) << read << " of " << kPictures << " read";
}

// Code 128 of the proof text is about 670 modules wide: below about 80 % of the frame's width
// a module gets thinner than about 1.6 pixels of the reader's picture (at most 1440 wide),
// too thin to hold the bars apart.
INSTANTIATE_TEST_SUITE_P(
    Formats, StationCodeFromCamera,
    ::testing::Values(
        CameraCase{"Code128Bgra1280x720",
                   barcode::Kind::Code128,
                   QSize(1280, 720),
                   asBgra,
                   {0.8, 0.9},
                   128720},
        CameraCase{"Code128Yuv1920x1080",
                   barcode::Kind::Code128,
                   QSize(1920, 1080),
                   asYuv,
                   {0.8, 0.9},
                   1281080},
        CameraCase{
            "QrBgra1280x720", barcode::Kind::QrCode, QSize(1280, 720), asBgra, {0.6, 0.9}, 41720},
        CameraCase{
            "QrYuv1920x1080", barcode::Kind::QrCode, QSize(1920, 1080), asYuv, {0.6, 0.9}, 411080}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
