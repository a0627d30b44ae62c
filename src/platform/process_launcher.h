#pragma once

#include "shared/errors.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

// A program could not be started.
class ProcessError : public AppError {
public:
    using AppError::AppError;
};

// Starts programs outside the application and ends the application, for the update step that
// hands over to an installer. Tests put a recording launcher in place, so no test starts a
// program or ends its own process.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` (an absolute path, run as it is: no shell, no search path) with
    // `arguments`, each passed on as one argument, detached: the application neither waits for
    // it nor keeps its standard streams. Raises ProcessError when it cannot be started.
    virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the application after `delay` the normal way, with `code`: the event loop stops and
    // the windows and stores close as on any exit.
    virtual void scheduleExit(int code, std::chrono::milliseconds delay) = 0;
};

// The process-wide launcher: QProcess and the application's own event loop unless a test put
// its own in place.
std::shared_ptr<ProcessLauncher> processLauncher();
// Passing null restores the default.
void setProcessLauncher(std::shared_ptr<ProcessLauncher> launcher);
