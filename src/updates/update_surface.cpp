/*
 * Places an update banner above the application's page and keeps looking for new releases in the
 * background. The surface owns the controller and asks it for a check at the start, when the
 * application resumes and on timer ticks in the foreground; the controller drops those that come
 * too close together. Each changed() leads to a rebuild that updates the banner and opens the
 * dialog once for a newly found build. Widgets further down reach the same controller by walking
 * up their parents, until the surface disposes it on destruction.
 */
#include "updates/update_surface.h"

#include "app/page_navigator.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "platform/app_lifecycle.h"
#include "updates/update_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The timer used when the options supply none. It repeats its tick at the interval until stop(),
// and passes the timeout on as ticked(), the signal the surface listens to.
class QtUpdateTimer : public UpdateTimer {
public:
    explicit QtUpdateTimer(QObject* parent)
        : UpdateTimer(parent) {
        connect(&timer_, &QTimer::timeout, this, &UpdateTimer::ticked);
    }
    void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

UpdateBanner::UpdateBanner(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UpdateBanner"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    icon_ = new KitIconView(QStringLiteral("system_update"), 20, this);
    text_ = new QLabel(this);
    // The version comes from the feed: never read as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    // Room for two lines and 2 pixels more: a line spacing of 16 gives 34. The eliding in
    // retranslate() cuts the text to match.
    text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * 2 + 2);
    later_ = new GlassIconButton(QStringLiteral("close"), QString(), this);
    later_->setFlat(true);
    later_->setDiameter(32);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(later_);
    connect(later_, &QAbstractButton::clicked, this, &UpdateBanner::laterClicked);
    retranslate();
}

void UpdateBanner::setVersion(const QString& version) {
    version_ = version;
    retranslate();
}

// A release that is being installed cannot be put off, so the button is off until the install
// ends.
void UpdateBanner::setInstalling(bool installing) {
    later_->setEnabled(!installing);
}

void UpdateBanner::retranslate() {
    const QString full = appTr(QStringLiteral("تحديث متاح · %1"), QStringLiteral("Update · %1"))
                             .arg(leftToRightRun(version_));
    // At most two lines; a longer text ends in an ellipsis.
    const QFontMetrics metrics = text_->fontMetrics();
    // A label 300 wide with an average character of 7 gets 300 * 2 - 7 = 593 pixels of text; the
    // character taken off allows for space lost where the line wraps. The minimum of 80 keeps the
    // budget usable before the label has a real width.
    const int width = qMax(80, text_->width());
    text_->setText(
        metrics.elidedText(full, Qt::ElideRight, width * 2 - metrics.averageCharWidth()));
    const QString later = appTr(QStringLiteral("لاحقًا"), QStringLiteral("Later"));
    later_->setToolTip(later);
    later_->setAccessibleName(later);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    const KaveloraTheme& theme = themeFor(this);
    QPainter painter(this);
    // The primary colour's container tone: a light tint of it over the page.
    painter.fillRect(rect(), theme.pageBackground);
    painter.fillRect(rect(), KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.28 : 0.16));
}

// The release must happen inside the banner, so a press dragged off it and let go elsewhere is not
// a tap.
void UpdateBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void UpdateBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The elided text depends on the label's width, so it is made anew from the full version and can
// grow back when the window widens.
void UpdateBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    retranslate();
}

UpdateSurface::UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child,
                             ReleaseClient client, PageNavigator* navigatorKey, QWidget* parent)
    : UpdateSurface(std::move(preferences), child, std::move(client), navigatorKey,
                    UpdateSurfaceOptions{}, parent) {}

UpdateSurface::UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child,
                             ReleaseClient client, PageNavigator* navigatorKey,
                             UpdateSurfaceOptions options, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , child_(child)
    , navigator_(navigatorKey) {
    setObjectName(QStringLiteral("UpdateSurface"));
    // The member initialiser has already copied the shared pointer, so moving the parameter here
    // leaves both the surface and the controller with a share.
    controller_ =
        new UpdateController(std::move(preferences), std::move(client), options.controller, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner_ = new UpdateBanner(this);
    banner_->hide();
    layout->addWidget(banner_);
    if (child)
        layout->addWidget(child, 1);

    connect(controller_, &UpdateController::changed, this, &UpdateSurface::rebuild);
    connect(banner_, &UpdateBanner::tapped, this, &UpdateSurface::openDialog);
    // Goes straight to the controller, whose changed() then hides the banner through rebuild().
    connect(banner_, &UpdateBanner::laterClicked, controller_, &UpdateController::later);

    lifecycle_ = new AppLifecycleWatcher(this);
    connect(lifecycle_, &AppLifecycleWatcher::stateChanged, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::Resumed)
            automaticCheck();
    });
    updateTimer_ = options.makeTimer ? options.makeTimer(this) : new QtUpdateTimer(this);
    connect(updateTimer_, &UpdateTimer::ticked, this, [this] {
        // Ticks in the background are dropped; the check on resuming makes up for them.
        if (lifecycle_->state() == AppLifecycleState::Resumed)
            automaticCheck();
    });

    // Comes after the banner and the connections exist, because a check emits changed() as it
    // begins, and that runs rebuild().
    automaticCheck();
    updateTimer_->start(options.checkInterval);
}

// Qt deletes the child objects after this body, when the surface's own members are already gone.
// Ticks, lifecycle changes and changed() are therefore cut off here, before one could still call
// into the surface.
UpdateSurface::~UpdateSurface() {
    updateTimer_->stop();
    lifecycle_->disconnect(this);
    // Checks and installs that end later change nothing and tell nobody.
    controller_->dispose();
}

void UpdateSurface::automaticCheck() {
    // The result is not waited for; the controller notifies what changed.
    controller_->check(false);
}

// Runs at each change, including each progress step of an install, so what it does must bear
// repeating. A snoozed release still sets the version but keeps the banner hidden.
void UpdateSurface::rebuild() {
    maybeShowPopup();
    const std::optional<AppRelease>& release = controller_->release();
    const bool show = release && !controller_->snoozed();
    if (release)
        banner_->setVersion(release->version());
    banner_->setInstalling(controller_->installing());
    banner_->setVisible(show);
}

void UpdateSurface::openDialog() {
    if (!navigator_)
        return;
    showUpdateDialog(navigator_, controller_);
}

// Opens the dialog unasked, once for a build: after the user closes it for 47, further changes
// leave them alone until, say, 48 is found.
void UpdateSurface::maybeShowPopup() {
    const std::optional<AppRelease>& release = controller_->release();
    if (!release || controller_->snoozed() || controller_->dialogOpen() ||
        lastPopupBuild_ == release->build())
        return;
    // Noted when the popup is queued and not when it opens, so several changes in a row queue one
    // popup.
    lastPopupBuild_ = release->build();
    // After the current pass: the banner and the page are laid out first.
    QTimer::singleShot(0, this, [this] {
        // Asked again because the state may have moved on since queueing: a dialog opened from the
        // tile, a tap on Later, or a check that found nothing. With `this` as context, the call is
        // dropped if the surface is destroyed first.
        if (!navigator_ || controller_->dialogOpen() || controller_->snoozed() ||
            !controller_->release())
            return;
        showUpdateDialog(navigator_, controller_);
    });
}

// The search starts at the widget itself and the nearest surface decides. If its controller is
// disposed the answer is null, and no surface further out is tried.
UpdateController* UpdateScope::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* surface = qobject_cast<const UpdateSurface*>(w))
            return surface->controller()->isDisposed() ? nullptr : surface->controller();
    return nullptr;
}
