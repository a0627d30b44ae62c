/*
 * Places the window through Win32 and passes system colour changes to `theme_`. `winId()` creates
 * the native window, so the order in `placeOnScreen` matters: handle, position, icons, then
 * `windowCreated()`. That last call is what lets `theme_` start using the backend's `apply`.
 */
#include "host/main_window.h"

#include "host/win32_host_win.h"

#include <windows.h>

WindowThemeBackend MainWindow::platformThemeBackend(MainWindow* window) {
    WindowThemeBackend backend;
    backend.apply = [window](bool dark) {
        ApplyWindowTheme(reinterpret_cast<HWND>(window->winId()), dark);
    };
    backend.systemDark = [] { return ReadSystemDark(); };
    return backend;
}

void MainWindow::placeOnScreen() {
    // The native window exists from here, still hidden: place it in physical pixels.
    const auto window = reinterpret_cast<HWND>(winId());
    const PixelRect frame = NativeInitialFrame();
    // SWP_NOZORDER makes the null insert-after handle irrelevant, and SWP_NOACTIVATE keeps the
    // focus where it is.
    SetWindowPos(window, nullptr, frame.left, frame.top, frame.width, frame.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowIcons(window);
    theme_.windowCreated();
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (static_cast<const MSG*>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        theme_.colorizationChanged();
    // The base class still gets the message, so Qt's own handling goes on.
    return QMainWindow::nativeEvent(eventType, message, result);
}
