#include "attendance/optical_image.h"

#include "shared/errors.h"

OpticalImage::OpticalImage(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width)
    , height_(height)
    , rgba_(std::move(rgba)) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        rgba_.size() != std::size_t(width) * std::size_t(height) * 4)
        throw ArgumentError("Invalid optical image.");
}

std::vector<std::uint8_t> OpticalImage::luminance() const {
    // In ten-thousandths the weights are whole numbers, so the sum is exact and a tie is a
    // tie; all terms are non-negative, so adding half before dividing rounds halves up.
    std::vector<std::uint8_t> out(std::size_t(width_) * std::size_t(height_));
    const std::uint8_t* p = rgba_.data();
    for (std::uint8_t& value : out) {
        value = std::uint8_t((2126u * p[0] + 7152u * p[1] + 722u * p[2] + 5000u) / 10000u);
        p += 4;
    }
    return out;
}
