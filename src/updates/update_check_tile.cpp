/*
 * Gives the user a list tile for checking by hand and announces what came of it. The tile searches
 * its chain of parents for the controller of the surface it sits in, and searches again when it is
 * moved or is shown without one. From then on the controller's changed() signal redraws it, so it
 * keeps no record of its own about a running check. A tap starts a coroutine that awaits the check
 * and then opens the update dialog or shows a snack bar, provided the tile is still there and
 * visible.
 */
#include "updates/update_check_tile.h"

#include "design_system/glass_list_tile.h"
#include "design_system/kit_icon_view.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "updates/update_controller.h"
#include "updates/update_dialog.h"
#include "updates/update_surface.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// "1.1.0 · Build 47" from "1.1.0+47"; empty while there is nothing to show.
QString versionLine(const UpdateController& controller) {
    const ReleaseClient& client = controller.client();
    const std::optional<QString> text =
        client.installedVersion ? client.installedVersion() : builtInInstalledVersion();
    if (!text)
        return {};
    // Both halves must have text. "1.1.0+47" splits at index 5, while "1.1.0" (index -1), "+47"
    // (index 0) and "1.1.0+" (last index) give an empty line.
    const qsizetype plus = text->indexOf(u'+');
    if (plus <= 0 || plus == text->size() - 1)
        return {};
    return joinedLine({leftToRightRun(text->left(plus)),
                       appTr(QStringLiteral("البناء"), QStringLiteral("Build")) + QLatin1Char(' ') +
                           leftToRightRun(text->mid(plus + 1))});
}

} // namespace

UpdateCheckTile::UpdateCheckTile(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UpdateCheckTile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tile_ = new GlassListTile(QStringLiteral("system_update"), QString(), QString(), this);
    spinner_ = new ProgressRing(24, tile_);
    spinner_->setStrokeWidth(2);
    spinner_->hide();
    layout->addWidget(tile_);
    connect(tile_, &GlassCard::clicked, this, &UpdateCheckTile::tap);
    attach();
}

// ParentChange reaches a widget when its own parent changes, not when one further up is moved;
// showEvent() covers that second case.
bool UpdateCheckTile::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        attach();
    if (event->type() == QEvent::LanguageChange)
        refresh();
    return QWidget::event(event);
}

void UpdateCheckTile::showEvent(QShowEvent* event) {
    // Placed into a surface after it was made: the controller is found once it shows there.
    if (!controller_)
        attach();
    QWidget::showEvent(event);
}

// The old controller is let go before the new one is connected, so one change causes one refresh.
// The refresh runs even when the same controller is found, because the constructor relies on it
// for the first texts and visibility.
void UpdateCheckTile::attach() {
    UpdateController* found = UpdateScope::of(this);
    if (found != controller_) {
        if (controller_)
            controller_->disconnect(this);
        controller_ = found;
        if (found)
            connect(found, &UpdateController::changed, this, &UpdateCheckTile::refresh);
    }
    refresh();
}

void UpdateCheckTile::refresh() {
    const bool shown = controller_ && !controller_->isDisposed();
    tile_->setVisible(shown);
    // Outside a surface it takes no room at all.
    if (!shown) {
        // This pins both the minimum and the maximum height to 0, which is why both are released
        // again below once a controller is there.
        setFixedHeight(0);
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const bool checking = controller_->isChecking();
    tile_->setTitle(
        appTr(QStringLiteral("التحقق من التحديثات"), QStringLiteral("Check for updates")));
    tile_->setSubtitle(versionLine(*controller_));
    // The spinner stands where the icon goes.
    tile_->iconView()->setVisible(!checking);
    spinner_->setVisible(checking);
    if (checking)
        spinner_->move(tile_->iconView()->geometry().center() -
                       QPoint(spinner_->width() / 2, spinner_->height() / 2));
    tile_->setEnabled(!checking);
}

// A tap during a running check is dropped: it would join the same result and announce it a second
// time.
void UpdateCheckTile::tap() {
    if (!controller_ || controller_->isChecking())
        return;
    fireAndForget(runCheck(QPointer<UpdateCheckTile>(this), controller_), "UpdateCheckTile",
                  "check");
}

QCoro::Task<> UpdateCheckTile::runCheck(QPointer<UpdateCheckTile> tile,
                                        QPointer<UpdateController> controller) {
    // A manual check is exempt from the 120 s spacing. An empty result means no check ran, for
    // instance during an install, and then nothing is announced.
    const std::optional<UpdateCheck> result = co_await controller->check(true);
    if (!tile || !controller || !tile->isVisible() || !result)
        co_return;
    switch (*result) {
    case UpdateCheck::available:
        // The surface may have queued its own popup for the same release. Whichever opens first
        // sets the controller's dialogOpen(), and the other returns at once.
        co_await showUpdateDialog(tile, controller);
        break;
    case UpdateCheck::current:
        showSnackBar(tile, appTr(QStringLiteral("التطبيق محدّث إلى آخر إصدار."),
                                 QStringLiteral("App is up to date.")));
        break;
    case UpdateCheck::unavailable: {
        // Arabic for Arabic readers; everyone else (Urdu too) gets the English text.
        QString text = appLanguage() == QLatin1String("ar")
                           ? QStringLiteral("تعذّر التحقق من التحديثات.")
                           : QStringLiteral("Could not check for updates.");
        if (controller->error())
            text += QStringLiteral(" (") + *controller->error() + QLatin1Char(')');
        showSnackBar(tile, text);
        break;
    }
    }
}
