// One decode of a camera frame, as the scan screen runs it in its worker, next to a plain
// ZXing-cpp call on the same picture. The screen decodes at most one frame every 150 ms and
// tries barcodes at most every 450 ms, so both paths must stay well under that on one core.

#include "../tests/attendance/optical_scene.h"
#include "attendance/optical_decoder.h"
#include "attendance/optical_frames.h"
#include "attendance/standard_station_code.h"
#include "run_benchmarks.h"

#include <QGuiApplication>
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <random>

namespace {

const OpticalProofEnvelope kEnvelope(2, 41, 7, 3, 1'900'000'000, 0,
                                     QStringLiteral("00112233445566778899aabbccddeeff"));

enum class Content { Ring, Qr, Code128, Nothing, Confetti };

QImage sceneOf(QSize size, Content content) {
    QImage scene = optical_scene::scene(size);
    const double side = 0.6 * size.height();
    const QPointF at(0.35 * size.width(), 0.2 * size.height());
    if (content == Content::Ring)
        optical_scene::place(
            scene, optical_scene::ring(encodeOpticalFrames(kEnvelope)[2], int(side), 0.3), at);
    if (content == Content::Qr)
        optical_scene::place(scene,
                             optical_scene::code(encodeStandardStationCode(kEnvelope),
                                                 barcode::Kind::QrCode,
                                                 QSize(int(side), int(side))),
                             at);
    if (content == Content::Code128) {
        // Painted at 2 pixels a module, seen 90 % of the frame wide: most of the reader's
        // 1440 pixels for its 671 modules.
        const barcode::Matrix bars =
            barcode::write(encodeStandardStationCode(kEnvelope), barcode::Kind::Code128);
        const QImage painted = CodePainter(bars).toImage(QSize(2 * bars.width, 2 * bars.width / 4));
        const QRectF to(0.05 * size.width(), 0.35 * size.height(), 0.9 * size.width(),
                        0.9 * size.width() / 4);
        optical_scene::place(
            scene, painted,
            QPolygonF({to.topLeft(), to.topRight(), to.bottomRight(), to.bottomLeft()}));
    }
    if (content == Content::Confetti) {
        // Five blobs of every anchor colour: the ring search's worst case, every colour list
        // full and up to 256 quads to try, none of them a code.
        const QColor colours[] = {QColor(0xFF2222), QColor(0x00E640), QColor(0x2277FF),
                                  QColor(0xE020FF)};
        std::mt19937 random(3);
        QPainter painter(&scene);
        painter.setPen(Qt::NoPen);
        for (const QColor& colour : colours)
            for (int i = 0; i < 5; ++i) {
                painter.setBrush(colour);
                painter.drawEllipse(QPointF(random() % size.width(), random() % size.height()),
                                    0.02 * size.height(), 0.02 * size.height());
            }
    }
    return scene;
}

const CameraPixels& frame(bool yuv, Content content) {
    static std::map<std::pair<bool, Content>, CameraPixels> frames;
    auto& slot = frames[{yuv, content}];
    if (slot.planes.empty())
        slot = yuv ? optical_scene::yuv420(sceneOf(QSize(1920, 1080), content), 64, 2)
                   : optical_scene::bgra(sceneOf(QSize(1280, 720), content), 64);
    return slot;
}

void checkResult(benchmark::State& state, const OpticalDecodeResult& result, Content content) {
    const bool found = content == Content::Ring ? result.token.has_value()
                       : content == Content::Qr || content == Content::Code128
                           ? result.proof.has_value()
                           : !(result.token || result.proof);
    if (!found)
        state.SkipWithError("the frame was not read as expected");
}

// args: 0 = BGRA 1280×720, 1 = YUV 4:2:0 1920×1080
void Decode(benchmark::State& state, Content content, bool tryStandard) {
    const bool yuv = state.range(0) == 1;
    const OpticalDecodeInput input{frame(yuv, content), tryStandard};
    checkResult(state, decode(input), content);
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(input));
    state.SetLabel(yuv ? "yuv420 1920x1080" : "bgra 1280x720");
}

void RingPath(benchmark::State& state) {
    Decode(state, Content::Ring, false);
}
void QrPath(benchmark::State& state) {
    Decode(state, Content::Qr, true);
}
void Code128Path(benchmark::State& state) {
    Decode(state, Content::Code128, true);
}
// The costliest frame: no ring, barcodes allowed, nothing found in either orientation.
void EmptyFrameWithBarcodes(benchmark::State& state) {
    Decode(state, Content::Nothing, true);
}
void EmptyFrameRingOnly(benchmark::State& state) {
    Decode(state, Content::Nothing, false);
}
void ConfettiFrameRingOnly(benchmark::State& state) {
    Decode(state, Content::Confetti, false);
}

// ZXing-cpp straight on the camera's own buffer (Y plane or BGRX), default hints apart from
// the two formats: its own rotation, downscaling and extra effort.
void PlainZxing(benchmark::State& state, Content content) {
    const bool yuv = state.range(0) == 1;
    const CameraPixels& f = frame(yuv, content);
    const PixelPlane& plane = f.planes[0];
    const ZXing::ImageView view(plane.bytes.data(), f.width, f.height,
                                yuv ? ZXing::ImageFormat::Lum : ZXing::ImageFormat::BGRX,
                                plane.bytesPerRow, plane.bytesPerPixel);
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode |
                                                       ZXing::BarcodeFormat::Code128);
    if ((content == Content::Qr || content == Content::Code128) &&
        !ZXing::ReadBarcode(view, hints).isValid())
        state.SkipWithError("ZXing did not read the frame");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZXing::ReadBarcode(view, hints));
    state.SetLabel(yuv ? "yuv420 1920x1080" : "bgra 1280x720");
}

void PlainZxingReadBarcodeRing(benchmark::State& state) {
    PlainZxing(state, Content::Ring);
}
void PlainZxingReadBarcodeQr(benchmark::State& state) {
    PlainZxing(state, Content::Qr);
}
void PlainZxingReadBarcodeCode128(benchmark::State& state) {
    PlainZxing(state, Content::Code128);
}
void PlainZxingReadBarcodeEmpty(benchmark::State& state) {
    PlainZxing(state, Content::Nothing);
}

void ConvertForRing(benchmark::State& state) {
    const CameraPixels& f = frame(state.range(0) == 1, Content::Ring);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.toOpticalImage(CameraPixels::kRingSide));
}

// As the decoder converts for barcodes: area-averaged; nearest neighbour for comparison.
void ConvertForBarcodes(benchmark::State& state) {
    const CameraPixels& f = frame(state.range(0) == 1, Content::Qr);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.toOpticalImage(CameraPixels::kStandardSide, CameraPixels::Shrink::AreaAverage));
}

void ConvertForBarcodesNearest(benchmark::State& state) {
    const CameraPixels& f = frame(state.range(0) == 1, Content::Qr);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.toOpticalImage(CameraPixels::kStandardSide));
}

} // namespace

#define OPTICAL_BENCH(name) BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
OPTICAL_BENCH(RingPath);
OPTICAL_BENCH(PlainZxingReadBarcodeRing);
OPTICAL_BENCH(QrPath);
OPTICAL_BENCH(PlainZxingReadBarcodeQr);
OPTICAL_BENCH(Code128Path);
OPTICAL_BENCH(PlainZxingReadBarcodeCode128);
OPTICAL_BENCH(EmptyFrameRingOnly);
OPTICAL_BENCH(ConfettiFrameRingOnly);
OPTICAL_BENCH(EmptyFrameWithBarcodes);
OPTICAL_BENCH(PlainZxingReadBarcodeEmpty);
OPTICAL_BENCH(ConvertForRing);
OPTICAL_BENCH(ConvertForBarcodes);
OPTICAL_BENCH(ConvertForBarcodesNearest);

int main(int argc, char** argv) {
    // The station painters draw the test scenes; they need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
