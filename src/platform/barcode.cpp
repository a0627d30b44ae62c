/*
 * Turns text into a QR Code or Code 128 module matrix and reads such a symbol back from a
 * greyscale picture, with ZXing doing the coding in both directions. Text crosses as UTF-8 on the
 * way in and is decoded as UTF-8 on the way out. The two directions share no mutable state, only
 * the constant reader settings.
 */
#include "platform/barcode.h"

#include "shared/errors.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <stdexcept>

namespace barcode {
namespace {

// ZXing's writer levels run 0..8; 1 is L.
constexpr int kQrLevelL = 1;
constexpr int kQrQuietZone = 4;
// The one-dimensional writers take the quiet zone of both sides together: 10 modules each.
constexpr int kCode128QuietZone = 20;

// Built once on first use; C++ makes that initialisation thread-safe, and the hints are const
// afterwards, so concurrent reads can share them.
const ZXing::DecodeHints& readerHints() {
    static const ZXing::DecodeHints hints =
        ZXing::DecodeHints()
            .setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128)
            .setBinarizer(ZXing::Binarizer::LocalAverage)
            .setTryHarder(false)
            .setTryRotate(false)
            .setTryDownscale(false)
            .setIsPure(false)
            .setReturnErrors(false);
    return hints;
}

} // namespace

Matrix write(const QString& text, Kind kind) {
    ZXing::BitMatrix bits;
    try {
        // Size 0 asks for the smallest drawing, one cell per module; height 1 keeps the barcode to
        // a single row.
        const std::string utf8 = text.toStdString();
        if (kind == Kind::QrCode) {
            bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                       .setEccLevel(kQrLevelL)
                       .setMargin(kQrQuietZone)
                       .encode(utf8, 0, 0);
        } else {
            bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                       .setMargin(kCode128QuietZone)
                       .encode(utf8, 0, 1);
        }
    } catch (const std::invalid_argument&) {
        throw ArgumentError(kind == Kind::QrCode ? "The text does not fit a QR Code."
                                                 : "The text does not fit a Code 128 barcode.");
    }
    Matrix matrix;
    matrix.width = bits.width();
    matrix.height = bits.height();
    matrix.cells.resize(std::size_t(matrix.width) * std::size_t(matrix.height));
    // Cells go row by row, the order `Matrix::at` expects. A 21-module QR Code with its margins is
    // 29 wide, so its top left module (4, 4) lands at 4 * 29 + 4 = 120.
    for (int y = 0; y < matrix.height; ++y)
        for (int x = 0; x < matrix.width; ++x)
            matrix.cells[std::size_t(y) * std::size_t(matrix.width) + std::size_t(x)] =
                bits.get(x, y);
    return matrix;
}

std::optional<QString> read(const LuminanceImage& image) {
    // ZXing gets a bare pointer, so a short buffer would be read past its end: 640 x 480 needs
    // 307200 bytes. Extra bytes are accepted and ignored.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
        throw ArgumentError("Invalid luminance image.");
    // Without returnErrors ZXing leaves symbols that failed their checksum or format out of
    // its results, so an invalid result means not found, checksum or format, all alike.
    const ZXing::Result result = ZXing::ReadBarcode(
        ZXing::ImageView(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum),
        readerHints());
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

} // namespace barcode
