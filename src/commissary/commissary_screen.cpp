/*
 * Loads one dashboard from the service, or from the local cache when offline or when the request
 * fails, and shows it in four tabs that are built when first needed. Tabs and sheets call back
 * through a QPointer to the screen, because either side may be gone by the time an answer arrives.
 * Shipment, procurement, prep batch and count writes go through runWrite(), which sends them or
 * puts them in the outbox that triggerSync() later empties. Templates, rules and fridge entries go
 * through submitEntry(), and their deletions through confirmAndDelete(); these are not queued. A
 * write that changes the dashboard ends in loadOf(), where a ticket lets the newest load alone
 * publish its result.
 */
#include "commissary/commissary_screen.h"

#include "commissary/commissary_analytics_view.h"
#include "commissary/commissary_conversion_rule_modal.h"
#include "commissary/commissary_fridge_prep_modal.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_prep_batch_modal.h"
#include "commissary/commissary_prep_tab_view.h"
#include "commissary/commissary_prep_template_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/items_manager_modal.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "commissary/receive_manifest_modal.h"
#include "commissary/shipments_tab_view.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icons.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/url_opener.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <type_traits>

namespace {

// The daily count's place among the tabs.
constexpr int kAuditTabIndex = 2;

// Written as 0xAARRGGBB, because fromRgba() takes the alpha byte from the value: 0xFFFFA000 is
// opaque, with red 255, green 160 and blue 0. Without the leading FF the colour would be fully
// transparent.
const QColor kAmber = QColor::fromRgba(0xFFFFA000);
const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);

const QString kOfflineText = QStringLiteral("تم تفعيل العمل بدون إنترنت (أوفلاين).");

QString errorText(const std::exception_ptr& failure) {
    return QStringLiteral("حدث خطأ: ") + ownFailureText(failure);
}

QString exportFailureText(const QString& reason) {
    return QStringLiteral("تعذر تصدير الملف: ") + reason;
}

// An id of a form kept for sending: an integer of the 64-bit range, else the form fails as one
// holding a value of the wrong type.
qint64 formId(const Json& value, const QString& wrongType) {
    // The throw below happens while a write's arguments are being worked out, so runWrite()
    // catches it and reports a failure before a request has gone out.
    if (const std::optional<qint64> id = json::wholeNumber(value))
        return *id;
    throw TypeError(wrongType);
}

// Words an exception for GuardedStep. The operations given to it here catch the failures of their
// own requests, so this is a last resort for something thrown while such a failure is being
// handled or shown.
GuardedStep::Fallback ownText() {
    return [](const std::exception& failure) { return ownFailureText(failure); };
}

// The items manager's reload: the screen's load, then what it shows.
QCoro::Task<std::optional<CommissaryDashboardData>>
reloadedDashboard(QPointer<CommissaryScreen> screen) {
    // Tested before the load and again after it, since the screen can be destroyed while the task
    // is suspended. An empty result tells the caller that there is no dashboard to show.
    if (!screen)
        co_return std::nullopt;
    co_await screen->loadDashboard();
    if (!screen)
        co_return std::nullopt;
    co_return screen->dashboard();
}

// An entry sheet of the screen; it ends the sheet's content itself.
QCoro::Task<> openEntrySheet(QWidget* context,
                             std::function<QWidget*(CommissaryModalCloser<bool>)> builder,
                             int maxWidth) {
    // The sheet's own result is dropped: the submit callback given to the sheet does the work, and
    // awaiting the task serves only to follow the sheet to its end.
    QCoro::Task<std::optional<bool>> shown =
        showAdaptiveCommissaryModal<bool>(context, std::move(builder), maxWidth);
    co_await shown;
}

// The count tab's submit, through the screen while it lives.
QCoro::Task<> submitAuditOf(QPointer<CommissaryScreen> screen, Json form) {
    if (screen)
        co_await screen->submitDailyAudit(std::move(form));
}

// Both lists must hold something, because the dispatch, procurement and prep sheets are filled
// from them. With 3 locations and 0 items this is false, and the caller shows a text instead of a
// sheet.
bool hasCatalog(const std::optional<CommissaryDashboardData>& dashboard) {
    return dashboard && !dashboard->locations.isEmpty() && !dashboard->items.isEmpty();
}

// The prep sheet's submit reaches the screen only while it exists.
QCoro::Task<> submitPrepThrough(QPointer<CommissaryScreen> screen, Json payload,
                                std::function<void()> closeSheet) {
    if (!screen)
        co_return;
    co_await screen->submitPrepBatch(std::move(payload), std::move(closeSheet));
}

QCoro::Task<> openPrepSheet(QPointer<CommissaryScreen> screen,
                            std::function<QWidget*(CommissaryModalCloser<bool>)> builder) {
    if (!screen)
        co_return;
    co_await showAdaptiveCommissaryModal<bool>(screen.data(), std::move(builder), 820);
}

// A sheet's save reaches the screen only while it exists.
QCoro::Task<> submitThrough(QPointer<CommissaryScreen> screen, Json payload,
                            QCoro::Task<> (CommissaryScreen::*submit)(Json)) {
    if (!screen)
        co_return;
    // QPointer has no ->* operator, so the bare pointer is taken here, right after the test and
    // with no suspension in between. An exception from the member passes on through this task to
    // the sheet that awaits it.
    co_await (screen.data()->*submit)(std::move(payload));
}

// A tab's callback: `member` of the screen while the screen lives; a task runs on its own.
template <class R, class... Params>
auto whileShown(QPointer<CommissaryScreen> screen, R (CommissaryScreen::*member)(Params...),
                const char* what = "") {
    // decay_t gives a member taking a value and one taking a const reference the same callback
    // parameter, a const reference. A task member such as handlePickup() takes its argument by
    // value, so the call copies it into the task; a reference would have to outlive the tab's
    // call, and a reload can remove the tab meanwhile.
    return [screen, member, what](const std::decay_t<Params>&... args) {
        if (!screen)
            return;
        if constexpr (std::is_same_v<R, QCoro::Task<>>)
            fireAndForget((screen.data()->*member)(args...), "CommissaryScreen", what);
        else
            (screen.data()->*member)(args...);
    };
}

// The request of an entry sheet, its answer aside.
template <class R>
std::function<QCoro::Task<>(const CommissaryApi&, Json)>
entryRequest(QCoro::Task<R> (CommissaryApi::*request)(Json) const) {
    // The lambda is a coroutine and reads `request` from the closure object, and `api` from its
    // caller, after it has been suspended. Both must outlive the task; submitEntry() sees to that
    // by keeping the function and the client in its own frame until the answer is there.
    return [request](const CommissaryApi& api, Json body) -> QCoro::Task<> {
        co_await (api.*request)(std::move(body));
    };
}

// The failure line of a deletion the service answered without confirming it.
QString unconfirmedDeletion(const QString& prefix, const CommissaryDeleteResult& result) {
    // A missing message and one made only of spaces both count as empty and give the general text:
    // "  " is trimmed to "" and replaced. Any other message follows the prefix, without its outer
    // spaces.
    const QString message = result.message.value_or(QString()).trimmed();
    return prefix + (message.isEmpty() ? QStringLiteral("لم يؤكد الخادم الحذف.") : message);
}

} // namespace

// Sets up the client and the outbox, builds the fixed widgets and starts the first load. The tabs
// are not built here but by that load, once it has a dashboard to give them.
CommissaryScreen::CommissaryScreen(MobileSession session, QUrl baseAddress, bool offline,
                                   std::shared_ptr<Preferences> preferences, QWidget* parent,
                                   CommissaryScreenOptions options)
    : QWidget(parent)
    , session_(std::move(session))
    , baseAddress_(std::move(baseAddress))
    , offline_(offline)
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("CommissaryScreen"));
    // The commissary's texts are Arabic in every language.
    setLayoutDirection(Qt::RightToLeft);
    if (!preferences)
        preferences = Preferences::open(QString());
    try {
        // The two are set or empty together: if the store throws after the client was made, the
        // handler clears both. So loadOf() and triggerSync() test both, while the export and the
        // items manager can go by the client alone.
        api_.emplace(baseAddress_, session_);
        store_.emplace(std::move(preferences), baseAddress_, session_, options_.clock);
    } catch (const ArgumentError& e) {
        // Nothing can be loaded or written; every operation says why.
        api_.reset();
        store_.reset();
        qDebug().noquote()
            << QStringLiteral("Commissary origin refused: %1").arg(QString::fromUtf8(e.what()));
    }
    // Shared between the screen, the count tab and a submit under way. The tab widget is destroyed
    // by each load, so the state has to live outside it, and a submit can still record its
    // revision after the screen has gone.
    auditState_ = std::make_shared<DailyAuditState>();
    // Writes and exports have a guard each, so a long download does not make the writes busy.
    // handlePickup(), handleCancelPrepBatch() and runSheetWrite() ask writes_ whether another
    // write is running before they begin.
    writes_ = new GuardedStep(this, QStringLiteral("Commissary"));
    exports_ = new GuardedStep(this, QStringLiteral("CommissaryExport"));

    // A column at most 1180 wide, centred.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    auto* frame = new QWidget(this);
    frame->setMaximumWidth(1180);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    // Stretches of 1, 1000 and 1 give the frame nearly the whole width until it reaches its
    // maximum; after that the rest goes to both sides equally. With 976 px inside the margins the
    // frame gets about 974; with 1380 px it gets 1180, and 100 remain on each side.
    row->addStretch(1);
    row->addWidget(frame, 1000);
    row->addStretch(1);

    // Header: title and status on one side, refresh and the outbox pill on the other.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(frame);
    // The pixmap is drawn for the layout direction the screen has at this moment, so
    // setLayoutDirection() has to come before this line.
    icon->setPixmap(kitIconPixmap(QStringLiteral("truck"), themeFor(this).primary, 26,
                                  layoutDirection(), devicePixelRatioF()));
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("مسار العهدة والتوريد"), frame);
    title->setObjectName(QStringLiteral("CommissaryTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    header->addWidget(title);
    status_ = new QLabel(frame);
    status_->setObjectName(QStringLiteral("CommissaryStatus"));
    status_->setTextFormat(Qt::PlainText);
    QFont small = status_->font();
    small.setPixelSize(12);
    status_->setFont(small);
    setTextColor(status_, kAmber);
    header->addWidget(status_);
    header->addStretch(1);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), QStringLiteral("تحديث"), frame);
    refresh_->setObjectName(QStringLiteral("CommissaryRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, &CommissaryScreen::reload);
    header->addWidget(refresh_);
    pill_ = new KitButton({}, ButtonVariant::Tonal, {}, frame);
    pill_->setObjectName(QStringLiteral("CommissaryOutboxPill"));
    connect(pill_, &QPushButton::clicked, this, [this] {
        // With nothing waiting the pill is a mere status sign and a click does nothing. During a
        // sync the click is dropped here, and triggerSync() tests the same flag again.
        if (pendingCount_ >= 1 && !syncing_)
            fireAndForget(triggerSync(), "CommissaryScreen", "sync");
    });
    header->addWidget(pill_);
    inner->addLayout(header);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 then works while the focus is on the screen or one of its children, and leaves the key to
    // other parts of the window otherwise.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &CommissaryScreen::reload);

    tabBar_ = new GlassTabBar(frame);
    tabBar_->setObjectName(QStringLiteral("CommissaryTabs"));
    // The order here fixes the numbers used elsewhere: 0 shipments, 1 preparation, 2 daily count,
    // 3 statistics. selectTab(), makeTab(), the tab accessors and kAuditTabIndex rely on it, so
    // moving a tab means changing all of them.
    tabBar_->setTabs({
        {QStringLiteral("truck"), QStringLiteral("truck_filled"), QStringLiteral("الشحنات"), 0},
        {QStringLiteral("kitchen"), {}, QStringLiteral("التجهيز"), 0},
        {QStringLiteral("clipboard_check"), {}, QStringLiteral("الجرد اليومي"), 0},
        {QStringLiteral("dashboard"), {}, QStringLiteral("الإحصائيات"), 0},
    });
    tabBar_->setCurrentIndex(0);
    connect(tabBar_, &GlassTabBar::tabClicked, this, &CommissaryScreen::selectTab);
    inner->addWidget(tabBar_);

    // Page 0 is the waiting ring and page 1 holds the tabs. render() picks the page by these
    // numbers, so the two addWidget() calls must keep their order.
    body_ = new QStackedWidget(frame);
    body_->setObjectName(QStringLiteral("CommissaryBody"));
    auto* waiting = new QWidget(body_);
    waiting->setObjectName(QStringLiteral("CommissaryLoading"));
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(new ProgressRing(36, waiting), 0, Qt::AlignHCenter);
    waitingLayout->addStretch(1);
    body_->addWidget(waiting);
    tabs_ = new QStackedWidget(body_);
    tabs_->setObjectName(QStringLiteral("CommissaryTabBodies"));
    body_->addWidget(tabs_);
    inner->addWidget(body_, 1);

    // The widgets render() touches exist by now. A QCoro task starts running as soon as it is
    // called, so loadDashboard() uses them before it returns and has to come last. With no client
    // it even finishes here, and loadEnded is emitted before the constructor returns.
    render();
    fireAndForget(loadDashboard(), "CommissaryScreen", "load");
}

CommissaryScreen::~CommissaryScreen() = default;

// Gives a copy, which a task can keep across suspensions even if the screen and its api_ go away.
// When the constructor refused the address this throws; runWrite() and confirmAndDelete() turn
// that into a shown text, and submitEntry() passes it on to the sheet.
CommissaryApi CommissaryScreen::client() const {
    if (!api_)
        throw ArgumentError(QStringLiteral("A secure store origin is required."));
    return *api_;
}

// A copy for the same reason as in client(): queueAction() can finish storing an action after the
// screen has closed.
CommissaryLocalStore CommissaryScreen::outbox() const {
    if (!store_)
        throw ArgumentError(QStringLiteral("A secure store origin is required."));
    return *store_;
}

// Only records the flag. A load reads it when it starts and a write when its operation runs, so a
// change neither reloads the dashboard nor sends what waits in the outbox; both need a call of
// their own.
void CommissaryScreen::setOffline(bool offline) {
    offline_ = offline;
}

ShipmentsTabView* CommissaryScreen::shipmentsTab() const {
    return qobject_cast<ShipmentsTabView*>(tabBody(0));
}

CommissaryPrepTabView* CommissaryScreen::prepTab() const {
    return qobject_cast<CommissaryPrepTabView*>(tabBody(1));
}

DailyAuditTabView* CommissaryScreen::auditTab() const {
    return qobject_cast<DailyAuditTabView*>(tabBody(2));
}

CommissaryAnalyticsView* CommissaryScreen::analyticsView() const {
    return qobject_cast<CommissaryAnalyticsView*>(tabBody(3));
}

// Gives null during a load, when render() has removed the tabs, and for an index that has no page.
// The accessors cast the result to the view's type, so an empty slot has to be replaced by its
// real tab first, or the cast would give null.
QWidget* CommissaryScreen::tabBody(int index) const {
    if (loading_ || index < 0 || index >= tabs_->count())
        return nullptr;
    // Asking for a tab not shown yet builds it, as showing it would.
    const_cast<CommissaryScreen*>(this)->ensureTab(index);
    return tabs_->widget(index);
}

// Works during a load as well: the choice is recorded and the bar follows, but tabs_ is empty, so
// nothing is shown yet. buildTabs() opens the recorded tab when the dashboard arrives.
void CommissaryScreen::selectTab(int index) {
    if (index < 0 || index > 3)
        return;
    // A count sent or queued does not outlive the tab: leaving it or coming back starts the
    // count afresh.
    const bool freshCount = index != selectedTab_ && auditState_->isSent();
    // Pressing the tab already shown leaves the count alone, as the index has not changed. The
    // state is cleared before the tab is dropped, so the view built next starts from the cleared
    // state; when the count tab is the one being opened, ensureTab() below builds it at once.
    if (freshCount) {
        auditState_->startAfresh();
        dropTab(kAuditTabIndex);
    }
    selectedTab_ = index;
    tabBar_->setCurrentIndex(index);
    if (index < tabs_->count()) {
        ensureTab(index);
        tabs_->setCurrentIndex(index);
    }
}

void CommissaryScreen::snack(const QString& text) {
    showSnackBar(this, text, SnackBarDuration::Standard);
}

void CommissaryScreen::reload() {
    fireAndForget(loadDashboard(), "CommissaryScreen", "load");
}

// Takes the place of the service's answer when there is none. Items and locations come from the
// cache and the item count from the list's size; the permitted actions and canPrep are set here,
// because cacheCatalog() was given only items and locations. The other fields keep the values of a
// new CommissaryDashboardData.
CommissaryDashboardData
CommissaryScreen::dashboardFromCache(const CommissaryCachedCatalog& catalog) {
    CommissaryDashboardData data;
    data.stats.itemsCount = catalog.items.size();
    data.locations = catalog.locations;
    data.items = catalog.items;
    data.commissaryActions = {QStringLiteral("dispatch"), QStringLiteral("procure"),
                              QStringLiteral("items_manage")};
    data.canPrep = true;
    return data;
}

// Not a coroutine itself: it wraps `this` in a QPointer at once and hands over, so the running
// task holds no bare pointer to the screen.
QCoro::Task<> CommissaryScreen::loadDashboard(std::optional<QString> date) {
    return loadOf(QPointer<CommissaryScreen>(this), std::move(date));
}

// Reads the pending count, then the service or the cache, and publishes the result if its ticket
// is still current. It takes the screen as a QPointer instead of `this`, so each use after a
// suspension has to go through a pointer that can be tested. An overtaken load leaves the
// dashboard alone and emits loadEnded(false); if the screen has gone, no signal is emitted.
QCoro::Task<> CommissaryScreen::loadOf(QPointer<CommissaryScreen> self,
                                       std::optional<QString> date) {
    if (!self)
        co_return;
    // Taken before the first suspension. If a load for one period is still waiting when the user
    // picks another, the second begin() makes the first ticket outdated, so a late answer for the
    // old period cannot replace the new one.
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    // Period and offline flag are read once, so one load keeps to the same values throughout; a
    // change made meanwhile counts for the next load. A call without a date uses the period chosen
    // last.
    const QString used = date.value_or(self->selectedPeriod_);
    const bool offline = self->offline_;
    // Without a client the load still ends properly, with an empty dashboard. Otherwise the
    // waiting ring would stay, and the sheets could not answer that their data is lacking.
    if (!self->api_ || !self->store_) {
        self->dashboard_ = dashboardFromCache({});
        self->loading_ = false;
        self->statusMessage_ = kOfflineText;
        self->buildTabs();
        self->render();
        Q_EMIT self->loadEnded(true);
        co_return;
    }
    // These copies live in the task's own frame, so a request or a cache write under way does not
    // depend on the screen staying alive.
    const CommissaryApi api = *self->api_;
    const CommissaryLocalStore store = *self->store_;
    // With loading_ set, render() takes the old tabs away, so no view of the previous dashboard
    // can be used while the next one is on its way.
    self->loading_ = true;
    self->statusMessage_.reset();
    self->render();

    // A count that cannot be read is taken as 0 and does not stop the load. The pill is updated
    // before the dashboard is requested, so it does not have to wait for a slow answer.
    int pending = 0;
    try {
        pending = co_await store.getPendingCount();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Commissary pending count error: %1")
                                  .arg(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (self->loads_.isCurrent(ticket)) {
        self->pendingCount_ = pending;
        self->renderPill();
    }

    // What could be read of the cache; an unreadable one gives empty lists.
    const auto cached = [store]() -> QCoro::Task<CommissaryCachedCatalog> {
        try {
            co_return co_await store.getCachedCatalog();
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("Commissary cache read error: %1")
                                      .arg(QString::fromUtf8(e.what()));
        }
        co_return CommissaryCachedCatalog{};
    };

    std::optional<CommissaryDashboardData> loaded;
    // The failure is kept in a flag because C++ does not allow co_await inside a catch handler.
    // The cache, which has to be awaited, is therefore read further down.
    bool failed = false;
    if (!offline) {
        try {
            loaded = co_await api.getDashboard(used);
        } catch (const std::exception& e) {
            failed = true;
            qDebug().noquote() << QStringLiteral("Commissary loadDashboard error: %1\n")
                                      .arg(QString::fromUtf8(e.what()));
        } catch (...) {
            failed = true;
            qDebug().noquote() << QStringLiteral("Commissary loadDashboard error: unknown\n");
        }
        if (!self)
            co_return;
        // Tested before the cache is written, so an overtaken answer does not replace the copy a
        // newer load may already have stored.
        if (!self->loads_.isCurrent(ticket)) {
            Q_EMIT self->loadEnded(false);
            co_return;
        }
        if (loaded) {
            // A cache that cannot be written loses the offline copy, not the loaded dashboard.
            try {
                co_await store.cacheCatalog(loaded->items, loaded->locations);
            } catch (const std::exception& e) {
                qDebug().noquote() << QStringLiteral("Commissary cacheCatalog error: %1")
                                          .arg(QString::fromUtf8(e.what()));
            }
            if (!self)
                co_return;
        }
    }
    if (offline || failed) {
        // `cached` is a named local of this task, so the store it captured stays alive until the
        // awaited read has ended.
        const CommissaryCachedCatalog catalog = co_await cached();
        if (!self)
            co_return;
        loaded = dashboardFromCache(catalog);
    }
    // Tested again because reading or writing the cache suspended the task too, and a newer load
    // may have begun in that time.
    if (!self->loads_.isCurrent(ticket)) {
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    // The order matters. buildTabs() makes the shown tab from dashboard_, so that must be in place
    // first, and loading_ must be false before render(), which would otherwise remove the new tabs
    // at once.
    self->dashboard_ = std::move(loaded);
    self->loading_ = false;
    // The offline line belongs to a request that failed. A load that began offline shows the same
    // cached data but leaves the status line hidden.
    if (failed)
        self->statusMessage_ = kOfflineText;
    self->buildTabs();
    self->render();
    Q_EMIT self->loadEnded(true);
}

// Brings the status line, the visible page and the pill into line with the members. It loads
// nothing and builds no tab, so it can be called whenever one of those members has changed.
void CommissaryScreen::render() {
    status_->setText(statusMessage_.value_or(QString()));
    status_->setVisible(statusMessage_.has_value());
    body_->setCurrentIndex(loading_ ? 0 : 1);
    if (loading_) {
        // The tabs are built anew with the next dashboard.
        while (tabs_->count() > 0) {
            // removeWidget() only takes the page out of the stack, so it has to be deleted as
            // well. That is done with deleteLater(), because the load may have been started from a
            // button of this very page, whose handler is still running.
            QWidget* old = tabs_->widget(0);
            tabs_->removeWidget(old);
            old->deleteLater();
        }
    }
    renderPill();
}

void CommissaryScreen::changeEvent(QEvent* event) {
    // The test of pill_ below covers a palette event that arrives while the constructor is still
    // at work and has not made the pill yet.
    QWidget::changeEvent(event);
    // The pill's text takes the tone that reads in the appearance now shown.
    if (event->type() == QEvent::PaletteChange && pill_)
        renderPill();
}

// Shows one of two states: live when nothing waits, or the number waiting together with the offer
// to sync. The pillState property names the state apart from the Arabic text. triggerSync() and
// queueAction() call this alone, without render(), since only the count or syncing_ changed and
// the tabs can stay.
void CommissaryScreen::renderPill() {
    QString sheet;
    if (pendingCount_ < 1) {
        pill_->setText(QStringLiteral("● سحابي مباشر"));
        pill_->setIconName({});
        pill_->setBusy(false);
        pill_->setCursor(Qt::ArrowCursor);
        pill_->setProperty("pillState", QStringLiteral("live"));
        sheet = QStringLiteral(
                    "KitButton { background: rgba(16,185,129,0.15); color: %1; border: 1px solid "
                    "rgba(16,185,129,0.45); border-radius: 14px; padding: 4px 12px; "
                    "font-weight: bold; }")
                    .arg(themeFor(this).successText.name());
    } else {
        pill_->setText(commissarySheet::ltr(pendingCount_) + QStringLiteral(" معلق • مزامنة"));
        pill_->setIconName(QStringLiteral("cloud_upload"));
        pill_->setBusy(syncing_);
        pill_->setCursor(syncing_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
        pill_->setProperty("pillState", QStringLiteral("pending"));
        sheet = QStringLiteral(
                    "KitButton { background: rgba(255,160,0,0.15); color: %1; border: 1px solid "
                    "rgba(255,160,0,0.45); border-radius: 14px; padding: 4px 12px; "
                    "font-weight: bold; }")
                    .arg(themeFor(this).warningText.name());
    }
    // Setting a style sheet makes Qt polish the button again, so an unchanged one is left as it
    // is; a single load calls this method several times.
    if (pill_->styleSheet() != sheet)
        pill_->setStyleSheet(sheet);
    pill_->setEnabled(!syncing_);
}

// Replaces the pages with four empty slots, so each tab has its index before it has been built.
// tabBuilt_[i] tells whether page i is a real tab or still a slot, and has to change together with
// the page.
void CommissaryScreen::buildTabs() {
    while (tabs_->count() > 0) {
        QWidget* old = tabs_->widget(0);
        tabs_->removeWidget(old);
        old->deleteLater();
    }
    // Only the shown tab is built now; each other one when it is first shown, from the
    // newest dashboard.
    for (int i = 0; i < 4; ++i) {
        auto* slot = new QWidget(tabs_);
        slot->setObjectName(QStringLiteral("CommissaryTabSlot"));
        tabs_->addWidget(slot);
        tabBuilt_[i] = false;
    }
    ensureTab(selectedTab_);
    tabs_->setCurrentIndex(selectedTab_);
}

// Swaps the empty slot at `index` for its real tab, and does nothing if that has been done or if
// the tabs are away during a load.
void CommissaryScreen::ensureTab(int index) {
    if (index < 0 || index >= tabs_->count() || tabBuilt_[index])
        return;
    QWidget* tab = makeTab(index);
    tab->setLayoutDirection(Qt::RightToLeft);
    QWidget* slot = tabs_->widget(index);
    const bool current = tabs_->currentIndex() == index;
    // The tab goes in before the slot comes out, so the other tabs end at their old places: for
    // index 1 of 4 there are briefly 5 pages, with the slot at 2, and then 4 again. Qt moves the
    // current page when the shown one is removed, which is why `current` is read beforehand and
    // the index set again afterwards.
    tabs_->insertWidget(index, tab);
    tabs_->removeWidget(slot);
    slot->deleteLater();
    tabBuilt_[index] = true;
    if (current)
        tabs_->setCurrentIndex(index);
}

// The reverse of ensureTab(): an empty slot takes the tab's place, and the next ensureTab() builds
// the view anew. A tab not built yet is left alone, since there is nothing to drop.
void CommissaryScreen::dropTab(int index) {
    if (index < 0 || index >= tabs_->count() || !tabBuilt_[index])
        return;
    QWidget* old = tabs_->widget(index);
    const bool current = tabs_->currentIndex() == index;
    auto* slot = new QWidget(tabs_);
    slot->setObjectName(QStringLiteral("CommissaryTabSlot"));
    tabs_->insertWidget(index, slot);
    tabs_->removeWidget(old);
    old->deleteLater();
    tabBuilt_[index] = false;
    if (current)
        tabs_->setCurrentIndex(index);
}

// The default stands for index 3. ensureTab() has already checked the index against the four
// pages, so no other value comes this far.
QWidget* CommissaryScreen::makeTab(int index) {
    switch (index) {
    case 0:
        return makeShipmentsTab();
    case 1:
        return makePrepTab();
    case 2:
        return makeAuditTab();
    default:
        return makeAnalyticsTab();
    }
}

// The pickup callback is the one task in this group, so it carries a label for fireAndForget();
// the others are plain calls and need none.
QWidget* CommissaryScreen::makeShipmentsTab() {
    const QPointer<CommissaryScreen> self(this);
    ShipmentsTabCallbacks callbacks;
    callbacks.onNewDispatch = whileShown(self, &CommissaryScreen::showNewDispatchSheet);
    callbacks.onNewProcurement = whileShown(self, &CommissaryScreen::showNewProcurementSheet);
    callbacks.onNewPrepBatch = whileShown(self, &CommissaryScreen::showNewPrepSheet);
    callbacks.onPickup = whileShown(self, &CommissaryScreen::handlePickup, "pickup");
    callbacks.onReceive = whileShown(self, &CommissaryScreen::showReceiveSheet);
    callbacks.onRefresh = whileShown(self, &CommissaryScreen::reload);
    callbacks.onManageItems = whileShown(self, &CommissaryScreen::showItemsManagerModal);
    return new ShipmentsTabView(dashboard_, std::move(callbacks), tabs_);
}

QWidget* CommissaryScreen::makePrepTab() {
    const QPointer<CommissaryScreen> self(this);

    CommissaryPrepTabCallbacks prep;
    prep.onNewPrepBatch = whileShown(self, &CommissaryScreen::showNewPrepSheet);
    prep.onNewTemplate = whileShown(self, &CommissaryScreen::showNewPrepTemplateSheet);
    prep.onDeleteTemplate =
        whileShown(self, &CommissaryScreen::deletePrepTemplateAsked, "delete template");
    prep.onNewRule = whileShown(self, &CommissaryScreen::showNewConversionRuleSheet);
    prep.onDeleteRule =
        whileShown(self, &CommissaryScreen::deleteConversionRuleAsked, "delete rule");
    prep.onStoreInFridge = whileShown(self, &CommissaryScreen::showFridgePrepSheet);
    prep.onCancelBatch = whileShown(self, &CommissaryScreen::handleCancelPrepBatch, "cancelPrep");
    // Gives the load's task back instead of letting it run on its own, as the other callbacks here
    // do, so the view can wait for its end. The load removes that view from the tabs on the way.
    prep.onRefresh = [self]() { return loadOf(self, std::nullopt); };
    return new CommissaryPrepTabView(dashboard_, std::move(prep), tabs_);
}

// Hands the view the state held by the screen, so a tab built again after a load goes on with the
// same count. The submit handler returns its task, which the view can await.
QWidget* CommissaryScreen::makeAuditTab() {
    const QPointer<CommissaryScreen> self(this);

    DailyAuditTabView::SubmitHandler submitAudit = [self](Json form) {
        return submitAuditOf(self, std::move(form));
    };
    return new DailyAuditTabView(dashboard_, std::move(submitAudit), auditState_, options_.clock,
                                 tabs_);
}

// Each load makes a new statistics view, so what should last is kept in the screen and handed in
// again: the chosen period and the inner tab, which onSubTabChanged records.
QWidget* CommissaryScreen::makeAnalyticsTab() {
    const QPointer<CommissaryScreen> self(this);

    CommissaryAnalyticsView::Callbacks analytics;
    analytics.onRefresh = whileShown(self, &CommissaryScreen::reload);
    analytics.onPeriodChanged = whileShown(self, &CommissaryScreen::changePeriod);
    analytics.onExport = [self] {
        if (self)
            fireAndForget(self->handleExportExcel(self->selectedPeriod_), "CommissaryScreen",
                          "export");
    };
    analytics.onSubTabChanged = [self](int index) {
        if (self)
            self->analyticsSubTab_ = index;
    };
    return new CommissaryAnalyticsView(dashboard_, selectedPeriod_, std::move(analytics),
                                       analyticsSubTab_, options_.clock, tabs_);
}

// Sends the waiting actions in one request, takes them out of the outbox and reloads. Once it has
// begun it ends with syncEnded if the screen still lives, whether or not the sending worked.
QCoro::Task<> CommissaryScreen::triggerSync() {
    if (syncing_ || !api_ || !store_)
        co_return;
    const QPointer<CommissaryScreen> self(this);
    const CommissaryApi api = *api_;
    const CommissaryLocalStore store = *store_;
    // Set before the first suspension, so a second call finds it and returns. From the next
    // co_await on, the screen is reached through `self` only.
    syncing_ = true;
    renderPill();

    QList<CommissaryOfflineAction> actions;
    bool readFailed = false;
    try {
        actions = co_await store.getPendingActions();
    } catch (...) {
        readFailed = true;
    }
    if (!self)
        co_return;
    // An outbox that could not be read is not treated as empty: it goes on to the failure text
    // below, so unsent actions are not reported as 0.
    if (!readFailed && actions.isEmpty()) {
        self->syncing_ = false;
        self->pendingCount_ = 0;
        self->renderPill();
        Q_EMIT self->syncEnded();
        co_return;
    }
    bool sent = false;
    if (!readFailed) {
        // The ids come from the list that is sent, not from a later look at the outbox. If a and b
        // are sent and c is queued meanwhile, a and b are removed and the count afterwards is 1.
        // Removal follows the request, so a request that fails leaves the outbox as it was.
        QStringList ids;
        for (const CommissaryOfflineAction& action : actions)
            ids.append(action.id);
        try {
            co_await api.syncOfflineQueue(actions);
            // Only the actions sent go; one queued during the sync stays.
            co_await store.removePendingActions(ids);
            sent = true;
        } catch (const std::exception& e) {
            qDebug().noquote()
                << QStringLiteral("Commissary sync error: %1").arg(QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    if (sent) {
        self->snack(QStringLiteral("تمت مزامنة ") + commissarySheet::ltr(actions.size()) +
                    QStringLiteral(" عملية بنجاح ✓"));
        co_await loadOf(self, std::nullopt);
        if (!self)
            co_return;
    } else {
        self->snack(QStringLiteral("تعذر إكمال المزامنة الآن. ستتم المحاولة لاحقاً."));
    }
    // Counted again instead of being set to 0, because an action may have been queued during the
    // request or the reload. If the count cannot be read, the last known number stays.
    int count = 0;
    try {
        count = co_await store.getPendingCount();
    } catch (...) {
        count = self ? self->pendingCount_ : 0;
    }
    if (!self)
        co_return;
    self->syncing_ = false;
    self->pendingCount_ = count;
    self->renderPill();
    Q_EMIT self->syncEnded();
}

// Stores the action first, and only then updates the pill and says that it was saved. If storing
// throws, the exception goes to runWrite(), which reports it, so no saved text appears. If the
// screen closes in between, the action is still stored.
QCoro::Task<> CommissaryScreen::queueAction(QString type, Json payload, QString savedText) {
    const QPointer<CommissaryScreen> self(this);
    const CommissaryLocalStore store = outbox();
    co_await store.enqueueAction(store.newAction(type, std::move(payload)));
    const int count = co_await store.getPendingCount();
    if (!self)
        co_return;
    self->pendingCount_ = count;
    self->renderPill();
    self->snack(savedText);
}

// Takes the manifest by value, because the task waits for the dialog and a reload in that time can
// remove the tab that handed the manifest over.
QCoro::Task<> CommissaryScreen::handlePickup(CommissaryManifest manifest) {
    const QPointer<CommissaryScreen> self(this);
    // Tested before asking, so the driver is not made to confirm a step that could not start
    // because another write is running.
    if (writes_->isBusy())
        co_return;
    ConfirmOptions options;
    options.title = QStringLiteral("استلام السائق: ") + commissarySheet::ltr(manifest.manifestNo);
    options.message = QStringLiteral("الوجهة: ") +
                      isolatedRun(manifest.destinationName, Qt::RightToLeft) +
                      QStringLiteral("\nعدد الأصناف: ") +
                      commissarySheet::ltr(manifest.items.size()) + QStringLiteral(" صنف");
    options.notice = QStringLiteral("ضمانة حماية السائق: فور التأكيد، يتم قفل وتجميد أرقام الشحنة "
                                    "برقم بصمة أمان (SHA-256) لمنع أي تعديل أو تلاعب بالأرقام "
                                    "لاحقاً.");
    options.noticeIconName = QStringLiteral("shield");
    options.noticeColor = QColor::fromRgba(0xFF10B981);
    options.confirmColor = QColor::fromRgba(0xFF2563EB);
    options.iconName = QStringLiteral("qr_scanner");
    options.iconColor = QColor::fromRgba(0xFF2563EB);
    options.confirmText = QStringLiteral("تأكيد الاستلام وقفل الكميات");
    options.confirmIconName = QStringLiteral("lock");
    options.cancelText = QStringLiteral("إلغاء");
    options.direction = Qt::RightToLeft;
    const bool confirmed = co_await ConfirmDialog::ask(this, std::move(options));
    if (!self || !confirmed)
        co_return;
    const qint64 id = manifest.id;
    // A write carries two forms of the same act: `payload` with `type` for the outbox, and `send`
    // for a direct request. runWrite() uses one or the other, so a change to the fields has to be
    // made in both.
    Write write;
    write.type = QStringLiteral("pickup_transit");
    write.payload = Json::object();
    write.payload["manifest_id"] = id;
    write.payload["notes"] = "استلام بالسيارة من التطبيق";
    write.queuedText = QStringLiteral("تم حفظ عهدة النقل محلياً (أوفلاين).");
    write.send = [id](const CommissaryApi& api) -> QCoro::Task<> {
        co_await api.pickupManifest(id);
    };
    write.sentText = QStringLiteral("تم تأكيد استلام السائق للشحنة بنجاح ✓");
    QCoro::Task<> step = runWrite(std::move(write));
    co_await std::move(step);
}

void CommissaryScreen::showReceiveSheet(const CommissaryManifest& manifest) {
    const QPointer<CommissaryScreen> self(this);
    // The callback needs the sheet, but the sheet does not exist until its constructor has been
    // given the callback. The shared holder closes that circle: it is filled right after the
    // construction, and its QPointer turns null when the sheet is destroyed.
    auto holder = std::make_shared<QPointer<ReceiveManifestModal>>();
    const qint64 id = manifest.id;
    auto* sheet = new ReceiveManifestModal(manifest, [self, holder, id](Json lines, QString notes) {
        if (self)
            fireAndForget(self->submitReceipt(*holder, id, std::move(lines), std::move(notes)),
                          "CommissaryScreen", "receive");
    });
    *holder = sheet;
    const int height = window()->height();
    // At least 0.88 of the window, but leaving 24 px free, and not below 0. A window 1000 px high
    // gives min(880, 976) = 880; one of 150 px gives min(132, 126) = 126.
    sheet->setMinimumHeight(qMin(int(height * 0.88), qMax(0, height - 24)));
    CommissaryModal::open(this, sheet, 760);
}

QCoro::Task<> CommissaryScreen::submitReceipt(QPointer<ReceiveManifestModal> sheet,
                                              qint64 manifestId, Json lines, QString notes) {
    const QPointer<CommissaryScreen> self(this);
    Write write;
    write.type = QStringLiteral("receive_branch");
    write.payload = Json::object();
    write.payload["manifest_id"] = manifestId;
    write.payload["items"] = lines;
    write.payload["notes"] = notes.toStdString();
    write.queuedText = QStringLiteral("تم حفظ استلام الشحنة محلياً (أوفلاين).");
    write.send = [manifestId, lines, notes](const CommissaryApi& api) -> QCoro::Task<> {
        // Empty notes are left out of the direct request, while the payload for the outbox keeps
        // them as an empty text.
        std::optional<QString> sentNotes;
        if (!notes.isEmpty())
            sentNotes = notes;
        co_await api.receiveManifest(manifestId, lines, sentNotes);
    };
    write.sentText = QStringLiteral("تم تأكيد استلام الشحنة بنجاح ✓");
    // The sheet says why and keeps the counts.
    write.failed = [self, sheet](std::exception_ptr failure, bool) {
        const QString text = errorText(failure);
        // A sheet that is still there leaves its sending state and shows the reason itself. If it
        // has been destroyed meanwhile, the snack bar is the only place left for the text.
        if (sheet) {
            sheet->setSending(false);
            sheet->showFailure(text);
        } else if (self) {
            self->snack(text);
        }
    };
    QCoro::Task<> step = runSheetWrite(sheet, std::move(write));
    co_await std::move(step);
}

// Sets no `failed` handler, so runWrite() shows the general error line. The sheet then stays open
// with its entries, because only a stored write closes it.
QCoro::Task<> CommissaryScreen::submitDispatch(QPointer<NewDispatchModal> sheet, Json payload) {
    Write write;
    write.type = QStringLiteral("manifest_dispatch");
    // The map exactly as the sheet built it, a null vehicle and empty notes kept.
    write.payload = payload;
    write.queuedText = QStringLiteral("تم حفظ إذن الشحن محلياً (أوفلاين) وسيتم رفعه عند توفر النت.");
    write.send = [payload](const CommissaryApi& api) -> QCoro::Task<> {
        const QString wrongType =
            QStringLiteral("The dispatch form holds a value of the wrong type.");
        // at() throws for a missing key and formId() for a value that is no whole number, so a
        // malformed form fails here. A null vehicle is allowed and becomes an empty optional.
        const Json& transit = payload.at("transit_location_id");
        std::optional<qint64> vehicle;
        if (!transit.is_null())
            vehicle = formId(transit, wrongType);
        const QString notes =
            QString::fromStdString(payload.at("dispatch_notes").get<std::string>());
        std::optional<QString> sentNotes;
        if (!notes.isEmpty())
            sentNotes = notes;
        co_await api.dispatchManifest(formId(payload.at("source_location_id"), wrongType), vehicle,
                                      formId(payload.at("dest_location_id"), wrongType), sentNotes,
                                      payload.at("items"));
    };
    write.sentText = QStringLiteral("تم إصدار إذن الشحن بنجاح ✓");
    QCoro::Task<> step = runSheetWrite(sheet, std::move(write));
    co_await std::move(step);
}

QCoro::Task<> CommissaryScreen::submitProcurement(QPointer<NewProcurementModal> sheet,
                                                  Json payload) {
    const QPointer<CommissaryScreen> self(this);
    Write write;
    write.type = QStringLiteral("procurement");
    // All seven keys, empty texts and the total included.
    write.payload = payload;
    write.queuedText =
        QStringLiteral("تم حفظ فاتورة التوريد محلياً (أوفلاين) وسيتم رفعها عند توفر النت.");
    write.send = [payload](const CommissaryApi& api) -> QCoro::Task<> {
        // An empty field is sent as an empty text, unlike the notes of a dispatch, which are then
        // left out. A missing key or a value that is not text throws, and the write fails without
        // a request.
        const auto text = [&payload](const char* key) {
            return std::optional<QString>(
                QString::fromStdString(payload.at(key).get<std::string>()));
        };
        // No total and no payment status: the service works the total out itself.
        const qint64 location =
            formId(payload.at("location_id"),
                   QStringLiteral("The procurement form holds a value of the wrong type."));
        co_await api.recordProcurement(location, text("supplier_name"), text("invoice_no"),
                                       *text("type"), std::nullopt, text("notes"),
                                       payload.at("items"));
    };
    write.sentText = QStringLiteral("تم تسجيل توريد البضاعة للمخزن بنجاح ✓");
    write.failed = [self](std::exception_ptr failure, bool offline) {
        if (!self)
            return;
        // If the invoice could not be stored locally, the general error line is enough. The
        // wording about procurement below is for a direct request that failed.
        if (offline) {
            self->snack(errorText(failure));
            return;
        }
        QString reason = ownFailureText(failure);
        // Takes the first occurrence of each prefix out of the reason, in this order. "Exception:
        // MobileAuthFailure: no access" becomes "MobileAuthFailure: no access" and then "no
        // access".
        for (const QString& prefix :
             {QStringLiteral("Exception: "), QStringLiteral("MobileAuthFailure: ")}) {
            const int at = reason.indexOf(prefix);
            if (at >= 0)
                reason.remove(at, prefix.size());
        }
        showSnackBar(self, QStringLiteral("تعذر تسجيل التوريد: ") + reason.trimmed(),
                     SnackBarDuration::Standard, QColor::fromRgba(0xFFC62828));
    };
    QCoro::Task<> step = runSheetWrite(sheet, std::move(write));
    co_await std::move(step);
}

QCoro::Task<> CommissaryScreen::submitDailyAudit(Json form) {
    Write write;
    write.type = QStringLiteral("daily_audit");
    write.payload = form;
    write.queuedText = QStringLiteral("تم حفظ استمارة الجرد محلياً (أوفلاين).");
    write.send = [form](const CommissaryApi& api) -> QCoro::Task<> {
        // Reads a missing key as null instead of throwing, so the one check below covers missing
        // and wrong fields alike. `none` is static because the lambda returns a reference, which
        // has to stay valid after the call.
        const auto member = [&form](const char* key) -> const Json& {
            static const Json none;
            const auto it = form.find(key);
            return it == form.end() ? none : *it;
        };
        const Json& location = member("location_id");
        const Json& date = member("audit_date");
        const Json& shift = member("shift");
        const Json& items = member("items");
        const Json& notes = member("notes");
        const std::optional<qint64> locationId = json::wholeNumber(location);
        if (!locationId || !date.is_string() || !shift.is_string() || !items.is_array() ||
            !(notes.is_null() || notes.is_string()))
            throw TypeError(QStringLiteral("The daily count form holds a value of the "
                                           "wrong type."));
        co_await api.submitAudit(QString::fromStdString(date.get<std::string>()), items,
                                 *locationId, std::nullopt,
                                 QString::fromStdString(shift.get<std::string>()));
    };
    write.sentText = QStringLiteral("تم اعتماد وحفظ الجرد اليومي بنجاح ✓");
    // The count stays on the tab; nothing else changed.
    write.reloadWhenSent = false;
    // The form is the count as it stood when the tab handed it over; a change made while it
    // was on its way is a new count, not sent.
    const std::shared_ptr<DailyAuditState> state = auditState_;
    // Read before the write starts. If the count is at revision 5 here and moves to 6 during the
    // request, sentRevision still becomes 5, and the later change is not taken for sent.
    const quint64 revision = state->revision;
    write.stored = [state, revision] { state->sentRevision = revision; };
    QCoro::Task<> step = runWrite(std::move(write));
    co_await std::move(step);
}

// The common path of the writes that can be queued, and of the prep batch cancellation. It queues
// or sends, calls `stored` on success or `failed` on an error, then `ended`, emits writeEnded and
// reloads if asked to. Errors stop here and are not thrown on; a caller that needs the exception
// has to catch it through `failed`, as submitPrepBatch() does.
QCoro::Task<> CommissaryScreen::runWrite(Write write) {
    const QPointer<CommissaryScreen> self(this);
    // Shared with the operation, which sets it, and read after the guard has returned. It stays
    // false after a failure and after a queued write, since the service's data has not changed
    // then.
    auto reload = std::make_shared<bool>(false);
    // Named values: g++ 12 mishandles temporaries made inside a co_await expression.
    GuardedStep::Operation operation = [self, write, reload]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // A write without a type is never queued.
        const bool offline = self->offline_ && !write.type.isEmpty();
        try {
            // Inside the try, so a refused store address is reported like any other failure of the
            // write, offline as well as online.
            const CommissaryApi api = self->client();
            if (offline) {
                QCoro::Task<> queued =
                    self->queueAction(write.type, write.payload, write.queuedText);
                co_await std::move(queued);
            } else {
                // `send` is a coroutine lambda that reads its captures from the copy of `write` in
                // this closure, and `api` from this frame. Awaiting it here keeps both alive until
                // the request has ended.
                QCoro::Task<> sent = write.send(api);
                co_await std::move(sent);
                if (self) {
                    if (!write.sentText.isEmpty())
                        self->snack(write.sentText);
                    *reload = write.reloadWhenSent;
                }
            }
            // Runs even if the screen has gone: a count must be marked as sent, and a sheet
            // closed, whether or not there is still a screen to show the text.
            if (write.stored)
                write.stored();
        } catch (...) {
            if (write.failed)
                write.failed(std::current_exception(), offline);
            else if (self)
                self->snack(errorText(std::current_exception()));
        }
    };
    GuardedStep::Fallback fallback = ownText();
    co_await writes_->run(std::move(operation), std::move(fallback));
    // Comes after success and failure alike, and before the test of `self`, so a sheet is released
    // from its sending state in either case.
    if (write.ended)
        write.ended();
    if (!self)
        co_return;
    // Emitted before the reload, whose end is told by loadEnded. A slot might destroy the screen
    // here, which loadOf() tests for before it does anything.
    Q_EMIT self->writeEnded();
    if (*reload)
        co_await loadOf(self, std::nullopt);
}

// Puts the state of an entry sheet around runWrite(). It sets `stored` and `ended` itself, so
// values a caller gave them would be lost; `failed` is left to the caller. When another write is
// running it returns before the sheet is marked as sending, as nothing would follow to unmark it.
template <class Sheet>
QCoro::Task<> CommissaryScreen::runSheetWrite(QPointer<Sheet> sheet, Write write) {
    if (writes_->isBusy())
        co_return;
    if (sheet)
        sheet->setSending(true);
    write.stored = [sheet] {
        // Sent or queued: only now does the sheet go.
        if (sheet) {
            sheet->setSending(false);
            if (CommissaryModal* modal = CommissaryModal::of(sheet))
                modal->closeOverlay();
        }
    };
    // After a failure `stored` was not called, so the sending state is lifted here and the user
    // can try again. After a success the sheet has left that state or is gone, and this does
    // nothing.
    write.ended = [sheet] {
        if (sheet && sheet->isSending())
            sheet->setSending(false);
    };
    QCoro::Task<> step = runWrite(std::move(write));
    co_await std::move(step);
}

// The period is recorded first, so the statistics view built by this load, the export and later
// reloads without a date use the same one.
void CommissaryScreen::changePeriod(const QString& period) {
    selectedPeriod_ = period;
    fireAndForget(loadDashboard(period), "CommissaryScreen", "load");
}

// Copies the link, folder, limits and token before the download begins, so the operation needs the
// screen only to show the outcome.
QCoro::Task<> CommissaryScreen::handleExportExcel(QString date) {
    const QPointer<CommissaryScreen> self(this);
    if (!api_)
        co_return;
    const QUrl link = api_->getDailyExportUrl(date);
    const QString folder =
        options_.exportFolder.isEmpty() ? appPaths::temporary() : options_.exportFolder;
    const CommissaryExportLimits limits = options_.exportLimits;
    const QString token = session_.token;
    // Named values: g++ 12 mishandles temporaries made inside a co_await expression.
    GuardedStep::Operation operation = [self, link, folder, date, limits,
                                        token]() -> QCoro::Task<> {
        QString failure;
        bool opened = false;
        try {
            const CommissaryExportFile file =
                co_await downloadCommissaryExport(link, folder, date, limits);
            const QUrl address = QUrl::fromLocalFile(file.path);
            const std::optional<QString> type = file.contentType;
            // A refusal (no program here opens the file) leaves the written file and shows
            // nothing: the export itself did not fail.
            opened = co_await urlOpener()->openExternal(address, type);
        } catch (const CommissaryExportError& e) {
            failure = e.reason();
        } catch (...) {
            failure = ownFailureText(std::current_exception());
        }
        if (!self)
            co_return;
        // The token test is needed because QString::replace() with an empty search text would put
        // the mark around each character of the reason.
        if (!failure.isEmpty()) {
            // The link carries the token: no text shown ever holds it.
            if (!token.isEmpty())
                failure.replace(token, QStringLiteral("…"));
            showSnackBar(self, exportFailureText(failure), SnackBarDuration::Standard, kRed);
        } else if (opened) {
            showSnackBar(self,
                         QStringLiteral("جاري تصدير وتحميل تقرير الإكسيل (CSV) لليوم المحدد... ✓"),
                         SnackBarDuration::Standard, kGreen);
        }
    };
    GuardedStep::Fallback fallback = ownText();
    co_await exports_->run(std::move(operation), std::move(fallback));
    if (self)
        Q_EMIT self->exportEnded();
}

void CommissaryScreen::showNewDispatchSheet() {
    if (!hasCatalog(dashboard_)) {
        snack(QStringLiteral("بيانات المواقع والأصناف غير متوفرة بعد."));
        return;
    }
    const QPointer<CommissaryScreen> self(this);
    // A copy, because a reload can replace dashboard_ while the sheet is open; the sheet keeps the
    // lists it was opened with.
    const CommissaryDashboardData data = *dashboard_;
    const int height = window()->height();
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, data, height](CommissaryModalCloser<bool> closer) -> QWidget* {
        // The holder lets the callback reach the sheet it belongs to, as in showReceiveSheet().
        // submitDispatch() needs it to mark the sheet as sending and to close it.
        auto holder = std::make_shared<QPointer<NewDispatchModal>>();
        auto* sheet = new NewDispatchModal(
            data.locations, data.items, data.conversionRules, [self, holder](Json payload) {
                if (self)
                    fireAndForget(self->submitDispatch(*holder, std::move(payload)),
                                  "CommissaryScreen", "dispatch");
            });
        *holder = sheet;
        QObject::connect(sheet, &NewDispatchModal::closeRequested, sheet,
                         [closer] { closer.close(); });
        // The limit of 24 free px takes over below a window height of 240: at 200 px the sheet
        // gets min(180, 176) = 176, at 800 px it gets min(720, 776) = 720.
        sheet->setMinimumHeight(qMin(int(height * 0.9), qMax(0, height - 24)));
        return sheet;
    };
    fireAndForget(openEntrySheet(this, std::move(builder), 780), "CommissaryScreen",
                  "dispatch sheet");
}

void CommissaryScreen::showNewProcurementSheet() {
    if (!hasCatalog(dashboard_)) {
        snack(QStringLiteral("بيانات المستودعات والأصناف غير متوفرة بعد."));
        return;
    }
    const QPointer<CommissaryScreen> self(this);
    const CommissaryDashboardData data = *dashboard_;
    const int height = window()->height();
    // Clock and random source come from the screen's options, so whoever sets them for the screen
    // decides them for this sheet too.
    ProcurementSources sources;
    sources.clock = options_.clock;
    sources.random = options_.random;
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, data, height, sources](CommissaryModalCloser<bool> closer) -> QWidget* {
        auto holder = std::make_shared<QPointer<NewProcurementModal>>();
        auto* sheet = new NewProcurementModal(
            data.locations, data.items,
            [self, holder](Json payload) {
                if (self)
                    fireAndForget(self->submitProcurement(*holder, std::move(payload)),
                                  "CommissaryScreen", "procurement");
            },
            sources);
        *holder = sheet;
        QObject::connect(sheet, &NewProcurementModal::closeRequested, sheet,
                         [closer] { closer.close(); });
        // With 0.92 of the height, the 24 free px take over below 300: a window of 250 px gives
        // min(230, 226) = 226.
        sheet->setMinimumHeight(qMin(int(height * 0.92), qMax(0, height - 24)));
        return sheet;
    };
    fireAndForget(openEntrySheet(this, std::move(builder), 780), "CommissaryScreen",
                  "procurement sheet");
}

void CommissaryScreen::showNewPrepSheet() {
    if (!hasCatalog(dashboard_)) {
        snack(QStringLiteral("بيانات المستودعات والأصناف غير متوفرة بعد."));
        return;
    }
    const QPointer<CommissaryScreen> self(this);
    // The lists as they are now: a reload while the sheet is open does not change them.
    const QList<CommissaryLocation> locations = dashboard_->locations;
    const QList<CommissaryItem> items = dashboard_->items;
    const QList<CommissaryPrepTemplate> templates = dashboard_->prepTemplates;
    const int height = window()->height();
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, locations, items, templates, height](CommissaryModalCloser<bool> closer) {
            // Returns the task, so the sheet can await the outcome and get the exception
            // submitPrepBatch() throws. The closer travels along as a function, because the sheet
            // should go only once the batch has been sent or queued.
            CommissaryPrepBatchModal::Submit submit = [self, closer](Json payload) {
                return submitPrepThrough(self, std::move(payload),
                                         [closer] { closer.close(true); });
            };
            auto* sheet = new CommissaryPrepBatchModal(locations, items, templates, submit);
            sheet->setMinimumHeight(qMin(int(height * 0.88), qMax(0, height - 24)));
            return static_cast<QWidget*>(sheet);
        };
    fireAndForget(openPrepSheet(self, std::move(builder)), "CommissaryScreen", "prepSheet");
}

QCoro::Task<> CommissaryScreen::submitPrepBatch(Json payload, std::function<void()> closeSheet) {
    // runWrite() does not throw a request's failure on, so the handler keeps it here and it is
    // thrown again after the write has ended. It is shared because the handler moves away with the
    // write while this task still reads the value.
    auto failure = std::make_shared<std::exception_ptr>();
    Write write;
    write.type = QStringLiteral("prep_batch");
    write.payload = payload;
    write.queuedText =
        QStringLiteral("تم حفظ وجبة التجهيز محلياً (أوفلاين) وسيتم رفعها عند عودة الإنترنت.");
    // An accepted answer is a recorded batch, whatever its body holds.
    write.send = [payload](const CommissaryApi& api) -> QCoro::Task<> {
        co_await api.recordPrepBatch(payload);
    };
    write.sentText = QStringLiteral("تم تسجيل وجبة التجهيز وتحديث الأرصدة بنجاح ✓");
    write.stored = closeSheet;
    write.failed = [failure](std::exception_ptr thrown, bool) { *failure = thrown; };
    QCoro::Task<> step = runWrite(std::move(write));
    co_await std::move(step);
    // The sheet shows the failure and keeps every entry.
    if (*failure)
        std::rethrow_exception(*failure);
}

// Asks first, then cancels by id; the batch is taken by value as it has to last through the
// dialog. Without a type the request is attempted even while the screen is offline, so the user
// learns at once if it did not work, instead of finding it left in the outbox.
QCoro::Task<> CommissaryScreen::handleCancelPrepBatch(CommissaryPrepBatch batch) {
    const QPointer<CommissaryScreen> self(this);
    if (writes_->isBusy())
        co_return;
    ConfirmOptions options;
    options.title = QStringLiteral("إلغاء وجبة التجهيز");
    options.message = QStringLiteral("هل تريد إلغاء وجبة ") + commissarySheet::ltr(batch.batchNo) +
                      QStringLiteral(" وعكس الأرصدة المضافة والمخصومة؟");
    options.confirmText = QStringLiteral("تأكيد الإلغاء");
    options.cancelText = QStringLiteral("تراجع");
    options.iconName = QStringLiteral("cancel");
    options.iconColor = kRed;
    options.confirmColor = kRed;
    options.cancelByDefault = true;
    options.direction = Qt::RightToLeft;
    const bool confirmed = co_await ConfirmDialog::ask(this, std::move(options));
    if (!self || !confirmed)
        co_return;
    const qint64 id = batch.id;
    // Never queued: the write has no type.
    Write write;
    write.send = [id](const CommissaryApi& api) -> QCoro::Task<> {
        co_await api.cancelPrepBatch(id);
    };
    write.sentText = QStringLiteral("تم إلغاء وجبة التجهيز ✓");
    write.failed = [self](std::exception_ptr failure, bool) {
        if (self)
            self->snack(QStringLiteral("تعذر الإلغاء: ") + ownFailureText(failure));
    };
    QCoro::Task<> step = runWrite(std::move(write));
    co_await std::move(step);
}

// The shared way to open the template, rule and fridge sheets. `make` receives a save function
// that returns a task, so the sheet can await it and learns of a failure as an exception. The
// closer is not used, since these sheets are not closed from here.
void CommissaryScreen::showEntrySheet(
    std::function<QWidget*(std::function<QCoro::Task<>(Json)>)> make, EntrySubmit submit,
    int maxWidth, const char* what) {
    const QPointer<CommissaryScreen> self(this);
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, make, submit](CommissaryModalCloser<bool>) -> QWidget* {
        return make([self, submit](Json payload) {
            return submitThrough(self, std::move(payload), submit);
        });
    };
    fireAndForget(openEntrySheet(this, std::move(builder), maxWidth), "CommissaryScreen", what);
}

// Sends an entry directly, whatever the offline flag says and without going through writes_. An
// exception from client() or the request is left to the sheet that awaits the task, so the done
// text and the reload follow success only. `call` and `api` stay in this frame until the request
// has ended.
QCoro::Task<> CommissaryScreen::submitEntry(Json payload, EntryCall call, QString done) {
    const QPointer<CommissaryScreen> self(this);
    const CommissaryApi api = client();
    QCoro::Task<> saved = call(api, std::move(payload));
    co_await std::move(saved);
    if (!self)
        co_return;
    snack(done);
    co_await loadOf(self, std::nullopt);
}

// The shared path of the template and rule deletions: ask, send, show what went wrong, reload. It
// does not go through writes_ and is not queued, so the request is made even while offline.
QCoro::Task<> CommissaryScreen::confirmAndDelete(QString title, QString message,
                                                 QString failurePrefix, DeleteCall call) {
    const QPointer<CommissaryScreen> self(this);
    ConfirmOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.confirmText = QStringLiteral("حذف");
    options.cancelText = QStringLiteral("إلغاء");
    options.iconName = QStringLiteral("delete");
    options.iconColor = kRed;
    options.cancelByDefault = true;
    options.direction = Qt::RightToLeft;
    const bool confirmed = co_await ConfirmDialog::ask(this, std::move(options));
    if (!self || !confirmed)
        co_return;
    // Set once an answer has come, confirmed or not. A request that threw leaves the dashboard as
    // it is, without a reload.
    bool reload = false;
    try {
        const CommissaryApi api = client();
        QCoro::Task<CommissaryDeleteResult> request = call(api);
        const CommissaryDeleteResult result = co_await std::move(request);
        // A reply that does not confirm the deletion is no deletion; the reload shows what
        // the service holds.
        if (self && !result.success)
            self->snack(unconfirmedDeletion(failurePrefix, result));
        reload = true;
    } catch (...) {
        if (self)
            self->snack(failurePrefix + ownFailureText(std::current_exception()));
    }
    if (self && reload)
        co_await loadOf(self, std::nullopt);
    // Here the signal follows the reload, while runWrite() emits it before. If the user declines
    // the question, it is not emitted.
    if (self)
        Q_EMIT self->writeEnded();
}

// Without items there is nothing to make a template from, and the call ends without a text, unlike
// the other sheets of this screen.
void CommissaryScreen::showNewPrepTemplateSheet() {
    if (!dashboard_ || dashboard_->items.isEmpty())
        return;
    const QList<CommissaryItem> items = dashboard_->items;
    showEntrySheet(
        [items](CommissaryEntrySheet::Submit save) -> QWidget* {
            return new CommissaryPrepTemplateModal(items, std::move(save));
        },
        &CommissaryScreen::submitPrepTemplate, 760, "template sheet");
}

// entryRequest() drops the service's answer to the save. The new template reaches the tab through
// the reload at the end of submitEntry().
QCoro::Task<> CommissaryScreen::submitPrepTemplate(Json payload) {
    return submitEntry(std::move(payload), entryRequest(&CommissaryApi::savePrepTemplate),
                       QStringLiteral("تم حفظ قالب التحضير بنجاح ✓"));
}

// Not a coroutine: the id and the finished texts are copied into confirmAndDelete(), so the
// template does not have to outlive this call.
QCoro::Task<> CommissaryScreen::deletePrepTemplateAsked(CommissaryPrepTemplate prepTemplate) {
    const qint64 id = prepTemplate.id;
    return confirmAndDelete(QStringLiteral("حذف قالب التحضير"),
                            QStringLiteral("هل أنت متأكد من حذف قالب «") +
                                isolatedRun(prepTemplate.name, Qt::RightToLeft) +
                                QStringLiteral("»؟"),
                            QStringLiteral("تعذر حذف القالب: "),
                            [id](const CommissaryApi& api) { return api.deletePrepTemplate(id); });
}

void CommissaryScreen::showNewConversionRuleSheet() {
    // A rule joins a raw item with a prepared one, so two items are the least it can be made from;
    // with one item the text below is shown instead.
    if (!dashboard_ || dashboard_->items.size() < 2) {
        snack(QStringLiteral("يجب توفر مادة خام وصنف مجهز على الأقل لإنشاء معادلة."));
        return;
    }
    const QList<CommissaryItem> items = dashboard_->items;
    showEntrySheet(
        [items](CommissaryEntrySheet::Submit save) -> QWidget* {
            return new CommissaryConversionRuleModal(items, std::move(save));
        },
        &CommissaryScreen::submitConversionRule, 680, "rule sheet");
}

QCoro::Task<> CommissaryScreen::submitConversionRule(Json payload) {
    return submitEntry(std::move(payload), entryRequest(&CommissaryApi::saveConversionRule),
                       QStringLiteral("تم اعتماد معادلة التجهيز بنجاح ✓"));
}

QCoro::Task<> CommissaryScreen::deleteConversionRuleAsked(CommissaryConversionRule rule) {
    const qint64 id = rule.id;
    return confirmAndDelete(
        QStringLiteral("حذف معادلة التحويل"),
        QStringLiteral("هل تريد حذف معادلة «") +
            isolatedRun(rule.preparedItemName, Qt::RightToLeft) + QStringLiteral(" ← ") +
            isolatedRun(rule.rawItemName, Qt::RightToLeft) + QStringLiteral("»؟"),
        QStringLiteral("تعذر حذف المعادلة: "),
        [id](const CommissaryApi& api) { return api.deleteConversionRule(id); });
}

void CommissaryScreen::showFridgePrepSheet() {
    // The sheet needs a place to store in and a rule to convert by. dashboardFromCache() fills in
    // no rules, so with a cached dashboard the call ends at this text.
    if (!dashboard_ || dashboard_->locations.isEmpty() || dashboard_->conversionRules.isEmpty()) {
        snack(QStringLiteral("أضف معادلة تحويل ذكية أولاً لحفظ التجهيز بالثلاجة."));
        return;
    }
    // The lists as they are now: a reload while the sheet is open does not change them.
    const QList<CommissaryLocation> locations = dashboard_->locations;
    const QList<CommissaryConversionRule> rules = dashboard_->conversionRules;
    showEntrySheet(
        [locations, rules](CommissaryEntrySheet::Submit save) -> QWidget* {
            return new CommissaryFridgePrepModal(locations, rules, std::move(save));
        },
        &CommissaryScreen::submitFridgePrep, 680, "fridge sheet");
}

QCoro::Task<> CommissaryScreen::submitFridgePrep(Json payload) {
    return submitEntry(std::move(payload), entryRequest(&CommissaryApi::storePrepToFridge),
                       QStringLiteral("تم حفظ التجهيز في عُهدة الثلاجة ✓"));
}

void CommissaryScreen::showItemsManagerModal() {
    if (!dashboard_) {
        snack(QStringLiteral("بيانات الأصناف غير متوفرة بعد."));
        return;
    }
    // The items manager gets the client itself and makes its own requests, so it is not opened
    // without one. Wrapping the error in an exception_ptr gives the same wording that a failed
    // write shows.
    if (!api_) {
        snack(errorText(std::make_exception_ptr(
            ArgumentError(QStringLiteral("A secure store origin is required.")))));
        return;
    }
    const QPointer<CommissaryScreen> self(this);
    const CommissaryDashboardData data = *dashboard_;
    const CommissaryApi api = *api_;
    const int height = window()->height();
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, data, api, height](CommissaryModalCloser<bool>) -> QWidget* {
        // The second function reloads the whole screen and hands the fresh dashboard back, so the
        // sheet and the tabs behind it are brought up to date by one load.
        auto* sheet = new ItemsManagerModal(data.items, data.categories, api,
                                            [self] { return reloadedDashboard(self); });
        // A dialog takes at most 0.88 of the window.
        const bool dialog =
            self && CommissaryResponsive::screenWidth(self) >= CommissaryResponsive::kDialogWidth;
        // In a window 1000 px high a dialog gets 880 px and the narrower form 900 px, both under
        // the limit of 976.
        sheet->setMinimumHeight(qMin(int(height * (dialog ? 0.88 : 0.9)), qMax(0, height - 24)));
        return sheet;
    };
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the temporary lambda, which is
    // gone at the end of this statement while the sheet is still open.
    fireAndForget(
        [](QPointer<CommissaryScreen> self,
           std::function<QWidget*(CommissaryModalCloser<bool>)> builder) -> QCoro::Task<> {
            if (self)
                co_await showAdaptiveCommissaryModal<bool>(self, std::move(builder), 820);
        }(self, std::move(builder)),
        "CommissaryScreen", "items");
}
