/*
 * Runs an attendance station's display: it signs a proof for the current time window, encodes it
 * as a series of optical frames and a standard code, and steps through the frames beside a clock
 * with a countdown. Two timers drive it, one moving the frame and one renewing the proof when the
 * window changes; their results, like changes of layout, language and menu rights, reach the cards
 * through redraw. The same cards are arranged in a wide or a narrow layout. Background coroutines
 * refresh the menu rights and preload the menu, and must allow for the screen being gone when they
 * resume.
 */
#include "station/station_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "attendance/optical_frames.h"
#include "attendance/standard_station_code.h"
#include "catalog/catalog_api.h"
#include "catalog/catalog_local_store.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "station/station_clock_card.h"
#include "station/station_code_display.h"
#include "station/station_guide_card.h"
#include "station/station_header_card.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWideMaxWidth = 1180;
constexpr int kNarrowMaxWidth = 420;
constexpr int kGap = 36;
constexpr int kPadding = 16;

bool isArabic() {
    return appLanguage() == QLatin1String("ar");
}

} // namespace

StationScreen::StationScreen(OpticalProofSigner signer, std::optional<MobileSession> session,
                             std::optional<MobileAuthApi> api,
                             std::shared_ptr<Preferences> preferences,
                             std::function<void()> onSignOut,
                             std::function<void()> onChangeLanguage,
                             std::function<void()> onChangeAppearance, StationScreenOptions options,
                             QWidget* parent)
    : QWidget(parent)
    , signer_(std::move(signer))
    , session_(std::move(session))
    , api_(std::move(api))
    , preferences_(std::move(preferences))
    , onSignOut_(std::move(onSignOut))
    , onChangeLanguage_(std::move(onChangeLanguage))
    , onChangeAppearance_(std::move(onChangeAppearance))
    , options_(std::move(options))
    , frameTimer_(new QTimer(this))
    , clockTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("StationScreen"));
    if (session_) {
        canViewMenu_ = session_->canViewMenu;
        canManageMenu_ = session_->canManageMenu;
    }

    // 1. The proof of the window we are in.
    now_ = currentTime();
    // Window and proof come from the same clock reading; a second reading could already fall in
    // the next window and leave the two in disagreement.
    currentWindow_ = OpticalProofSigner::windowOf(now_);
    refreshProof(now_);

    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
    bar_ = frame.bar;
    bar_->setTransparent(true);
    // The bar offers going back only when there is no sign-out action. In that case signOutButton_
    // is not created either, which is why retranslate tests it.
    bar_->setBackVisible(!onSignOut_);

    menuButton_ =
        new KitButton(QString(), ButtonVariant::Filled, QStringLiteral("restaurant_menu"), bar_);
    menuButton_->setObjectName(QStringLiteral("StationMenuButton"));
    connect(menuButton_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    bar_->addAction(menuButton_);
    menuIconButton_ = new GlassIconButton(QStringLiteral("restaurant_menu"), {}, bar_);
    menuIconButton_->setObjectName(QStringLiteral("StationMenuIconButton"));
    connect(menuIconButton_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    bar_->addAction(menuIconButton_);
    // The button exists only when there is something to call, so its click handler can use the
    // callback without testing it. An empty std::function would throw when called.
    if (onChangeLanguage_) {
        languageButton_ = new GlassIconButton(QStringLiteral("language"), {}, bar_);
        languageButton_->setObjectName(QStringLiteral("StationLanguageButton"));
        // A click takes the focus too, as a key does: the change keeps it on the button, not
        // on whatever had it before.
        languageButton_->setFocusPolicy(Qt::StrongFocus);
        connect(languageButton_, &QAbstractButton::clicked, this, [this] { onChangeLanguage_(); });
        bar_->addAction(languageButton_);
    }
    if (onChangeAppearance_) {
        appearanceButton_ = new GlassIconButton(QStringLiteral("dark_mode"), {}, bar_);
        appearanceButton_->setObjectName(QStringLiteral("StationAppearanceButton"));
        appearanceButton_->setFocusPolicy(Qt::StrongFocus);
        connect(appearanceButton_, &QAbstractButton::clicked, this,
                [this] { onChangeAppearance_(); });
        bar_->addAction(appearanceButton_);
    }
    if (onSignOut_) {
        signOutButton_ = new GlassIconButton(QStringLiteral("logout"), {}, bar_);
        signOutButton_->setObjectName(QStringLiteral("StationSignOutButton"));
        signOutButton_->setIconColor(QColor::fromRgba(KitColors::red));
        connect(signOutButton_, &QAbstractButton::clicked, this, [this] { onSignOut_(); });
        bar_->addAction(signOutButton_);
    }

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("StationScreenBody"));
    const bool arabic = isArabic();
    header_ = new StationHeaderCard(signer_.stationId(), signer_.branchId(), arabic, content_);
    // The card starts in its narrow form. applyLayout further down decides the real one, and
    // redraw passes it on.
    clock_ = new StationClockCard(formatTime(now_.time()), formatDate(now_.date()),
                                  secondsLeft(now_), arabic, false, content_);
    guide_ = new StationGuideCard(arabic, content_);
    display_ =
        new StationCodeDisplay(frames_.value(frameIndex_), standardProof_, kNarrowSize, content_);
    openMenuButton_ = new KitButton(QString(), ButtonVariant::Filled,
                                    QStringLiteral("restaurant_menu"), content_);
    openMenuButton_->setObjectName(QStringLiteral("StationOpenMenuButton"));
    connect(openMenuButton_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    GlassPage::BodyOptions body;
    body.padding = QMargins(kPadding, kPadding, kPadding, kPadding);
    body.centreVertically = true;
    page_->setBody(content_, body);

    // Both calls need every card and button above to exist. retranslate fills the texts, then
    // applyLayout measures the page and gives content_ its first layout.
    retranslate();
    applyLayout();

    // 2. The menu rights, in the background.
    if (api_ && session_)
        fireAndForget(syncSessionPermissions(QPointer<StationScreen>(this), *api_, *session_),
                      "StationScreen", "permissions");

    // 3 and 4. The frame step and the clock.
    frameTimer_->setInterval(kFrameMilliseconds);
    clockTimer_->setInterval(kClockMilliseconds);
    connect(frameTimer_, &QTimer::timeout, this, &StationScreen::stepFrame);
    connect(clockTimer_, &QTimer::timeout, this, &StationScreen::tickClock);
    // Without this option the timers are set up but idle, so the first proof and frame stay on
    // display.
    if (options_.startTimers) {
        frameTimer_->start();
        clockTimer_->start();
    }
}

StationScreen::~StationScreen() {
    frameTimer_->stop();
    clockTimer_->stop();
}

QDateTime StationScreen::currentTime() const {
    // Every clock reading of this screen passes through here, so a supplied clock governs the
    // proof, the window and the displayed time alike.
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

void StationScreen::refreshProof(const QDateTime& t) {
    const OpticalProofEnvelope proof = signer_.sign(t);
    // Both from one envelope, set together: a redraw never mixes two proofs.
    QStringList frames = encodeOpticalFrames(proof);
    // Encoding into locals first means that an exception from either encoder leaves the previous
    // pair in place.
    QString text = encodeStandardStationCode(proof);
    frames_ = std::move(frames);
    standardProof_ = std::move(text);
}

void StationScreen::stepFrame() {
    // The index wraps: with 4 frames it runs 0, 1, 2, 3, 0. The list must not be empty, because
    // its size is the divisor.
    frameIndex_ = (frameIndex_ + 1) % int(frames_.size());
    redraw();
}

void StationScreen::tickClock() {
    const QDateTime t = currentTime();
    const qint64 window = OpticalProofSigner::windowOf(t);
    // Signing happens only when the window number changes, so ticks within one window reuse the
    // proof. Testing for a difference, not an increase, also renews it when the clock is set back.
    if (window != currentWindow_) {
        currentWindow_ = window;
        refreshProof(t);
    }
    // The time is stored on each tick, new window or not, because the clock and countdown are
    // drawn from it.
    now_ = t;
    redraw();
}

qreal StationScreen::codeSize() const {
    if (!wide_)
        return kNarrowSize;
    const int available = page_->height() - bar_->height() - 2 * kPadding;
    // With a page 900 high and a bar of 64, 804 is available and the code gets 611.04. A page of
    // 700 would give 459.04 and is raised to 520; one of 1000 would give 687.04 and is lowered to
    // 620.
    return std::clamp(0.76 * available, 520.0, 620.0);
}

void StationScreen::redraw() {
    const bool arabic = isArabic();
    clock_->setValues(formatTime(now_.time()), formatDate(now_.date()), secondsLeft(now_), arabic,
                      wide_);
    // frameIndex_ is not reset when a new proof arrives. value() returns an empty string for an
    // index past the end, where operator[] would not be allowed.
    display_->setCode(frames_.value(frameIndex_), standardProof_, codeSize());
    // A barcode that needs more than the column's width for a device pixel a module gets it.
    if (!wide_)
        content_->setMaximumWidth(std::max(kNarrowMaxWidth, display_->minimumSizeHint().width()));
    updateTopBar();
}

void StationScreen::updateTopBar() {
    // The right to see the menu counts only with a session, because openMenu passes the session
    // on.
    const bool menu = canViewMenu_ && session_.has_value();
    // One of the two bar buttons shows when the menu is allowed: the one with text from
    // kFilledMenuFrom upwards, the icon alone below it.
    const bool filled = width() >= kFilledMenuFrom;
    menuButton_->setVisible(menu && filled);
    menuIconButton_->setVisible(menu && !filled);
    // The wide layout does not place this button, so it has to be hidden there or it would float
    // over the cards.
    openMenuButton_->setVisible(menu && !wide_);
    if (appearanceButton_)
        appearanceButton_->setIconName(isDarkPalette(palette()) ? QStringLiteral("light_mode")
                                                                : QStringLiteral("dark_mode"));
}

void StationScreen::retranslate() {
    bar_->setTitle(appTr(QStringLiteral("شاشة محطة الحضور"), QStringLiteral("Attendance Station")));
    const QString menu = appTr(QStringLiteral("المنيو"), QStringLiteral("Menu"));
    menuButton_->setText(menu);
    menuIconButton_->setToolTip(menu);
    openMenuButton_->setText(appTr(QStringLiteral("فتح المنيو"), QStringLiteral("Open Menu")));
    // The tip names the other language, not the current one: an Arabic screen shows "English".
    if (languageButton_)
        languageButton_->setToolTip(appTr(QStringLiteral("English"), QStringLiteral("العربية")));
    if (appearanceButton_)
        appearanceButton_->setToolTip(
            appTr(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance")));
    if (signOutButton_)
        signOutButton_->setToolTip(
            appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")));
    const bool arabic = isArabic();
    header_->setArabic(arabic);
    guide_->setArabic(arabic);
    // The clock card has no language setter here; redraw hands it the new flag together with
    // freshly formatted time and date.
    redraw();
}

void StationScreen::applyLayout() {
    const int available = page_->width() - 2 * kPadding;
    wide_ = available >= kWideFrom;
    // Cards are rearranged only when the width crosses the threshold. A resize within the same
    // form goes straight to redraw.
    if (laidOutWide_ != wide_) {
        laidOutWide_ = wide_;
        // A widget that already has a layout does not accept another, so the old one goes first.
        // Deleting a layout does not delete its widgets; they remain children of content_ and are
        // placed again below.
        delete content_->layout();
        if (wide_) {
            auto* row = new QHBoxLayout(content_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* leading = new QVBoxLayout;
            leading->addWidget(display_, 0, Qt::AlignHCenter | Qt::AlignTop);
            leading->addStretch(1);
            auto* trailing = new QVBoxLayout;
            trailing->setSpacing(16);
            trailing->addWidget(header_);
            trailing->addWidget(clock_);
            trailing->addWidget(guide_);
            trailing->addStretch(1);
            // The columns share the width 6 to 5 as far as their minimum sizes allow. At the full
            // 1180 the gap leaves 1144, which makes 624 and 520, so the largest code of 620 fits
            // the first column.
            row->addLayout(leading, 6);
            row->addSpacing(kGap);
            row->addLayout(trailing, 5);
            content_->setMaximumWidth(kWideMaxWidth);
        } else {
            auto* column = new QVBoxLayout(content_);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            column->addWidget(header_);
            column->addWidget(clock_);
            column->addWidget(display_);
            column->addWidget(guide_);
            column->addWidget(openMenuButton_);
            content_->setMaximumWidth(kNarrowMaxWidth);
        }
    }
    // This runs even when the layout was kept, because in the wide form the code size depends on
    // the page height.
    redraw();
}

void StationScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void StationScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A language change touches all texts and the formatted date. A palette change only affects
    // the icon of the appearance button, so refreshing the bar is enough.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange && bar_)
        updateTopBar();
}

void StationScreen::closeEvent(QCloseEvent* event) {
    // Closing a widget does not by itself delete it, so the timers are stopped here as well as in
    // the destructor; otherwise a closed screen could go on signing proofs.
    frameTimer_->stop();
    clockTimer_->stop();
    QWidget::closeEvent(event);
}

void StationScreen::openMenu() {
    if (!session_)
        return;
    // Without a navigator around this screen there is nowhere to push a page, and the click has no
    // effect.
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        return;
    // The manage right comes from the member, not from the session: a refresh updates
    // canManageMenu_ but leaves session_ as it was given.
    navigator->push(new KioskMenuScreen(*session_, preferences_, canManageMenu_));
}

// All parameters are taken by value, so the coroutine's frame owns the api and session across the
// suspension. The QPointer becomes null when the screen is destroyed, and has to be tested again
// after each co_await before it is used.
QCoro::Task<> StationScreen::syncSessionPermissions(QPointer<StationScreen> self, MobileAuthApi api,
                                                    MobileSession session) {
    // Every failure is silent: offline, the station keeps the rights its session carried.
    try {
        const MobileSession restored = co_await api.restoreSession(session.token);
        if (!self)
            co_return;
        // The screen is redrawn only when a right really changed; that shows or hides the menu
        // buttons.
        if (restored.canViewMenu != self->canViewMenu_ ||
            restored.canManageMenu != self->canManageMenu_) {
            self->canViewMenu_ = restored.canViewMenu;
            self->canManageMenu_ = restored.canManageMenu;
            self->redraw();
        }
        // The preload follows the refreshed right and starts even when nothing changed. It is
        // launched without being awaited here, so permissionsRefreshEnded does not mean that the
        // menu is ready.
        if (self->canViewMenu_)
            fireAndForget(prewarmOfflineMenu(self, self->preferences_, *self->session_),
                          "StationScreen", "prewarm");
    } catch (...) {
    }
    if (self)
        Q_EMIT self->permissionsRefreshEnded();
}

QCoro::Task<> StationScreen::prewarmOfflineMenu(QPointer<StationScreen> self,
                                                std::shared_ptr<Preferences> preferences,
                                                MobileSession session) {
    // The catalogue is saved before its images are fetched, so a failed image download does not
    // undo the saved menu. Exceptions end the try but not the function: menuPrewarmEnded reports
    // an end, not a success, and is emitted only if the screen still exists.
    try {
        // The session's own origin takes precedence; the application's setting serves only a
        // session that carries none.
        const QUrl origin = session.origin.value_or(appSettings().serviceOrigin);
        const CatalogApi catalogApi(origin);
        OfflineCatalogData catalog = co_await catalogApi.downloadCatalog(session.token);
        // Without preferences nothing is saved, but the images are still prewarmed.
        if (preferences) {
            const SharedPrefsCatalogStore store(preferences);
            co_await store.saveCatalog(catalog);
        }
        // The catalogue can be moved here because the save has finished and this is its last use.
        co_await SharedPrefsCatalogStore::prewarmImages(std::move(catalog), origin, session.token);
    } catch (...) {
    }
    if (self)
        Q_EMIT self->menuPrewarmEnded();
}

QString StationScreen::formatTime(const QTime& time) {
    // Hours 0 and 12 both show as 12, and 15 shows as 3. Minutes and seconds are padded to two
    // digits but the hour is not: 00:05:09 reads "12:05:09 AM" in English.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString mark = time.hour() < 12 ? appTr(QStringLiteral("ص"), QStringLiteral("AM"))
                                          : appTr(QStringLiteral("م"), QStringLiteral("PM"));
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(mark);
}

// Languages other than Arabic get day, month and year without padding, so 5 March 2025 gives
// "5/3/2025". Arabic gets the weekday and month by name. The date must be valid, because its
// weekday and month serve as table indexes.
QString StationScreen::formatDate(const QDate& date) {
    // QDate counts weekdays from Monday as 1 to Sunday as 7, so the table starts with Monday and
    // is read with the number less one.
    static const char16_t* const weekdays[] = {u"الاثنين", u"الثلاثاء", u"الأربعاء", u"الخميس",
                                               u"الجمعة",  u"السبت",    u"الأحد"};
    static const char16_t* const months[] = {u"يناير",  u"فبراير", u"مارس",   u"أبريل",
                                             u"مايو",   u"يونيو",  u"يوليو",  u"أغسطس",
                                             u"سبتمبر", u"أكتوبر", u"نوفمبر", u"ديسمبر"};
    // Urdu has no words for a date of its own and reads the English one.
    if (appLanguage() != QLatin1String("ar"))
        return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
    // Each number is wrapped separately, so day and year stay distinct runs on either side of the
    // Arabic month name.
    const auto number = [](int n) { return leftToRightRun(QString::number(n), Qt::RightToLeft); };
    return joinedLine({QString::fromUtf16(weekdays[date.dayOfWeek() - 1]),
                       number(date.day()) + QLatin1Char(' ') +
                           QString::fromUtf16(months[date.month() - 1]) + QLatin1Char(' ') +
                           number(date.year())},
                      Qt::RightToLeft);
}

int StationScreen::secondsLeft(const QDateTime& now) {
    // Integer division rounds toward zero, which before 1970 would round up. The correction below
    // makes it round down: -500 milliseconds gives 0, then -1.
    qint64 seconds = now.toMSecsSinceEpoch() / 1000;
    if (now.toMSecsSinceEpoch() < 0 && now.toMSecsSinceEpoch() % 1000 != 0)
        --seconds;
    // Adding 15 before the second remainder keeps the result within 0 to 14 for negative seconds
    // too: -1 gives 14, so 1 second is left. For 1000 seconds it gives 10, leaving 5. Exactly on a
    // boundary, as at 1005, the answer is 15, so the countdown runs from 15 to 1 and does not show
    // 0.
    const qint64 into = ((seconds % 15) + 15) % 15;
    return int(15 - into);
}
