/*
 * Shows a store's employees as a searchable card list with an active and a trash view, beside a
 * second tab for schedules. User actions change search_, trash_ or the session and then start a
 * fetch; fetchOf() tags the answer with the store, view and search it was asked for, and render()
 * compares those tags with the current choice to pick list, empty text, loading or error.
 * Deleting, restoring and creating are coroutines that run their request and then await the same
 * fetch, so the list is refreshed from the server's answer and not edited locally. Since the
 * widget can be destroyed while a coroutine waits, the coroutines hold a QPointer to it and test
 * that after each wait before touching members.
 */
#include "staff/staff_directory_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/choice_chip.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_card.h"
#include "staff/staff_create_dialog.h"
#include "staff/staff_detail_screen.h"
#include "staff/staff_profile_tab.h"
#include "staff/staff_schedules_management_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These serve both as tab bar indexes and as page indexes in stack_, so the two widgets must be
// filled in the same order.
constexpr int kStaffTab = 0;
constexpr int kSchedulesTab = 1;

} // namespace

// ---------------------------------------------------------------------------------------

StaffFilterBar::StaffFilterBar(std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StaffFilterBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new KitTextField({}, this);
    field_->setObjectName(QStringLiteral("StaffSearch"));
    field_->setLeadingIcon(QStringLiteral("search"));
    field_->setSubmitsOnEnter(false);
    // The clear button shows while the field holds text; clearing reports the empty text.
    field_->lineEdit()->setClearButtonEnabled(true);
    layout->addWidget(field_);
    connect(field_, &KitTextField::textChanged, this,
            [onChange = std::move(onChange)](const QString& text) {
                // Calling an empty std::function would throw, so a bar built without a callback
                // just stays silent.
                if (onChange)
                    onChange(text);
            });
    // The field was created without a hint; this gives it the first one, in the current language.
    retranslate();
}

QString StaffFilterBar::text() const {
    return field_->text();
}

void StaffFilterBar::setText(const QString& text) {
    field_->setText(text);
}

void StaffFilterBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Runs from the constructor and again on each language change, so the hint has one source.
void StaffFilterBar::retranslate() {
    field_->setHint(appTr(QStringLiteral("بحث بالاسم، الهاتف، أو المسمى..."),
                          QStringLiteral("Search by name, phone...")));
}

// ---------------------------------------------------------------------------------------

StaffDirectoryScreen::StaffDirectoryScreen(MobileSession session, QUrl origin, bool embedded,
                                           QWidget* parent, StaffLimits limits)
    : QWidget(parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , embedded_(embedded)
    , limits_(limits)
    , api_(origin_, session_.token, limits_) {
    // api_ was initialised from the members origin_, session_ and limits_, because the parameters
    // had been moved from by then. That relies on api_ being declared after those three in the
    // class.
    setObjectName(QStringLiteral("StaffDirectoryScreen"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("StaffDirectoryContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The callbacks below are handed to child widgets and stored there, so they hold a guarded
    // pointer and do nothing once the screen is gone.
    const QPointer<StaffDirectoryScreen> self(this);
    const auto add = [self] {
        if (self)
            fireAndForget(self->openCreateEmployee(), "StaffDirectory", "create");
    };
    const auto refresh = [self] {
        if (self)
            self->startFetch();
    };

    // Exactly one of two sets of controls exists: embedded leaves page_ and the bar pointers null
    // and creates header_ further down, while the page form leaves header_ null. Later code tests
    // page_ or header_ to tell the forms apart.
    if (embedded_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 0);
        layout->addWidget(content);
    } else {
        const ScreenFrame frame = addScreenFrame(this);
        page_ = frame.page;
        setBoldTitle(frame.bar);
        barRefresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, frame.bar);
        barRefresh_->setObjectName(QStringLiteral("StaffRefresh"));
        connect(barRefresh_, &QAbstractButton::clicked, this, refresh);
        frame.bar->addAction(barRefresh_);
        barAdd_ = new GlassIconButton(QStringLiteral("person_add"), {}, frame.bar);
        barAdd_->setObjectName(QStringLiteral("StaffAdd"));
        connect(barAdd_, &QAbstractButton::clicked, this, add);
        frame.bar->addAction(barAdd_);
        barBadge_ = new StaffCountBadge(0, frame.bar);
        frame.bar->addAction(barBadge_);
        GlassPage::BodyOptions options;
        options.scrollable = false;
        setPageBody(page_, content, PageKind::List, options);
    }

    tabs_ = new GlassTabBar(content);
    tabs_->setObjectName(QStringLiteral("StaffDirectoryTabs"));
    connect(tabs_, &GlassTabBar::tabClicked, this, [this](int index) { showTab(index); });
    column->addWidget(tabs_);
    stack_ = new QStackedWidget(content);
    column->addWidget(stack_, 1);

    // This page must enter the stack before the schedules page, so that it gets index 0 and
    // matches kStaffTab.
    staffTab_ = new QWidget;
    staffTab_->setObjectName(QStringLiteral("StaffDirectoryStaffTab"));
    auto* staffColumn = new QVBoxLayout(staffTab_);
    staffColumn->setContentsMargins(0, 0, 0, 0);
    staffColumn->setSpacing(10);
    if (embedded_) {
        header_ = new StaffEmbeddedHeader(0, add, refresh, staffTab_);
        staffColumn->addWidget(header_);
    }
    filter_ = new StaffFilterBar(
        [self](const QString& text) {
            if (!self)
                return;
            // Stored before the fetch starts, since fetchOf() reads the search text from this
            // member and not from the field.
            self->search_ = text;
            self->startFetch();
        },
        staffTab_);
    staffColumn->addWidget(filter_);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(8);
    activeChip_ = new ChoiceChip({}, {}, staffTab_);
    activeChip_->setObjectName(QStringLiteral("StaffActiveView"));
    // A checkable button flips its own state on a click, before chooseTrash() runs; render() then
    // sets both chips from trash_, which is what decides.
    activeChip_->setCheckable(true);
    connect(activeChip_, &QAbstractButton::clicked, this, [this] { chooseTrash(false); });
    trashChip_ = new ChoiceChip({}, QStringLiteral("delete"), staffTab_);
    trashChip_->setObjectName(QStringLiteral("StaffTrashView"));
    trashChip_->setCheckable(true);
    connect(trashChip_, &QAbstractButton::clicked, this, [this] { chooseTrash(true); });
    choices->addWidget(activeChip_, 1);
    choices->addWidget(trashChip_, 1);
    staffColumn->addLayout(choices);
    state_ = new StateView(staffTab_);
    state_->setObjectName(QStringLiteral("StaffListState"));
    // The employee id is the record's key, and cardOf() looks cards up by that same id.
    members_ = new KitRecordModel<StaffMember>([](const StaffMember& m) { return m.id; }, this);
    list_ = new KitListView;
    list_->setObjectName(QStringLiteral("StaffList"));
    list_->setContentMargins(QMargins(0, 0, 0, 16));
    list_->setSpacing(12);
    list_->setBuiltCards([this](const QModelIndex& index, QWidget* parent) {
        return makeCard(members_->at(index.row()), parent);
    });
    // Once per employee, not each time a reused card scrolls back in.
    list_->setOnFirstShown(
        [](QWidget* card) { KitMotion::fadeSlideIn(card, std::chrono::milliseconds(300), 0.15); });
    list_->setModel(members_);
    state_->setContent(list_);
    state_->retryButton()->setObjectName(QStringLiteral("StaffRetry"));
    state_->retryButton()->setVariant(ButtonVariant::Text);
    connect(state_, &StateView::retryRequested, this, refresh);
    staffColumn->addWidget(state_, 1);
    stack_->addWidget(staffTab_);
    // Needs tabs_, stack_ and api_ in place, and staffTab_ already added, because it inserts its
    // page at index 1.
    buildSchedulesTab();

    // Pulling the list down has no desktop gesture: F5 loads it again.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The shortcut fires only while the focus is on this screen or one of its children, so F5
    // elsewhere in the window is left alone.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    // The Schedules tab reloads its own overview.
    connect(f5, &QShortcut::activated, this, [self] {
        if (!self)
            return;
        if (self->schedules_ && self->stack_->currentWidget() == self->schedules_)
            self->schedules_->startLoad();
        else
            self->startFetch();
    });

    // Fills in the tabs and texts before a tab is selected. It also renders for the first time:
    // loading_ starts as true and there is no answer yet, so the loading state shows.
    retranslate();
    showTab(kStaffTab);
    startFetch();
}

void StaffDirectoryScreen::setArguments(MobileSession session, QUrl origin) {
    // Both ids are optional, and two missing ids count as the same store.
    const bool sameStore = session.cafeId == session_.cafeId;
    if (sameStore && session.token == session_.token)
        return;
    // The session, origin and client are replaced before anything below uses them:
    // buildSchedulesTab() reads api_ and session_.cafeId, and the fetch copies both.
    session_ = std::move(session);
    origin_ = std::move(origin);
    api_ = StaffApi(origin_, session_.token, limits_);
    // Answers of the earlier session never show in this one.
    loads_.replaceSubject();
    // Cleared before the schedules tab is rebuilt, because the rebuild puts this number on the
    // tab's badge.
    if (!sameStore)
        unscheduled_ = 0;
    // Another token for the same store keeps the tab's search and filter.
    if (sameStore && schedules_)
        schedules_->setClient(api_);
    else
        buildSchedulesTab();
    // After a change of store the old answer no longer matches session_.cafeId, so the list gives
    // way to the loading state. With only a new token it stays visible until the new answer
    // arrives.
    startFetch();
}

void StaffDirectoryScreen::buildSchedulesTab() {
    // Removing the shown tab would leave the list on screen under the Schedules highlight.
    const bool shown = schedules_ && stack_->currentWidget() == schedules_;
    if (schedules_) {
        // removeWidget() takes the page out of the stack without deleting it, so the deletion has
        // to be asked for separately. It is deferred to the event loop.
        stack_->removeWidget(schedules_);
        schedules_->deleteLater();
    }
    const QPointer<StaffDirectoryScreen> self(this);
    schedules_ = new StaffSchedulesManagementTab(api_, [self](int unscheduled) {
        // An unchanged count is ignored. A changed one is kept in the member as well as on the
        // badge, because retranslate() rebuilds the tabs and needs the number again.
        if (!self || self->unscheduled_ == unscheduled)
            return;
        self->unscheduled_ = unscheduled;
        self->tabs_->setBadge(kSchedulesTab, unscheduled);
    });
    schedules_->setObjectName(QStringLiteral("staff_schedules_") +
                              QString::number(session_.cafeId.value_or(0)));
    stack_->insertWidget(kSchedulesTab, schedules_);
    tabs_->setBadge(kSchedulesTab, unscheduled_);
    if (shown)
        stack_->setCurrentWidget(schedules_);
}

// Moves the highlight and the page together. An index other than kSchedulesTab shows the staff
// page.
void StaffDirectoryScreen::showTab(int index) {
    tabs_->setCurrentIndex(index);
    stack_->setCurrentIndex(index == kSchedulesTab ? kSchedulesTab : kStaffTab);
}

void StaffDirectoryScreen::startFetch() {
    fireAndForget(fetch(), "StaffDirectory", "fetch");
}

QCoro::Task<> StaffDirectoryScreen::fetch() {
    return fetchOf(QPointer<StaffDirectoryScreen>(this));
}

// Static, with the guarded pointer passed by value: the copy lives in the coroutine's frame, so it
// can still be tested after the screen has been destroyed during the wait.
QCoro::Task<> StaffDirectoryScreen::fetchOf(QPointer<StaffDirectoryScreen> self) {
    if (!self)
        co_return;
    // Taken before the wait and compared after it. If a fetch for "al" is still open when one for
    // "ali" starts, the first finds its ticket outdated and its answer is dropped, whichever reply
    // arrives first.
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    self->loading_ = true;
    self->error_.reset();
    // Drawn before the request goes out. A list that still fits the store and view stays on
    // screen; otherwise the loading state appears.
    self->render();
    // Copies, because setArguments(), a view switch or typing may change the members during the
    // wait. The answer must be tagged with what was really asked, and the client must outlive the
    // screen if that closes first.
    const StaffApi api = self->api_;
    const std::optional<qint64> store = self->session_.cafeId;
    const bool trash = self->trash_;
    const QString search = self->search_;
    std::optional<QString> status;
    if (trash)
        status = QStringLiteral("trashed");
    std::optional<StaffDirectoryResponse> response;
    // The exception is only kept here, so that the checks for a destroyed screen and an overtaken
    // fetch come first. An outdated failure is therefore not reported to the user.
    std::exception_ptr failure;
    try {
        response = co_await api.fetchDirectory(store, search, status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A newer fetch has started meanwhile: its answer is the one to show.
    if (!self->loads_.isCurrent(ticket)) {
        // loading_ is left alone, since it now belongs to the newer fetch. The signal is still
        // sent so that a listener can count this one as ended.
        Q_EMIT self->fetchEnded(false);
        co_return;
    }
    self->loading_ = false;
    if (failure) {
        const QString text = ownFailureText(failure);
        // Set even when the old list stays. render() prefers a fitting list to the error, so the
        // text takes the list's place only when there is none to show.
        self->error_ = text;
        // The list of this view stays; the failure is said over it.
        if (self->showsResponse())
            self->showMessage(text);
        self->render();
        Q_EMIT self->fetchEnded(false);
        co_return;
    }
    // The answer and its three tags are replaced together, before buildList() and render(),
    // because showsResponse() judges the answer by them.
    self->response_ = std::move(response);
    self->responseStore_ = store;
    self->responseTrash_ = trash;
    self->responseSearch_ = search;
    self->buildList();
    self->render();
    Q_EMIT self->fetchEnded(true);
}

bool StaffDirectoryScreen::showsResponse() const {
    // The search text is deliberately not compared, so results of the previous search stay while
    // the next one loads. The view is: with the active list on hand, choosing Trash makes this
    // false and shows loading, and going back before the trash answer arrives makes it true again
    // and the list returns at once.
    return response_ && responseStore_ == session_.cafeId && responseTrash_ == trash_;
}

qint64 StaffDirectoryScreen::totalCount() const {
    // Only the store has to match, as the counts are used in both views; the badge keeps its
    // number while the view is switched. Without an answer for this store it is 0.
    return response_ && responseStore_ == session_.cafeId ? response_->counts.total : 0;
}

void StaffDirectoryScreen::chooseTrash(bool trash) {
    // Clicking the chosen chip has just unchecked it, so it is drawn again to restore the mark,
    // without a new fetch.
    if (trash == trash_) {
        render();
        return;
    }
    trash_ = trash;
    // No render is needed here: fetchOf() draws the new view before it first waits.
    startFetch();
}

void StaffDirectoryScreen::openDetails(const StaffMember& member) {
    PageNavigator* navigator = PageNavigator::of(this);
    // Without a navigator around the screen there is nowhere to open the page, and the click has
    // no effect.
    if (!navigator)
        return;
    const QPointer<StaffDirectoryScreen> self(this);
    navigator->push(new StaffDetailScreen(session_, origin_, member.id, member, [self] {
        if (self)
            self->startFetch();
    }));
}

// The member is taken by value because the coroutine outlives the call and the card that started
// it, which may be rebuilt or removed during the wait.
QCoro::Task<> StaffDirectoryScreen::confirmDelete(StaffMember member) {
    const QPointer<StaffDirectoryScreen> self(this);
    ConfirmOptions options;
    options.title = appTr(QStringLiteral("نقل إلى سلة المهملات"), QStringLiteral("Move to Trash"));
    options.message =
        appTr(QStringLiteral("هل تريد نقل %1 إلى سلة المهملات؟ سيتم إيقاف دخوله مؤقتاً مع الحفاظ "
                             "على كافة سجلاته، ويمكنك استعادته في أي وقت."),
              QStringLiteral("Move %1 to trash? Access will be suspended while keeping all "
                             "historical records."))
            .arg(isolatedRun(member.name));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.confirmText = appTr(QStringLiteral("نقل للسلة"), QStringLiteral("Move to Trash"));
    options.iconName = QStringLiteral("delete");
    options.iconColor = QColor::fromRgba(KitColors::red);
    options.destructive = true;
    const bool yes = co_await ConfirmDialog::ask(staffTab_, std::move(options));
    // The dialog can stay open for long, so the screen may be gone even when the answer is yes;
    // nothing is sent then.
    if (!yes || !self)
        co_return;
    const qint64 id = member.id;
    // Both steps are needed: the set marks cards built later, for instance after scrolling away
    // and back, while setCardBusy() changes the card that exists now.
    self->busyIds_.insert(id);
    self->setCardBusy(id, true);
    const StaffApi api = self->api_;
    std::exception_ptr failure;
    try {
        co_await api.deleteStaff(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        self->showMessage(appTr(QStringLiteral("تم نقل الموظف إلى سلة المهملات."),
                                QStringLiteral("Staff moved to trash.")));
        // Awaited so that the card stays busy until the reload has ended. Otherwise the old list
        // would briefly offer the action again for an employee already moved.
        co_await fetchOf(self);
    } else {
        self->showMessage(ownFailureText(failure));
    }
    // The reload was another wait, so the screen has to be tested once more.
    if (!self)
        co_return;
    // Reached after success and failure alike. If the request or the reload failed, the card may
    // still be listed and becomes usable again.
    self->busyIds_.remove(id);
    self->setCardBusy(id, false);
}

// Works like confirmDelete() but without a question first, so the members can be used directly
// until the first wait.
QCoro::Task<> StaffDirectoryScreen::restoreEmployee(StaffMember member) {
    const QPointer<StaffDirectoryScreen> self(this);
    const qint64 id = member.id;
    busyIds_.insert(id);
    setCardBusy(id, true);
    const StaffApi api = api_;
    std::exception_ptr failure;
    try {
        co_await api.restoreStaff(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        self->showMessage(
            appTr(QStringLiteral("تمت استعادة الموظف بنجاح."), QStringLiteral("Staff restored.")));
        co_await fetchOf(self);
    } else {
        self->showMessage(ownFailureText(failure));
    }
    if (!self)
        co_return;
    self->busyIds_.remove(id);
    self->setCardBusy(id, false);
}

// Static and given its own client, so a creation already under way does not depend on the screen.
// If the screen is gone, only the reload is left out.
QCoro::Task<> StaffDirectoryScreen::createAndReload(QPointer<StaffDirectoryScreen> self,
                                                    StaffApi api, Json body) {
    // A failure here is not caught, so it travels through the submit callback to its caller.
    // Failures of the reload's request do not, as fetchOf() catches them itself.
    co_await api.createStaff(std::move(body));
    // The employee exists now; a reload that fails does not undo that.
    if (self)
        co_await fetchOf(self);
}

QCoro::Task<> StaffDirectoryScreen::openCreateEmployee() {
    const QPointer<StaffDirectoryScreen> self(this);
    StaffCreateOptions options;
    // Either view's answer will do, but only from the current store. Without one, the options keep
    // their default roles and stores.
    if (response_ && responseStore_ == session_.cafeId) {
        options.roles = response_->roles;
        options.stores = response_->stores;
    }
    options.storeId = session_.cafeId;
    const StaffApi api = api_;
    // Copies are captured, since the callback is stored in the options and runs later, when api_
    // may have been replaced.
    options.submit = [self, api](Json body) { return createAndReload(self, api, std::move(body)); };
    const bool created = co_await StaffCreateDialog::ask(staffTab_, std::move(options));
    if (created && self)
        self->showMessage(
            appTr(QStringLiteral("تمت إضافة الموظف بنجاح"), QStringLiteral("Staff created")));
}

QList<StaffCard*> StaffDirectoryScreen::cards() const {
    return list_->cardsAs<StaffCard>();
}

// Null is an ordinary result: the list builds cards only for rows on screen, so an employee
// scrolled out of view has none.
StaffCard* StaffDirectoryScreen::cardOf(qint64 id) const {
    QWidget* card = list_->cardForKey(id);
    return card ? qobject_cast<StaffCard*>(KitListView::contentOf(card)) : nullptr;
}

void StaffDirectoryScreen::setCardBusy(qint64 id, bool busy) {
    if (StaffCard* card = cardOf(id))
        card->setBusy(busy);
}

StaffCountBadge* StaffDirectoryScreen::countBadge() const {
    // Embedded, this and the two methods below return the pieces of the header row; as a page,
    // those of the top bar.
    return header_ ? header_->countBadge() : barBadge_;
}

GlassIconButton* StaffDirectoryScreen::addButton() const {
    return header_ ? header_->addButton() : barAdd_;
}

GlassIconButton* StaffDirectoryScreen::refreshButton() const {
    return header_ ? header_->refreshButton() : barRefresh_;
}

SnackBarHost* StaffDirectoryScreen::snackBars() const {
    return SnackBarHost::forWidget(staffTab_);
}

void StaffDirectoryScreen::showMessage(const QString& text) {
    showSnackBar(staffTab_, text);
}

void StaffDirectoryScreen::buildList() {
    // Cards stay with the employees that come back unchanged; only those on screen exist.
    members_->setRecords(
        response_ ? QVector<StaffMember>(response_->employees.cbegin(), response_->employees.cend())
                  : QVector<StaffMember>());
}

StaffCard* StaffDirectoryScreen::makeCard(const StaffMember& member, QWidget* parent) {
    const QPointer<StaffDirectoryScreen> self(this);
    StaffCard::Args args;
    args.member = member;
    // The card keeps its own copy of the member, so its actions do not depend on the model's
    // record still being there.
    args.onOpen = [self, member] {
        if (self)
            self->openDetails(member);
    };
    // A trashed employee can only be restored, and an active one only deleted. The signed-in user
    // gets neither on the own active card: with userId 7, the card of member 7 has no delete
    // action. Without a known userId, every active card has one.
    if (member.isTrashed()) {
        args.onRestore = [self, member] {
            if (self)
                fireAndForget(self->restoreEmployee(member), "StaffDirectory", "restore");
        };
    } else if (!session_.userId || *session_.userId != member.id) {
        args.onDelete = [self, member] {
            if (self)
                fireAndForget(self->confirmDelete(member), "StaffDirectory", "delete");
        };
    }
    args.token = session_.token;
    args.origin = origin_;
    // Restores the busy mark on a card built while its delete or restore is still running.
    args.busy = busyIds_.contains(member.id);
    return new StaffCard(std::move(args), parent);
}

// Draws everything from the members and starts no request, so it can be called after any change of
// state and repeatedly.
void StaffDirectoryScreen::render() {
    activeChip_->setChecked(!trash_);
    trashChip_->setChecked(trash_);
    // The number needs an answer for this store, from either view. With 3 trashed the chip reads
    // "Trash (3)"; with 0 the brackets are left out.
    const qint64 trashed =
        response_ && responseStore_ == session_.cafeId ? response_->counts.trashed : 0;
    QString trashText = appTr(QStringLiteral("سلة المهملات"), QStringLiteral("Trash"));
    if (trashed > 0)
        trashText += QStringLiteral(" (%1)").arg(leftToRightRun(QString::number(trashed)));
    trashChip_->setText(trashText);
    trashChip_->updateGeometry();
    if (countBadge())
        countBadge()->setCount(totalCount());

    // The order matters: a fitting answer wins over loading and error, which is what keeps the
    // list visible during a reload and after a failed one.
    if (showsResponse()) {
        if (response_->employees.isEmpty())
            // An empty answer to a search says that nobody matched, in either view.
            state_->showEmpty(trash_ && responseSearch_.trimmed().isEmpty()
                                  ? appTr(QStringLiteral("سلة المهملات فارغة حالياً."),
                                          QStringLiteral("Trash is empty."))
                                  : appTr(QStringLiteral("لا يوجد موظفون مطابقون للبحث."),
                                          QStringLiteral("No matching staff found.")));
        else
            state_->showContent();
    } else if (loading_ || !error_) {
        state_->showLoading();
    } else {
        // error_ holds a text here, because the branch above has already taken the case without
        // one.
        state_->showError(*error_,
                          appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
    }
}

void StaffDirectoryScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StaffDirectoryScreen::retranslate() {
    // page_ is set only in the page form, and there the two bar buttons exist as well, so one test
    // covers all three.
    if (page_) {
        page_->topBar()->setTitle(
            appTr(QStringLiteral("دليل وإدارة الموظفين"), QStringLiteral("Staff Directory")));
        barAdd_->setToolTip(appTr(QStringLiteral("إضافة موظف"), QStringLiteral("Add Staff")));
        barRefresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    }
    // Remembered because the tabs are replaced as a whole to change their labels. The count goes
    // back in with them, and the selection is put back afterwards if there was one.
    const int current = tabs_->currentIndex();
    tabs_->setTabs({
        {QStringLiteral("group"), QStringLiteral("group_filled"),
         appTr(QStringLiteral("الموظفين"), QStringLiteral("Staff")), 0},
        {QStringLiteral("calendar"),
         {},
         appTr(QStringLiteral("الورديات"), QStringLiteral("Schedules")),
         unscheduled_},
    });
    if (current >= 0)
        tabs_->setCurrentIndex(current);
    activeChip_->setText(appTr(QStringLiteral("النشطون"), QStringLiteral("Active")));
    // The trash chip and the empty text are worded in render(), so it has to run for them to
    // change language too.
    render();
}
