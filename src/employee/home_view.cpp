/*
 * Draws the Home tab as one scrolling column of blocks and builds it anew when something it shows
 * has changed. New arguments arrive through update, language and palette events through a queued
 * build; both compare a key of the shown inputs with the key of the last build and do nothing when
 * they match. A build takes the old blocks down, keeps the permission card, and lays out the rest
 * in an order that depends on the role. Pages opened from here run as coroutines that may outlive
 * the view, and ask for a refresh after they close.
 */
#include "employee/home_view.h"

#include "app/page_navigator.h"
#include "approvals/approvals_screen.h"
#include "approvals/attendance_reviews_screen.h"
#include "attendance/optical_scan_button.h"
#include "design_system/glass_card.h"
#include "design_system/glass_list_tile.h"
#include "design_system/inline_banner.h"
#include "design_system/kavelora_theme.h"
#include "design_system/reading_alignment.h"
#include "employee/home_profile_card.h"
#include "employee/home_role_stats_view.h"
#include "employee/quick_actions_bar.h"
#include "employee/shift_card.h"
#include "employee/store_picker_sheet.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_directory_screen.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An absent role matches neither name. The comparison is case-sensitive, so "Owner" is not
// "owner".
bool isRole(const std::optional<QString>& role, const char* a, const char* b) {
    return role && (*role == QLatin1String(a) || *role == QLatin1String(b));
}

// The leading digit keeps an absent text apart from an empty one: none gives "0", an empty string
// "1" and "admin" "1admin".
QString optionalText(const std::optional<QString>& text) {
    return text ? QStringLiteral("1") + *text : QStringLiteral("0");
}

// What the session contributes to the tab; a new token counts as a new session.
QString sessionKey(const MobileSession& s) {
    // The fields are joined with 0x1F and buildKey joins its own parts with 0x1E, so text that
    // moves from one field into its neighbour still changes the key.
    return QStringList{s.token,
                       s.name,
                       QString::number(s.userId.value_or(-1)),
                       QString::number(s.cafeId.value_or(-1)),
                       optionalText(s.role),
                       s.origin ? s.origin->toString() : QString(),
                       QString::number(int(s.isPlatformAdmin)),
                       QString::number(int(s.isKiosk))}
        .join(QChar(0x1F));
}

} // namespace

HomeView::HomeView(Args args, QWidget* parent)
    : QScrollArea(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("HomeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea#HomeView { background: transparent; }"));
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("HomeColumn"));
    column_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(16, 12, 16, 24);
    layout_->setSpacing(14);
    setWidget(column_);
    // Built here and not on the first show, so accessors such as profileCard and statistics have
    // their blocks as soon as the constructor returns.
    build();
}

QSize HomeView::sizeHint() const {
    return {QScrollArea::sizeHint().width(), 320};
}

// One match in either source is enough. A session without a role and an overview role of "admin"
// give true; "manager" in both, with neither platform flag set, gives false.
bool HomeView::statisticsFirst(const EmployeeOverview& overview, const MobileSession& session) {
    return session.isPlatformAdmin || overview.user.is_platform_admin ||
           isRole(session.role, "owner", "admin") || overview.user.role == QLatin1String("owner") ||
           overview.user.role == QLatin1String("admin");
}

void HomeView::update(Args args) {
    // Stored before the comparison because buildKey reads args_, and kept even when no build
    // follows.
    args_ = std::move(args);
    if (buildKey() != builtKey_)
        build();
}

// A string that differs when the drawn content would. The callbacks, the storage and the
// permission options are left out, so a change to those alone causes no redraw. A newly shown
// input has to be added here unless the overview's JSON carries it, or its changes stay undrawn.
QString HomeView::buildKey() const {
    // The overview as the cache would keep it, plus what the cached form leaves out.
    const std::string overview = args_.overview.toJson().dump();
    return QStringList{QString::fromStdString(overview),
                       sessionKey(args_.session),
                       args_.api ? args_.api->origin().toString() : QString(),
                       QString::number(int(args_.offline)),
                       QString::number(int(args_.switchingStore)),
                       appLanguage(),
                       QString::number(int(themeFor(this).dark()))}
        .join(QChar(0x1E));
}

// Puts the build off to the event loop. The flag merges a burst of events: a language and a
// palette change that arrive together cost one build at most.
void HomeView::scheduleBuild() {
    if (buildQueued_)
        return;
    buildQueued_ = true;
    // With this as the timer's context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so an event raised during the build can queue another one.
        buildQueued_ = false;
        // The event may have changed nothing that is shown, or an update may have drawn it
        // already. A palette change that leaves the theme as dark as before gives the same key and
        // no build.
        if (buildKey() != builtKey_)
            build();
    });
}

void HomeView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        scheduleBuild();
}

QStringList HomeView::blockNames() const {
    QStringList names;
    for (QWidget* block : blocks())
        names.append(block->objectName());
    return names;
}

// An entry turns null when its block was destroyed elsewhere, and such entries are skipped.
QList<QWidget*> HomeView::blocks() const {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& block : blocks_)
        if (block)
            result.append(block);
    return result;
}

void HomeView::build() {
    ++builds_;
    // Taken from the same args_ the blocks below are drawn from. Without it the next update would
    // build again though nothing had changed.
    builtKey_ = buildKey();
    // A focused block that goes hands the focus on to the next one, and the tab scrolls after
    // it down to the last: the tab itself keeps the focus instead.
    if (QWidget* focused = QApplication::focusWidget(); focused && column_->isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    // Another store's Home opens at its top.
    const bool anotherStore = builtStore_ != args_.session.cafeId;
    // Overwritten after the comparison above, whose result is used at the very end, when the new
    // blocks are in place. A redraw for the same store does not reset the scroll position.
    builtStore_ = args_.session.cafeId;
    // Blocks are replaced, never changed; the permission tiles keep their state across.
    for (const QPointer<QWidget>& block : blocks_) {
        if (!block || block == permissions_)
            continue;
        layout_->removeWidget(block);
        // The old block lives on until the event loop deletes it, since a click inside it could
        // lead through the callbacks back into this build. Hiding it keeps it from showing beside
        // its successor meanwhile.
        block->hide();
        block->deleteLater();
    }
    blocks_.clear();
    if (permissions_)
        layout_->removeWidget(permissions_);
    // What remains is the stretch of the last build. Left in, it would sit above the new blocks
    // and push them down.
    while (QLayoutItem* item = layout_->takeAt(0))
        delete item;

    const EmployeeOverview& overview = args_.overview;
    const bool arabic = appLanguage() == QLatin1String("ar");
    // The blocks are made without a parent. This hands them to the column, which then owns them,
    // and notes them from top to bottom for the next takedown.
    const auto add = [this](QWidget* block) {
        block->setParent(column_);
        layout_->addWidget(block);
        block->show();
        blocks_.append(block);
    };

    HomeProfileCard::Args profile;
    profile.overview = overview;
    profile.session = args_.session;
    // Actions go through the latest arguments: a redraw is skipped when only they changed.
    profile.onSwitchStore = [this](qint64 id) { switchStore(id); };
    profile.switchingStore = args_.switchingStore;
    if (args_.api)
        profile.tokenOrigin = args_.api->origin();
    profile_ = new HomeProfileCard(std::move(profile));
    add(profile_);

    QuickActionsBar::Args actions;
    actions.session = args_.session;
    actions.api = args_.api;
    // The callback is looked up at the time of the tap, and an empty one is ignored instead of
    // throwing std::bad_function_call.
    actions.onCapture = [this] {
        if (args_.onCapture)
            args_.onCapture();
    };
    actions.onStaff = [this] { openStaff(); };
    actions.onApprovals = [this] { openApprovals(); };
    actions.onAttendanceReviews = [this] { openAttendanceReviews(); };
    // Offline the overview is the last saved one and its count may be out of date, so the bar gets
    // none and the reviews card below is left out too.
    if (!args_.offline)
        actions.reviewsCount = overview.pending_attendance_reviews;
    actions.storage = args_.storage;
    actions_ = new QuickActionsBar(std::move(actions));
    add(actions_);

    // Made in the first build and put back in later ones, so a running request and its busy tile
    // survive a redraw.
    if (!permissions_)
        permissions_ = new PermissionSetupCard(args_.permissions);
    add(permissions_);

    // A missing count is treated as 0, and neither draws a card.
    const qint64 pending = overview.pending_attendance_reviews.value_or(0);
    if (!args_.offline && pending > 0)
        add(buildPendingReviewsCard(pending));
    if (args_.offline)
        add(buildOfflineBanner());

    // Made on call, since the two branches below need the statistics at different places. stats_
    // then points at the new view, not at the one awaiting deletion.
    const auto makeStats = [this, &overview] {
        stats_ = new HomeRoleStatsView(
            overview, args_.session, [this] { openStaff(); }, [this] { openApprovals(); },
            [this] { openStorePicker(); });
        return stats_;
    };
    const auto makeScan = [this] {
        auto* scan = new OpticalScanButton([this] {
            if (args_.onCapture)
                args_.onCapture();
        });
        return scan;
    };
    // Statistics first means statistics, shift, scan button; without a shift today both the
    // heading and the card are left out. The other order is scan button, heading, shift or a note
    // that there is none, statistics. Just the first of today's shifts is drawn, so with two the
    // second does not appear.
    if (statisticsFirst(overview, args_.session)) {
        add(makeStats());
        if (!overview.today_shifts.isEmpty()) {
            add(shiftHeading());
            add(new ShiftCard(overview.today_shifts.first(), arabic));
        }
        add(makeScan());
    } else {
        add(makeScan());
        add(shiftHeading());
        if (!overview.today_shifts.isEmpty())
            add(new ShiftCard(overview.today_shifts.first(), arabic));
        else
            add(buildNoShiftCard());
        add(makeStats());
    }
    // Takes up the spare height, so a short column keeps its blocks at the top instead of
    // spreading them out.
    layout_->addStretch(1);
    if (anotherStore)
        verticalScrollBar()->setValue(0);
}

QWidget* HomeView::shiftHeading() {
    auto* heading =
        new QLabel(appLanguage() == QLatin1String("ar") ? QStringLiteral("وردية اليوم")
                                                        : QStringLiteral("Today's shift"));
    heading->setObjectName(QStringLiteral("HomeShiftHeading"));
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    heading->setFont(bold);
    alignToReading(heading);
    return heading;
}

QWidget* HomeView::buildNoShiftCard() {
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("HomeNoShiftCard"));
    auto* text = new QLabel(appTr(QStringLiteral("لا توجد وردية مجدولة اليوم."),
                                  QStringLiteral("No scheduled shift today.")),
                            card);
    text->setObjectName(QStringLiteral("HomeNoShiftText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(text, Qt::AlignCenter);
    card->contentLayout()->addWidget(text);
    return card;
}

QWidget* HomeView::buildPendingReviewsCard(qint64 count) {
    // Passed through leftToRightRun because the number lands inside a text that may be Arabic.
    const QString n = leftToRightRun(QString::number(count));
    auto* tile = new GlassListTile(
        QStringLiteral("pending_actions"),
        appTr(QStringLiteral("مراجعات حضور بانتظار قرار"),
              QStringLiteral("Pending attendance reviews")),
        appTr(QStringLiteral("المتجر الحالي · %1"), QStringLiteral("Current store · %1")).arg(n));
    tile->setObjectName(QStringLiteral("HomePendingReviewsCard"));
    tile->setIconColor(QColor::fromRgba(KitColors::amber));
    connect(tile, &GlassCard::clicked, this, [this] { openAttendanceReviews(); });
    return tile;
}

QWidget* HomeView::buildOfflineBanner() {
    auto* banner = new InlineBanner(BannerKind::Warning,
                                    appTr(QStringLiteral("أوفلاين · عرض آخر بيانات محفوظة"),
                                          QStringLiteral("Offline · Showing last saved data")));
    banner->setObjectName(QStringLiteral("HomeOfflineBanner"));
    banner->setIconName(QStringLiteral("cloud_off"));
    return banner;
}

// Without an api there is no origin to give the page, so nothing opens; openApprovals and
// openAttendanceReviews follow the same rule. The new page is handed over to openPage, which sees
// to it from there.
void HomeView::openStaff() {
    if (!args_.api)
        return;
    fireAndForget(openPage(new StaffDirectoryScreen(args_.session, args_.api->origin(), false)),
                  "HomeView", "staff");
}

void HomeView::openApprovals() {
    if (!args_.api)
        return;
    fireAndForget(openPage(new ApprovalsScreen(args_.session, args_.api->origin())), "HomeView",
                  "approvals");
}

void HomeView::openAttendanceReviews() {
    if (!args_.api)
        return;
    fireAndForget(openPage(new AttendanceReviewsScreen(args_.session, args_.api->origin())),
                  "HomeView", "attendance reviews");
}

void HomeView::openStorePicker() {
    // With one store or none there is nothing to choose; the sheet opens from two stores up.
    if (args_.overview.stores.size() <= 1)
        return;
    // Neither option: this sheet is Arabic and its rows stay open while a switch runs (the
    // workspace ignores a second switch).
    showStorePickerSheet(
        this, [this](qint64 id) { switchStore(id); }, args_.overview.stores);
}

void HomeView::switchStore(qint64 id) {
    if (args_.onSwitchStore)
        args_.onSwitchStore(id);
}

QCoro::Task<> HomeView::openPage(QWidget* page) {
    return openPageOf(QPointer<HomeView>(this), page);
}

// Static with a guarded pointer, because the view may be destroyed while the page is open. A
// member coroutine would resume on a dangling this.
QCoro::Task<> HomeView::openPageOf(QPointer<HomeView> self, QWidget* page) {
    PageNavigator* navigator = self ? PageNavigator::of(self) : nullptr;
    if (!navigator) {
        // No navigator takes the page over, so it is deleted here or it would leak.
        delete page;
        co_return;
    }
    co_await navigator->pushForResult(page);
    // The page may have stayed open longer than this view existed; the pointer is null then and
    // there is nobody to refresh.
    if (!self)
        co_return;
    // Copied before the call, since a refresh can lead to update, which replaces args_ and would
    // destroy the function while it runs.
    const std::function<void()> onRefresh = self->args_.onRefresh;
    if (onRefresh)
        onRefresh();
}
