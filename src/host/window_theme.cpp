/*
 * Decides when the caption is dark and leaves the painting to the backend's callbacks. Before
 * `windowCreated()` a choice is only remembered; afterwards choices and system colour changes are
 * applied at once. Once the application has chosen, the system theme is no longer consulted.
 */
#include "host/window_theme.h"

#include <utility>

namespace {
constexpr std::uint32_t kUseImmersiveDarkMode = 20;
constexpr std::uint32_t kCaptionColor = 35;
constexpr std::uint32_t kTextColor = 36;
} // namespace

std::array<WindowThemeAttribute, 3> windowThemeAttributes(bool dark) {
    // The lowest byte is red: 0x0020130E is red 0E, green 13, blue 20.
    if (dark)
        return {
            {{kUseImmersiveDarkMode, 1}, {kCaptionColor, 0x0020130E}, {kTextColor, 0x00FCFAF8}}};
    return {{{kUseImmersiveDarkMode, 0}, {kCaptionColor, 0x00FEFEFE}, {kTextColor, 0x00271811}}};
}

void applyWindowThemeWith(const std::function<void(std::uint32_t, std::uint32_t)>& set, bool dark) {
    // `set` must hold a function, since calling an empty std::function throws. It returns nothing,
    // so one failed attribute cannot stop the rest.
    for (const WindowThemeAttribute& entry : windowThemeAttributes(dark))
        set(entry.attribute, entry.value);
}

WindowTheme::WindowTheme(WindowThemeBackend backend)
    : backend_(std::move(backend)) {}

void WindowTheme::windowCreated() {
    windowExists_ = true;
    // The application may have spoken before the native window existed.
    if (themeOverridden_)
        applyTheme(overrideDark_);
    else
        applySystemTheme();
}

void WindowTheme::OverrideDarkMode(bool dark) {
    themeOverridden_ = true;
    overrideDark_ = dark;
    if (windowExists_)
        applyTheme(dark);
}

void WindowTheme::colorizationChanged() {
    if (!windowExists_)
        return;
    if (themeOverridden_)
        applyTheme(overrideDark_);
    else
        applySystemTheme();
}

void WindowTheme::applyTheme(bool dark) {
    // A backend without callbacks is allowed, as on Linux; theme changes then have no effect.
    if (backend_.apply)
        backend_.apply(dark);
}

void WindowTheme::applySystemTheme() {
    if (!backend_.systemDark)
        return;
    // An unreadable system theme leaves the caption as it is.
    if (const std::optional<bool> dark = backend_.systemDark())
        applyTheme(*dark);
}
