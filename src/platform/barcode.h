#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// QR Code and Code 128, and nothing else, over ZXing-cpp. Both directions are pure and
// thread-safe; the reader runs in the scan screen's frame worker.
namespace barcode {

enum class Kind { QrCode, Code128 };

// A module matrix, one cell per module, quiet zone included; set = black module.
struct Matrix {
    int width = 0;
    int height = 0;
    std::vector<bool> cells;

    bool at(int x, int y) const {
        return cells[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    bool operator==(const Matrix&) const = default;
};

// QR Code: error correction level L, the smallest version and the mode the writer picks
// for the text, a quiet zone of 4 modules. Code 128: automatic code sets, 10 quiet modules on
// each side (the symbology's minimum; fewer are not read from a photo of a screen whose
// surround is darker than the code's background), one row. ArgumentError when the text does
// not fit the symbology.
Matrix write(const QString& text, Kind kind);

// An 8-bit luminance picture, rows unpadded.
struct LuminanceImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The text of the first QR Code or Code 128 found, binarised block-wise (ZXing's
// LocalAverage, the hybrid binariser). No rotation, inversion, downscaling or extra effort:
// callers choose the orientations they try. Nothing found and symbols that fail their
// checksum or format give none; any other failure of the library propagates.
std::optional<QString> read(const LuminanceImage& image);

} // namespace barcode
