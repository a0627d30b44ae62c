/*
 * Shows the state of the location and camera permissions on two tiles and asks for a permission
 * when its tile is tapped. The asynchronous work changes the state and busy fields and then calls
 * render, which draws both tiles from them. The first show starts a lifecycle watcher and a
 * refresh, repeated when the app resumes. Location is asked of its layer at each refresh, whereas
 * the camera state comes from the preferences, where the last request left it. The coroutines hold
 * a guarded pointer to the card and test it after their waits, before they touch it again.
 */
#include "employee/permission_setup_card.h"

#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGrey = 0xFF6B7280;

// For these two codes requestCameraOf goes on to the app settings, while a plain
// CameraAccessDenied marks the tile as denied and leaves it at that.
bool denialIsFinal(const QString& code) {
    return code == QLatin1String("CameraAccessDeniedWithoutPrompt") ||
           code == QLatin1String("CameraAccessRestricted");
}

} // namespace

// The names are also the stored form of the camera state: requestCameraOf writes them and
// loadSavedCameraState compares against them. A changed spelling would make states saved earlier
// unreadable.
QString permStateName(PermState state) {
    switch (state) {
    case PermState::unknown:
        return QStringLiteral("unknown");
    case PermState::granted:
        return QStringLiteral("granted");
    case PermState::denied:
        return QStringLiteral("denied");
    case PermState::deniedForever:
        return QStringLiteral("deniedForever");
    case PermState::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("unknown");
}

PermissionSetupCard::PermissionSetupCard(PermissionSetupOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("PermissionSetupCard"));
    // Both languages are kept in the tile and render picks one, so a language change needs no new
    // widgets.
    location_.arabicTitle = QStringLiteral("صلاحية الموقع");
    location_.englishTitle = QStringLiteral("Location");
    camera_.arabicTitle = QStringLiteral("صلاحية الكاميرا");
    camera_.englishTitle = QStringLiteral("Camera");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    locationTile_ = buildButton(QStringLiteral("location"), location_);
    locationTile_->setObjectName(QStringLiteral("PermissionLocationTile"));
    cameraTile_ = buildButton(QStringLiteral("camera"), camera_);
    cameraTile_->setObjectName(QStringLiteral("PermissionCameraTile"));
    row->addWidget(locationTile_, 1);
    row->addWidget(cameraTile_, 1);
    connect(locationTile_, &GlassCard::clicked, this,
            [this] { fireAndForget(requestLocation(), "PermissionSetupCard", "location"); });
    connect(cameraTile_, &GlassCard::clicked, this,
            [this] { fireAndForget(requestCamera(), "PermissionSetupCard", "camera"); });
    // buildButton leaves the titles and the status lines empty; this fills them for the first
    // time.
    render();
}

// Builds one tile's widgets and leaves pointers to them in the Tile, which render writes through.
// Both tiles must therefore be built before the first render.
GlassCard* PermissionSetupCard::buildButton(const QString& icon, Tile& tile) {
    tile.iconName = icon;
    auto* card = new GlassCard(this);
    card->setClickable(true);
    card->setRadius(18);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* badgeBox = new QWidget(card);
    badgeBox->setFixedSize(38, 38);
    auto* stack = new QStackedLayout(badgeBox);
    // Shows both layers at once, so the tinted badge stays visible behind the ring while a request
    // runs.
    stack->setStackingMode(QStackedLayout::StackAll);
    tile.badge = new KitIconView(icon, 18, badgeBox);
    stack->addWidget(tile.badge);
    tile.spinner = new ProgressRing(20, badgeBox);
    tile.spinner->setStrokeWidth(2);
    // The stack stretches its layers to the full 38 by 38, and this box lets the ring of 20 sit in
    // the middle. The inner layout makes the box the ring's parent, which is how render finds it
    // to show or hide it.
    auto* spinnerBox = new QWidget(badgeBox);
    auto* centre = new QHBoxLayout(spinnerBox);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(tile.spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerBox);
    row->addWidget(badgeBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    tile.title = new ElidedLabel(QString(), card);
    QFont bold = tile.title->font();
    bold.setBold(true);
    tile.title->setFont(bold);
    alignToReading(tile.title);
    texts->addWidget(tile.title);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    tile.statusIcon = new KitIconView(QString(), 12, card);
    statusRow->addWidget(tile.statusIcon, 0, Qt::AlignVCenter);
    tile.status = new ElidedLabel(QString(), card);
    tile.status->setObjectName(QStringLiteral("PermissionStatus"));
    QFont small = tile.status->font();
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    tile.status->setFont(small);
    alignToReading(tile.status);
    statusRow->addWidget(tile.status, 1);
    texts->addLayout(statusRow);
    row->addLayout(texts, 1);
    return card;
}

// Permission while in use counts as granted just like permanent permission. An answer that settles
// nothing becomes unknown, which invites a tap.
PermState PermissionSetupCard::mapLocationPerm(LocationPermission permission) {
    switch (permission) {
    case LocationPermission::Always:
    case LocationPermission::WhileInUse:
        return PermState::granted;
    case LocationPermission::DeniedForever:
        return PermState::deniedForever;
    case LocationPermission::Denied:
        return PermState::denied;
    case LocationPermission::UnableToDetermine:
        return PermState::unknown;
    }
    return PermState::unknown;
}

// The wording follows the current language, so render asks for it anew and does not keep the
// result.
PermissionSetupCard::StatusInfo PermissionSetupCard::statusInfo(PermState state) {
    switch (state) {
    case PermState::unknown:
        return {appTr(QStringLiteral("اضغط للتجهيز"), QStringLiteral("Tap to setup")),
                QColor::fromRgba(KitColors::indigo), QStringLiteral("touch")};
    case PermState::granted:
        return {appTr(QStringLiteral("مفعّل"), QStringLiteral("Enabled")),
                QColor::fromRgba(KitColors::green), QStringLiteral("check_circle_filled")};
    case PermState::denied:
        return {appTr(QStringLiteral("مرفوض · اضغط للتجهيز"), QStringLiteral("Denied · Tap")),
                QColor::fromRgba(KitColors::amber), QStringLiteral("warning")};
    case PermState::deniedForever:
        return {appTr(QStringLiteral("افتح الإعدادات"), QStringLiteral("Open Settings")),
                QColor::fromRgba(KitColors::red), QStringLiteral("settings")};
    case PermState::unavailable:
        return {appTr(QStringLiteral("غير متاح"), QStringLiteral("Unavailable")),
                QColor::fromRgba(kGrey), QStringLiteral("info")};
    }
    return {};
}

QString PermissionSetupCard::locationText() const {
    return location_.status->fullText();
}

QString PermissionSetupCard::cameraText() const {
    return camera_.status->fullText();
}

// Draws both tiles from the state and busy fields. Code that changes one of these has to call it,
// or the tile keeps its old look.
void PermissionSetupCard::render() {
    const KaveloraTheme& theme = themeFor(this);
    const auto paint = [&](Tile& tile, PermState state, bool busy) {
        const StatusInfo info = statusInfo(state);
        tile.title->setFullText(appTr(tile.arabicTitle, tile.englishTitle));
        // While busy the icon gives way to the ring, and the tinted box around it stays.
        tile.badge->setIconName(busy ? QString() : tile.iconName);
        tile.badge->setColor(info.color);
        tile.badge->setBox(38, KaveloraTheme::withOpacity(info.color, theme.dark() ? 0.24 : 0.14),
                           -1);
        tile.spinner->setColor(info.color);
        tile.spinner->parentWidget()->setVisible(busy);
        tile.statusIcon->setIconName(info.icon);
        tile.statusIcon->setColor(info.color);
        tile.status->setFullText(info.text);
        setTextColor(tile.status, info.color);
    };
    paint(location_, locationState_, locationBusy_);
    paint(camera_, cameraState_, cameraBusy_);
    // Sent after every render, also when nothing differs, so a listener cannot take it as proof of
    // a new state.
    Q_EMIT changed();
}

void PermissionSetupCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the card reappears. The flag keeps a second watcher from
    // being made, which would double the refreshes on resume.
    if (started_)
        return;
    started_ = true;
    lifecycle_ = new AppLifecycleWatcher(this);
    connect(lifecycle_, &AppLifecycleWatcher::stateChanged, this,
            &PermissionSetupCard::lifecycleChanged);
    fireAndForget(refreshStates(), "PermissionSetupCard", "refresh");
}

PermissionSetupCard::~PermissionSetupCard() {
    // Its window may be itself: the hide in QWidget's destructor must not reach it.
    if (lifecycle_)
        lifecycle_->disconnect(this);
}

void PermissionSetupCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Texts and colours are both set by hand in render, so either event needs a new pass.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        render();
}

void PermissionSetupCard::lifecycleChanged(AppLifecycleState state) {
    // The user may have changed a permission in the system settings while the app was in the
    // background.
    if (state == AppLifecycleState::Resumed)
        fireAndForget(refreshStates(), "PermissionSetupCard", "refresh");
}

QCoro::Task<> PermissionSetupCard::refreshStates() {
    // The stored camera state is read at once; only the location check waits.
    loadSavedCameraState();
    co_await checkLocationOnly();
}

// Takes the camera state from the preferences without touching the camera. Missing preferences, a
// failed read or no stored value leave the state as it is.
void PermissionSetupCard::loadSavedCameraState() {
    if (!options_.preferences)
        return;
    std::optional<QString> saved;
    try {
        saved = options_.preferences->getString(QString::fromLatin1(kCameraStateKey));
    } catch (const std::exception&) {
        return;
    }
    if (!saved)
        return;
    // Just these three are taken over. requestCameraOf can also store "unavailable", but that
    // matches none of them, so a new card starts at unknown and invites another try.
    for (PermState state : {PermState::granted, PermState::deniedForever, PermState::denied}) {
        if (*saved == permStateName(state)) {
            cameraState_ = state;
            render();
            return;
        }
    }
}

QCoro::Task<> PermissionSetupCard::checkLocationOnly() {
    return checkLocationOf(QPointer<PermissionSetupCard>(this));
}

// Static with a guarded pointer because the card may be destroyed during the wait. self needs no
// test before that: a QCoro task runs at once up to its first suspension.
QCoro::Task<> PermissionSetupCard::checkLocationOf(QPointer<PermissionSetupCard> self) {
    // An own reference keeps the layer alive through the wait even if the card and its options go.
    const std::shared_ptr<LocationLayer> layer = self->options_.location;
    if (!layer) {
        self->locationState_ = PermState::unavailable;
        self->render();
        co_return;
    }
    // A failed check ends as unknown and replaces the earlier state, unlike a failed request,
    // which keeps it.
    PermState next = PermState::unknown;
    try {
        next = mapLocationPerm(co_await layer->checkPermission());
    } catch (const std::exception& error) {
        qDebug().noquote() << "[PermissionSetupCard] location check error:" << error.what();
    }
    if (!self)
        co_return;
    self->locationState_ = next;
    self->render();
}

QCoro::Task<> PermissionSetupCard::requestLocation() {
    return requestLocationOf(QPointer<PermissionSetupCard>(this));
}

QCoro::Task<> PermissionSetupCard::requestLocationOf(QPointer<PermissionSetupCard> self) {
    // A second tap during a request is ignored, so two prompts cannot run side by side.
    if (self->locationBusy_)
        co_return;
    const std::shared_ptr<LocationLayer> layer = self->options_.location;
    if (!layer) {
        self->locationState_ = PermState::unavailable;
        self->render();
        co_return;
    }
    self->locationBusy_ = true;
    self->render();
    // Stays empty when a call throws, which tells a failure apart from an answer of unknown.
    std::optional<PermState> next;
    try {
        LocationPermission permission = co_await layer->checkPermission();
        // The prompt is used for a plain denial alone. Its answer goes through the tests below, so
        // a tap that starts at Denied and comes back as DeniedForever opens the app settings at
        // once.
        if (permission == LocationPermission::Denied)
            permission = co_await layer->requestPermission();
        if (permission == LocationPermission::DeniedForever) {
            co_await layer->openAppSettings();
        } else if (permission == LocationPermission::Always ||
                   permission == LocationPermission::WhileInUse) {
            // A granted permission is of no use while the device's location service is off, so the
            // tap leads to that setting. The tile shows granted either way.
            if (!co_await layer->isServiceEnabled())
                co_await layer->openLocationSettings();
        }
        // This is the answer from before the settings opened. What the user changes there is
        // picked up by the refresh on resume.
        next = mapLocationPerm(permission);
    } catch (const std::exception& error) {
        // The state stays as it was.
        qDebug().noquote() << "[PermissionSetupCard] location request error:" << error.what();
    }
    if (!self)
        co_return;
    if (next)
        self->locationState_ = *next;
    // Reached after success and failure alike; a flag left set would turn later taps away and keep
    // the ring on.
    self->locationBusy_ = false;
    self->render();
}

QCoro::Task<> PermissionSetupCard::requestCamera() {
    return requestCameraOf(QPointer<PermissionSetupCard>(this));
}

// Finds out about the permission by opening the first camera at low resolution: a successful
// initialize counts as granted. The camera is closed again afterwards, and the outcome is stored
// for the next refresh.
QCoro::Task<> PermissionSetupCard::requestCameraOf(QPointer<PermissionSetupCard> self) {
    if (self->cameraBusy_)
        co_return;
    self->cameraBusy_ = true;
    self->render();
    // The three layers are copied here because the steps after the waits use them even when the
    // card is gone.
    const std::shared_ptr<CameraLayer> layer = self->options_.camera;
    const std::shared_ptr<LocationLayer> settings = self->options_.location;
    const std::shared_ptr<Preferences> preferences = self->options_.preferences;
    PermState outcome = self->cameraState_;
    // A co_await is not allowed inside a catch handler, so the handler just notes the wish and the
    // settings open further down.
    bool openSettings = false;
    // Declared outside the try block so that a controller whose initialize failed is disposed of
    // as well.
    std::unique_ptr<CameraController> controller;
    if (!layer) {
        outcome = PermState::unavailable;
    } else {
        try {
            const QList<CameraDescription> cameras = co_await layer->availableCameras();
            if (cameras.isEmpty()) {
                // A device without a camera is unavailable, not denied: no permission would help.
                outcome = PermState::unavailable;
            } else {
                controller = layer->controllerFor(cameras.first(), CameraResolutionPreset::Low);
                co_await controller->initialize();
                outcome = PermState::granted;
            }
        } catch (const CameraFailure& failure) {
            if (denialIsFinal(failure.code())) {
                outcome = PermState::deniedForever;
                openSettings = true;
            } else if (failure.code() == QLatin1String("CameraAccessDenied")) {
                outcome = PermState::denied;
            } else {
                // Failures with other codes say nothing about a refusal, so the tile turns grey
                // and not amber.
                outcome = PermState::unavailable;
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << "[PermissionSetupCard] camera request error:" << error.what();
            // An error that is not a camera failure ends as denied, whose text still invites a
            // tap.
            outcome = PermState::denied;
        }
    }
    // The app settings are opened through the location layer. Without one this step is skipped and
    // the state is still deniedForever.
    if (openSettings && settings) {
        try {
            co_await settings->openAppSettings();
        } catch (const std::exception&) {
            // Nothing more can be done from here.
        }
    }
    if (controller) {
        try {
            // Waited for before the busy flag falls, so the next tap does not open the camera
            // while this controller is still closing.
            co_await controller->dispose();
        } catch (const std::exception&) {
        }
        controller.reset();
    }
    // Saved before the card is tested, so the outcome is kept even if the card went away during
    // the prompt. If saving fails the tile still shows the outcome, but the next refresh may bring
    // back an older stored state.
    if (preferences) {
        try {
            preferences->setString(QString::fromLatin1(kCameraStateKey), permStateName(outcome));
        } catch (const std::exception&) {
        }
    }
    if (!self)
        co_return;
    self->cameraState_ = outcome;
    self->cameraBusy_ = false;
    self->render();
}
