#pragma once

#include <cstdint>
#include <vector>

// The picture every station-code reader works on: RGBA bytes row by row from the top left,
// alpha always 255. A plain value so a frame can be handed to the decoder's worker without
// sharing anything with the UI thread.
class OpticalImage {
public:
    static constexpr int kMaxSide = 2048;

    // ArgumentError "Invalid optical image." unless both sides are 1..2048 and there are
    // exactly 4 × width × height bytes.
    OpticalImage(int width, int height, std::vector<std::uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    // 0.2126 R + 0.7152 G + 0.0722 B per pixel, rounded to the nearest integer with halves
    // going up, row by row and unpadded: what the barcode reader is given.
    std::vector<std::uint8_t> luminance() const;

    const std::uint8_t* pixel(int x, int y) const {
        return rgba_.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
    }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};
