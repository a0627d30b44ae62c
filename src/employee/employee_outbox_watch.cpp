// The outbox watch of the workspace: each check opens the owner's capture workspace, uploads
// what is due, counts what is still unconfirmed and keeps the pending reminder in step.
#include "employee/employee_outbox_watch.h"

#include "attendance/outbox_scope.h"
#include "auth/store_origin.h"
#include "design_system/reading_alignment.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace {

// Keeps the listing's order. Everything but confirmed counts as pending, so an operation in any
// other state still holds up the count and the reminder.
QList<AttendanceOperation> unconfirmed(const OutboxListing& listing) {
    QList<AttendanceOperation> out;
    for (const AttendanceOperation& op : listing.operations)
        if (op.status != AttendanceSyncStatus::confirmed)
            out.append(op);
    return out;
}

// Takes the instant by value, so the coroutine frame owns it after the check that started it has
// moved on. An empty instant is passed through as it is.
QCoro::Task<> remindFrom(AttendanceNotificationService* service, std::optional<UtcInstant> since) {
    co_await service->scheduleSixHourPendingReminder(since);
}

QCoro::Task<> cancelReminder(AttendanceNotificationService* service) {
    co_await service->cancelPendingReminder();
}

} // namespace

// Resumed, from the event loop, when the check under way has ended.
struct EmployeeShell::CheckEnd {
    EmployeeShell* shell;
    // Suspends even if the check has just ended; the loop around the co_await decides whether
    // waiting is still needed.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { shell->checkWaiters_.push_back(handle); }
    void await_resume() const noexcept {}
};

// A check under way goes on with the copy it took at its start. A live timer gets the new interval
// at once; otherwise updateOutboxTimer applies it when it makes the next one.
void EmployeeShell::setOutboxWatchOptions(OutboxWatchOptions options) {
    watchOptions_ = std::move(options);
    if (outboxTimer_)
        outboxTimer_->setInterval(watchOptions_.interval);
}

// The count must be zeroed before updateOutboxTimer, which reads it to decide that the timer goes.
void EmployeeShell::resetOutboxFigures() {
    pendingOutboxCount_ = 0;
    oldestPendingAge_.reset();
    pendingSyncError_.reset();
    updateOutboxTimer();
    render();
}

QCoro::Task<> EmployeeShell::checkPendingOutbox(OutboxCheckCause cause) {
    const QPointer<EmployeeShell> self(this);
    if (checkingOutbox_) {
        if (cause != OutboxCheckCause::AfterCurrent)
            co_return;
        // A flag and not a counter: several AfterCurrent callers during one check share a single
        // re-run and all wait for it.
        outboxRerunQueued_ = true;
        // Returns once the re-run has ended (or found nothing to do).
        while (self && (checkingOutbox_ || outboxRerunQueued_))
            co_await CheckEnd{this};
        co_return;
    }
    // The session, its serial, the origin and the options are copied before the first co_await,
    // because the members may change while the check is suspended.
    const MobileSession s = session_;
    if (!s.cafeId || !s.userId)
        co_return;
    // Set only once both ids are known, so the early return above leaves no check marked as
    // running and emits no outboxCheckEnded.
    checkingOutbox_ = true;
    const quint64 serial = sessionSerial_;
    const QUrl shellOrigin = origin();
    const OutboxWatchOptions options = watchOptions_;
    AttendanceNotificationService* reminders =
        options.reminders ? options.reminders : &AttendanceNotificationService::instance();

    // Stays null when opening throws. The counting is then skipped and the figures keep their last
    // values, but the flag, the queued re-run and the waiters are still dealt with below.
    std::shared_ptr<CaptureWorkspace> workspace;
    try {
        const QUrl validated = validateStoreOrigin(shellOrigin);
        workspace = co_await CaptureWorkspace::open(
            AttendanceOutboxScope(validated, *s.cafeId, *s.userId), storageBehind(localStore_),
            options.outbox, options.workspace);
    } catch (const DeviceEnrollmentRequired&) {
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] outbox open error:" << error.what();
    }

    if (workspace) {
        try {
            // This first listing is also the fallback: if the upload or the second listing throws,
            // the count rests on it.
            QList<AttendanceOperation> pending = unconfirmed(workspace->outbox()->listOperations());
            std::optional<QString> syncError;
            int uploaded = 0;
            // Without a token nothing is uploaded, yet the pending operations are still counted
            // and the reminder is still set.
            if (!pending.isEmpty() && !s.token.isEmpty()) {
                bool ran = false;
                try {
                    uploaded = co_await workspace->syncService()->syncPending(true, s, shellOrigin);
                    ran = true;
                } catch (const std::exception& error) {
                    qDebug().noquote() << "[EmployeeShell] outbox upload error:" << error.what();
                }
                if (ran) {
                    // Read only after a run that returned, so an upload that threw leaves
                    // syncError empty and shows up only in the log.
                    syncError = workspace->syncService()->lastError();
                    try {
                        pending = unconfirmed(workspace->outbox()->listOperations());
                    } catch (const std::exception& error) {
                        qDebug().noquote()
                            << "[EmployeeShell] outbox listing error:" << error.what();
                    }
                }
            }

            std::optional<std::chrono::milliseconds> oldestAge;
            if (!pending.isEmpty()) {
                const UtcInstant now = options.now ? options.now() : utcNow();
                std::optional<UtcInstant> oldest;
                // Operations whose time cannot be parsed are passed over here but still counted.
                // With times 08:00 and 09:30 and a clock at 10:00, oldest is 08:00 and the age
                // 7,200,000 ms. If none parses, the age stays empty and the reminder gets no
                // instant.
                for (const AttendanceOperation& op : pending) {
                    const std::optional<UtcInstant> at = parseIsoInstant(op.occurredAt);
                    if (at && (!oldest || *at < *oldest))
                        oldest = at;
                }
                if (oldest)
                    oldestAge =
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - *oldest);
                fireAndForget(remindFrom(reminders, oldest), "EmployeeShell", "reminder");
            } else {
                fireAndForget(cancelReminder(reminders), "EmployeeShell", "reminder");
            }

            // A check begun for another session must not write its figures into this one.
            // The shell stays alive under pages pushed over it; it need not be on screen.
            if (self && serial == sessionSerial_) {
                // The count is stored before updateOutboxTimer and render. An error is kept only
                // while something is pending.
                pendingOutboxCount_ = pending.size();
                oldestPendingAge_ = oldestAge;
                pendingSyncError_ = pending.isEmpty() ? std::nullopt : syncError;
                updateOutboxTimer();
                render();
                if (uploaded > 0) {
                    snack(
                        appLanguage() == QStringLiteral("ar")
                            ? QStringLiteral("تم رفع %1 عملية حضور للسيرفر تلقائياً بنجاح")
                                  .arg(leftToRightRun(QString::number(uploaded), Qt::RightToLeft))
                            : QStringLiteral("Auto-synced %1 attendance record(s).").arg(uploaded));
                    fireAndForget(loadData(true), "EmployeeShell", "load");
                }
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << "[EmployeeShell] outbox check error:" << error.what();
        }
    }

    if (self)
        checkingOutbox_ = false;
    // Closed even when the shell has gone in the meantime. Closing suspends too, so the shell is
    // tested again afterwards.
    if (workspace)
        co_await workspace->close();
    if (!self)
        co_return;
    // The flag is cleared before the re-run starts, so a request arriving during it can queue
    // another. The task runs eagerly up to its first suspension, so waiters woken below find the
    // new check marked as running and wait again.
    if (std::exchange(outboxRerunQueued_, false))
        fireAndForget(checkPendingOutbox(), "EmployeeShell", "outbox");
    for (std::coroutine_handle<> waiter : std::exchange(checkWaiters_, {}))
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    Q_EMIT outboxCheckEnded();
}

// Keeps a timer exactly while the count is above zero. An existing one is left running, so
// repeated checks do not restart its interval. deleteLater is used because the call may come from
// within the timer's own timeout.
void EmployeeShell::updateOutboxTimer() {
    if (pendingOutboxCount_ > 0) {
        if (!outboxTimer_) {
            outboxTimer_ = new QTimer(this);
            outboxTimer_->setInterval(watchOptions_.interval);
            connect(outboxTimer_, &QTimer::timeout, this, &EmployeeShell::outboxTick);
            outboxTimer_->start();
        }
    } else if (outboxTimer_) {
        outboxTimer_->stop();
        outboxTimer_->deleteLater();
        outboxTimer_ = nullptr;
    }
}

// A return to the foreground checks whatever the last count was, which finds operations added
// since; a tick needs a count above zero.
void EmployeeShell::lifecycleChanged(AppLifecycleState state) {
    inForeground_ = state == AppLifecycleState::Resumed;
    if (inForeground_)
        fireAndForget(checkPendingOutbox(), "EmployeeShell", "outbox");
}

void EmployeeShell::outboxTick() {
    if (inForeground_ && pendingOutboxCount_ > 0)
        fireAndForget(checkPendingOutbox(), "EmployeeShell", "outbox");
}
