// The code display and the ring card on screen: mode chips, when the barcode is made, the
// whole-pixel barcode box, the card's badge, logo and orbit, and the codes read back through
// the scan side's decoder.
#include "attendance/camera_pixels.h"
#include "attendance/link_payload.h"
#include "attendance/optical_decoder.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_reader.h"
#include "attendance/standard_station_code.h"
#include "design_system/choice_chip.h"
#include "design_system/kit_motion.h"
#include "l10n/app_tr.h"
#include "platform/barcode.h"
#include "station/optical_proof_signer.h"
#include "station/station_code_display.h"
#include "station/station_optical_card.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The tests sign a proof for a time window with proofAt, show its ring tokens or barcode text in
// the widgets, and compare what appears with that proof. The earlier tests look at widget state,
// the number of barcode writes and single pixels; the last two pass a framed picture to the scan
// side's decoder. CountedDisplay keeps its display inside a shown host, since a child widget is
// visible only with its parent. App language and reduced motion are process-wide, so tests that
// change them set them back at the end.
const QString kSecret =
    QStringLiteral("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString kToken = QStringLiteral("a24eb2394d00020000000100");
const QString kOtherToken = QStringLiteral("a24eb2394d01000002000300");

// One proof in the shapes the tests need: the envelope to compare with, the ring tokens to show in
// turn, and the barcode text. Tokens and text are encoded from the same envelope, so reading back
// either must give that envelope.
struct Proof {
    OpticalProofEnvelope envelope;
    QStringList frames;
    QString text;
};

// Signs at the first millisecond of the window. A window lasts 15000 ms, so window 1 starts 15000
// ms after the epoch, and the signed envelope's windowId gives the same number back.
Proof proofAt(qint64 window) {
    const OpticalProofSigner signer(7, 3, 2, kSecret);
    const OpticalProofEnvelope envelope =
        signer.sign(QDateTime::fromMSecsSinceEpoch(window * 15000, QTimeZone::utc()));
    return {envelope, encodeOpticalFrames(envelope), encodeStandardStationCode(envelope)};
}

// A display whose barcode writer counts its calls.
struct CountedDisplay {
    int writes = 0;
    // Must stay above display: members are initialised in declaration order, and display needs
    // host.get() as its parent. The host deletes the display with itself, so display is a plain
    // pointer.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    StationCodeDisplay* display;

    // The writer captures this, so a CountedDisplay has to stay where it was built. A moved one
    // would go on counting into the old object.
    CountedDisplay(const QString& token, const QString& text, qreal size = 340, int width = 420)
        : display(new StationCodeDisplay(token, text, size, host.get(),
                                         [this](const QString& t, barcode::Kind kind) {
                                             ++writes;
                                             return barcode::write(t, kind);
                                         })) {
        host->resize(width, 900);
        display->resize(width, 900);
        host->show();
    }
};

// Packs a picture as a camera frame with a single plane. ARGB32 holds a pixel as 0xAARRGGBB, which
// on a little-endian machine lies in memory as blue, green, red, alpha, the order that the format
// name promises.
CameraPixels bgra(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    CameraPixels frame{image.width(), image.height(), QStringLiteral("bgra8888"), {}};
    PixelPlane plane;
    plane.bytesPerRow = int(image.bytesPerLine());
    plane.bytesPerPixel = 4;
    plane.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    frame.planes.push_back(std::move(plane));
    return frame;
}

// A picture as the phone would see it: the code on a dark surround.
QImage onSurround(const QImage& code, int border = 40) {
    QImage framed(code.width() + 2 * border, code.height() + 2 * border, QImage::Format_ARGB32);
    framed.fill(QColor(0x20, 0x24, 0x2a));
    QPainter painter(&framed);
    QImage plain = code;
    // A grab from a dense screen carries its pixel ratio, and QPainter would shrink it by that:
    // 680 pixels at a ratio of 2 would cover 340. A ratio of 1 draws pixel for pixel, and setting
    // it on a copy leaves the caller's picture alone.
    plain.setDevicePixelRatio(1);
    painter.drawImage(border, border, plain);
    return framed;
}

} // namespace

TEST(StationCodeDisplay, ChipsSwitchBetweenRingQrCodeAndBarcode) {
    const Proof proof = proofAt(116089920);
    CountedDisplay d(proof.frames[0], proof.text);
    StationCodeDisplay* display = d.display;
    EXPECT_EQ(display->format(), StationCodeFormat::Ring);
    EXPECT_TRUE(display->ringChip()->isChecked());
    EXPECT_EQ(display->ringChip()->text(), QStringLiteral("رمز متحرك"));
    EXPECT_EQ(display->qrChip()->text(), QStringLiteral("QR"));
    EXPECT_EQ(display->barcodeChip()->text(), QStringLiteral("باركود"));
    EXPECT_TRUE(display->opticalCard()->isVisible());
    EXPECT_FALSE(display->codeBox()->isVisible());
    EXPECT_FALSE(display->matrix());
    // The display starts on the ring, so no barcode is written until a chip asks for one.
    EXPECT_EQ(d.writes, 0);

    struct Step {
        ChoiceChip* chip;
        StationCodeFormat format;
        int cells; // 0: the ring
        double aspect;
    };
    const Step steps[] = {
        {display->qrChip(), StationCodeFormat::QrCode, 41, 1.0},
        {display->barcodeChip(), StationCodeFormat::Code128, 0, 4.0},
        {display->ringChip(), StationCodeFormat::Ring, 0, 0},
        {display->barcodeChip(), StationCodeFormat::Code128, 0, 4.0},
        {display->qrChip(), StationCodeFormat::QrCode, 41, 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.format));
        QTest::mouseClick(step.chip, Qt::LeftButton);
        ASSERT_EQ(display->format(), step.format);
        EXPECT_TRUE(step.chip->isChecked());
        const bool ring = step.format == StationCodeFormat::Ring;
        // The rest of the step measures the new mode, so it first waits until the ring card is
        // shown or hidden as expected.
        ASSERT_TRUE(waitUntil([&] { return display->opticalCard()->isVisible() == ring; }, 5s));
        EXPECT_EQ(display->codeBox()->isVisible(), !ring);
        EXPECT_EQ(display->matrix().has_value(), !ring);
        if (ring)
            continue;
        // Delivers pending layout events, so that the size read next is the settled one.
        QApplication::processEvents();
        const QSize box = display->codeBox()->size();
        // The tolerance covers rounding to whole pixels: a box of 341 by 85 has an aspect of
        // 4.012, still within 0.02 of 4.
        EXPECT_NEAR(double(box.width()) / box.height(), step.aspect, 0.02)
            << box.width() << "x" << box.height();
        // Code 128 has 0 cells in the table as well, because its width depends on the text. It is
        // checked as a matrix one row high instead.
        if (step.cells) {
            EXPECT_EQ(display->matrix()->width, step.cells);
            EXPECT_EQ(display->matrix()->height, step.cells);
        } else {
            EXPECT_EQ(display->matrix()->height, 1);
        }
    }
    // Each switch to a barcode writes once and the ring writes nothing, so the count runs 1, 2, 2,
    // 3, 4. Coming back to a format writes it again; an earlier matrix is not kept.
    EXPECT_EQ(d.writes, 4);
}

TEST(StationCodeDisplay, TappingTheSelectedChipChangesNothing) {
    const Proof proof = proofAt(116089920);
    for (const auto chipOf : {&StationCodeDisplay::ringChip, &StationCodeDisplay::qrChip,
                              &StationCodeDisplay::barcodeChip}) {
        CountedDisplay d(proof.frames[0], proof.text);
        ChoiceChip* chip = (d.display->*chipOf)();
        // Brings the display into the chip's own mode before the state is recorded. For the ring
        // chip this click already lands on a selected chip.
        QTest::mouseClick(chip, Qt::LeftButton);
        const StationCodeFormat format = d.display->format();
        const auto matrix = d.display->matrix();
        // The count is 0 for the ring and 1 for the barcodes, so it is compared with its own
        // earlier value instead of a fixed number.
        const int writes = d.writes;
        QTest::mouseClick(chip, Qt::LeftButton);
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_TRUE(chip->isChecked());
        EXPECT_EQ(d.display->format(), format);
        EXPECT_EQ(d.display->matrix(), matrix);
        EXPECT_EQ(d.writes, writes);
    }
}

TEST(StationCodeDisplay, NewRingTokensLeaveTheBarcodeAndANewProofTextReplacesIt) {
    const Proof first = proofAt(116089920);
    const Proof second = proofAt(116089921);
    for (StationCodeFormat format : {StationCodeFormat::QrCode, StationCodeFormat::Code128}) {
        CountedDisplay d(first.frames[0], first.text);
        d.display->selectFormat(format);
        ASSERT_EQ(d.writes, 1);
        const barcode::Matrix shown = *d.display->matrix();
        // Fourteen steps go twice through the seven tokens of one proof. The proof text stays the
        // same, so the barcode must be neither written again nor changed.
        for (int step = 1; step < 15; ++step)
            d.display->setCode(first.frames[step % 7], first.text, 340);
        EXPECT_EQ(d.writes, 1);
        EXPECT_EQ(*d.display->matrix(), shown);
        EXPECT_EQ(*d.display->codeBox()->matrix(), shown);
        // The last step is 14, and 14 % 7 = 0, so the card must hold token 0.
        EXPECT_EQ(d.display->opticalCard()->ringToken(), first.frames[0 + 14 % 7]);

        // A new window changes the text as well as the token, and this alone causes the second
        // write. The format stays selected.
        d.display->setCode(second.frames[3], second.text, 340);
        EXPECT_EQ(d.writes, 2);
        const barcode::Kind kind =
            format == StationCodeFormat::QrCode ? barcode::Kind::QrCode : barcode::Kind::Code128;
        EXPECT_EQ(*d.display->matrix(), barcode::write(second.text, kind));
        EXPECT_EQ(*d.display->codeBox()->matrix(), *d.display->matrix());
        EXPECT_EQ(d.display->format(), format);
    }
    // In ring mode no barcode is made at all.
    CountedDisplay ring(first.frames[0], first.text);
    // The text is new here too, but in ring mode it is not encoded; the token still reaches the
    // card.
    ring.display->setCode(second.frames[0], second.text, 340);
    EXPECT_EQ(ring.writes, 0);
    EXPECT_EQ(ring.display->opticalCard()->ringToken(), second.frames[0]);
}

TEST(StationCodeDisplay, ChipTextsFollowTheLanguage) {
    setAppLanguage(QStringLiteral("en"));
    const Proof proof = proofAt(1);
    StationCodeDisplay display(proof.frames[0], proof.text, 340);
    EXPECT_EQ(display.ringChip()->text(), QStringLiteral("Moving code"));
    EXPECT_EQ(display.barcodeChip()->text(), QStringLiteral("Barcode"));
    setAppLanguage(QStringLiteral("ur"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent runs the handler before it returns, so the new texts can be read on the next line.
    QApplication::sendEvent(&display, &change);
    EXPECT_EQ(display.ringChip()->text(), translateArToUr(QStringLiteral("رمز متحرك")));
    EXPECT_EQ(display.barcodeChip()->text(), translateArToUr(QStringLiteral("باركود")));
    EXPECT_EQ(display.qrChip()->text(), QStringLiteral("QR"));
    // The language outlives this test, and the chip test above expects the Arabic texts.
    setAppLanguage(QStringLiteral("ar"));
}

// ---- Whole device pixels a module --------------------------------------------------------

// The columns of the code's first row in device pixels: every module must be exactly `n`
// pixels, black where the matrix is set.
void expectWholeModules(const QImage& image, const barcode::Matrix& matrix, int row = 0) {
    int left = 0;
    int n = 0;
    // The first black column is the first set module (after the quiet zone).
    int firstSet = 0;
    while (!matrix.at(firstSet, 0))
        ++firstSet;
    const int y = row;
    int firstBlack = 0;
    while (firstBlack < image.width() && image.pixel(firstBlack, y) != 0xFF000000)
        ++firstBlack;
    int end = firstBlack;
    while (end < image.width() && image.pixel(end, y) == 0xFF000000)
        ++end;
    int setRun = 0;
    while (matrix.at(firstSet + setRun, 0))
        ++setRun;
    // A bar that does not divide evenly into its modules means that they were drawn with unequal
    // or fractional widths.
    ASSERT_EQ((end - firstBlack) % setRun, 0) << "first bar " << end - firstBlack;
    n = (end - firstBlack) / setRun;
    // A row without black gives a bar of 0 pixels, which passes the division check and is caught
    // here, before n is used as a divisor.
    ASSERT_GE(n, 1);
    left = firstBlack - firstSet * n;
    ASSERT_GE(left, 0);
    ASSERT_LE(left + matrix.width * n, image.width());
    for (int x = 0; x < image.width(); ++x) {
        // Pixels left of the code need their own case, because integer division rounds towards
        // zero: with n = 2, the pixel just before the code would give -1 / 2 = 0 and count as
        // module 0.
        const int module = x < left ? -1 : (x - left) / n;
        const bool black = module >= 0 && module < matrix.width && matrix.at(module, 0);
        // Only pure opaque black counts as black, so a bar with a blended grey edge fails.
        ASSERT_EQ(image.pixel(x, y) == 0xFF000000, black) << "pixel " << x << " module " << module;
    }
}

TEST(StationCodeBox, EveryModuleIsTheSameWholeNumberOfDevicePixels) {
    const Proof proof = proofAt(116089920);
    const barcode::Matrix bars = barcode::write(proof.text, barcode::Kind::Code128);
    const barcode::Matrix qr = barcode::write(proof.text, barcode::Kind::QrCode);
    // The table below depends on this range. 620 device pixels must be too few for the bars and
    // 340 * 2 = 680 must be enough, which holds for 660 to 671 modules.
    ASSERT_GE(bars.width, 660);
    ASSERT_LE(bars.width, 671);
    struct Case {
        qreal size, ratio;
        bool fits; // Code 128 has a device pixel a module at the display's size
    };
    // The station screen passes 340 (narrow) and 520 … 620 (wide).
    const Case cases[] = {
        {340, 1.0, false}, {520, 1.0, false}, {620, 1.0, false}, {340, 1.25, false},
        {620, 1.25, true}, {340, 1.5, false}, {520, 1.5, true},  {340, 2.0, true},
        {620, 2.0, true},  {340, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.size).arg(c.ratio).toStdString());
        EXPECT_EQ(StationCodeBox::fitsAtSize(bars, c.size, c.ratio), c.fits);
        // Where it does not fit, the box is made as wide as the code needs.
        const int width =
            c.fits ? int(c.size)
                   : std::max(int(c.size), StationCodeBox::minimumCodeWidth(bars, c.ratio));
        const QImage barsImage =
            StationCodeBox::render(bars, QSize(width, int(std::lround(width / 4.0))), c.ratio);
        // The first and last rows are both compared, so the bars must run the full height of the
        // picture.
        expectWholeModules(barsImage, bars);
        expectWholeModules(barsImage, bars, barsImage.height() - 1);
        // Centred within a device pixel.
        const QRectF code = StationCodeBox::codeRect(bars, QSizeF(width, width / 4.0), c.ratio);
        // The expression is the difference between the right and left margins, in device pixels.
        // The code starts on a whole pixel, so an odd remainder cannot be split evenly: 15 spare
        // pixels become 7 and 8, a difference of 1.
        EXPECT_LE(std::abs(code.left() * 2 + code.width() - width) * c.ratio, 1.0 + 1e-9);

        const QImage qrImage = StationCodeBox::render(qr, QSize(int(c.size), int(c.size)), c.ratio);
        const int n = StationCodeBox::modulePixels(qr, QSizeF(c.size, c.size), c.ratio);
        // The largest whole module that fits: 340 at 1.25 is 425 device pixels, and 425 / 41 gives
        // 10, so the code covers 410. The small addend keeps a product that falls just below a
        // whole number from losing a pixel.
        EXPECT_EQ(n, int(std::floor(c.size * c.ratio + 1e-6)) / 41);
        const QRectF square = StationCodeBox::codeRect(qr, QSizeF(c.size, c.size), c.ratio);
        EXPECT_DOUBLE_EQ(square.width() * c.ratio, 41.0 * n);
        EXPECT_DOUBLE_EQ(square.height() * c.ratio, 41.0 * n);
        const int left = int(std::lround(square.left() * c.ratio));
        for (int cell = 0; cell < 41; ++cell)
            for (int k = 0; k < n; ++k) {
                const int x = left + cell * n + k;
                // left serves as the top as well, since both box and code are square. Row 20 is
                // the middle one, and adding k to both x and y samples each cell along its
                // diagonal.
                const int y = left + 20 * n + k;
                ASSERT_EQ(qrImage.pixel(x, y) == 0xFF000000, qr.at(cell, 20)) << cell;
            }
    }
}

TEST(StationCodeBox, ABarcodeTooNarrowAtTheDisplaysSizeTakesTheWholeWidth) {
    const Proof proof = proofAt(116089920);
    // At a ratio of 1 (the test screen) 340 pixels hold about half the modules.
    CountedDisplay d(proof.frames[0], proof.text, 340, 800);
    d.display->selectFormat(StationCodeFormat::Code128);
    StationCodeBox* box = d.display->codeBox();
    // Widening is complete only after layout, so the width is polled. The limit of 700 lies above
    // the 671 modules that the code can need at one pixel each.
    ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->width() >= 700; }, 5s))
        << box->width();
    EXPECT_TRUE(box->isWidened());
    EXPECT_NEAR(double(box->width()) / box->height(), 4.0, 0.02);
    const QImage picture = box->grab().toImage();
    expectWholeModules(picture, *d.display->matrix(), picture.height() / 2);
    // Read back, the text is the proof text.
    barcode::LuminanceImage lum{picture.width(), picture.height(), {}};
    const QImage grey = onSurround(picture).convertToFormat(QImage::Format_Grayscale8);
    lum = {grey.width(), grey.height(), {}};
    // Copied row by row because QImage pads its lines to a multiple of 4 bytes, while the
    // decoder's picture is filled with exactly width bytes a row.
    for (int y = 0; y < grey.height(); ++y)
        lum.pixels.insert(lum.pixels.end(), grey.constScanLine(y),
                          grey.constScanLine(y) + grey.width());
    EXPECT_EQ(barcode::read(lum), proof.text);

    // QR Code fits: the box keeps the display's size, in the middle.
    d.display->selectFormat(StationCodeFormat::QrCode);
    ASSERT_TRUE(waitUntil([&] { return box->width() == 340; }, 5s)) << box->width();
    EXPECT_FALSE(box->isWidened());
    EXPECT_EQ(box->height(), 340);
    // QRect::center rounds down: a box covering pixels 230 to 569 of 800 has its centre at 399,
    // one pixel from 400.
    EXPECT_NEAR(box->geometry().center().x(), d.display->width() / 2.0, 1.0);
}

// ---- The ring card -----------------------------------------------------------------------

TEST(StationOpticalCard, BadgeSizeAndPlaceForTheScreensSizes) {
    struct Case {
        qreal size;
        int diameter;
    };
    // The diameters agree with 0.14 of the size, rounded, up to a limit of 78: 340 gives 47.6, so
    // 48; 520 gives 72.8, so 73; 620 would give 86.8 and stays at 78.
    const Case cases[] = {{340, 48}, {400, 56}, {500, 70}, {520, 73}, {557, 78}, {620, 78}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(StationOpticalCard::badgeDiameter(c.size), c.diameter);
        QWidget host;
        auto* card = new StationOpticalCard(
            kToken, QStringLiteral("assets/kavelora-transparent.png"), c.size, &host);
        card->setGeometry(0, 0, int(c.size), int(c.size));
        host.resize(int(c.size), int(c.size));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QRect ring = card->ringView()->geometry();
        const QRect badge = card->badge()->geometry();
        EXPECT_EQ(ring.width(), int(c.size) - 32);
        EXPECT_EQ(ring.height(), ring.width());
        EXPECT_EQ(badge.width(), c.diameter);
        // Integer centres of odd and even sizes can differ by a pixel on each axis, hence 2 in
        // all.
        EXPECT_LE((badge.center() - ring.center()).manhattanLength(), 2);
        // Inside the innermost data ring, its dots included.
        const double s = ring.width();
        // The radius of the innermost data ring less the radius of a dot. At size 340 the ring
        // view is 308 wide, so this is 39.4 - 3.85 = 35.55, against a badge radius of 24.
        const double innerRing = 0.43 * 0.2975 * s - 0.0125 * s;
        EXPECT_LT(badge.width() / 2.0, innerRing);
        ASSERT_NE(card->logoLabel(), nullptr);
        EXPECT_FALSE(card->logoLabel()->pixmap().isNull());
        EXPECT_EQ(card->fallbackIcon(), nullptr);
        // The logo keeps a margin of 0.14 of the badge on each side: for 48 that is 6.72, so 7,
        // which leaves a logo of 34.
        const int inset = int(std::lround(0.14 * c.diameter));
        EXPECT_EQ(card->logoLabel()->geometry(),
                  QRect(inset, inset, c.diameter - 2 * inset, c.diameter - 2 * inset));
    }
}

TEST(StationOpticalCard, AMissingLogoShowsTheFingerprint) {
    StationOpticalCard card(kToken, QStringLiteral("assets/no-such-logo.png"), 340);
    EXPECT_EQ(card.logoLabel(), nullptr);
    ASSERT_NE(card.fallbackIcon(), nullptr);
    const QImage icon = card.fallbackIcon()->pixmap().toImage();
    EXPECT_EQ(icon.width() / icon.devicePixelRatio(), 26);
    // Looks for one fully opaque pixel in the tint, because the icon's smoothed edges are partly
    // transparent. The break leaves just the inner loop; the outer one stops on the flag.
    bool tinted = false;
    for (int y = 0; y < icon.height() && !tinted; ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255 && (icon.pixel(x, y) & 0xFFFFFF) == 0x94A3B8) {
                tinted = true;
                break;
            }
    EXPECT_TRUE(tinted);
}

TEST(StationOpticalCard, ReducedMotionHoldsTheDecorationWhileTheDataDotsChange) {
    // Set before the card is built, so that its orbit is still at time 0 when first looked at.
    KitMotion::setReducedMotion(true);
    QWidget host;
    host.resize(400, 400);
    auto* card = new StationOpticalCard(kToken, QStringLiteral("assets/kavelora-transparent.png"),
                                        400, &host);
    card->setGeometry(0, 0, 400, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(card->orbit(), nullptr);
    EXPECT_NE(card->orbit()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(card->orbit()->currentTime(), 0);
    EXPECT_EQ(card->orbit()->duration(), 12000);
    const QImage first = card->ringView()->grab().toImage();
    card->setRingToken(kOtherToken);
    const QImage second = card->ringView()->grab().toImage();
    EXPECT_NE(first, second);
    // Only the data dots differ: the turning dots at the inner orbit stand where they stood.
    const int s = card->ringView()->width();
    // The samples lie at 0.3 of r, between the badge and the data dots. With a ring view 368 wide,
    // r is 109.5 and the samples are 32.8 from the centre, outside the badge radius of 28 and
    // inside the data ring, which begins at about 42.5.
    const double r = 0.2975 * s;
    for (int j = 0; j < 16; ++j) {
        // Half a step of offset puts the first sample at 11.25 degrees and the others 22.5 degrees
        // apart.
        const double angle = (j + 0.5) * 2 * M_PI / 16;
        const QPoint p(int(s / 2.0 + 0.3 * r * std::cos(angle)),
                       int(s / 2.0 + 0.3 * r * std::sin(angle)));
        EXPECT_EQ(first.pixel(p), second.pixel(p)) << j;
    }
    EXPECT_EQ(card->orbit()->currentTime(), 0);

    // The setting changes while the card is shown: the orbit starts, and stops again.
    KitMotion::setReducedMotion(false);
    // The card reacts within the call; no event loop runs between the change and this check.
    EXPECT_EQ(card->orbit()->state(), QAbstractAnimation::Running);
    // In Qt a loop count of -1 repeats until stopped.
    EXPECT_EQ(card->orbit()->loopCount(), -1);
    KitMotion::setReducedMotion(true);
    EXPECT_NE(card->orbit()->state(), QAbstractAnimation::Running);
    KitMotion::setReducedMotion(std::nullopt);
}

TEST(StationOpticalCard, RedStaysTopLeftAlsoRightToLeft) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        QWidget host;
        host.setLayoutDirection(direction);
        host.resize(420, 900);
        const Proof proof = proofAt(5);
        auto* display = new StationCodeDisplay(proof.frames[0], proof.text, 400, &host);
        display->resize(420, 900);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        StationRingView* ring = display->opticalCard()->ringView();
        const QImage image = ring->grab().toImage();
        const double s = ring->width();
        const double r = 0.2975 * s;
        const QPoint c(int(s / 2), int(s / 2));
        // The samples lie r to the side of the centre and r above or below it. The four corners
        // have different colours, so a mirrored drawing would show green here instead of red.
        EXPECT_EQ(image.pixel(c + QPoint(int(-r), int(-r))), 0xFFFF2222u);
        EXPECT_EQ(image.pixel(c + QPoint(int(r), int(-r))), 0xFF00E640u);
        EXPECT_EQ(image.pixel(c + QPoint(int(r), int(r))), 0xFF2277FFu);
        EXPECT_EQ(image.pixel(c + QPoint(int(-r), int(r))), 0xFFE020FFu);
    }
}

// ---- Read back by the scan side ----------------------------------------------------------

TEST(StationCodesEndToEnd, TheSevenRingFramesOfTheCardGiveTheSignersEnvelope) {
    // Holds the decoration still, so that between the grabs the data dots are what changes.
    KitMotion::setReducedMotion(true);
    const qint64 window = 116089925;
    const Proof proof = proofAt(window);
    for (const int size : {340, 620}) {
        SCOPED_TRACE(size);
        QWidget host;
        host.resize(size, size);
        auto* card = new StationOpticalCard(
            proof.frames[0], QStringLiteral("assets/kavelora-transparent.png"), size, &host);
        card->setGeometry(0, 0, size, size);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        OpticalFrameCollector collector;
        std::optional<OpticalProofEnvelope> envelope;
        for (int index = 0; index < 7; ++index) {
            // The same card shows the tokens in turn, as on the screen, and grab paints the new
            // one at once.
            card->setRingToken(proof.frames[index]);
            const QImage picture = onSurround(card->grab().toImage());
            const OpticalDecodeResult result = decode({bgra(picture), false});
            ASSERT_TRUE(result.token) << "frame " << index;
            EXPECT_EQ(*result.token, proof.frames[index]);
            // Each call replaces the previous result, so what counts is the answer after the
            // seventh frame.
            envelope = collector.add(encodeLinkPayload(*result.token));
        }
        ASSERT_TRUE(envelope);
        EXPECT_EQ(*envelope, proof.envelope);
        EXPECT_EQ(envelope->windowId(), window);
    }
    KitMotion::setReducedMotion(std::nullopt);
}

TEST(StationCodesEndToEnd, QrCodeAndCode128AtTwiceTheDensityGiveTheSignersEnvelope) {
    const Proof proof = proofAt(116089930);
    struct Case {
        barcode::Kind kind;
        QSize box;
    };
    // The wide boxes keep the aspect of 4. At a density of 2, 340 gives 680 device pixels, enough
    // for one pixel a module in Code 128. 620 gives 1240, still one, since two would need at least
    // 1320 for 660 modules.
    for (const Case& c : {Case{barcode::Kind::QrCode, QSize(340, 340)},
                          Case{barcode::Kind::Code128, QSize(340, 85)},
                          Case{barcode::Kind::QrCode, QSize(620, 620)},
                          Case{barcode::Kind::Code128, QSize(620, 155)}}) {
        SCOPED_TRACE(c.box.width());
        const QImage picture =
            StationCodeBox::render(barcode::write(proof.text, c.kind), c.box, 2.0);
        ASSERT_EQ(picture.width(), c.box.width() * 2);
        // The flag is true for barcodes and false for the ring test above; here the result holds a
        // whole proof instead of a token.
        const OpticalDecodeResult result = decode({bgra(onSurround(picture)), true});
        ASSERT_TRUE(result.proof);
        EXPECT_EQ(*result.proof, proof.envelope);
    }
}
