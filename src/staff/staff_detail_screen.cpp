/*
 * Shows one employee in five tabs and runs the loads and writes behind them. A load goes from
 * startFetch through fetchOf to applyDetail, which stores member_ and detail_ and hands them to
 * the tab views; render then picks loading, content or error from loading_, detail_ and error_.
 * Punches, schedules and reviews go through callThenReload, while an edit applies its own answer
 * directly. The coroutines can outlive the widget, so they hold a QPointer and test it after
 * waiting, before they touch the screen. Tickets from loads_ decide whose answer may be shown.
 */
#include "staff/staff_detail_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/local_cached_image.h"
#include "design_system/local_image_cache.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_attendance_tab.h"
#include "staff/staff_documents_tab.h"
#include "staff/staff_edit_dialog.h"
#include "staff/staff_manual_punch_dialog.h"
#include "staff/staff_profile_tab.h"
#include "staff/staff_requests_tab.h"
#include "staff/staff_schedule_dialog.h"
#include "staff/staff_schedules_tab.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Must equal the number of pages added in buildTabs and of entries in retranslate, since showTab
// limits its index with it.
constexpr int kTabCount = 5;

// The scroll area takes ownership of the content. The content follows the viewport's width, which
// is why the horizontal bar can stay off.
QScrollArea* scrolling(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The client is built from the members origin_ and session_, not from the parameters, which have
// been moved from by then. This relies on session_, origin_ and limits_ being declared before api_
// in the class.
StaffDetailScreen::StaffDetailScreen(MobileSession session, QUrl origin, qint64 staffId,
                                     std::optional<StaffMember> member,
                                     std::function<void()> onChanged, QWidget* parent,
                                     StaffLimits limits)
    : QWidget(parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , staffId_(staffId)
    , member_(std::move(member))
    , onChanged_(std::move(onChanged))
    , limits_(limits)
    , api_(origin_, session_.token, limits_) {
    setObjectName(QStringLiteral("StaffDetailScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
    setBoldTitle(frame.bar);
    const QPointer<StaffDetailScreen> self(this);
    // A manager whose user id is the shown employee's gets no delete button, so delete_ can be
    // null and must be tested before use. A session without a user id does get the button.
    if (!session_.userId || *session_.userId != staffId_) {
        delete_ = new GlassIconButton(QStringLiteral("delete"), {}, frame.bar);
        delete_->setObjectName(QStringLiteral("StaffDetailDelete"));
        delete_->setIconColor(QColor::fromRgba(KitColors::red));
        connect(delete_, &QAbstractButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->confirmDelete(), "StaffDetail", "delete");
        });
        frame.bar->addAction(delete_);
    }
    edit_ = new GlassIconButton(QStringLiteral("edit"), {}, frame.bar);
    edit_->setObjectName(QStringLiteral("StaffDetailEdit"));
    connect(edit_, &QAbstractButton::clicked, this, [this] { openEdit(); });
    frame.bar->addAction(edit_);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, frame.bar);
    refresh_->setObjectName(QStringLiteral("StaffDetailRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { startFetch(); });
    frame.bar->addAction(refresh_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    tabs_ = new GlassTabBar(content);
    tabs_->setObjectName(QStringLiteral("StaffDetailTabs"));
    connect(tabs_, &GlassTabBar::tabClicked, this, [this](int index) { showTab(index); });
    column->addWidget(tabs_);
    state_ = new StateView(content);
    state_->setObjectName(QStringLiteral("StaffDetailState"));
    state_->retryButton()->setObjectName(QStringLiteral("StaffDetailRetry"));
    connect(state_, &StateView::retryRequested, this, [this] { startFetch(); });
    column->addWidget(state_, 1);
    GlassPage::BodyOptions options;
    // The page itself does not scroll, so the tab bar stays in place above the views. Profile and
    // Docs get their own scroll areas in buildTabs.
    options.scrollable = false;
    setPageBody(page_, content, PageKind::List, options);

    // These calls come last because they use the widgets made above: buildTabs fills state_ and
    // renders, which touches refresh_, and retranslate sets texts on the bar, the buttons and the
    // tabs.
    buildTabs();
    retranslate();
    startFetch();
}

void StaffDetailScreen::setArguments(MobileSession session, QUrl origin, qint64 staffId) {
    // Compared before the members are overwritten; afterwards the old token would be gone. When
    // neither token nor staff id differs, the new session and origin are stored but api_ remains
    // the client built earlier.
    const bool changed = session.token != session_.token || staffId != staffId_;
    session_ = std::move(session);
    origin_ = std::move(origin);
    if (!changed)
        return;
    staffId_ = staffId;
    api_ = StaffApi(origin_, session_.token, limits_);
    loads_.replaceSubject();
    // Another employee or token: the tab views start afresh with it.
    buildTabs();
    startFetch();
}

StaffProfileTab* StaffDetailScreen::profileTab() const {
    return profile_;
}

StaffDocumentsTab* StaffDetailScreen::documentsTab() const {
    return documents_;
}

StaffAttendanceTab* StaffDetailScreen::attendanceTab() const {
    return attendance_;
}

StaffSchedulesTab* StaffDetailScreen::schedulesTab() const {
    return schedules_;
}

StaffRequestsTab* StaffDetailScreen::requestsTab() const {
    return requests_;
}

SnackBarHost* StaffDetailScreen::snackBars() const {
    return page_->snackBars();
}

QString StaffDetailScreen::titleText() const {
    return page_->topBar()->title();
}

// The callback is foreign code and may close or delete this screen, so a caller that goes on using
// the screen afterwards has to test its pointer again.
void StaffDetailScreen::notifyChanged() const {
    if (onChanged_)
        onChanged_();
}

// For callers that cannot await, such as button clicks. A failed request is handled inside fetchOf
// and does not come out of the task.
void StaffDetailScreen::startFetch() {
    fireAndForget(fetch(), "StaffDetail", "fetch");
}

QCoro::Task<> StaffDetailScreen::fetch() {
    return fetchOf(QPointer<StaffDetailScreen>(this));
}

// Loads can overlap. If load A starts, then load B, and A answers last, A's ticket is no longer
// current: its answer or failure is dropped, and loading_ is left for B to clear.
QCoro::Task<> StaffDetailScreen::fetchOf(QPointer<StaffDetailScreen> self) {
    if (!self)
        co_return;
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    self->loading_ = true;
    self->render();
    // Client and id are copied into the coroutine before it waits, so the request does not depend
    // on the screen, which may be deleted or given new arguments meanwhile.
    const StaffApi api = self->api_;
    const qint64 id = self->staffId_;
    std::optional<StaffDetailData> detail;
    std::exception_ptr failure;
    try {
        detail = co_await api.fetchStaffDetail(id);
    } catch (...) {
        // The failure is only kept here and judged below, after the pointer and ticket tests, so
        // an outdated load fails without a message.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A newer load, or an edit's answer, came meanwhile: that is what stays shown.
    if (!self->loads_.isCurrent(ticket)) {
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    self->loading_ = false;
    if (failure) {
        // The failure ends here as screen state and is not thrown again. Code that awaits fetch()
        // therefore completes normally even when the reload failed.
        self->error_ = ownFailureText(failure);
        // The detail on screen stays; the failure is said over it.
        if (self->detail_)
            showSnackBar(self->state_, *self->error_);
        self->render();
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    self->error_.reset();
    self->applyDetail(std::move(*detail));
    // Sent after the detail has been applied, so a listener that reads detail() gets the new one.
    Q_EMIT self->loadEnded(true);
}

void StaffDetailScreen::applyDetail(StaffDetailData detail) {
    // Copied before the next line moves the detail away. The texts are set again at the end
    // because the title is the employee's name, which may have changed.
    member_ = detail.employee;
    detail_ = std::move(detail);
    showDetail();
    retranslate();
}

// The five tab views stay: a reload hands them the new member and lists, so a running upload
// keeps its wait and its message, and every tab keeps its scroll position.
void StaffDetailScreen::showDetail() {
    // The views are held by QPointer and become null once deleted. If even one is gone the whole
    // set is rebuilt, and buildTabs reads the same member_ and detail_, so nothing has to be
    // handed over here.
    if (!profile_ || !documents_ || !attendance_ || !schedules_ || !requests_) {
        buildTabs();
        return;
    }
    const StaffMember shown = member_.value_or(StaffMember{});
    profile_->setMember(shown);
    documents_->setMember(shown);
    const StaffDetailData lists = detail_.value_or(StaffDetailData{});
    attendance_->setAttendance(lists.attendance);
    // The ids still in toggling_ go along with the new list, so a reload in the middle of a toggle
    // does not enable that schedule's button too early.
    schedules_->setSchedules(lists.schedules, toggling_);
    requests_->setRequests(lists.requests, lists.profile_requests);
    render();
}

void StaffDetailScreen::openEdit() {
    if (!member_)
        return;
    StaffEditOptions options;
    options.member = *member_;
    // The member may be known from the constructor before any load has finished. The form then
    // opens with empty role and store lists.
    if (detail_) {
        options.roles = detail_->available_roles;
        options.stores = detail_->available_stores;
    }
    const QPointer<StaffDetailScreen> self(this);
    // The form gets a guarded pointer instead of this. Once the screen is gone, saving completes
    // without sending anything.
    options.save = [self](Json body) { return submitEditOf(self, std::move(body)); };
    StaffEditDialog::open(state_, options);
}

QCoro::Task<> StaffDetailScreen::submitEdit(Json body) {
    return submitEditOf(QPointer<StaffDetailScreen>(this), std::move(body));
}

QCoro::Task<> StaffDetailScreen::submitEditOf(QPointer<StaffDetailScreen> self, Json body) {
    if (!self)
        co_return;
    const StaffApi api = self->api_;
    const qint64 id = self->staffId_;
    // A refusal is not caught, so it reaches the form that awaits this task, and the screen's
    // state is still untouched at that point.
    StaffDetailData answer = co_await api.updateStaff(id, std::move(body));
    if (!self)
        co_return;
    // The newest state there is: loads still running carry older values.
    self->loads_.begin();
    // Must be cleared here, because the outdated loads return before they reach their own reset of
    // loading_.
    self->loading_ = false;
    self->error_.reset();
    self->applyDetail(std::move(answer));
    self->notifyChanged();
    Q_EMIT self->edited();
}

QCoro::Task<> StaffDetailScreen::confirmDelete() {
    // This coroutine is a member, unlike the static ones, so after the first wait it must go
    // through self and no longer through this. The name is read before that wait.
    const QPointer<StaffDetailScreen> self(this);
    const QString name = member_ ? member_->name : QString();
    ConfirmOptions options;
    options.title = appTr(QStringLiteral("نقل إلى سلة المهملات"), QStringLiteral("Move to Trash"));
    options.message =
        appTr(QStringLiteral("هل تريد نقل %1 إلى سلة المهملات؟ يمكنك استعادته لاحقاً مع الحفاظ على "
                             "سجلاته."),
              QStringLiteral("Move %1 to trash? You can restore this account later."))
            .arg(isolatedRun(name));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.confirmText = appTr(QStringLiteral("نقل للسلة"), QStringLiteral("Move to Trash"));
    options.iconName = QStringLiteral("delete");
    options.iconColor = QColor::fromRgba(KitColors::red);
    options.destructive = true;
    const bool yes = co_await ConfirmDialog::ask(state_, std::move(options));
    // The dialog can stay open for long, and the page may have been closed under it; then nothing
    // is deleted on the server.
    if (!yes || !self)
        co_return;
    const StaffApi api = self->api_;
    std::exception_ptr failure;
    try {
        co_await api.deleteStaff(self->staffId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackBar(self->state_, ownFailureText(failure));
        co_return;
    }
    self->notifyChanged();
    // Tested again although nothing was awaited, since the change callback may just have deleted
    // this page.
    if (!self)
        co_return;
    const QString done = appTr(QStringLiteral("تم نقل الموظف إلى سلة المهملات."),
                               QStringLiteral("Staff moved to trash."));
    PageNavigator* navigator = PageNavigator::of(self);
    // Popped only while this page is on top. If another page was opened over it during the
    // request, pop() would close that one, so the message is shown here instead.
    if (navigator && navigator->top() == self.data()) {
        navigator->pop();
        // The message stays on the page below, since this one is closing.
        showSnackBar(navigator->top(), done);
    } else {
        showSnackBar(self->state_, done);
    }
}

QCoro::Task<> StaffDetailScreen::uploadDoc(QString type, QString image) {
    return uploadOf(QPointer<StaffDetailScreen>(this), std::move(type), std::move(image));
}

QCoro::Task<> StaffDetailScreen::uploadOf(QPointer<StaffDetailScreen> self, QString type,
                                          QString image) {
    if (!self)
        co_return;
    const StaffApi api = self->api_;
    const qint64 id = self->staffId_;
    // A failed upload is thrown to the view that awaits it. The cache, the reload and the change
    // callback are then left alone.
    co_await api.uploadStaffDocument(id, std::move(type), std::move(image));
    if (!self)
        co_return;
    // A new photo may sit at its old address: forget the stored copies, then every view on
    // screen loads again.
    if (self->member_) {
        const std::optional<QUrl> origin = self->origin_;
        // Uses the addresses of the member as known before the reload, which is started further
        // down. Images without an address are skipped.
        for (const auto& address : {self->member_->portrait_url, self->member_->id_front_url,
                                    self->member_->id_back_url}) {
            const QString url = staffImageAddress(address, origin);
            if (!url.isEmpty())
                LocalImageCache::forget(url, self->session_.token);
        }
    }
    LocalCachedImage::reloadAll();
    // Not awaited, unlike in callThenReload: the upload counts as done as soon as the server took
    // the image, and the new detail follows by itself.
    self->startFetch();
    self->notifyChanged();
}

// Shared path of the punch, schedule and review writes. If the call throws, there is no reload and
// the caller gets the failure. If only the reload fails, the task still completes normally,
// because the write itself went through.
QCoro::Task<>
StaffDetailScreen::callThenReload(QPointer<StaffDetailScreen> self,
                                  std::function<QCoro::Task<>(StaffApi, qint64)> call) {
    if (!self)
        co_return;
    const StaffApi api = self->api_;
    const qint64 id = self->staffId_;
    co_await call(api, id);
    if (!self)
        co_return;
    // The form or card stays busy until the new detail is on screen.
    co_await self->fetch();
}

QCoro::Task<> StaffDetailScreen::recordPunch(Json payload) {
    return callThenReload(QPointer<StaffDetailScreen>(this), [payload](StaffApi api, qint64 id) {
        return api.recordManualPunch(id, payload);
    });
}

QCoro::Task<> StaffDetailScreen::createSchedule(Json body) {
    return callThenReload(QPointer<StaffDetailScreen>(this),
                          [body](StaffApi api, qint64 id) { return api.createSchedule(id, body); });
}

QCoro::Task<> StaffDetailScreen::reviewRequest(qint64 id, QString decision, QString note) {
    // The id captured here is the request's. The lambda's second parameter is the staff id that
    // callThenReload passes to every call, and it is left unnamed because reviews do not need it.
    return callThenReload(QPointer<StaffDetailScreen>(this),
                          [id, decision, note](StaffApi api, qint64) {
                              return api.reviewRequest(id, decision, note);
                          });
}

QCoro::Task<> StaffDetailScreen::reviewProfileRequest(qint64 id, QString decision, QString note) {
    return callThenReload(QPointer<StaffDetailScreen>(this),
                          [id, decision, note](StaffApi api, qint64) {
                              return api.reviewProfileRequest(id, decision, note);
                          });
}

QCoro::Task<> StaffDetailScreen::toggleSched(qint64 scheduleId) {
    return toggleOf(QPointer<StaffDetailScreen>(this), scheduleId);
}

QCoro::Task<> StaffDetailScreen::toggleOf(QPointer<StaffDetailScreen> self, qint64 scheduleId) {
    // A second press for the same schedule is ignored while the first is running. Different
    // schedules can be toggled at the same time, each with its own entry in the list.
    if (!self || self->toggling_.contains(scheduleId))
        co_return;
    self->toggling_.append(scheduleId);
    if (self->schedules_)
        self->schedules_->setToggleBusy(scheduleId, true);
    std::exception_ptr failure;
    try {
        // The id stays in toggling_ for the call and for the reload after it, since showDetail
        // reads the list while the reload is being applied.
        co_await callThenReload(self, [scheduleId](StaffApi api, qint64 id) {
            return api.toggleSchedule(id, scheduleId);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; otherwise a failed toggle would leave its button
    // off and block every later try.
    self->toggling_.removeAll(scheduleId);
    if (self->schedules_)
        self->schedules_->setToggleBusy(scheduleId, false);
    // Said here because the button starts this task with fireAndForget, so no form is waiting to
    // show the failure.
    if (failure)
        showSnackBar(self->state_, ownFailureText(failure), SnackBarDuration::Standard);
}

void StaffDetailScreen::openManualPunch() {
    StaffManualPunchOptions options;
    options.name = member_ ? member_->name : QString();
    const QPointer<StaffDetailScreen> self(this);
    // Does the same as recordPunch, but through the static function with a guarded pointer, so the
    // form's callback can still be called after the screen is gone.
    options.submit = [self](Json payload) {
        return callThenReload(self, [payload](StaffApi api, qint64 id) {
            return api.recordManualPunch(id, payload);
        });
    };
    options.today = today_;
    StaffManualPunchDialog::open(state_, options);
}

void StaffDetailScreen::openCreateSchedule() {
    StaffScheduleOptions options;
    options.name = member_ ? member_->name : QString();
    // Until the first detail has arrived there are no branches to offer, and the form opens with
    // an empty list.
    if (detail_)
        options.branches = detail_->available_branches;
    const QPointer<StaffDetailScreen> self(this);
    options.submit = [self](Json body) {
        return callThenReload(
            self, [body](StaffApi api, qint64 id) { return api.createSchedule(id, body); });
    };
    StaffScheduleDialog::open(state_, options);
}

// Makes a fresh set of views from member_ and detail_, using empty values for what is not known
// yet. It serves the first build, a change of employee or token, and showDetail when a view is
// missing. The order of the addWidget calls gives the page indexes, 0 for Profile to 4 for
// Requests, and must match the entries in retranslate.
void StaffDetailScreen::buildTabs() {
    const QPointer<StaffDetailScreen> self(this);
    auto* stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("StaffDetailTabsStack"));
    const StaffMember shown = member_.value_or(StaffMember{});
    const std::optional<QUrl> origin = origin_;
    profile_ = new StaffProfileTab(
        shown,
        [self] {
            if (self)
                self->openEdit();
        },
        session_.token,
        [self](QString image) {
            // The Profile tab can only replace the portrait, so the document type is fixed here,
            // while the Docs tab names its own. The pointer needs no test because uploadOf does
            // it.
            return uploadOf(self, QStringLiteral("portrait"), std::move(image));
        },
        origin);
    stack->addWidget(scrolling(profile_));
    documents_ = new StaffDocumentsTab(
        shown,
        [self](QString type, QString image) {
            return uploadOf(self, std::move(type), std::move(image));
        },
        session_.token, origin);
    stack->addWidget(scrolling(documents_));
    const StaffDetailData lists = detail_.value_or(StaffDetailData{});
    attendance_ = new StaffAttendanceTab(
        lists.attendance,
        [self] {
            if (self)
                self->openManualPunch();
        },
        [self](qint64 id, QString decision, QString note) {
            return callThenReload(self, [id, decision, note](StaffApi api, qint64) {
                return api.reviewRequest(id, decision, note);
            });
        },
        attendance_);
    stack->addWidget(attendance_);
    schedules_ = new StaffSchedulesTab(
        lists.schedules,
        [self] {
            if (self)
                self->openCreateSchedule();
        },
        [self](qint64 scheduleId) {
            // The pointer is tested first, so no task is started for a screen that is gone.
            // toggleOf reports its own failures.
            if (self)
                fireAndForget(toggleOf(self, scheduleId), "StaffDetail", "toggle");
        },
        toggling_);
    stack->addWidget(schedules_);
    requests_ = new StaffRequestsTab(
        lists.requests, lists.profile_requests,
        [self](qint64 id, QString decision, QString note) {
            return callThenReload(self, [id, decision, note](StaffApi api, qint64) {
                return api.reviewRequest(id, decision, note);
            });
        },
        [self](qint64 id, QString decision, QString note) {
            return callThenReload(self, [id, decision, note](StaffApi api, qint64) {
                return api.reviewProfileRequest(id, decision, note);
            });
        });
    stack->addWidget(requests_);
    // A rebuild returns to the tab that was open: with currentTab_ at 2 the new stack shows
    // Attendance again.
    stack->setCurrentIndex(currentTab_);
    stack_ = stack;
    state_->setContent(stack);
    render();
}

void StaffDetailScreen::showTab(int index) {
    // Limited to the existing pages, so 7 becomes 4 and -1 becomes 0. The index is stored even
    // when there is no stack, and buildTabs picks it up later.
    currentTab_ = qBound(0, index, kTabCount - 1);
    tabs_->setCurrentIndex(currentTab_);
    if (stack_)
        stack_->setCurrentIndex(currentTab_);
}

void StaffDetailScreen::render() {
    // Refresh stays enabled during a load, since overlapping loads are sorted out by their
    // tickets.
    refresh_->setEnabled(true);
    // The order of the tests matters. A retry keeps the old error_ until it ends, so loading has
    // to win over the error. Once there is a detail, it stays visible through reloads and
    // failures, and the error view appears only when nothing was ever loaded.
    if (loading_ && !detail_)
        state_->showLoading();
    else if (detail_ || !error_)
        state_->showContent();
    else
        state_->showError(appTr(QStringLiteral("تعذّر تحميل بيانات الموظف"),
                                QStringLiteral("Failed to load details")),
                          appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
}

void StaffDetailScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Sets every text the screen owns, at the start, after a new detail and on a language change. The
// title is the employee's name as soon as a member is known and a general label before that.
void StaffDetailScreen::retranslate() {
    page_->topBar()->setTitle(
        member_ ? member_->name
                : appTr(QStringLiteral("تفاصيل الموظف"), QStringLiteral("Employee Details")));
    if (delete_)
        delete_->setToolTip(
            appTr(QStringLiteral("حذف إلى سلة المهملات"), QStringLiteral("Move to Trash")));
    edit_->setToolTip(appTr(QStringLiteral("تعديل"), QStringLiteral("Edit")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    tabs_->setTabs({
        {QStringLiteral("person"), QStringLiteral("person_filled"),
         appTr(QStringLiteral("البيانات"), QStringLiteral("Profile")), 0},
        {QStringLiteral("badge"), {}, appTr(QStringLiteral("الوثائق"), QStringLiteral("Docs")), 0},
        {QStringLiteral("history"),
         {},
         appTr(QStringLiteral("الحضور"), QStringLiteral("Attendance")),
         0},
        {QStringLiteral("calendar"),
         {},
         appTr(QStringLiteral("الورديات"), QStringLiteral("Schedules")),
         0},
        {QStringLiteral("inbox"),
         {},
         appTr(QStringLiteral("الطلبات"), QStringLiteral("Requests")),
         0},
    });
    // The selection is set again after the entries were replaced, so the bar agrees with the page
    // in the stack. The render() below also puts the error view's texts into the current language.
    tabs_->setCurrentIndex(currentTab_);
    render();
}
