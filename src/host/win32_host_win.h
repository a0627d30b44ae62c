#pragma once

// The host's Win32 pieces, Qt-free so they build and are tested without a Qt for Windows.

#include "host/window_placement.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Console: a program started from a console writes to it; one started under a debugger
// without a console gets its own, so its output is seen.
struct DebugConsole {
    bool allocated = false;
    bool stdoutReopened = false;
    bool stderrReopened = false;
};
DebugConsole OpenDebugConsole();
void AttachParentOrOpenDebugConsole();

// The message loop's thread is a single-threaded COM apartment for the whole run.
HRESULT InitializeHostApartment();
void UninitializeHostApartment();

// The process's arguments after the program name, each in UTF-8 (see ToUtf8); empty when the
// command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* commandLine);
std::vector<std::string> CommandLineArgumentsUtf8();

// Caption theme through the desktop window manager; the results only matter to tests, older
// systems refuse the attributes and keep their default caption.
std::array<HRESULT, 3> ApplyWindowTheme(HWND window, bool dark);

inline constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// "AppsUseLightTheme" as a double word only; the system error code when it cannot be read.
LSTATUS ReadAppsUseLightTheme(HKEY root, const wchar_t* subKey, DWORD* value);
// Whether the system theme is dark; none when it cannot be read.
std::optional<bool> ReadSystemDark(HKEY root = HKEY_CURRENT_USER,
                                   const wchar_t* subKey = kPersonalizeKey);
void ApplySystemTheme(HWND window);

// The primary monitor's work area in physical pixels; none when it cannot be read.
std::optional<PixelRect> PrimaryWorkArea();
// The DPI of the monitor nearest to a point (96 when it cannot be told).
int MonitorDpiNearest(POINT point);
// The main window's frame before its first show, in physical pixels.
PixelRect NativeInitialFrame();

// Icon 101 of the executable at a square size; null when it cannot be loaded.
HICON LoadAppIcon(int size);
// Sets icon 101 as the window's big and small icon, each when it loads.
void SetWindowIcons(HWND window);
