#pragma once

#include "host/window_theme.h"

#include <QMainWindow>

class MethodMessenger;

// The host's main window: 1280 by 720 at 96 dpi, clamped to and centred in the primary work
// area, never smaller than 900 by 620 (scaled by the monitor's DPI on Windows, where the
// native window is placed in physical pixels). It answers the application's window theme
// channel; the caption follows the system theme until the application chooses one.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // With the window side of the caption theme given (tests stand in for the system).
    explicit MainWindow(WindowThemeBackend themeBackend, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Sizes and places the window before its first show; the caption theme applies from here.
    void placeOnScreen();
    MethodMessenger* messenger() const { return messenger_; }
    WindowTheme& theme() { return theme_; }

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    static WindowThemeBackend platformThemeBackend(MainWindow* window);

    MethodMessenger* messenger_;
    WindowTheme theme_;
};
