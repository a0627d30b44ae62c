#pragma once

#include <optional>

// Where the main window opens, in the pixels of the system that places it (physical pixels
// on Windows, logical ones where the toolkit scales). Qt-free: the Windows pieces use it too.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

inline constexpr int kBaseDpi = 96;
inline constexpr PixelRect kRequestedWindow{10, 10, 1280, 720};
inline constexpr PixelSize kMinimumWindow{900, 620};

// value × dpi ÷ 96, truncated. Whole-number arithmetic, so 720 at 100 dpi is exactly 750.
int scaledByDpi(int value, int dpi);

// With a work area: the requested size scaled and clamped to the area, centred in it. Without
// one: the requested origin and size scaled. The requested frame is in 96-dpi pixels.
PixelRect initialWindowFrame(int dpi, const std::optional<PixelRect>& workArea,
                             const PixelRect& requested = kRequestedWindow);

// The smallest frame the user can drag the window to.
PixelSize minimumTrackingSize(int dpi);
