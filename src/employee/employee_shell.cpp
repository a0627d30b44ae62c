/*
 * Drives the signed-in workspace from state kept in the shell: the session, the overview, the
 * loading, offline and switching flags and the outbox figures. Methods change that state and then
 * call render(), which derives the tabs, the bars, the body and the banner from it again. The
 * first show starts the initial load, the permission request and an outbox check side by side. A
 * store switch replaces the session and then loads anew. The coroutines here that use the shell
 * after a wait hold a QPointer to it and test that first, because the shell may be destroyed
 * meanwhile.
 */
#include "employee/employee_shell.h"

#include "app/page_navigator.h"
#include "attendance/attendance_notification_service.h"
#include "attendance/capture/local_capture_screen.h"
#include "auth/mobile_auth_failure.h"
#include "auth/store_origin.h"
#include "design_system/glass_page.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_app_bar.h"
#include "employee/employee_error_card.h"
#include "employee/employee_overview_skeleton.h"
#include "employee/employee_tab_bar.h"
#include "employee/employee_views_stack.h"
#include "employee/pending_upload_banner.h"
#include "l10n/app_tr.h"
#include "platform/app_lifecycle.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDebug>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

const QString kFirstLoadError = QStringLiteral("تعذّر تحميل البيانات. اتصل بالإنترنت أول مرة.");
const QString kSwitchFailed = QStringLiteral("تعذّر الانتقال إلى المتجر.");
const QString kProfileSent = QStringLiteral("تم إرسال الطلب بنجاح وبانتظار الموافقة");
const QString kProfileFailed = QStringLiteral("تعذر إكمال الطلب أو تم اعتماد الوثيقة مسبقاً");
// Carried by the FormatError that a rejected answer raises in handleSwitchStore(). It reaches only
// the log; the user sees kSwitchFailed.
const QString kInvalidSwitch = QStringLiteral("Invalid switch store response.");

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// The cache write is not waited for and its failure changes nothing.
QCoro::Task<> saveQuietly(std::shared_ptr<EmployeeLocalStore> store, qint64 storeId,
                          EmployeeOverview overview, qint64 userId) {
    try {
        // The store pointer and the overview are this coroutine's own parameters, so the write can
        // finish even if the shell is destroyed meanwhile.
        co_await store->saveOverview(storeId, std::move(overview), userId);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] cache save error:" << failureText(error);
    }
}

QCoro::Task<> askNotificationPermissions() {
    co_await AttendanceNotificationService::instance().requestPermissions();
}

} // namespace

EmployeeShell::EmployeeShell(MobileSession session, std::function<void()> onSignOut,
                             std::optional<EmployeeApi> api,
                             std::shared_ptr<EmployeeLocalStore> localStore,
                             std::optional<SecureLocalIdentityStore> identityStore,
                             SessionChanged onSessionChanged,
                             std::function<void()> onChangeLanguage,
                             std::function<void()> onChangeAppearance,
                             std::function<void()> onCapture, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , onSignOut_(std::move(onSignOut))
    , api_(std::move(api))
    , localStore_(std::move(localStore))
    , identityStore_(std::move(identityStore))
    , onSessionChanged_(std::move(onSessionChanged))
    , onChangeLanguage_(std::move(onChangeLanguage))
    , onChangeAppearance_(std::move(onChangeAppearance))
    , onCapture_(std::move(onCapture)) {
    setObjectName(QStringLiteral("EmployeeShell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new GlassPage;
    layout->addWidget(page_);

    appBar_ = new EmployeeAppBar;
    page_->setTopBar(appBar_);
    tabBar_ = new EmployeeTabBar;
    page_->setBottomBar(tabBar_);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    banner_ = new PendingUploadBanner;
    banner_->setVisible(false);
    columnLayout->addWidget(banner_);
    body_ = new QStackedWidget;
    // The skeleton and the views stay in the stack for the shell's whole life, and render() only
    // switches between them. The error card is added when needed and removed again.
    skeleton_ = new EmployeeOverviewSkeleton;
    views_ = new EmployeeViewsStack;
    body_->addWidget(skeleton_);
    body_->addWidget(views_);
    columnLayout->addWidget(body_, 1);

    GlassPage::BodyOptions options;
    options.scrollable = false;
    options.padding = QMargins(0, 0, 0, 0);
    page_->setBody(column, options);
    // Must come last, since it writes to the bars, the stack and the banner made above. As
    // loading_ starts true, this first pass shows the skeleton and hides the tab bar.
    render();
}

EmployeeShell::~EmployeeShell() {
    // Its window may be itself: the hide in QWidget's destructor must not reach it.
    if (lifecycle_)
        lifecycle_->disconnect(this);
    // The timer dies with the shell; checks in flight see it gone.
    if (outboxTimer_)
        outboxTimer_->stop();
}

// A session without an origin of its own falls back to the configured one.
QUrl EmployeeShell::origin() const {
    return session_.origin ? *session_.origin : MobileAuthApi::configured().origin();
}

// An API given to the constructor wins for the shell's whole life. Otherwise one is built at each
// call, so that requests after a store switch go to the new session's origin.
EmployeeApi EmployeeShell::currentApi() const {
    return api_ ? *api_ : EmployeeApi(origin());
}

void EmployeeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after each hide, but the watcher and the first load must start once.
    // Nothing is fetched before the first show.
    if (!started_) {
        started_ = true;
        start();
    }
}

void EmployeeShell::start() {
    lifecycle_ = new AppLifecycleWatcher(this);
    connect(lifecycle_, &AppLifecycleWatcher::stateChanged, this, &EmployeeShell::lifecycleChanged);
    fireAndForget(loadData(), "EmployeeShell", "load");
    fireAndForget(askNotificationPermissions(), "EmployeeShell", "permissions");
    fireAndForget(checkPendingOutbox(), "EmployeeShell", "outbox");
}

void EmployeeShell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The bar's element order follows the language; the rest only its texts.
        appBar_ = new EmployeeAppBar;
        page_->setTopBar(appBar_);
        // Fills the new bar, which has received no title, callbacks or portrait yet.
        render();
    }
    QWidget::changeEvent(event);
}

// Tries the server first and falls back to the cache. Only the newest load may publish its result:
// each takes a ticket, and after each wait a load whose ticket is no longer current returns
// without touching the state. A foreground load sets loading_, which the load that finishes as the
// current one clears again. A background load keeps the present view on screen, but its failure
// still switches the shell to offline.
QCoro::Task<> EmployeeShell::loadData(bool background) {
    if (background && (loading_ || switchingStore_))
        co_return;
    const QPointer<EmployeeShell> self(this);
    // A copy, because session_ can be replaced during the waits below. The token, the store and
    // the user of this load must belong together, or one store's overview could be cached under
    // another's id.
    const MobileSession s = session_;
    const LatestLoadGuard::Ticket ticket = loads_.begin();
    const auto stale = [&] { return !self || !loads_.isCurrent(ticket); };
    if (!background) {
        loading_ = true;
        error_.reset();
        render();
    }
    const qint64 storeId = s.cafeId.value_or(0);
    const qint64 userId = s.userId.value_or(0);
    // Missing ids count as 0, and the cache is used only when both ids are at least 1. Store 5
    // without a user therefore neither reads nor writes it.
    const std::shared_ptr<EmployeeLocalStore> cache =
        storeId >= 1 && userId >= 1 ? localStore_ : nullptr;

    std::optional<EmployeeOverview> fetched;
    bool signedOut = false;
    try {
        const EmployeeApi api = currentApi();
        fetched = co_await api.fetchOverview(s.token);
    } catch (const MobileAuthFailure& failure) {
        // Only status 401 ends the session. Other statuses, like network errors, fall through to
        // the cached copy.
        signedOut = failure.statusCode() == 401;
        qDebug().noquote() << "[EmployeeShell] overview error:" << failure.text();
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] overview error:" << failureText(error);
    }
    if (stale())
        co_return;

    if (fetched) {
        // This must precede the move below: the write gets its own copy of *fetched, which is
        // moved from afterwards.
        if (cache)
            fireAndForget(saveQuietly(cache, storeId, *fetched, userId), "EmployeeShell", "cache");
        overview_ = std::move(fetched);
        offline_ = false;
        loading_ = false;
        error_.reset();
        // The board's count is older than this answer, so the badge goes back to the overview's
        // own figures.
        pendingCountOverride_.reset();
        render();
        // An answer shows that the server can be reached, so waiting outbox operations are checked
        // now.
        if (pendingOutboxCount_ > 0)
            fireAndForget(checkPendingOutbox(), "EmployeeShell", "outbox");
        co_return;
    }
    if (signedOut) {
        // Called through a local copy, so the function object outlives the call even if the
        // callback destroys this shell. No member is touched afterwards.
        const auto onSignOut = onSignOut_;
        if (onSignOut)
            onSignOut();
        co_return;
    }
    std::optional<EmployeeOverview> cached;
    if (cache)
        cached = co_await cache->loadOverview(storeId, userId);
    if (stale())
        co_return;
    // A cached copy replaces what is in memory. Without one, the overview in memory stays only if
    // it is of the same store. After a move from store 3 to store 5 with nothing cached for 5, the
    // overview of 3 is dropped and the error card appears, rather than figures of the wrong store.
    if (cached)
        overview_ = std::move(cached);
    else if (!(overview_ && overview_->store.id == storeId))
        overview_.reset();
    offline_ = true;
    loading_ = false;
    if (overview_)
        error_.reset();
    else
        error_ = kFirstLoadError;
    render();
}

int EmployeeShell::shownIndex() const {
    const EmployeeTabRules rules =
        EmployeeTabRules::of(session_, overview_ ? &*overview_ : nullptr, offline_);
    // The number of tabs changes with the role and with being offline, so the selection is clamped
    // on reading and selectedIndex_ is left as it was. With selection 4 and three tabs this gives
    // 2; once five tabs are back it gives 4 again.
    return qBound(0, selectedIndex_, int(employeeTabs(rules).size()) - 1);
}

QStringList EmployeeShell::tabLabels() const {
    const EmployeeTabRules rules =
        EmployeeTabRules::of(session_, overview_ ? &*overview_ : nullptr, offline_);
    QStringList labels;
    for (EmployeeTab tab : employeeTabs(rules))
        labels.append(employeeTabLabel(tab));
    return labels;
}

int EmployeeShell::attendanceBadge() const {
    if (offline_)
        return 0;
    // The first count that is present wins: the board's report, then pending_attendance_count,
    // then pending_attendance_reviews. A present 0 also ends the search, so a count of 0 with 5
    // reviews shows no pending items.
    std::optional<qint64> count = pendingCountOverride_;
    if (!count && overview_)
        count = overview_->pending_attendance_count;
    if (!count && overview_)
        count = overview_->pending_attendance_reviews;
    // Clamped while still 64 bits wide, because a plain cast could wrap. A count of -3 gives 0,
    // and one above the int range gives the largest int.
    return int(std::clamp<qint64>(count.value_or(0), 0, std::numeric_limits<int>::max()));
}

void EmployeeShell::selectTab(int index) {
    // Read before the selection changes, and from the shown tab rather than the stored one, since
    // the two differ when the selection is clamped.
    const int before = shownIndex();
    selectedIndex_ = index;
    // Coming back to the first tab refreshes the overview in the background, but only for users
    // whose overview has a review count or grants the team's attendance. Tapping the first tab
    // while it is shown loads nothing.
    if (index == 0 && before != 0 && overview_ &&
        (overview_->pending_attendance_reviews || overview_->can_view_team_attendance) && !loading_)
        fireAndForget(loadData(true), "EmployeeShell", "load");
    render();
}

void EmployeeShell::openAccount() {
    // Relies on the account tab being the last one in the current list, however many tabs the role
    // has.
    selectedIndex_ = int(tabLabels().size()) - 1;
    render();
}

void EmployeeShell::reportPendingCount(std::optional<qint64> count) {
    // A hidden shell ignores reports. A repeated count returns early too, so a board that reports
    // again after being updated by render() does not start a further render. An empty count that
    // differs from the held one clears the override.
    if (!isVisible() || count == pendingCountOverride_)
        return;
    pendingCountOverride_ = count;
    render();
}

QWidget* EmployeeShell::bodyContent() const {
    if (body_->currentWidget() == views_)
        return views_;
    if (errorCard_ && body_->currentWidget() == errorCard_)
        return errorCard_;
    return skeleton_;
}

// Brings every visible part in line with the state, and can be called again at any time after
// construction. Exactly one body is chosen: the skeleton while loading, the error card without an
// overview, otherwise the views.
void EmployeeShell::render() {
    const EmployeeTabRules rules =
        EmployeeTabRules::of(session_, overview_ ? &*overview_ : nullptr, offline_);
    const int shown = shownIndex();
    const QStringList labels = tabLabels();
    std::optional<QUrl> validated;
    // An origin that fails validation must not stop the drawing. It leaves `validated` empty, so
    // the bar gets no token origin and the views get no API set from it.
    try {
        validated = validateStoreOrigin(origin());
    } catch (const std::exception&) {
    }

    EmployeeAppBar::Args bar;
    bar.title = labels.value(shown);
    // The bar's refresh is a foreground load and shows the skeleton. The refresh handed to the
    // views below runs in the background and leaves them on screen.
    bar.onRefresh = [this] { fireAndForget(loadData(), "EmployeeShell", "load"); };
    bar.loading = loading_;
    if (overview_)
        bar.portraitUrl = overview_->user.portrait_url;
    bar.token = session_.token;
    bar.userName = overview_ ? overview_->user.name : session_.name;
    bar.onProfileTap = [this] { openAccount(); };
    bar.tokenOrigin = validated;
    appBar_->update(std::move(bar));

    EmployeeTabBar::Args tabArgs;
    tabArgs.shownIndex = shown;
    tabArgs.onSelect = [this](int i) { selectTab(i); };
    tabArgs.labels = labels;
    tabArgs.staffTabVisible = rules.staffTabVisible;
    tabArgs.menuTabVisible = rules.menuTabVisible;
    tabArgs.commissaryTabVisible = rules.commissaryTabVisible;
    tabArgs.attendanceBadge = attendanceBadge();
    tabBar_->update(std::move(tabArgs));
    // The tabs stay hidden during a foreground load even when an older overview is still held.
    tabBar_->setVisible(overview_.has_value() && !loading_);

    if (loading_) {
        body_->setCurrentWidget(skeleton_);
    } else if (!overview_) {
        // The card takes its message and language when it is made, so each render replaces it.
        // deleteLater() keeps the old card alive until control returns to the event loop, in case
        // this render was reached from one of its own handlers.
        if (errorCard_) {
            body_->removeWidget(errorCard_);
            errorCard_->deleteLater();
        }
        const QString message =
            error_.value_or(appTr(QStringLiteral("لا توجد بيانات"), QStringLiteral("No data")));
        errorCard_ = new EmployeeErrorCard(
            message, [this] { fireAndForget(loadData(), "EmployeeShell", "load"); },
            [this] { signOut(); }, appLanguage() == QStringLiteral("ar"));
        body_->addWidget(errorCard_);
        body_->setCurrentWidget(errorCard_);
    } else {
        EmployeeViewsStack::Args views;
        views.shownIndex = shown;
        views.overview = overview_;
        views.session = session_;
        if (validated)
            views.api = MobileAuthApi(*validated);
        views.offline = offline_;
        views.switchingStore = switchingStore_;
        views.onSignOut = [this] { signOut(); };
        views.onSwitchStore = [this](qint64 id) {
            fireAndForget(handleSwitchStore(id), "EmployeeShell", "switch");
        };
        views.onRequestPhoneChange = [this](QString phone) {
            fireAndForget(handleProfileUpdate(std::move(phone)), "EmployeeShell", "profile");
        };
        views.onUploadDocument = [this](QString docType, QString docData) {
            fireAndForget(handleProfileUpdate(std::nullopt, std::move(docType), std::move(docData)),
                          "EmployeeShell", "profile");
        };
        views.onChangeLanguage = onChangeLanguage_;
        views.onChangeAppearance = onChangeAppearance_;
        views.onCapture = [this] { openCapture(); };
        views.onRefresh = [this] { fireAndForget(loadData(true), "EmployeeShell", "load"); };
        views.pendingCount = attendanceBadge();
        views.onPendingCount = [this](std::optional<qint64> n) { reportPendingCount(n); };
        views.storage = storageBehind(localStore_);
        views_->update(std::move(views));
        if (errorCard_) {
            body_->removeWidget(errorCard_);
            errorCard_->deleteLater();
            // Cleared by hand because the QPointer empties itself only once the deferred deletion
            // has run. A render before that would otherwise treat the card as still in use.
            errorCard_ = nullptr;
        }
        body_->setCurrentWidget(views_);
    }

    // Updated in all three body states, so waiting uploads remain visible during loading and
    // errors.
    banner_->update(
        pendingOutboxCount_, oldestPendingAge_, [this] { openCapture(); }, pendingSyncError_);
    banner_->setVisible(pendingOutboxCount_ > 0);
}

void EmployeeShell::snack(const QString& text) {
    page_->snackBars()->showMessage(text, SnackBarDuration::Standard);
}

QCoro::Task<> EmployeeShell::handleSwitchStore(qint64 storeId) {
    // Two switches at once would interleave their identity and token writes.
    if (switchingStore_)
        co_return;
    const QPointer<EmployeeShell> self(this);
    // Set before the first wait, so a second call finds it and returns. It also holds off
    // background loads until the switch has ended.
    switchingStore_ = true;
    render();
    try {
        const EmployeeApi api = currentApi();
        const Json answer = co_await api.switchStore(session_.token, storeId);
        if (!self)
            co_return;
        // The answer is read and checked in full before session_ is touched. A field of the wrong
        // type, a missing token or a bad origin therefore leaves the old session in place.
        const std::optional<QString> token = json::optionalText(answer, "token", kInvalidSwitch);
        const Json* storeValue = json::present(answer, "store");
        const Json* store = storeValue && storeValue->is_object() ? storeValue : nullptr;
        std::optional<qint64> newStoreId = json::optionalInteger(answer, "cafe_id", kInvalidSwitch);
        const std::optional<qint64> storeObjectId =
            store ? json::optionalInteger(*store, "id", kInvalidSwitch) : std::nullopt;
        // "cafe_id" comes first and the store object's id is the fallback: an answer with only
        // {"store": {"id": 7}} leads to store 7.
        if (!newStoreId)
            newStoreId = storeObjectId;
        const std::optional<QString> answerOrigin =
            json::optionalText(answer, "origin", kInvalidSwitch);
        const std::optional<QString> role = json::optionalText(answer, "role", kInvalidSwitch);
        // An answer that names no token or no store cannot be adopted; it must not pass
        // silently for a switch that happened.
        if (!token || !newStoreId)
            throw FormatError(kInvalidSwitch);

        // The answer may omit the role, the origin and the admin flag, and the old session's
        // values then carry over. The admin flag can be gained here but not lost. The kiosk and
        // menu rights start as false, so those of the old store do not follow the user.
        MobileSession next;
        next.token = *token;
        next.name = session_.name;
        next.userId = session_.userId;
        next.cafeId = newStoreId;
        next.role = role ? role : session_.role;
        next.origin = answerOrigin ? std::optional<QUrl>(validateStoreOrigin(QUrl(*answerOrigin)))
                                   : session_.origin;
        next.isPlatformAdmin =
            json::isTrue(answer, "is_platform_admin") ? true : session_.isPlatformAdmin;
        next.isKiosk = false;
        next.canViewMenu = false;
        next.canManageMenu = false;

        // These four steps run without a wait between them. Loads and outbox checks still in
        // flight for the old store thus find themselves outdated when they resume, and cannot
        // write their figures into the new session.
        session_ = next;
        loads_.replaceSubject();
        ++sessionSerial_;
        resetOutboxFigures();
        co_await adoptSwitchedSession(next);
        // The opener may have replaced this page for the new session (a kiosk role routes
        // elsewhere): a page on its way out loads nothing more.
        if (!self || !self->isOnItsNavigator())
            co_return;
        // A foreground load, because a background one would be skipped while switchingStore_ is
        // set.
        co_await loadData();
        if (!self)
            co_return;
        fireAndForget(checkPendingOutbox(OutboxCheckCause::AfterCurrent), "EmployeeShell",
                      "outbox");
        const std::optional<QString> name =
            store ? json::optionalText(*store, "name", kInvalidSwitch) : std::nullopt;
        const QString shownName = name.value_or(QString());
        snack(shownName.isEmpty()
                  ? QStringLiteral("تم تغيير المتجر بنجاح")
                  : QStringLiteral("تم الانتقال إلى ") + isolatedRun(shownName, Qt::RightToLeft));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] switch store error:" << failureText(error);
        if (self)
            snack(kSwitchFailed);
    }
    // Reached after success and after a caught failure alike. The flag stays set through the
    // reload above, so another switch can start only once this one is complete.
    if (self) {
        switchingStore_ = false;
        render();
    }
}

QCoro::Task<> EmployeeShell::handleProfileUpdate(std::optional<QString> phone, QString docType,
                                                 std::optional<QString> docData) {
    const QPointer<EmployeeShell> self(this);
    EmployeeProfileChange change;
    change.phone = std::move(phone);
    // At most one document field is filled. A phone change arrives with an empty docType, matches
    // none of these and sends the number alone.
    if (docType == QLatin1String("portrait"))
        change.portrait = docData;
    else if (docType == QLatin1String("id_front"))
        change.idFront = docData;
    else if (docType == QLatin1String("id_back"))
        change.idBack = docData;
    bool accepted = false;
    try {
        const EmployeeApi api = currentApi();
        accepted = co_await api.requestProfileChange(session_.token, std::move(change));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] profile update error: " + failureText(error);
        if (self)
            snack(kProfileFailed);
        co_return;
    }
    if (!self)
        co_return;
    if (!accepted) {
        // The document or number was not taken; saying nothing would let the user believe
        // it was.
        snack(kProfileFailed);
        co_return;
    }
    snack(kProfileSent);
    // Fetches the overview again after an accepted request, in the foreground, so the skeleton
    // shows meanwhile.
    co_await loadData();
}

void EmployeeShell::openCapture() {
    if (onCapture_) {
        onCapture_();
        return;
    }
    fireAndForget(capture(), "EmployeeShell", "capture");
}

QCoro::Task<> EmployeeShell::capture() {
    const QPointer<EmployeeShell> self(this);
    QWidget* page = capturePage();
    PageNavigator* navigator = PageNavigator::of(this);
    if (!page)
        co_return;
    if (!navigator) {
        // The page has no parent and was not handed to a navigator, so it must be deleted here or
        // it would leak.
        delete page;
        co_return;
    }
    co_await navigator->pushForResult(page);
    if (!self)
        co_return;
    // Waited for, so the reload starts only after the check has ended. The shell may be gone by
    // then, hence the second test.
    co_await checkPendingOutbox(OutboxCheckCause::AfterCurrent);
    if (self)
        fireAndForget(loadData(true), "EmployeeShell", "load");
}

// Gives a new page without a parent, which the caller owns, or null when the ids are unusable or
// the origin fails validation. On null, capture() ends without showing anything.
QWidget* EmployeeShell::capturePage() const {
    // An outbox belongs to one store and one user: without both there is nothing to show.
    if (!session_.cafeId || *session_.cafeId < 1 || !session_.userId || *session_.userId < 1)
        return nullptr;
    try {
        const QUrl validated = validateStoreOrigin(origin());
        return new LocalCaptureScreen(
            AttendanceOutboxScope(validated, *session_.cafeId, *session_.userId), session_,
            storageBehind(localStore_));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] offline capture error:" << error.what();
        return nullptr;
    }
}

bool EmployeeShell::isOnItsNavigator() const {
    const PageNavigator* navigator = PageNavigator::of(this);
    // A shell that sits in no navigator counts as present, so a switch there still goes on to load
    // the new store.
    return !navigator || navigator->pageOf(this) != nullptr;
}

void EmployeeShell::signOut() {
    // Not awaited: the opener may close this page as part of its sign-out.
    if (onSignOut_)
        onSignOut_();
}

QCoro::Task<> EmployeeShell::adoptSwitchedSession(MobileSession session) {
    // Copied into the coroutine because the opener may destroy this shell during the wait below.
    // The callback must stay alive until its task has ended, and no member is read after that.
    const auto identityStore = identityStore_;
    const auto onSessionChanged = onSessionChanged_;
    // Saved before the opener is told, so the stored identity is already the new one when its
    // callback runs. A session without an origin is not saved, but it is still handed on.
    if (identityStore && session.origin)
        identityStore->saveCurrent(LocalIdentityRecord::fromSession(session, *session.origin));
    if (onSessionChanged)
        co_await onSessionChanged(session);
}
