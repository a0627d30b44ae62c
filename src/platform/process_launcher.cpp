#include "platform/process_launcher.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

class QtProcessLauncher : public ProcessLauncher {
public:
    void startDetached(const QString& program, const QStringList& arguments) override {
        // A bare name would be looked up on the search path; only a named file is started.
        if (!QFileInfo(program).isAbsolute())
            throw ProcessError(QStringLiteral("The program to start must be an absolute path."));
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setWorkingDirectory(QFileInfo(program).absolutePath());
        if (!process.startDetached())
            throw ProcessError(QStringLiteral("The program could not be started (%1): %2")
                                   .arg(QDir::toNativeSeparators(program), process.errorString()));
    }

    void scheduleExit(int code, std::chrono::milliseconds delay) override {
        QTimer::singleShot(delay, qApp, [code] {
            // As when the user closes the window: the windows close first, then the loop ends
            // and everything the main function holds goes with its scope.
            QApplication::closeAllWindows();
            QCoreApplication::exit(code);
        });
    }
};

std::shared_ptr<ProcessLauncher>& slot() {
    static std::shared_ptr<ProcessLauncher> launcher;
    return launcher;
}

} // namespace

std::shared_ptr<ProcessLauncher> processLauncher() {
    if (!slot())
        slot() = std::make_shared<QtProcessLauncher>();
    return slot();
}

void setProcessLauncher(std::shared_ptr<ProcessLauncher> launcher) {
    slot() = std::move(launcher);
}
