#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The caption theme of the main window. It follows the system until the application chooses
// one; from then on the application's choice holds for the run. Qt-free: the Windows pieces
// use it too.

// One desktop window manager attribute and the value it is set to.
struct WindowThemeAttribute {
    std::uint32_t attribute = 0;
    std::uint32_t value = 0;
    bool operator==(const WindowThemeAttribute&) const = default;
};

// Immersive dark mode (20), caption colour (35) and caption text colour (36); colours are
// 0x00BBGGRR.
std::array<WindowThemeAttribute, 3> windowThemeAttributes(bool dark);

// Sets each attribute through `set` in table order.
void applyWindowThemeWith(const std::function<void(std::uint32_t, std::uint32_t)>& set, bool dark);

// The system's "AppsUseLightTheme" value as a dark flag: 0 is dark, anything else light.
inline bool systemThemeIsDark(std::uint32_t appsUseLightTheme) {
    return appsUseLightTheme == 0;
}

struct WindowThemeBackend {
    // Applies a caption theme to the window.
    std::function<void(bool dark)> apply;
    // Whether the system theme is dark; none when it cannot be read.
    std::function<std::optional<bool>()> systemDark;
};

class WindowTheme {
public:
    explicit WindowTheme(WindowThemeBackend backend);

    // The window exists from now: its caption gets the application's choice when there is
    // one already, else the system theme.
    void windowCreated();
    void OverrideDarkMode(bool dark);
    // The system's colourisation changed: the application's choice again, or the system's.
    void colorizationChanged();

    bool themeOverridden() const { return themeOverridden_; }
    bool overrideDark() const { return overrideDark_; }

private:
    void applyTheme(bool dark);
    void applySystemTheme();

    WindowThemeBackend backend_;
    bool windowExists_ = false;
    bool themeOverridden_ = false;
    bool overrideDark_ = false;
};
