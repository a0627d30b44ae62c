#pragma once

#include <QMainWindow>

// The host's main window: 1280 by 720 logical pixels from (10, 10), clamped to and centred
// in the screen's work area, never smaller than 900 by 620. Qt scales by the monitor's DPI.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    void placeOnScreen();
};
