/*
 * Holds the state of the update process and decides when a check, a snooze or an install may run.
 * A check is one coroutine whose future is shared: it asks the release client, reads or clears the
 * stored snooze, writes the outcome into the fields, emits changed() and then settles the future.
 * Installing works on the same object, either through the installer or by opening the release's
 * page, and reports through the same signal. These coroutines can outlive the controller, so after
 * a wait they test a QPointer before touching it.
 */
#include "updates/update_controller.h"

#include "platform/url_opener.h"
#include "shared/errors.h"

#include <QDebug>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {

// The result goes in before finish(), because a waiter resumes once the future is finished and
// reads the result then.
void settle(const std::shared_ptr<QPromise<std::optional<UpdateCheck>>>& promise,
            std::optional<UpdateCheck> result) {
    promise->addResult(result);
    promise->finish();
}

} // namespace

UpdateController::UpdateController(std::shared_ptr<Preferences> preferences, ReleaseClient client,
                                   UpdateControllerOptions options, QObject* parent)
    : QObject(parent)
    , preferences_(std::move(preferences))
    , client_(std::move(client))
    , options_(std::move(options)) {}

QDateTime UpdateController::now() const {
    return options_.clock ? options_.clock() : QDateTime::currentDateTime();
}

// One key per build: putting off 47 writes "update.snooze.windows.47" and leaves 48 free to show.
QString UpdateController::keyFor(qint64 build) {
    return QStringLiteral("update.snooze.") + releasePlatformName(ReleasePlatform::windows) +
           QLatin1Char('.') + QString::number(build);
}

QString UpdateController::key() const {
    return release_ ? keyFor(release_->build()) : QString();
}

bool UpdateController::isInAppInstall(const AppRelease& release) {
    return release.installer().has_value();
}

bool UpdateController::isInAppInstall() const {
    return release_ && isInAppInstall(*release_);
}

void UpdateController::notify() {
    if (!disposed_)
        Q_EMIT changed();
}

// The flag makes later checks return nothing and a running one settle with nothing; cutting the
// connections keeps listeners from being called while they are torn down.
void UpdateController::dispose() {
    disposed_ = true;
    disconnect(this, &UpdateController::changed, nullptr, nullptr);
}

QCoro::Task<std::optional<UpdateCheck>> UpdateController::check(bool manual) {
    if (installing_ || dialogOpen_ || disposed_)
        co_return std::nullopt;
    if (!pendingCheck_) {
        // With the last check at 10:00:00, an automatic one at 10:01:59 is skipped and one at
        // 10:02:00 runs. Manual checks set this time too.
        if (!manual && lastCheckAt_ && lastCheckAt_->msecsTo(now()) < kMinCheckSpacingMs)
            co_return std::nullopt;
        auto promise = std::make_shared<CheckPromise>();
        promise->start();
        // Stored before notify(), so listeners already see isChecking() as true and can show the
        // wait.
        pendingCheck_ = promise->future();
        lastCheckAt_ = now();
        error_.reset();
        notify();
        // Runs on by itself; whoever asks meanwhile waits on the same future.
        runCheck(QPointer<UpdateController>(this), manual, promise);
    }
    // Nothing of this object is used after the wait.
    const QFuture<std::optional<UpdateCheck>> shared = *pendingCheck_;
    co_return co_await shared;
}

QCoro::Task<> UpdateController::runCheck(QPointer<UpdateController> self, bool manual,
                                         std::shared_ptr<CheckPromise> promise) {
    // Copies: the controller may be gone when the feed answers.
    const ReleaseClient client = self->client_;
    const std::shared_ptr<Preferences> preferences = self->preferences_;
    const UpdateWallClock clock = self->options_.clock;
    // Reads the copied clock instead of calling now(), which would need the controller to be
    // alive.
    const auto nowMs = [&clock] {
        return (clock ? clock() : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    };

    std::optional<AppRelease> found;
    bool snoozed = false;
    std::optional<QString> failure;
    try {
        found = co_await client.available();
        if (self && !self->disposed_ && found) {
            const QString key = keyFor(found->build());
            if (manual) {
                // Asking by hand overrides an earlier "later": the stored snooze is deleted, so
                // the release shows again.
                preferences->remove(key);
            } else if (preferences->contains(key)) {
                const std::optional<qint64> until = preferences->getInt(key);
                // A key that exists but holds no number counts as a failed check and ends as
                // `unavailable` below.
                if (!until)
                    throw FormatError("Invalid update snooze");
                snoozed = nowMs() < *until;
            }
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }

    // The fields stay as they are, but the promise must still be settled, or whoever awaits the
    // check would wait forever.
    if (!self || self->disposed_) {
        if (self)
            self->pendingCheck_.reset();
        settle(promise, std::nullopt);
        co_return;
    }
    UpdateController* controller = self;
    // Cleared before notify(), so listeners that redraw on changed() find the check over.
    controller->pendingCheck_.reset();
    if (failure) {
        // What was found before stays, so a banner that shows keeps showing.
        controller->error_ = failure;
        controller->notify();
        settle(promise, UpdateCheck::unavailable);
        co_return;
    }
    // An empty result also replaces the old release, which takes the banner away.
    controller->release_ = found;
    if (manual) {
        controller->snoozed_ = false;
        if (found)
            controller->unsavedSnoozes_.remove(found->build());
    } else {
        controller->snoozed_ =
            found && (snoozed || controller->unsavedSnoozes_.contains(found->build()));
    }
    // Listeners hear of the new state before the waiters resume, so the surface has updated itself
    // by the time a caller acts on the result.
    controller->notify();
    settle(promise, found ? UpdateCheck::available : UpdateCheck::current);
}

void UpdateController::later() {
    snoozed_ = true;
    if (release_) {
        const qint64 build = release_->build();
        try {
            // Milliseconds since the epoch are counted in UTC, so a change of time zone does not
            // move the end. Put off at 1,000,000, the release is back at 87,400,000.
            preferences_->setInt(keyFor(build), now().toMSecsSinceEpoch() + kSnoozeMs);
        } catch (const std::exception& error) {
            // Put off all the same, for this run at least.
            unsavedSnoozes_.insert(build);
            qWarning().noquote() << QStringLiteral("[UpdateController] snooze write error: %1")
                                        .arg(QString::fromUtf8(error.what()));
        }
    }
    notify();
}

QCoro::Task<bool> UpdateController::start(std::optional<AppRelease> which) {
    // The release a dialog was opened for, even when a check has replaced the current one
    // since: the user agreed to that one.
    const std::optional<AppRelease> target = which ? which : release_;
    if (!target || installing_)
        co_return false;
    // Set before the first wait, so a second start() is refused and check() runs nothing while the
    // install is under way.
    installing_ = true;
    installed_ = false;
    installFailed_ = false;
    progress_ = 0.0;
    notify();

    const QPointer<UpdateController> self(this);
    // A copy, since the controller and its options may be destroyed while the install is awaited.
    const WindowsUpdate update = options_.windowsUpdate;
    const bool inApp = isInAppInstall(*target);
    bool started = false;
    bool failed = false;
    try {
        if (inApp) {
            // A named value: a temporary handed to a coroutine inside co_await is destroyed
            // twice by this compiler.
            UpdateProgress onProgress = [self](double value) {
                if (self)
                    self->reportProgress(value);
            };
            co_await update.install(*target, std::move(onProgress));
            started = true;
        } else {
            // No installer of our own here: the release's page opens outside the application.
            started = co_await urlOpener()->openExternal(target->url());
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return started && !failed;
    // An exception counts as a failure on both paths. An install that returns counts as installed;
    // a page that could not be opened counts as failed, and an opened one sets neither flag.
    installing_ = false;
    if (failed)
        installFailed_ = true;
    else if (inApp)
        installed_ = true;
    else
        installFailed_ = !started;
    notify();
    co_return started && !failed;
}

void UpdateController::reportProgress(double value) {
    if (disposed_)
        return;
    // After 0.50, a value of 0.505 is dropped and 0.52 is kept. 1.0 has its own test because it
    // may follow 0.995, and so has NaN, because comparisons with it are false.
    if (std::isnan(value) || value >= progress_ + 0.01 || value == 1.0) {
        progress_ = value;
        notify();
    }
}
