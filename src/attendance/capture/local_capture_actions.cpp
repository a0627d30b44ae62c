/*
 * Builds the upload and refresh buttons and shows the screen's state on them. The callbacks are
 * wired once in the constructor; afterwards the owner pushes state through setState(), which keeps
 * none of it.
 */
#include "attendance/capture/local_capture_actions.h"

#include "design_system/glass_icon_button.h"
#include "design_system/progress_ring.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QStackedLayout>

LocalCaptureAppBarActions::LocalCaptureAppBarActions(std::function<void()> onUpload,
                                                     std::function<void()> onRefresh,
                                                     QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    upload_ = new GlassIconButton(QStringLiteral("cloud_upload"));
    upload_->setObjectName(QStringLiteral("LocalCaptureUpload"));
    // The spinner sits inside the upload button while a run is in progress.
    auto* stack = new QStackedLayout(upload_);
    stack->setStackingMode(QStackedLayout::StackAll);
    spinner_ = new ProgressRing(14);
    spinner_->setStrokeWidth(2);
    // The ring sits in a wrapper because the stacked layout stretches its pages over the whole
    // button; the inner layout keeps the ring centred.
    auto* centre = new QWidget;
    auto* centred = new QHBoxLayout(centre);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(spinner_, 0, Qt::AlignCenter);
    stack->addWidget(centre);
    // With StackAll the wrapper lies over the button while visible and would take its clicks.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
    connect(upload_, &QAbstractButton::clicked, this, std::move(onUpload));
    row->addWidget(upload_);

    refresh_ = new GlassIconButton(QStringLiteral("refresh"));
    refresh_->setObjectName(QStringLiteral("LocalCaptureRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, std::move(onRefresh));
    row->addWidget(refresh_);
    // Sets the first tooltips, so it must follow the creation of both buttons.
    retranslate();
}

void LocalCaptureAppBarActions::setState(bool syncing, bool busy, bool ready) {
    upload_->setEnabled(!syncing);
    // The empty name clears the icon while the spinner takes its place.
    upload_->setIconName(syncing ? QString() : QStringLiteral("cloud_upload"));
    spinner_->setVisible(syncing);
    // Independent of syncing: with syncing true, busy false and ready true, upload is disabled but
    // refresh stays enabled.
    refresh_->setEnabled(!busy && ready);
}

void LocalCaptureAppBarActions::retranslate() {
    upload_->setToolTip(appTr(QStringLiteral("رفع العمليات"), QStringLiteral("Upload operations")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
}
