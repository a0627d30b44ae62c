#pragma once

#include <QMainWindow>

class MethodMessenger;

// The host's main window: 1280 by 720 logical pixels from (10, 10), clamped to and centred
// in the screen's work area, never smaller than 900 by 620. Qt scales by the monitor's DPI.
// It answers the application's window theme channel.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void placeOnScreen();
    MethodMessenger* messenger() const { return messenger_; }
    // The last dark flag the application sent. The frame colours follow on Windows; other
    // desktops draw the frame themselves, so it is only kept.
    bool darkFrame() const { return darkFrame_; }

private:
    MethodMessenger* messenger_;
    bool darkFrame_ = false;
};
