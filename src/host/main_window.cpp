#include "host/main_window.h"

#include "platform/method_channel.h"
#include "platform/window_chrome.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , messenger_(new MethodMessenger(this)) {
    setMinimumSize(900, 620);
    setWindowTitle(QStringLiteral("كافلورا"));
    windowChrome::HostActions actions;
    actions.applyDark = [this](bool dark) { darkFrame_ = dark; };
    actions.applyTitle = [this](const QString& title) { setWindowTitle(title); };
    messenger_->setHandler(QString::fromLatin1(windowChrome::kChannel),
                           windowChrome::hostHandler(std::move(actions)));
}

MainWindow::~MainWindow() {
    // The channel goes before the content, so nothing answers into a half-closed window.
    messenger_->setHandler(QString::fromLatin1(windowChrome::kChannel), {});
}

void MainWindow::placeOnScreen() {
    QRect frame(10, 10, 1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        frame.setWidth(qMax(minimumWidth(), qMin(frame.width(), area.width())));
        frame.setHeight(qMax(minimumHeight(), qMin(frame.height(), area.height())));
        frame.moveCenter(area.center());
    }
    setGeometry(frame);
}
