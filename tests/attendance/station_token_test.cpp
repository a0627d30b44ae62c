/*
 * Station text becomes either a live token or a proof envelope here, checked first on plain
 * strings and then on drawn pictures. The string table calls extractStationToken directly. The
 * picture tests draw a QR Code, a Code 128 or a ring into a scene, then either turn it into camera
 * pixels for decode or into an OpticalImage for the two standard readers. Texts built from kDigits
 * and the envelope in kEnvelope run through both stages as the expected answers. The later tests
 * fix which result wins when one scene holds two codes, and how a conversion error travels back
 * from the worker.
 */
#include "attendance/optical_decoder.h"
#include "attendance/optical_frames.h"
#include "attendance/standard_station_code.h"
#include "optical_scene.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <QTransform>

using station_codes::str;

namespace {

// ---- Live station token forms ------------------------------------------------------------

const QString kDigits = QStringLiteral("0123456789abcdef01234567");

// Base64 works on bytes, so the text is turned into UTF-8 before encoding. The URL-safe and
// invalid UTF-8 cases call the codec themselves, since they need another alphabet or bytes that no
// QString would give.
QString base64Of(const QString& text) {
    return codecs::encodeBase64(text.toUtf8());
}

// One row of the table. GoogleTest builds the test's name from the name field, so it must be
// unique and hold only letters, digits or underscores. A token of nullopt means the text must be
// refused.
struct TokenForm {
    const char* name;
    QString text;
    std::optional<QString> token;
};

// Holds no state; TEST_P and INSTANTIATE_TEST_SUITE_P both need a fixture type to tie the rows to
// the test body.
class StationTokenForms : public ::testing::TestWithParam<TokenForm> {};

// The comparison covers the optional as a whole, so a refused text that yields an empty string
// instead of nullopt also fails.
TEST_P(StationTokenForms, GiveTheLowercaseTokenOrNone) {
    EXPECT_EQ(extractStationToken(GetParam().text), GetParam().token) << str(GetParam().text);
}

// Seven characters of prefix and 24 digits make 31 bytes, which base64 turns into the 44
// characters of kFragment. Both constants must stay below kDigits, because constants in one source
// file are initialised from top to bottom.
const QString kPrefixed = QStringLiteral("tuvani:") + kDigits;
const QString kFragment = base64Of(kPrefixed); // 44 characters, one "="

// The rows fix three accepted forms: 24 bare hex digits, the same after the prefix, and a link
// whose fragment is base64 of the prefixed form. Case and outer white space are forgiven, white
// space inside is not. The fragment is percent-decoded first, so "%3D" counts as "=". Cutting one
// character leaves 43, no multiple of four, and is refused. Base64 of the digits without the
// prefix is refused too, so the prefix is optional only outside a link.
INSTANTIATE_TEST_SUITE_P(
    Texts, StationTokenForms,
    ::testing::Values(
        TokenForm{"Bare", kDigits, kDigits}, TokenForm{"BareUpperCase", kDigits.toUpper(), kDigits},
        TokenForm{"BareInSpaces", QStringLiteral("  0123456789ABCDEF01234567  "), kDigits},
        TokenForm{"BareWithLineBreaks", QStringLiteral("\n\t") + kDigits + QStringLiteral("\r\n"),
                  kDigits},
        TokenForm{"Bare23Digits", kDigits.chopped(1), std::nullopt},
        TokenForm{"Bare25Digits", kDigits + QStringLiteral("0"), std::nullopt},
        TokenForm{"BareNotHex", QStringLiteral("0123456789abcdef0123456g"), std::nullopt},
        TokenForm{"BareSpaceInside", QStringLiteral("0123456789ab cdef01234567"), std::nullopt},
        TokenForm{"Prefixed", kPrefixed, kDigits},
        TokenForm{"PrefixedCapitals", QStringLiteral("TUVANI:") + kDigits, kDigits},
        TokenForm{"PrefixedMixedCase", QStringLiteral("TuVaNi:") + kDigits.toUpper(), kDigits},
        TokenForm{"PrefixedInSpaces", QStringLiteral(" tuvani:") + kDigits + QStringLiteral(" "),
                  kDigits},
        TokenForm{"Prefixed23Digits", QStringLiteral("tuvani:") + kDigits.chopped(1), std::nullopt},
        TokenForm{"Prefixed25Digits", kPrefixed + QStringLiteral("0"), std::nullopt},
        TokenForm{"PrefixSpaceBeforeDigits", QStringLiteral("tuvani: ") + kDigits, std::nullopt},
        TokenForm{"OtherPrefix", QStringLiteral("tuvanu:") + kDigits, std::nullopt},
        TokenForm{"Link", QStringLiteral("https://tuvani.example/s#") + kFragment, kDigits},
        TokenForm{"LinkUpperCaseInside",
                  QStringLiteral("https://x/#") +
                      base64Of(QStringLiteral("TUVANI:") + kDigits.toUpper()),
                  kDigits},
        TokenForm{"LinkBareFragment", QStringLiteral("#") + kFragment, kDigits},
        TokenForm{"LinkPercentEncodedPadding",
                  QStringLiteral("https://x/#") + kFragment.chopped(1) + QStringLiteral("%3D"),
                  kDigits},
        TokenForm{"LinkUrlSafeAlphabet",
                  QStringLiteral("https://x/#") +
                      codecs::encodeBase64((QStringLiteral("tuvani:") +
                                            QStringLiteral("fbfbfbfbfbfbfbfbfbfbfbfb"))
                                               .toUtf8(),
                                           codecs::Base64Alphabet::UrlSafe),
                  QStringLiteral("fbfbfbfbfbfbfbfbfbfbfbfb")},
        // Everything after the first "#" is the fragment, later ones included.
        TokenForm{"LinkWithTwoHashes", QStringLiteral("https://x/#b#") + kFragment, std::nullopt},
        TokenForm{"LinkWithoutPadding", QStringLiteral("https://x/#") + kFragment.chopped(1),
                  std::nullopt},
        TokenForm{"LinkOfBareDigits", QStringLiteral("https://x/#") + base64Of(kDigits),
                  std::nullopt},
        TokenForm{"LinkOfShortToken",
                  QStringLiteral("https://x/#") +
                      base64Of(QStringLiteral("tuvani:") + kDigits.chopped(1)),
                  std::nullopt},
        TokenForm{"LinkBadPercentEscape", QStringLiteral("https://x/#%G1") + kFragment,
                  std::nullopt},
        TokenForm{"LinkCutPercentEscape",
                  QStringLiteral("https://x/#") + kFragment + QStringLiteral("%4"), std::nullopt},
        TokenForm{"LinkNotBase64", QStringLiteral("https://x/#tuvani:") + kDigits, std::nullopt},
        TokenForm{"LinkNotUtf8",
                  QStringLiteral("https://x/#") +
                      codecs::encodeBase64(QByteArray("tuvani:\xff") + kDigits.toLatin1()),
                  std::nullopt},
        TokenForm{"LinkEmptyFragment", QStringLiteral("https://x/#"), std::nullopt},
        TokenForm{"Empty", QString(), std::nullopt},
        TokenForm{"ProofText",
                  QStringLiteral("TV2:AgAAAAEAAAACAAMAAAAAAAAABAAAAAUAAQIDBAUGBwgJCgsMDQ4P"),
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- QR Code and Code 128 as the station draws them --------------------------------------

using optical_scene::place;

// Version 2, station 1, branch 2, key 3, window 4, sequence 5. The differing ids make swapped
// fields show up in a comparison. It must stand above kProofText, which is encoded from it during
// start-up.
const OpticalProofEnvelope kEnvelope = station_codes::workedExample();
const QString kProofText = encodeStandardStationCode(kEnvelope);

// The default gives a picture 328 pixels square; the tilted case asks for 410, as it is drawn
// distorted.
QImage qr(const QString& text, int side = 41 * 8) {
    return optical_scene::code(text, barcode::Kind::QrCode, QSize(side, side));
}

// 4 : 1 as the station display boxes it; 2 pixels per module for the 671 modules here.
QImage code128(const QString& text) {
    // The height follows from the width, so the matrix must be written before the picture size is
    // known. For 671 modules that is 1342 by 335 pixels, the integer division dropping the half.
    const barcode::Matrix matrix = barcode::write(text, barcode::Kind::Code128);
    return CodePainter(matrix).toImage(QSize(2 * matrix.width, 2 * matrix.width / 4));
}

// QImage::transformed sizes the result to hold the whole rotated picture, so a quarter turn of
// 1342 by 335 gives 335 by 1342. That is why the scenes for turned codes are 600 by 1440.
QImage turned(const QImage& image, double degrees) {
    return image.transformed(QTransform().rotate(degrees));
}

// For scenes with a single upright picture. Tests that need two pictures, or a distorted one, call
// place themselves.
QImage sceneWith(QSize size, const QImage& picture, QPointF at) {
    QImage frame = optical_scene::scene(size);
    place(frame, picture, at);
    return frame;
}

// Takes the whole path from camera frame to result, ring search included. Barcodes are searched by
// default; passing false leaves them out.
OpticalDecodeResult decodeScene(const QImage& scene, bool tryStandard = true) {
    return decode(OpticalDecodeInput{optical_scene::bgra(scene, 16), tryStandard});
}

// Goes around decode, so a test can ask each standard reader on its own what it finds, before any
// precedence between them applies.
OpticalImage standardImage(const QImage& scene) {
    return optical_scene::bgra(scene).toOpticalImage(CameraPixels::kStandardSide);
}

// The token reader sees the same readable code and still answers nullopt, since a proof text is
// none of the token forms. The decoder must then fill proof and leave token empty.
TEST(StandardStationCode, AQrCodeOfTheProofTextGivesTheEnvelope) {
    const QImage scene = sceneWith(QSize(1280, 720), qr(kProofText), QPointF(600, 150));
    EXPECT_EQ(readStandardStationCode(standardImage(scene)), kEnvelope);
    EXPECT_EQ(readStandardStationToken(standardImage(scene)), std::nullopt);

    const OpticalDecodeResult result = decodeScene(scene);
    EXPECT_EQ(result.proof, kEnvelope);
    EXPECT_EQ(result.token, std::nullopt);
}

TEST(StandardStationCode, ProofsReadFromEveryCameraLayoutAndAngle) {
    struct Case {
        const char* name;
        CameraPixels frame;
    };
    QImage tilted = optical_scene::scene(QSize(1920, 1080));
    // The corners are no plain rotation: the upper edge spans 450 pixels across and the lower one
    // 440, while the sides lean by 20 and 30. Both edges drop by 60, a tilt of about 8 degrees, so
    // the reader has to cope with slight perspective as well.
    place(
        tilted, qr(kProofText, 41 * 10),
        QPolygonF({QPointF(700, 200), QPointF(1150, 260), QPointF(1120, 700), QPointF(680, 640)}));
    const QImage upright = sceneWith(QSize(1440, 600), code128(kProofText), QPointF(59, 135));
    const Case cases[] = {
        {"QR, YUV 4:2:0, tilted", optical_scene::yuv420(tilted, 64, 2)},
        {"Code 128, BGRA", optical_scene::bgra(upright, 32)},
        {"Code 128, YUV 4:2:0", optical_scene::yuv420(upright, 0, 1)},
        {"Code 128 turned 90 degrees",
         optical_scene::bgra(
             sceneWith(QSize(600, 1440), turned(code128(kProofText), 90), QPointF(135, 59)))},
        {"Code 128 turned 270 degrees",
         optical_scene::bgra(
             sceneWith(QSize(600, 1440), turned(code128(kProofText), 270), QPointF(135, 59)))},
    };
    for (const Case& one : cases) {
        // The frames already are camera pixels in their own layouts, so decode is called directly;
        // decodeScene would convert each scene to BGRA.
        const OpticalDecodeResult result = decode(OpticalDecodeInput{one.frame, true});
        EXPECT_EQ(result.proof, kEnvelope) << one.name;
        EXPECT_EQ(result.token, std::nullopt) << one.name;
    }
}

TEST(StandardStationCode, ATurnedBarcodeNeedsTheSecondOrientation) {
    // Upright, its bars run along the rows and no scan line crosses them; the reader's own
    // rotation is off, so only the turned copy can find it.
    const OpticalImage image = standardImage(
        sceneWith(QSize(600, 1440), turned(code128(kProofText), 90), QPointF(135, 59)));
    barcode::LuminanceImage luminance{image.width(), image.height(), {}};
    // RGBA holds four bytes a pixel, and offset 1 is green, which serves as the grey value. The
    // result has one byte for each pixel, as the width and height given above require.
    for (std::size_t i = 0; i < image.rgba().size(); i += 4)
        luminance.pixels.push_back(image.rgba()[i + 1]);
    // This is the control: if the plain read succeeded, the next check would no longer show that
    // the station reader tries a turned copy.
    EXPECT_EQ(barcode::read(luminance), std::nullopt);
    EXPECT_EQ(readStandardStationCode(image), kEnvelope);
}

TEST(StandardStationCode, TextsThatAreNeitherTokenNorProofGiveNothing) {
    // The token prefix ignores case, the proof prefix does not. The second text lacks its last
    // character, and the menu link has no "#" and so no fragment.
    const QString texts[] = {
        QStringLiteral("tv2:") + kProofText.sliced(4), // the prefix in lower case
        kProofText.chopped(1),
        QStringLiteral("https://example.com/menu"),
    };
    for (const QString& text : texts) {
        const QImage scene = sceneWith(QSize(1280, 720), qr(text), QPointF(100, 100));
        EXPECT_EQ(readStandardStationCode(standardImage(scene)), std::nullopt) << str(text);
        const OpticalDecodeResult result = decodeScene(scene);
        EXPECT_FALSE(result.proof || result.token) << str(text);
    }
}

TEST(StandardStationCode, LiveTokensReadFromEitherBarcode) {
    const QString link =
        QStringLiteral("https://tuvani.example/s#") + codecs::encodeBase64(kPrefixed.toUtf8());
    // The texts are 24, 31 and 69 characters long. At 11 modules a character the link alone would
    // need 759 modules, or 1518 pixels, more than the 1440 of the scene below.
    for (const QString& text : {kDigits.toUpper(), QStringLiteral("TUVANI:") + kDigits, link}) {
        const QImage withQr = sceneWith(QSize(1280, 720), qr(text), QPointF(100, 100));
        EXPECT_EQ(decodeScene(withQr).token, kDigits) << str(text);
        EXPECT_EQ(readStandardStationToken(standardImage(withQr)), kDigits) << str(text);
        // Station codes are ASCII; the link is too long for one row at 2 pixels a module.
        if (text.size() <= 31) {
            const QImage withBars = sceneWith(QSize(1440, 600), code128(text), QPointF(100, 100));
            EXPECT_EQ(decodeScene(withBars).token, kDigits) << str(text);
        }
    }
}

TEST(StandardStationCode, ALiveTokenWinsOverAProofText) {
    // The proof's QR Code reads in the first orientation, the token's Code 128 only turned.
    // Without the reader's extra effort a barcode is looked for on scan lines near the middle,
    // so the turned one crosses the middle of the turned picture.
    QImage scene = optical_scene::scene(QSize(1440, 1400));
    place(scene, qr(kProofText), QPointF(1000, 100));
    place(scene, turned(code128(kDigits), 90), QPointF(680, 500));
    const OpticalImage image = standardImage(scene);
    // Each reader finds its own code in the same picture, so the empty proof below comes from
    // precedence and not from a code that could not be read.
    EXPECT_EQ(readStandardStationCode(image), kEnvelope);
    EXPECT_EQ(readStandardStationToken(image), kDigits);
    const OpticalDecodeResult result = decodeScene(scene);
    EXPECT_EQ(result.token, kDigits);
    EXPECT_EQ(result.proof, std::nullopt);
}

TEST(OpticalDecoder, TheRingWinsOverABarcodeInTheSameFrame) {
    const QStringList frames = encodeOpticalFrames(kEnvelope);
    QImage scene = optical_scene::scene(QSize(1280, 720));
    place(scene, optical_scene::ring(frames[3], 460, 0.2), QPointF(40, 130));
    place(scene, qr(kProofText), QPointF(800, 180));

    const OpticalDecodeResult result = decodeScene(scene);
    // A ring reports the text of its frame as the token. No envelope is assembled from it here, so
    // proof stays empty.
    EXPECT_EQ(result.token, frames[3]);
    EXPECT_EQ(result.proof, std::nullopt);
    // Without the ring the same frame holds the proof.
    QImage qrOnly = optical_scene::scene(QSize(1280, 720));
    place(qrOnly, qr(kProofText), QPointF(800, 180));
    EXPECT_EQ(decodeScene(qrOnly).proof, kEnvelope);
}

TEST(OpticalDecoder, BarcodesAreNotSearchedUnlessAllowed) {
    for (const QImage& picture : {qr(kProofText), qr(kDigits), code128(kProofText)}) {
        const QImage scene = sceneWith(QSize(1440, 720), picture, QPointF(40, 40));
        const OpticalDecodeResult result = decodeScene(scene, false);
        EXPECT_FALSE(result.proof || result.token);
        // The second decode shows that each picture is readable, so the empty result above is due
        // to the switch alone.
        const OpticalDecodeResult allowed = decodeScene(scene, true);
        EXPECT_TRUE(allowed.proof || allowed.token);
    }
}

// Both searches run here, as barcodes are allowed by default, and finding nothing is an ordinary
// result, not an exception.
TEST(OpticalDecoder, AFrameOfNothingIsAnEmptyResult) {
    const OpticalDecodeResult result = decodeScene(optical_scene::scene(QSize(1280, 720)));
    EXPECT_FALSE(result.proof || result.token);
}

TEST(OpticalDecoder, RunsInAWorkerAndBringsItsResultBack) {
    const QImage scene = sceneWith(QSize(1280, 720), qr(kProofText), QPointF(600, 150));
    QFuture<OpticalDecodeResult> future =
        decodeInBackground(OpticalDecodeInput{optical_scene::bgra(scene), true});
    // result() blocks until the worker is done, so the test needs no event loop of its own.
    const OpticalDecodeResult result = future.result();
    EXPECT_EQ(result.proof, kEnvelope);
}

TEST(OpticalDecoder, AFrameTheWorkerCannotReadFailsWithItsConversionError) {
    CameraPixels frame = optical_scene::bgra(optical_scene::scene(QSize(64, 64)));
    // Only the format name changes; the pixels stay valid BGRA, so the refusal can come from
    // nothing else.
    frame.format = QStringLiteral("nv21");
    try {
        decode(OpticalDecodeInput{frame, true});
        FAIL() << "decoded";
    } catch (const FormatError& error) {
        EXPECT_EQ(str(error.message()), "Unsupported camera format.");
    }
    QFuture<OpticalDecodeResult> future = decodeInBackground(OpticalDecodeInput{frame, true});
    try {
        // Waiting already rethrows an exception stored in the future, so it has to stand inside
        // the try. The catch also needs the error to keep its own type on the way between threads.
        future.waitForFinished();
        (void)future.result();
        FAIL() << "decoded";
    } catch (const FormatError& error) {
        EXPECT_EQ(str(error.message()), "Unsupported camera format.");
    }
}

} // namespace
