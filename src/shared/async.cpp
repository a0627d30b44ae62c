/*
 * Runs detached tasks inside a wrapper coroutine that turns an exception into one debug log line,
 * such as "[SecurityScreen] fetch error: ...".
 */
#include "shared/async.h"

#include <QByteArray>
#include <QDebug>
#include <exception>

namespace {

// The names arrive as QByteArray copies held in the coroutine frame, so they stay valid after the
// caller's pointers are gone. An empty operation is left out of the prefix.
QCoro::Task<> guarded(QCoro::Task<> task, QByteArray component, QByteArray operation) {
    QString failure;
    try {
        co_await std::move(task);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    const QString prefix =
        operation.isEmpty() ? QStringLiteral("[%1] error: ").arg(QString::fromUtf8(component))
                            : QStringLiteral("[%1] %2 error: ")
                                  .arg(QString::fromUtf8(component), QString::fromUtf8(operation));
    qDebug().noquote() << prefix + failure;
}

} // namespace

void fireAndForget(QCoro::Task<> task, const char* component, const char* operation) {
    // The wrapper's own task may be dropped: QCoro keeps a started coroutine running.
    guarded(std::move(task), QByteArray(component), QByteArray(operation ? operation : ""));
}
