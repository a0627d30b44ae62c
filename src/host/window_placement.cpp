/*
 * Converts 96-dpi sizes to the target DPI and fits the first window frame into the work area, in
 * whole numbers throughout.
 */
#include "host/window_placement.h"

#include <algorithm>
#include <cstdint>

int scaledByDpi(int value, int dpi) {
    // Widened to 64 bits because the product can exceed an int before the division shrinks it. 10
    // at 120 dpi gives 12.
    return static_cast<int>(static_cast<std::int64_t>(value) * dpi / kBaseDpi);
}

PixelRect initialWindowFrame(int dpi, const std::optional<PixelRect>& workArea,
                             const PixelRect& requested) {
    if (!workArea) {
        return {scaledByDpi(requested.left, dpi), scaledByDpi(requested.top, dpi),
                scaledByDpi(requested.width, dpi), scaledByDpi(requested.height, dpi)};
    }
    const PixelRect& area = *workArea;
    PixelRect frame;
    frame.width = std::min(area.width, scaledByDpi(requested.width, dpi));
    frame.height = std::min(area.height, scaledByDpi(requested.height, dpi));
    // Clamping comes first, so the margin is not negative: 1280 in an area 1366 wide starting at 0
    // gives a left of 43.
    frame.left = area.left + (area.width - frame.width) / 2;
    frame.top = area.top + (area.height - frame.height) / 2;
    return frame;
}

PixelSize minimumTrackingSize(int dpi) {
    return {scaledByDpi(kMinimumWindow.width, dpi), scaledByDpi(kMinimumWindow.height, dpi)};
}
