#include "host/main_window.h"

#include "host/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

WindowThemeBackend MainWindow::platformThemeBackend(MainWindow*) {
    // The desktop draws the frame in its own theme.
    return {};
}

void MainWindow::placeOnScreen() {
    // Qt scales by the monitor's DPI itself, so the rule runs at 96 dpi in logical pixels.
    std::optional<PixelRect> workArea;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        workArea = PixelRect{area.x(), area.y(), area.width(), area.height()};
    }
    const PixelRect frame = initialWindowFrame(kBaseDpi, workArea);
    setGeometry(frame.left, frame.top, frame.width, frame.height);
    theme_.windowCreated();
}
