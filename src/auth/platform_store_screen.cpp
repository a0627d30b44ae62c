/*
 * Shows the platform's stores as tiles and runs one visit to a store at a time. load fetches the
 * list into stores_ and renderList draws it; a click leads through openStore to openStoreIn, which
 * switches to the store, pushes its workspace, waits for it to close and signs the store session
 * out. The coroutines can outlive the screen, so after an await they reach it through a QPointer
 * and otherwise work on copies. opening_ holds off a second visit, and loadGeneration_ discards
 * the answer of an overtaken list request.
 */
#include "auth/platform_store_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "auth/store_origin.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "employee/employee_api.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Shown: alive and still on the navigator's stack (a page that was just closed lingers
// until it is deleted later).
bool shown(const QPointer<PlatformStoreScreen>& page) {
    const PageNavigator* navigator = page ? PageNavigator::of(page) : nullptr;
    return navigator && navigator->contains(page);
}

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QCoro::Task<> signOutStore(MobileSession store) {
    // The store session can belong to another origin than the platform session, so it needs a
    // client of its own. The origin must be set; storeSession always fills it.
    const MobileAuthApi api(*store.origin);
    co_await api.signOut(store);
}

// Takes its arguments by value, because the screen can be deleted while the switch or the visit is
// still running.
QCoro::Task<> openStoreIn(QPointer<PlatformStoreScreen> self, MobileAuthApi api,
                          MobileSession platform, std::shared_ptr<EmployeeLocalStore> localStore,
                          qint64 storeId) {
    bool failed = false;
    // Set only once the switch has given a session, and from then on it decides that a sign-out is
    // due.
    std::optional<MobileSession> store;
    try {
        const EmployeeApi employee(api.origin());
        const Json answer = co_await employee.switchStore(platform.token, storeId);
        store = PlatformStoreScreen::storeSession(answer, platform);
    } catch (const std::exception& error) {
        failed = true;
        qDebug().noquote() << "[PlatformStoreScreen] switch error:" << failureText(error);
    }

    if (store && shown(self)) {
        PageNavigator* navigator = PageNavigator::of(self);
        // The callback is created before the shell it has to close, so both share this holder,
        // which is filled right after the shell is built.
        auto workspace = std::make_shared<QPointer<QWidget>>();
        const QPointer<PageNavigator> nav(navigator);
        // The workspace's sign-out closes the workspace, and whatever it opened above itself.
        auto* shell = new EmployeeShell(
            *store,
            [nav, workspace] {
                if (nav && *workspace && nav->contains(*workspace)) {
                    // With picker, workspace and a further page on the stack, popUntil takes off
                    // the further page and pop then takes off the workspace, leaving the picker.
                    nav->popUntil(*workspace);
                    nav->pop();
                }
            },
            std::nullopt, localStore);
        *workspace = shell;
        // The coroutine waits here for the whole visit; the sign-out below must not run while the
        // workspace still uses the token.
        co_await navigator->pushForResult(shell);
    }

    // Also when the picker closed during the switch: the token it issued must not stay live.
    if (store) {
        try {
            co_await signOutStore(*store);
        } catch (const std::exception& error) {
            failed = true;
            qDebug().noquote() << "[PlatformStoreScreen] store sign-out error:"
                               << failureText(error);
        }
    }
    // Checked again because the screen may have gone during any await above; without this, page()
    // could be called through a null pointer.
    if (!shown(self))
        co_return;
    if (failed)
        self->page()->snackBars()->showMessage(
            appTr(QStringLiteral("تعذّر فتح المتجر."), QStringLiteral("Could not open the store.")),
            SnackBarDuration::Standard);
}

} // namespace

PlatformStoreScreen::PlatformStoreScreen(MobileAuthApi api, MobileSession session,
                                         std::shared_ptr<EmployeeLocalStore> localStore,
                                         QWidget* parent)
    : QWidget(parent)
    , api_(std::move(api))
    , session_(std::move(session))
    , localStore_(std::move(localStore)) {
    setObjectName(QStringLiteral("PlatformStoreScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;

    state_ = new StateView;
    state_->setObjectName(QStringLiteral("PlatformStoreState"));
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    progress_ = new LinearProgress(list_);
    progress_->setVisible(false);
    listLayout_->addWidget(progress_);
    // The stretch stays last and takes up the spare height, so the tiles inserted before it keep
    // to the top.
    listLayout_->addStretch();
    state_->setContent(list_);
    connect(state_, &StateView::retryRequested, this, &PlatformStoreScreen::reload);
    GlassPage::BodyOptions options;
    options.maxWidth = 640;
    options.scrollable = true;
    page_->setBody(state_, options);
    state_->showLoading();
    // Sets only the title at this point, since loaded_ is still false and there is no list to
    // draw.
    retranslate();
}

MobileSession PlatformStoreScreen::storeSession(const Json& answer, const MobileSession& platform) {
    const QString invalid = QStringLiteral("Invalid switch store response.");
    const auto origin = json::text(answer, "origin");
    const auto token = json::text(answer, "token");
    const auto cafeId = json::integer(answer, "cafe_id");
    const auto role = json::text(answer, "role");
    if (!answer.is_object() || !origin || !token || !cafeId || !role)
        throw FormatError(invalid);
    const QUrl parsed(*origin, QUrl::StrictMode);
    if (!parsed.isValid())
        throw FormatError(invalid);

    MobileSession store;
    store.token = *token;
    // The name and user id are carried over from the platform session; only the token, store, role
    // and origin come from the answer.
    store.name = platform.name;
    store.userId = platform.userId;
    store.cafeId = *cafeId;
    store.role = *role;
    store.origin = validateStoreOrigin(parsed);
    // Set whatever role the answer names. The kiosk and menu flags keep their default of false.
    store.isPlatformAdmin = true;
    return store;
}

QCoro::Task<> PlatformStoreScreen::openStore(qint64 storeId) {
    // A call during a visit gets a task that is already finished, so its caller does not wait and
    // no second store session is requested.
    if (opening_)
        return []() -> QCoro::Task<> { co_return; }();
    // Must come before the call to openStoreIn below, as a QCoro task starts running as soon as it
    // is created.
    setOpening(true);
    const QPointer<PlatformStoreScreen> self(this);
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // once this statement ends, while parameters are kept in the coroutine's frame.
    return [](QPointer<PlatformStoreScreen> self, QCoro::Task<> visit) -> QCoro::Task<> {
        co_await std::move(visit);
        if (self)
            self->setOpening(false);
    }(self, openStoreIn(self, api_, session_, localStore_, storeId));
}

void PlatformStoreScreen::reload() {
    fireAndForget(load(), "PlatformStoreScreen", "load");
}

void PlatformStoreScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts a request; coming back from a store shows the list already held.
    if (!loaded_) {
        // Means that a first request was started, not that a list has arrived.
        loaded_ = true;
        reload();
    }
}

void PlatformStoreScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QCoro::Task<> PlatformStoreScreen::load() {
    const QPointer<PlatformStoreScreen> self(this);
    // Each request remembers its own number. If reload runs twice, the first holds 1 and the
    // second 2; when the first answer arrives the counter is 2, so it is dropped.
    const quint64 generation = ++loadGeneration_;
    const MobileAuthApi api = api_;
    const QString token = session_.token;
    state_->showLoading();
    // Keeps a failure apart from an empty answer: no value means the call failed, an empty list
    // means there are no stores.
    std::optional<QList<PlatformStore>> stores;
    try {
        stores = co_await api.platformStores(token);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[PlatformStoreScreen] stores error:" << failureText(error);
    }
    // A newer request took this one's place.
    if (!self || self->loadGeneration_ != generation)
        co_return;
    self->failed_ = !stores;
    self->stores_ = stores.value_or(QList<PlatformStore>());
    self->renderList();
}

void PlatformStoreScreen::setOpening(bool opening) {
    opening_ = opening;
    progress_->setVisible(opening);
    // Covers the tiles that exist now; renderList gives tiles created during a visit the same
    // state.
    for (auto* tile : list_->findChildren<GlassListTile*>())
        tile->setBusy(opening);
}

void PlatformStoreScreen::renderList() {
    for (auto* tile : list_->findChildren<GlassListTile*>()) {
        // deleteLater removes the tile only when control is back in the event loop, so without
        // hiding it the old row would show beside the new ones.
        tile->hide();
        tile->deleteLater();
    }
    // Comes before the empty check, because a failed request leaves stores_ empty too.
    if (failed_) {
        state_->showError({}, appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Try again")));
        return;
    }
    if (stores_.isEmpty()) {
        state_->showEmpty(
            appTr(QStringLiteral("لا توجد متاجر متاحة."), QStringLiteral("No stores available.")),
            QStringLiteral("storefront"));
        return;
    }
    // The progress bar holds index 0, so three stores go in at 1, 2 and 3, ahead of the stretch.
    int at = 1; // after the progress bar
    for (const PlatformStore& store : stores_) {
        auto* tile = new GlassListTile(QStringLiteral("storefront"), store.name, {}, list_);
        tile->setObjectName(QStringLiteral("PlatformStore-%1").arg(store.id));
        tile->setChevronVisible(false);
        tile->setBusy(opening_);
        const qint64 id = store.id;
        connect(tile, &GlassCard::clicked, this, [this, tile, id] {
            if (!tile->isBusy() && !opening_)
                fireAndForget(openStore(id), "PlatformStoreScreen", "open");
        });
        listLayout_->insertWidget(at++, tile);
    }
    state_->showContent();
}

void PlatformStoreScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("إدارة المتاجر"), QStringLiteral("Manage stores")));
    // Redraws the held list in the new language without a request. During loading nothing is
    // drawn, so the loading state stays until load renders the result.
    if (loaded_ && state_->state() != StateView::State::Loading)
        renderList();
}
