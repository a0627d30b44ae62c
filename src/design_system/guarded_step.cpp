#include "design_system/guarded_step.h"

#include "auth/mobile_auth_failure.h"

#include <QDebug>
#include <stdexcept>

ScreenGuard::ScreenGuard(QObject* screen)
    : object_(screen) {}

ScreenGuard::ScreenGuard(const GuardedStep* step, quint64 generation)
    : object_(step)
    , step_(step)
    , generation_(generation) {}

bool ScreenGuard::alive() const {
    if (!object_)
        return false;
    return !step_ || step_->generation_ == generation_;
}

GuardedStep::GuardedStep(QObject* screen, QString logTag)
    : QObject(screen)
    , logTag_(std::move(logTag)) {}

void GuardedStep::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    Q_EMIT errorChanged(error_);
}

void GuardedStep::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT busyChanged(busy_);
}

void GuardedStep::invalidate() {
    ++generation_;
    QPointer<GuardedStep> self(this);
    setBusy(false);
    if (self)
        clearError();
}

QString GuardedStep::failureText(const std::exception& failure, bool useServerMessage,
                                 const Fallback& fallback) {
    if (useServerMessage) {
        if (const auto* service = dynamic_cast<const MobileAuthFailure*>(&failure)) {
            if (service->serverMessage()) {
                const QString message = service->serverMessage()->trimmed();
                if (!message.isEmpty())
                    return message;
            }
        }
    }
    return fallback ? fallback(failure) : QString();
}

QCoro::Task<bool> GuardedStep::run(Operation operation, Fallback fallback) {
    // Not a member coroutine: `this` may be gone by the time the operation ends.
    return runGuarded(QPointer<GuardedStep>(this), std::move(operation), std::move(fallback));
}

QCoro::Task<bool> GuardedStep::runGuarded(QPointer<GuardedStep> self, Operation operation,
                                          Fallback fallback) {
    if (!self || self->busy_ || !operation)
        co_return false;
    const ScreenGuard guard = self->guard();
    const QString logTag = self->logTag_;
    const bool useServerMessage = self->useServerMessage_;
    self->setBusy(true);
    // A slot on busyChanged may have closed the screen already.
    if (guard)
        self->clearError();

    std::exception_ptr failure;
    if (guard) {
        try {
            co_await operation();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    if (failure) {
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            if (!logTag.isEmpty())
                qDebug().noquote()
                    << QStringLiteral("[%1] error: %2").arg(logTag, QString::fromUtf8(e.what()));
            if (guard)
                text = failureText(e, useServerMessage, fallback);
        } catch (...) {
            if (!logTag.isEmpty())
                qDebug().noquote() << QStringLiteral("[%1] error: unknown failure").arg(logTag);
            if (guard)
                text =
                    failureText(std::runtime_error("unknown failure"), useServerMessage, fallback);
        }
        if (guard)
            self->setError(text);
    }
    if (guard)
        self->setBusy(false);
    co_return !failure && guard.alive();
}
