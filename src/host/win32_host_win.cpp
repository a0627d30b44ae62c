/*
 * Turns Win32 calls into plain values for the host: a failed read comes back as an empty result or
 * a fallback instead of stopping the start. The decisions sit elsewhere: `needsOwnConsole` chooses
 * the console, `applyWindowThemeWith` the caption values and `initialWindowFrame` the geometry.
 * The functions here supply their inputs or carry out their outcome, and keep no state between
 * calls.
 */
#include "host/win32_host_win.h"

#include "host/console_choice.h"
#include "host/window_theme.h"
#include "platform/win32_text_win.h"

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

DebugConsole OpenDebugConsole() {
    DebugConsole console;
    // Fails when the process already has a console; the three flags then stay false.
    if (!AllocConsole())
        return console;
    console.allocated = true;
    FILE* reopened = nullptr;
    console.stdoutReopened = freopen_s(&reopened, "CONOUT$", "w", stdout) == 0;
    if (!console.stdoutReopened)
        _dup2(_fileno(stdout), 1);
    console.stderrReopened = freopen_s(&reopened, "CONOUT$", "w", stderr) == 0;
    if (!console.stderrReopened)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    return console;
}

void AttachParentOrOpenDebugConsole() {
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (needsOwnConsole(attached, IsDebuggerPresent() != FALSE))
        OpenDebugConsole();
}

HRESULT InitializeHostApartment() {
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void UninitializeHostApartment() {
    CoUninitialize();
}

std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    // Index 0 is the program name. The pointers and strings share one block, so the single
    // LocalFree below releases them all, after the copies are made.
    for (int i = 1; i < count; ++i)
        arguments.push_back(ToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

std::vector<std::string> CommandLineArgumentsUtf8() {
    return CommandLineArgumentsUtf8(GetCommandLineW());
}

std::array<HRESULT, 3> ApplyWindowTheme(HWND window, bool dark) {
    std::array<HRESULT, 3> results{};
    size_t i = 0;
    applyWindowThemeWith(
        [&](std::uint32_t attribute, std::uint32_t value) {
            const DWORD data = value;
            // Runs once for each entry of a three-entry table, so `i` stays inside `results`;
            // table and array must keep the same size. A refused attribute is recorded and the
            // next one is still tried.
            results[i++] = DwmSetWindowAttribute(window, attribute, &data, sizeof data);
        },
        dark);
    return results;
}

LSTATUS ReadAppsUseLightTheme(HKEY root, const wchar_t* subKey, DWORD* value) {
    DWORD size = sizeof *value;
    // `size` goes in as the buffer's size in bytes, and the type flag makes a value of another
    // type fail.
    return RegGetValueW(root, subKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, value,
                        &size);
}

std::optional<bool> ReadSystemDark(HKEY root, const wchar_t* subKey) {
    DWORD value = 0;
    if (ReadAppsUseLightTheme(root, subKey, &value) != ERROR_SUCCESS)
        return std::nullopt;
    return systemThemeIsDark(value);
}

void ApplySystemTheme(HWND window) {
    if (const std::optional<bool> dark = ReadSystemDark())
        ApplyWindowTheme(window, *dark);
}

std::optional<PixelRect> PrimaryWorkArea() {
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return std::nullopt;
    // RECT's right and bottom are exclusive, so plain differences give the size: right 1920 and
    // left 0 make 1920.
    return PixelRect{area.left, area.top, area.right - area.left, area.bottom - area.top};
}

int MonitorDpiNearest(POINT point) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) &&
        dpiX > 0)
        return static_cast<int>(dpiX);
    // Before Windows 8.1: the system DPI.
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        // Released before the result is examined, so both outcomes give the screen's context back.
        ReleaseDC(nullptr, screen);
        if (dpi > 0)
            return dpi;
    }
    return kBaseDpi;
}

PixelRect NativeInitialFrame() {
    // The requested origin, (10, 10), selects the monitor whose DPI scales the frame.
    const int dpi = MonitorDpiNearest(POINT{kRequestedWindow.left, kRequestedWindow.top});
    return initialWindowFrame(dpi, PrimaryWorkArea());
}

HICON LoadAppIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void SetWindowIcons(HWND window) {
    // Each size is loaded separately instead of being scaled from the other. The window goes on
    // using the icon after the message, so the handle must not be destroyed here.
    if (HICON big = LoadAppIcon(GetSystemMetrics(SM_CXICON)))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON smallIcon = LoadAppIcon(GetSystemMetrics(SM_CXSMICON)))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}
