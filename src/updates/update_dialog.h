#pragma once

#include "design_system/glass_overlay.h"
#include "shared/one_shot_promise.h"
#include "updates/app_release.h"

#include "updates/update_controller.h"
#include <QFuture>

#include <QPointer>
#include <qcoro/qcorotask.h>

class KitButton;
class KitIconView;
class LinearProgress;
class QLabel;

// The one dialog through which an update is started. It shows the release it was opened for,
// whatever a check finishing meanwhile finds, and follows the controller's install state. Its
// own buttons close it, and Escape unless an install runs; a tap outside never does.
class UpdateDialog : public GlassOverlay {
    Q_OBJECT
public:
    UpdateDialog(QWidget* context, UpdateController* controller, AppRelease release);
    ~UpdateDialog() override;

    // Settled once the dialog has closed.
    QFuture<bool> closedFuture() const { return closed_.future(); }
    const AppRelease& release() const { return release_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* notesLabel() const { return notes_; }
    QLabel* hintLabel() const { return hint_; }
    LinearProgress* progressBar() const { return progressBar_; }
    QLabel* progressLabel() const { return progressText_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* startedLabel() const { return started_; }
    KitButton* closeButton() const { return close_; }
    KitButton* mainButton() const { return main_; }

    // The main button's action: starts the install of this dialog's release.
    void startUpdate();

protected:
    void onDismissed() override;
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> runStart(QPointer<UpdateDialog> dialog,
                                  QPointer<UpdateController> controller, AppRelease release);
    void refresh();
    void finish();

    QPointer<UpdateController> controller_;
    AppRelease release_;
    bool inApp_;
    OneShotPromise<bool> closed_;
    KitIconView* icon_;
    QLabel* title_;
    QLabel* version_;
    QLabel* notes_;
    QLabel* hint_;
    LinearProgress* progressBar_;
    QLabel* progressText_;
    QLabel* failure_;
    QLabel* started_;
    KitButton* close_;
    KitButton* main_;
};

// Opens the update dialog over `context`'s window and returns once it has closed. Returns at
// once when the controller has no release or a dialog is open already.
QCoro::Task<> showUpdateDialog(QWidget* context, UpdateController* controller);
