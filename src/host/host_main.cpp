/*
 * Builds the process in layers: on Windows the console and COM apartment, then QApplication, the
 * window with its content, and the event loop. The window gets its place before it is shown. The
 * exit code is declared outside the inner scope so that it can be returned after the teardown.
 */
#include "host/main_window.h"
#include "main.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "host/win32_host_win.h"

#include <QStringList>
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    AttachParentOrOpenDebugConsole();
    // Before Qt's own OLE set-up, which joins this apartment.
    InitializeHostApartment();
#endif
    providePrivateRuntimeDir();
    int code = 0;
    {
        // The scope destroys the window, then the application, before the apartment is closed
        // below. Without it both would live until `main` returns, after COM is gone.
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kavlora"));
        QApplication::setOrganizationName(QStringLiteral("Kavlora"));
#ifdef Q_OS_WIN
        // The entry arguments the application is handed; it reads none of them today.
        QStringList entryArguments;
        for (const std::string& argument : CommandLineArgumentsUtf8())
            entryArguments.append(QString::fromStdString(argument));
        application.setProperty("entryArguments", entryArguments);
#endif

        MainWindow window;
        window.setCentralWidget(createKaveloraApplication(window.messenger(), &window));
        window.placeOnScreen();
        window.show();
        if (const QString shot = qEnvironmentVariable("KAVELORA_SCREENSHOT"); !shot.isEmpty())
            saveFirstScreen(&window, shot);
        code = application.exec();
    }
#ifdef Q_OS_WIN
    UninitializeHostApartment();
#endif
    return code;
}
