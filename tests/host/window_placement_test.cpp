// Where the main window opens and how small it may become, at the DPI of its monitor.
#include "host/console_choice.h"
#include "host/window_placement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, FrameAndMinimumFollowTheMonitor) {
    struct Case {
        const char* name;
        int dpi;
        std::optional<PixelRect> workArea;
        PixelRect frame;
        PixelSize minimum;
    };
    const Case cases[] = {
        // 1280 × 1.5 fills the width; 720 × 1.5 = 1080 is clamped to the area.
        {"150 % on 1920x1040", 144, PixelRect{0, 0, 1920, 1040}, {0, 0, 1920, 1040}, {1350, 930}},
        {"100 % on 1920x1080", 96, PixelRect{0, 0, 1920, 1080}, {320, 180, 1280, 720}, {900, 620}},
        // An odd leftover is split with integer division, from the area's own left edge.
        {"odd width from x = 48",
         96,
         PixelRect{48, 0, 1921, 1080},
         {368, 180, 1280, 720},
         {900, 620}},
        {"125 % on a small area", 120, PixelRect{0, 0, 1366, 728}, {0, 0, 1366, 728}, {1125, 775}},
        {"work area elsewhere",
         120,
         PixelRect{-1366, 40, 1366, 728},
         {-1366, 40, 1366, 728},
         {1125, 775}},
        // Without a work area the requested origin and size are scaled.
        {"no work area at 150 %", 144, std::nullopt, {15, 15, 1920, 1080}, {1350, 930}},
        {"no work area at 100 %", 96, std::nullopt, {10, 10, 1280, 720}, {900, 620}},
        // 720 × 100 ÷ 96 is exactly 750; floating-point scaling could give 749.
        {"100 dpi is exact", 100, std::nullopt, {10, 10, 1333, 750}, {937, 645}},
        {"wine's screen at 144 dpi",
         144,
         PixelRect{0, 0, 1024, 768},
         {0, 0, 1024, 768},
         {1350, 930}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(initialWindowFrame(c.dpi, c.workArea), c.frame);
        EXPECT_EQ(minimumTrackingSize(c.dpi), c.minimum);
    }
}

TEST(WindowPlacement, ScalingIsExactForEveryDpiUpTo480) {
    // The rule is value × dpi ÷ 96 truncated; compare with the exact rational result.
    for (int dpi = 72; dpi <= 480; ++dpi) {
        for (int value : {620, 720, 900, 1280}) {
            const long long exact = static_cast<long long>(value) * dpi;
            ASSERT_EQ(scaledByDpi(value, dpi), exact / 96) << dpi << " " << value;
        }
    }
}

TEST(DebugConsole, OnlyADebuggerWithoutAConsoleOpensOne) {
    struct Case {
        bool attached;
        bool debugger;
        bool opens;
    };
    const Case cases[] = {
        {true, false, false},  // started from a console: it writes there
        {true, true, false},   // a console to attach to, under a debugger too
        {false, true, true},   // under a debugger without a console: its own
        {false, false, false}, // started normally: none
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsOwnConsole(c.attached, c.debugger), c.opens) << c.attached << c.debugger;
}
