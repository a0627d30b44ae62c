#pragma once

#include "platform/preferences.h"
#include "updates/app_release.h"
#include "updates/release_client.h"
#include "updates/windows_update.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

using UpdateWallClock = std::function<QDateTime()>;

struct UpdateControllerOptions {
    // The current local time; empty means the system's.
    UpdateWallClock clock;
    WindowsUpdate windowsUpdate;
};

// The observable state of the update process: the last check, the newer release it found,
// whether the user put it off, and the progress of an install. Emits changed() after each
// change; the surface owns it and disposes it when it goes.
class UpdateController : public QObject {
    Q_OBJECT
public:
    // Automatic checks closer together than this are skipped.
    static constexpr qint64 kMinCheckSpacingMs = 120000;
    static constexpr qint64 kSnoozeMs = 86400000;

    UpdateController(std::shared_ptr<Preferences> preferences, ReleaseClient client,
                     UpdateControllerOptions options = {}, QObject* parent = nullptr);

    // One check of the feed. None when no check ran (an install or the dialog is under way,
    // the controller is disposed, or an automatic check came within 120 s of the last one). A
    // check that is running is shared: every caller gets its one result. Never raises: a
    // failure is `unavailable`, with its text in error().
    QCoro::Task<std::optional<UpdateCheck>> check(bool manual = false);
    // Puts the current release off for 24 hours.
    void later();
    // Installs `which` (the release a dialog shows), else the current release. True when the
    // installer (or the release's address) was started.
    QCoro::Task<bool> start(std::optional<AppRelease> which = std::nullopt);
    bool isInAppInstall() const;
    static bool isInAppInstall(const AppRelease& release);
    void dispose();
    // The install's progress callback: keeps steps of at least 0.01, 1.0 and a value that is
    // not a number, and drops smaller steps; nothing once disposed.
    void reportProgress(double value);

    // "update.snooze.windows." + build of the current release; empty without one.
    QString key() const;
    static QString keyFor(qint64 build);

    const std::optional<AppRelease>& release() const { return release_; }
    const std::optional<QString>& error() const { return error_; }
    bool isChecking() const { return pendingCheck_.has_value(); }
    std::optional<QDateTime> lastCheckAt() const { return lastCheckAt_; }
    bool snoozed() const { return snoozed_; }
    bool installing() const { return installing_; }
    bool installed() const { return installed_; }
    bool installFailed() const { return installFailed_; }
    double progress() const { return progress_; }
    bool dialogOpen() const { return dialogOpen_; }
    // Set by the dialog, without a notification.
    void setDialogOpen(bool open) { dialogOpen_ = open; }
    bool isDisposed() const { return disposed_; }
    const ReleaseClient& client() const { return client_; }

Q_SIGNALS:
    void changed();

private:
    using CheckPromise = QPromise<std::optional<UpdateCheck>>;
    static QCoro::Task<> runCheck(QPointer<UpdateController> self, bool manual,
                                  std::shared_ptr<CheckPromise> promise);
    void notify();
    QDateTime now() const;

    std::shared_ptr<Preferences> preferences_;
    ReleaseClient client_;
    UpdateControllerOptions options_;
    std::optional<QFuture<std::optional<UpdateCheck>>> pendingCheck_;
    std::optional<QDateTime> lastCheckAt_;
    std::optional<AppRelease> release_;
    std::optional<QString> error_;
    bool snoozed_ = false;
    bool installing_ = false;
    bool installed_ = false;
    bool installFailed_ = false;
    double progress_ = 0.0;
    bool dialogOpen_ = false;
    bool disposed_ = false;
    // Builds put off in this run whose snooze could not be stored: they stay put off.
    QSet<qint64> unsavedSnoozes_;
};
