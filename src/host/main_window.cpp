#include "host/main_window.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setMinimumSize(900, 620);
    setWindowTitle(QStringLiteral("كافلورا"));
}

void MainWindow::placeOnScreen()
{
    QRect frame(10, 10, 1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        frame.setWidth(qMax(minimumWidth(), qMin(frame.width(), area.width())));
        frame.setHeight(qMax(minimumHeight(), qMin(frame.height(), area.height())));
        frame.moveCenter(area.center());
    }
    setGeometry(frame);
}
