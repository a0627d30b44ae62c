#include "host/main_window.h"
#include "main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavlora"));
    QApplication::setOrganizationName(QStringLiteral("Kavlora"));

    MainWindow window;
    window.setCentralWidget(createKaveloraApplication(window.messenger(), &window));
    window.placeOnScreen();
    window.show();
    return application.exec();
}
