#include "host/main_window.h"
#include "main.h"

#include <QApplication>

int main(int argc, char** argv) {
    providePrivateRuntimeDir();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavlora"));
    QApplication::setOrganizationName(QStringLiteral("Kavlora"));

    MainWindow window;
    window.setCentralWidget(createKaveloraApplication(window.messenger(), &window));
    window.placeOnScreen();
    window.show();
    if (const QString shot = qEnvironmentVariable("KAVELORA_SCREENSHOT"); !shot.isEmpty())
        saveFirstScreen(&window, shot);
    return application.exec();
}
