/*
 * Shows one release in an overlay and lets the user start its update. The dialog keeps its own
 * copy of the release and redraws itself from the controller's install state at each changed().
 * The main button hands that release to the controller's start(); an install inside the
 * application leaves the dialog open to show progress and outcome, while an opened store page
 * closes it. Opening goes through a coroutine that marks the controller as having a dialog and
 * waits for the closing future, and finish() undoes the mark and settles that future.
 */
#include "updates/update_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "updates/update_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {

// Texts from the feed and from the controller: a Qt label would take one that looks like
// HTML for rich text.
QLabel* plainLabel(QWidget* parent, bool wrap = true) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

// The widgets are made without texts; the refresh() at the end fills them in, so it must come
// after the last one is created. A null controller is accepted and shows as an idle state with
// progress 0.
UpdateDialog::UpdateDialog(QWidget* context, UpdateController* controller, AppRelease release)
    : GlassOverlay(context)
    , controller_(controller)
    , release_(std::move(release))
    , inApp_(UpdateController::isInAppInstall(release_)) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setTapOutsideDismisses(false);

    QVBoxLayout* layout = cardLayout();
    icon_ = new KitIconView(QStringLiteral("system_update"), 32, card());
    icon_->setColor(themeFor(context).primary);
    title_ = plainLabel(card());
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title_->setFont(bold);
    version_ = plainLabel(card());
    notes_ = plainLabel(card());
    hint_ = plainLabel(card());
    progressBar_ = new LinearProgress(card());
    progressText_ = plainLabel(card(), false);
    failure_ = plainLabel(card());
    setTextColor(failure_, themeFor(context).error);
    started_ = plainLabel(card());

    close_ = new KitButton(QString(), ButtonVariant::Text, QString(), card());
    main_ =
        new KitButton(QString(), ButtonVariant::Filled, QStringLiteral("system_update"), card());
    KitMainAction::set(this, main_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    buttons->addWidget(main_);

    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(title_);
    layout->addWidget(version_);
    layout->addWidget(notes_);
    layout->addWidget(hint_);
    layout->addWidget(progressBar_);
    layout->addWidget(progressText_);
    layout->addWidget(failure_);
    layout->addWidget(started_);
    layout->addLayout(buttons);

    connect(close_, &QPushButton::clicked, this, [this] {
        // Clears the controller's mark and wakes the waiter first, without depending on how long
        // the overlay takes to close.
        finish();
        closeOverlay();
    });
    connect(main_, &QPushButton::clicked, this, &UpdateDialog::startUpdate);
    if (controller)
        connect(controller, &UpdateController::changed, this, &UpdateDialog::refresh);
    refresh();
}

// Covers a dialog destroyed without being closed, for example together with its parent. Otherwise
// the controller would keep dialogOpen() set and refuse further checks, and showUpdateDialog()
// would never return.
UpdateDialog::~UpdateDialog() {
    finish();
}

// Reached from the close button, a dismissal, an opened store page and the destructor, so it can
// run more than once for one dialog. The mark is cleared before the future settles, so code
// resuming from showUpdateDialog() finds the controller ready for checks again.
void UpdateDialog::finish() {
    if (controller_)
        controller_->setDialogOpen(false);
    closed_.settle(true);
}

void UpdateDialog::onDismissed() {
    finish();
}

void UpdateDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    GlassOverlay::changeEvent(event);
}

// Rewrites texts, visibility and enabled states together from the current state, so the same
// method serves the constructor, a controller change and a language change. Once the controller is
// gone, the flags read as false and the progress as 0.
void UpdateDialog::refresh() {
    const bool installing = controller_ && controller_->installing();
    const bool installed = controller_ && controller_->installed();
    const bool failed = controller_ && controller_->installFailed();
    const double progress = controller_ ? controller_->progress() : 0.0;
    const QString version = release_.version();
    const QString build = QString::number(release_.build());

    title_->setText(appTr(QStringLiteral("تحديث كافلورا"), QStringLiteral("Update Kavlora")));
    // Passing both values to one arg() call replaces them in a single pass, so a "%2" inside the
    // version text would not be filled with the build.
    version_->setText(
        appTr(QStringLiteral("الإصدار %1 · البناء %2"), QStringLiteral("Version %1 · Build %2"))
            .arg(leftToRightRun(version), leftToRightRun(build)));
    // Arabic notes in Arabic; English ones in English and Urdu.
    const QString notes =
        release_.notesFor(appTr(QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("en")));
    notes_->setText(notes);
    notes_->setVisible(!notes.isEmpty());
    hint_->setText(
        appTr(QStringLiteral("بعد التنزيل، قد يُغلق التطبيق ويُفتح من جديد لإكمال التثبيت."),
              QStringLiteral("The app may close and reopen to complete installation.")));
    hint_->setVisible(release_.installer().has_value());

    // Opening a store page has no download to measure, so the bar and its text stay hidden on that
    // path.
    const bool showProgress = installing && inApp_;
    progressBar_->setVisible(showProgress);
    progressText_->setVisible(showProgress);
    if (progress < 1.0) {
        progressBar_->setValue(progress);
        // Rounded down, so 0.579 reads 57% and 0.999 reads 99%; 100% does not appear, because 1.0
        // takes the other branch.
        progressText_->setText(QString::number(int(std::floor(progress * 100))) + QLatin1Char('%'));
    } else {
        // Also a value that is not a number: the download is done or its share unknown.
        progressBar_->setValue(std::nullopt);
        progressText_->setText(
            appTr(QStringLiteral("جاري فتح المثبّت…"), QStringLiteral("Opening installer…")));
    }
    failure_->setText(appTr(QStringLiteral("تعذّر بدء التحديث. حاول مرة أخرى."),
                            QStringLiteral("Could not start update.")));
    failure_->setVisible(failed);
    started_->setText(
        appTr(QStringLiteral("بدأ تشغيل المثبّت."), QStringLiteral("The installer has started.")));
    started_->setVisible(installed);

    close_->setText(appTr(QStringLiteral("إغلاق"), QStringLiteral("Close")));
    close_->setEnabled(!installing);
    main_->setText(
        inApp_ ? appTr(QStringLiteral("تنزيل وتثبيت"), QStringLiteral("Download and install"))
               : appTr(QStringLiteral("فتح المتجر"), QStringLiteral("Open store")));
    // A failed install leaves both flags false, so the button is enabled again for another try.
    main_->setEnabled(!installing && !installed);
    // The back action (Escape) does nothing while the install runs.
    setDismissible(!installing);
}

// The method is public, so it repeats the conditions under which the button is disabled.
void UpdateDialog::startUpdate() {
    if (!controller_ || controller_->installing() || controller_->installed())
        return;
    fireAndForget(runStart(QPointer<UpdateDialog>(this), controller_, release_), "UpdateDialog",
                  "start");
}

// Static, with guarded pointers and its own copy of the release, because the dialog may be
// destroyed while the install is awaited.
QCoro::Task<> UpdateDialog::runStart(QPointer<UpdateDialog> dialog,
                                     QPointer<UpdateController> controller, AppRelease release) {
    const bool inApp = UpdateController::isInAppInstall(release);
    // Passes this dialog's release explicitly; without it the controller would take its current
    // one, which a check may have replaced.
    const bool started = co_await controller->start(release);
    // A store page opened outside: nothing more to show here.
    if (started && dialog && !dialog->isClosing() && !inApp) {
        dialog->finish();
        dialog->closeOverlay();
    }
}

QCoro::Task<> showUpdateDialog(QWidget* context, UpdateController* controller) {
    if (!controller || !controller->release() || controller->dialogOpen() || !context)
        co_return;
    // Marked before the dialog is built, so a second request meanwhile returns at the guard above.
    // While the mark stands, check() returns nothing as well.
    controller->setDialogOpen(true);
    QFuture<bool> closed;
    try {
        auto* dialog = new UpdateDialog(context, controller, *controller->release());
        // Taken before open(), so the wait below needs the future alone and not the dialog, which
        // may be deleted by then.
        closed = dialog->closedFuture();
        dialog->open();
    } catch (...) {
        // No finish() can be counted on if building or opening fails, so the mark is taken back
        // here before the error goes on to the caller.
        controller->setDialogOpen(false);
        throw;
    }
    co_await closed;
}
