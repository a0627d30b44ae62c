/*
 * Loads a store's pending approvals, shows one section of them under three counted chips, and
 * sends each decision to the server. A card's callback enters one of the handle methods, which
 * wrap their API call for decideOf(); that runs the call and the reload after it as one guarded
 * step. Loads go through loadOf(), where a ticket decides whether an answer may still be applied
 * to data_ and the list. Both coroutines are static and hold the screen by QPointer, because it
 * may be destroyed while they wait.
 */
#include "approvals/approvals_screen.h"

#include "app/screen_frame.h"
#include "approvals/approvals_list_view.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

ApprovalsScreen::ApprovalsScreen(MobileSession session, QUrl baseAddress, QWidget* parent,
                                 ApprovalsLimits limits)
    : QWidget(parent)
    , session_(std::move(session))
    , baseAddress_(std::move(baseAddress))
    , limits_(limits) {
    setObjectName(QStringLiteral("ApprovalsScreen"));
    step_ = new GuardedStep(this);
    // Failures show their own text, in a snack bar.
    step_->setUseServerMessage(false);

    const ScreenFrame frame = addScreenFrame(this);
    page_ui_ = frame.page;
    setBoldTitle(frame.bar);
    // The refresh button and F5 load again in every state; a failed load would otherwise be
    // a dead end.
    refresh_ = addRefreshAction(this, frame.bar, QStringLiteral("ApprovalsRefresh"),
                                [this] { reload(); });

    auto* body = new QWidget;
    // The list fills the page under the chips.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* selector = new QHBoxLayout;
    selector->setSpacing(8);
    chips_ = new QButtonGroup(this);
    chips_->setExclusive(true);
    for (int i = 0; i < int(chip_.size()); ++i) {
        auto* chip = new ChoiceChip({}, {}, body);
        chip->setObjectName(QStringLiteral("ApprovalsSection%1").arg(i));
        chip->setBoldWhenChecked(true);
        // Three of equal width side by side.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        chips_->addButton(chip, i);
        selector->addWidget(chip, 1);
        chip_[size_t(i)] = chip;
    }
    chip_[0]->setChecked(true);
    // idClicked follows a click and not setChecked(), so setSection() can check a chip without
    // being called again by it.
    connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { setSection(id); });
    column->addLayout(selector);

    state_ = new StateView(body);
    state_->setObjectName(QStringLiteral("ApprovalsState"));
    // The callbacks hold a guarded pointer, so one that fires after the screen is gone does
    // nothing.
    const QPointer<ApprovalsScreen> self(this);
    ApprovalsListView::Callbacks callbacks;
    callbacks.onDevice = [self](qint64 id, const QString& action) {
        if (self)
            fireAndForget(self->handleDevice(id, action), "ApprovalsScreen", "device");
    };
    callbacks.onApproveProfile = [self](qint64 id) {
        if (self)
            fireAndForget(self->handleProfile(id, QStringLiteral("approve")), "ApprovalsScreen",
                          "profile");
    };
    callbacks.onRejectProfile = [self](qint64 id, std::optional<QString> note) {
        if (self)
            fireAndForget(self->handleProfile(id, QStringLiteral("reject"), std::move(note)),
                          "ApprovalsScreen", "profile");
    };
    callbacks.onApproveAttendance = [self](qint64 id) {
        if (self)
            fireAndForget(self->handleAttendance(id, QStringLiteral("approve")), "ApprovalsScreen",
                          "attendance");
    };
    callbacks.onRejectAttendance = [self](qint64 id, std::optional<QString> note) {
        if (self)
            fireAndForget(self->handleAttendance(id, QStringLiteral("reject"), std::move(note)),
                          "ApprovalsScreen", "attendance");
    };
    list_ = new ApprovalsListView(section_, std::nullopt, false, std::move(callbacks));
    state_->setContent(list_);
    column->addWidget(state_, 1);
    connect(step_, &GuardedStep::busyChanged, list_, &ApprovalsListView::setBusy);

    GlassPage::BodyOptions options;
    options.scrollable = false;
    setPageBody(page_ui_, body, PageKind::List, options);

    // These two come last because they need the chips, state_ and list_: retranslate() writes the
    // labels of chips made without text, and reload() runs the start of loadOf() at once, since a
    // QCoro task does not wait to be awaited.
    retranslate();
    reload();
}

ApprovalsApi& ApprovalsScreen::api() {
    // Built at first use and then kept. The coroutines take a copy, so a request in flight does
    // not rely on the screen's own object.
    if (!api_)
        api_.emplace(baseAddress_, limits_);
    return *api_;
}

bool ApprovalsScreen::isBusy() const {
    return step_->isBusy();
}

ChoiceChip* ApprovalsScreen::sectionChip(int section) const {
    // Null for a section without a chip, such as -1 or 3; setSection() relies on this check.
    return section >= 0 && section < int(chip_.size()) ? chip_[size_t(section)] : nullptr;
}

// Section 0 with a count of 4 reads "Devices (4)" for "en". The count is laid out as a
// left-to-right run, so that it keeps its order inside the Arabic label. Any section other than 0
// and 1 gets the attendance label.
QString ApprovalsScreen::sectionLabel(int section, const QString& language, qint64 count) {
    const bool ar = language == QLatin1String("ar");
    QString label;
    switch (section) {
    case Devices:
        label = ar ? QStringLiteral("الأجهزة") : QStringLiteral("Devices");
        break;
    case Profiles:
        label = ar ? QStringLiteral("البيانات") : QStringLiteral("Profiles");
        break;
    default:
        label = ar ? QStringLiteral("الورديات") : QStringLiteral("Shifts");
        break;
    }
    return label + QStringLiteral(" (") +
           leftToRightRun(QString::number(count), ar ? Qt::RightToLeft : Qt::LeftToRight) +
           QLatin1Char(')');
}

void ApprovalsScreen::setSection(int section) {
    section_ = section;
    if (ChoiceChip* chip = sectionChip(section))
        chip->setChecked(true);
    list_->setSection(section_);
}

void ApprovalsScreen::reload() {
    fireAndForget(load(), "ApprovalsScreen", "load");
}

QCoro::Task<> ApprovalsScreen::load() {
    // Passing a QPointer to a static coroutine keeps "this" out of its frame, so the code after a
    // wait can find out that the screen is gone.
    return loadOf(QPointer<ApprovalsScreen>(this));
}

QCoro::Task<> ApprovalsScreen::loadOf(QPointer<ApprovalsScreen> self) {
    if (!self)
        co_return;
    // Starting a load makes the tickets before it stale. If load A waits while B begins, A's
    // answer is dropped even when it arrives last.
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    self->loading_ = true;
    self->error_.reset();
    self->render();
    // Token and API are copied before the wait, because members may not be touched after it until
    // self has been checked.
    const QString token = self->session_.token;
    const ApprovalsApi api = self->api();
    std::optional<ApprovalsData> data;
    QString failure;
    try {
        // Failures are caught here and become the page's error text, so they do not reach a caller
        // such as decideOf().
        data = co_await api.fetchApprovals(token);
    } catch (...) {
        failure = ownFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    // A newer load has started meanwhile: its answer is the one to apply, so an older one
    // never brings back a decided item or its count.
    if (!self->loads_.isCurrent(ticket)) {
        // loading_ stays true here: the newer load owns it and will clear it.
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    self->loading_ = false;
    if (data) {
        self->data_ = std::move(data);
        self->list_->setData(self->data_);
    } else {
        // The previous lists stay in memory but are not shown under the failure.
        self->error_ = failure;
    }
    // The chips carry the counts, so the labels are written again along with the state;
    // retranslate() ends with render().
    self->retranslate();
    Q_EMIT self->loadEnded(true);
}

QCoro::Task<> ApprovalsScreen::handleDevice(qint64 id, QString action) {
    return decideOf(this, [id, action](ApprovalsApi api, QString token) -> QCoro::Task<> {
        co_await api.reviewDevice(action, id, token);
    });
}

QCoro::Task<> ApprovalsScreen::handleProfile(qint64 id, QString decision,
                                             std::optional<QString> note) {
    // The three API calls take their arguments in different orders: here the id comes before the
    // note, for attendance the note comes before the id.
    return decideOf(this, [id, decision, note](ApprovalsApi api, QString token) -> QCoro::Task<> {
        co_await api.reviewProfileRequest(decision, id, note, token);
    });
}

QCoro::Task<> ApprovalsScreen::handleAttendance(qint64 id, QString decision,
                                                std::optional<QString> note) {
    return decideOf(this, [id, decision, note](ApprovalsApi api, QString token) -> QCoro::Task<> {
        co_await api.reviewAttendanceRequest(decision, note, id, token);
    });
}

// Runs one decision and its reload. Nothing is sent while another decision is running, whichever
// section it came from; the refused one is dropped, not queued.
QCoro::Task<> ApprovalsScreen::decideOf(QPointer<ApprovalsScreen> self, Send send) {
    if (!self || self->step_->isBusy())
        co_return;
    const ApprovalsApi api = self->api();
    const QString token = self->session_.token;
    // A coroutine lambda reads its captures from the lambda object, so that object must live until
    // the coroutine ends. As a named local it stays in this frame while run() is awaited.
    const GuardedStep::Operation operation = [self, api, token, send]() -> QCoro::Task<> {
        // A throw here skips the reload and reaches the step as the failure. Once the call
        // succeeds the step stays busy through the reload, so no card can be decided from the old
        // list. A reload that fails shows as the page's error and does not turn the decision into
        // a failure.
        co_await send(api, token);
        // The counts and lists come back from the server; no success message.
        if (self)
            co_await loadOf(self);
    };
    const bool stored = co_await self->step_->run(
        operation, [](const std::exception& failure) { return ownFailureText(failure); });
    // The screen may have gone during the wait, so self is tested before step_ is read. A run that
    // ended without success and without an error shows nothing.
    if (stored || !self || !self->step_->hasError())
        co_return;
    // The list stays as it was; the failure shows in a snack bar.
    self->page_ui_->snackBars()->showMessage(self->step_->error(), SnackBarDuration::Standard);
    // Cleared once shown, so the step does not carry an old error into the next decision.
    self->step_->clearError();
}

void ApprovalsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ApprovalsScreen::retranslate() {
    page_ui_->topBar()->setTitle(
        appTr(QStringLiteral("طلبات الاعتماد والمراجعة"), QStringLiteral("Approvals & Reviews")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    // The section labels choose by the language code alone: Urdu reads the English ones.
    const QString language = appLanguage();
    // Zeros before the first answer. During a reload or after a failed one data_ is still the
    // previous answer, so the chips keep its counts.
    const qint64 counts[] = {data_ ? data_->pendingDevices : 0, data_ ? data_->pendingProfiles : 0,
                             data_ ? data_->pendingAttendance : 0};
    for (int i = 0; i < int(chip_.size()); ++i)
        chip_[size_t(i)]->setText(sectionLabel(i, language, counts[i]));
    render();
}

// Loading wins over an error, and an error over the lists. An empty section has no case here,
// because the list view shows its own empty text.
void ApprovalsScreen::render() {
    if (loading_)
        state_->showLoading();
    else if (error_)
        state_->showError(*error_);
    else
        state_->showContent();
}
