/*
 * Draws station codes into images and compares pixels with an expectation worked out separately.
 * For the ring code, Geometry turns a payload bit into the centre of its dot, and the tests ask
 * whether that pixel is white. For barcodes, the writer's module matrix is checked first, with
 * ZXing reading the QR code back, and then serves as the expectation for the pixels CodePainter
 * draws. The repaint tests only compare painters and draw nothing.
 */
#include "attendance/link_payload.h"
#include "attendance/optical_reader.h"
#include "platform/barcode.h"
#include "shared/errors.h"
#include "station/station_code_display.h"
#include "station/tuvani_station_painter.h"

#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>
#include <set>

namespace {

constexpr double kPi = std::numbers::pi;
const QRgb kBackground = 0xFF0A0D12;
const QString kZeros = QStringLiteral("000000000000000000000000");
const QString kProofText =
    QStringLiteral("TV2:AgAAAAEAAAACAAMAAAAAAAAABAAAAAUAAQIDBAUGBwgJCgsMDQ4P");

// ---- The ring painter --------------------------------------------------------------------

struct Geometry {
    QPointF centre;
    // Must stay declared before r: members are initialised in declaration order, and r is computed
    // from s.
    double s;
    double r;

    // The shorter side sets the scale, so the code stays whole and centred in any area. For 900 x
    // 300 the centre is (450, 150), s is 300 and r is 89.25.
    explicit Geometry(QSize size)
        : centre(size.width() / 2.0, size.height() / 2.0)
        , s(std::min(size.width(), size.height()))
        , r(0.2975 * s) {}

    // Four rings of 28 sectors: bit / 28 picks the ring and bit % 28 the sector. The added half
    // aims at the middle of the sector, and the quarter turn taken off puts sector 0 just right of
    // the top, counting clockwise because y grows downwards. Bit 96 is ring 3, sector 12. Valid
    // for bits 0 to 111.
    QPoint dot(int bit) const {
        const double angle = (bit % 28 + 0.5) * 2 * kPi / 28 - kPi / 2;
        const double radius = kOpticalRingRadii[bit / 28] * r;
        return QPointF(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)))
            .toPoint();
    }
    // dx and dy are -1 or 1 and pick a corner of a square with side 2r around the centre; dy = -1
    // is the top. At 600 x 600, r is 178.5, so the top left anchor is near (121.5, 121.5).
    QPoint anchor(int dx, int dy) const {
        return QPointF(centre + QPointF(dx * r, dy * r)).toPoint();
    }
};

// Allows slight blending at a dot. No anchor colour passes, since each has at least one channel
// far below 240.
bool isWhite(QRgb p) {
    return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
}

QImage paintRing(const QString& token, QSize size, const QVariantAnimation* orbit = nullptr) {
    return TuvaniStationPainter(token, orbit).toImage(size);
}

struct AnchorCase {
    const char* name;
    int dx, dy;
    QRgb colour;
};
const AnchorCase kAnchors[] = {{"red top left", -1, -1, 0xFFFF2222},
                               {"green top right", 1, -1, 0xFF00E640},
                               {"blue bottom right", 1, 1, 0xFF2277FF},
                               {"magenta bottom left", -1, 1, 0xFFE020FF}};

// The token's 96 bits come first, so the CRC starts at bit 96, which is 84 + 12, highest bit
// first. 0x84F9 is 1000 0100 1111 1001, with ones at places 0, 5, 8 to 12 and 15, hence bits 96,
// 101, 104 to 108 and 111.
TEST(TuvaniStationPainter, AllZeroTokenShowsOnlyItsCrcAsBrightDots) {
    // CRC-16 of twelve zero bytes is 0x84F9: in the outer ring sectors 12, 17, 20–24 and 27.
    const std::set<int> bright{84 + 12, 84 + 17, 84 + 20, 84 + 21,
                               84 + 22, 84 + 23, 84 + 24, 84 + 27};
    const QSize size(600, 600);
    const QImage image = paintRing(kZeros, size);
    const Geometry g(size);
    // All 112 dots are visited, so a bright dot that should be dark fails as well as a missing
    // one.
    for (int bit = 0; bit < 112; ++bit)
        EXPECT_EQ(isWhite(image.pixel(g.dot(bit))), bright.count(bit) == 1) << "bit " << bit;
}

// The expected bits come from encodeLinkPayload, so this tests where each bit is drawn and not the
// encoding. The varied digits make a mirrored or shifted order visible.
TEST(TuvaniStationPainter, DotsFollowThePayloadBitOrder) {
    const QString token = QStringLiteral("0123456789abcdef01234567");
    const QList<int> bits = encodeLinkPayload(token);
    const QSize size(500, 500);
    const QImage image = paintRing(token, size);
    const Geometry g(size);
    for (int bit = 0; bit < 112; ++bit)
        EXPECT_EQ(isWhite(image.pixel(g.dot(bit))), bits[bit] == 1) << "bit " << bit;
}

TEST(TuvaniStationPainter, AnchorsKeepTheirCornersInAWideLowArea) {
    // S is the height; the code is centred and the background fills the whole area.
    const QSize size(900, 300);
    const QImage image = paintRing(kZeros, size);
    const Geometry g(size);
    for (const AnchorCase& anchor : kAnchors)
        EXPECT_EQ(image.pixel(g.anchor(anchor.dx, anchor.dy)), anchor.colour) << anchor.name;
    // The code's square spans x from 300 to 600 here, so (150, 150) lies beside it at mid-height,
    // and the area next to the code must be plain background too.
    for (QPoint corner :
         {QPoint(0, 0), QPoint(899, 0), QPoint(0, 299), QPoint(899, 299), QPoint(150, 150)})
        EXPECT_EQ(image.pixel(corner), kBackground) << corner.x() << "," << corner.y();
}

TEST(TuvaniStationPainter, OnlyTheDecorationTurnsWithTheAnimation) {
    QVariantAnimation orbit;
    orbit.setStartValue(0.0);
    orbit.setEndValue(1.0);
    orbit.setDuration(12000);
    const QString token = QStringLiteral("a24eb2394d00020000000100");
    const QSize size(480, 480);
    const Geometry g(size);

    // The animation is never started: setting its time moves its value directly, so the test needs
    // no event loop. 2500 of 12000 ms is about 0.21 of a turn.
    orbit.setCurrentTime(0);
    const QImage start = paintRing(token, size, &orbit);
    orbit.setCurrentTime(2500);
    const QImage later = paintRing(token, size, &orbit);
    // Guards the checks below, which would pass trivially if the animation had no effect.
    EXPECT_NE(start, later);
    for (int bit = 0; bit < 112; ++bit)
        EXPECT_EQ(start.pixel(g.dot(bit)), later.pixel(g.dot(bit))) << "bit " << bit;
    for (const AnchorCase& anchor : kAnchors)
        EXPECT_EQ(later.pixel(g.anchor(anchor.dx, anchor.dy)), anchor.colour) << anchor.name;
    // Without an animation the decoration stands where value 0 puts it.
    EXPECT_EQ(paintRing(token, size), start);
}

TEST(TuvaniStationPainter, ATokenThatIsNoFrameTokenDrawsNoDataDots) {
    const QSize size(400, 400);
    const Geometry g(size);
    // The first token has the right length and only its capitals are wrong. A bad token does not
    // throw: the anchors are still drawn, only the data dots are left out.
    for (const QString& bad :
         {QStringLiteral("0123456789ABCDEF01234567"), QStringLiteral("abc"), QString()}) {
        const QImage image = paintRing(bad, size);
        for (int bit = 0; bit < 112; ++bit)
            EXPECT_FALSE(isWhite(image.pixel(g.dot(bit)))) << "bit " << bit;
        for (const AnchorCase& anchor : kAnchors)
            EXPECT_EQ(image.pixel(g.anchor(anchor.dx, anchor.dy)), anchor.colour) << anchor.name;
    }
}

// The two animations are equally untouched, so the painter has to tell them apart by which object
// it was given. Having none also differs from having one.
TEST(TuvaniStationPainter, RepaintsForAnotherTokenOrAnotherAnimation) {
    QVariantAnimation first, second;
    const QString a = QStringLiteral("a24eb2394d00020000000100");
    const QString b = QStringLiteral("a24eb2394d01000002000300");
    const TuvaniStationPainter old(a, &first);
    EXPECT_FALSE(TuvaniStationPainter(a, &first).shouldRepaint(old));
    EXPECT_TRUE(TuvaniStationPainter(b, &first).shouldRepaint(old));
    EXPECT_TRUE(TuvaniStationPainter(a, &second).shouldRepaint(old));
    EXPECT_TRUE(TuvaniStationPainter(a).shouldRepaint(old));
}

// ---- The barcode writer and the code painter ---------------------------------------------

TEST(BarcodeWriter, QrCodeIsLevelLWithAFourModuleQuietZone) {
    const barcode::Matrix matrix = barcode::write(kProofText, barcode::Kind::QrCode);
    // Byte mode, version 4 (33 modules) and 4 quiet modules each side.
    ASSERT_EQ(matrix.width, 41);
    ASSERT_EQ(matrix.height, 41);
    for (int i = 0; i < 41; ++i)
        for (int q = 0; q < 4; ++q) {
            // One pass covers all four sides: i runs along an edge and q counts inwards from it.
            EXPECT_FALSE(matrix.at(i, q) || matrix.at(q, i) || matrix.at(i, 40 - q) ||
                         matrix.at(40 - q, i));
        }
    // The finder is seven modules wide and starts right after the quiet zone, so its top row and
    // left column cover modules 4 to 10.
    for (int i = 4; i < 11; ++i)
        EXPECT_TRUE(matrix.at(i, 4) && matrix.at(4, i)) << i; // the top-left finder's border

    // Read the module matrix itself back, one pixel a module, to learn its level.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < matrix.height; ++y)
        for (int x = 0; x < matrix.width; ++x)
            pixels.push_back(matrix.at(x, y) ? 0 : 255);
    // The view does not own its data, so pixels must outlive this call. The pure setting tells the
    // reader to expect an upright, undistorted code, which is what one pixel per module gives.
    const ZXing::Result result = ZXing::ReadBarcode(
        ZXing::ImageView(pixels.data(), matrix.width, matrix.height, ZXing::ImageFormat::Lum),
        ZXing::DecodeHints().setIsPure(true).setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), kProofText.toStdString());
    EXPECT_EQ(result.ecLevel(), "L");
}

TEST(BarcodeWriter, Code128IsOneRowWithTenQuietModulesEachSide) {
    // Ten, as the symbology asks: with five, a camera's blur and a darker surround right
    // next to the painted area leave too little quiet zone for the reader.
    const barcode::Matrix matrix = barcode::write(kProofText, barcode::Kind::Code128);
    ASSERT_EQ(matrix.height, 1);
    // Keeps the margin loop below within the row, and its two margins from overlapping.
    ASSERT_GT(matrix.width, 20);
    for (int q = 0; q < 10; ++q)
        EXPECT_FALSE(matrix.at(q, 0) || matrix.at(matrix.width - 1 - q, 0)) << q;
    // Bars at index 10 from either end make the margins exactly ten modules, not just at least
    // ten.
    EXPECT_TRUE(matrix.at(10, 0));
    EXPECT_TRUE(matrix.at(matrix.width - 11, 0));
}

TEST(BarcodeWriter, RefusesTextsTheSymbologyCannotHold) {
    // The largest QR code holds 2953 bytes at level L, so 3000 lowercase letters cannot fit. Code
    // 128 has no Arabic letters, and an empty text is refused too.
    EXPECT_THROW(barcode::write(QString(3000, QLatin1Char('x')), barcode::Kind::QrCode),
                 ArgumentError);
    EXPECT_THROW(barcode::write(QStringLiteral("محطة"), barcode::Kind::Code128), ArgumentError);
    EXPECT_THROW(barcode::write(QString(), barcode::Kind::Code128), ArgumentError);
}

// Any grey from smoothed edges, or any transparency, makes this false.
bool pureBlackOrWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != 0xFF000000 && p != 0xFFFFFFFF)
                return false;
        }
    return true;
}

// The pixel column whose centre lies in a cell belongs to it.
int cellOf(int pixel, int pixels, int cells) {
    // With 97 pixels for 41 cells, pixel 1 gives 1.5 * 41 / 97 = 0.63, cell 0, while pixel 2 gives
    // 1.06, cell 1.
    return int(std::floor((pixel + 0.5) * cells / pixels));
}

TEST(CodePainter, ModulesCoverTheirShareOfTheAreaWithSharpEdges) {
    const barcode::Matrix qr = barcode::write(kProofText, barcode::Kind::QrCode);
    // 410 gives exactly ten pixels a module. 301 and 97 do not divide by 41, so modules there
    // differ in width by a pixel and the rounding is put to the test.
    for (const QSize size : {QSize(410, 410), QSize(301, 301), QSize(97, 97)}) {
        const QImage image = CodePainter(qr).toImage(size);
        // Comes first because the loop below takes every pixel that is not black as light, so grey
        // would slip through.
        ASSERT_TRUE(pureBlackOrWhite(image)) << size.width();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(image.pixel(x, y) == 0xFF000000,
                          qr.at(cellOf(x, size.width(), 41), cellOf(y, size.height(), 41)))
                    << size.width() << ": " << x << "," << y;
    }
}

TEST(CodePainter, ACode128RowBecomesFullHeightBars) {
    const barcode::Matrix bars = barcode::write(kProofText, barcode::Kind::Code128);
    const QSize size(1000, 250); // 4 : 1, under two pixels a module
    const QImage image = CodePainter(bars).toImage(size);
    ASSERT_TRUE(pureBlackOrWhite(image));
    for (int x = 0; x < size.width(); ++x) {
        const bool black = bars.at(cellOf(x, size.width(), bars.width), 0);
        // Top, middle and bottom of the image, to show that the single row is stretched over the
        // full height.
        for (int y : {0, 125, 249})
            ASSERT_EQ(image.pixel(x, y) == 0xFF000000, black) << x << "," << y;
    }
}

TEST(CodePainter, RepaintsOnlyForAnotherMatrix) {
    const barcode::Matrix qr = barcode::write(kProofText, barcode::Kind::QrCode);
    barcode::Matrix changed = qr;
    // Cells are stored row by row, so this flips the middle module, column 20 of row 20, and
    // leaves the size as it was.
    changed.cells[20 * 41 + 20] = !changed.cells[20 * 41 + 20];
    const CodePainter old(qr);
    // A second matrix with equal content needs no repaint, so the comparison is by cells and not
    // by object.
    EXPECT_FALSE(CodePainter(barcode::write(kProofText, barcode::Kind::QrCode)).shouldRepaint(old));
    EXPECT_TRUE(CodePainter(changed).shouldRepaint(old));
    EXPECT_TRUE(CodePainter(barcode::write(kProofText, barcode::Kind::Code128)).shouldRepaint(old));
}

} // namespace
