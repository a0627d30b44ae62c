#include "approvals/attendance_reviews_screen.h"

#include "app/screen_frame.h"
#include "approvals/attendance_review_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QString failedText() {
    return appTr(QStringLiteral("تعذّر تحميل المراجعات. أعد المحاولة"),
                 QStringLiteral("Could not load reviews. Retry"));
}

QString emptyText() {
    return appTr(QStringLiteral("لا توجد مراجعات حضور معلّقة"),
                 QStringLiteral("No pending attendance reviews"));
}

} // namespace

AttendanceReviewsScreen::AttendanceReviewsScreen(MobileSession session, QUrl baseAddress,
                                                 QWidget* parent, ApprovalsLimits limits)
    : QWidget(parent)
    , session_(std::move(session))
    , baseAddress_(std::move(baseAddress))
    , limits_(limits) {
    setObjectName(QStringLiteral("AttendanceReviewsScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    page_ui_ = frame.page;
    GlassTopBar* bar = frame.bar;
    QFont titleFont = bar->titleLabel()->font();
    titleFont.setBold(true);
    bar->titleLabel()->setFont(titleFont);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, bar);
    refresh_->setObjectName(QStringLiteral("AttendanceReviewsRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { reloadCurrent(); });
    bar->addAction(refresh_);
    // Pulling the list down has no desktop gesture: F5 loads the page again.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { reloadCurrent(); });

    state_ = new StateView;
    state_->setObjectName(QStringLiteral("AttendanceReviewsState"));
    state_->retryButton()->setObjectName(QStringLiteral("AttendanceReviewsRetry"));
    state_->retryButton()->setVariant(ButtonVariant::Text);
    connect(state_, &StateView::retryRequested, this, [this] { reloadCurrent(); });
    GlassPage::BodyOptions options;
    options.scrollable = false;
    setPageBody(page_ui_, state_, PageKind::List, options);

    retranslate();
    fireAndForget(load(1), "AttendanceReviewsScreen", "load");
}

ApprovalsApi& AttendanceReviewsScreen::api() {
    if (!api_)
        api_.emplace(baseAddress_, limits_);
    return *api_;
}

QList<AttendanceReviewCard*> AttendanceReviewsScreen::cards() const {
    if (!list_)
        return {};
    return list_->findChildren<AttendanceReviewCard*>();
}

void AttendanceReviewsScreen::reloadCurrent() {
    if (loading_)
        return;
    fireAndForget(load(page_), "AttendanceReviewsScreen", "load");
}

QCoro::Task<> AttendanceReviewsScreen::load(int page) {
    return loadOf(QPointer<AttendanceReviewsScreen>(this), page);
}

QCoro::Task<> AttendanceReviewsScreen::loadOf(QPointer<AttendanceReviewsScreen> self, int page) {
    if (!self)
        co_return;
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    self->loading_ = true;
    self->failed_ = false;
    self->render();
    const QString token = self->session_.token;
    const ApprovalsApi api = self->api();
    for (;;) {
        std::optional<ApprovalsData> data;
        bool failed = false;
        try {
            data = co_await api.fetchAttendanceReviews(token, page);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        // A newer load has started meanwhile: its answer is the one to show.
        if (!self->loads_.isCurrent(ticket)) {
            Q_EMIT self->loadEnded(false);
            co_return;
        }
        if (failed) {
            self->loading_ = false;
            self->failed_ = true;
            self->render();
            Q_EMIT self->loadEnded(false);
            co_return;
        }
        if (page > 1 && data->attendanceRequests.isEmpty()) {
            --page; // the last page was emptied: one page back
            continue;
        }
        self->page_ = page;
        self->data_ = std::move(data);
        self->loading_ = false;
        self->buildList();
        self->render();
        Q_EMIT self->loadEnded(true);
        co_return;
    }
}

QCoro::Task<> AttendanceReviewsScreen::reviewRequest(qint64 id, QString decision, QString note) {
    const QPointer<AttendanceReviewsScreen> self(this);
    const ApprovalsApi api = this->api();
    const QString token = session_.token;
    std::optional<QString> sent;
    if (!note.isEmpty())
        sent = note;
    co_await api.reviewAttendanceRequest(decision, sent, id, token);
    if (self)
        co_await loadOf(self, self->page_);
}

void AttendanceReviewsScreen::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("AttendanceReviewsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto* store = new QLabel(content);
    store->setObjectName(QStringLiteral("AttendanceReviewsStore"));
    store->setTextFormat(Qt::PlainText);
    store->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(store);
    column->addWidget(store);
    storeLine_ = store;

    const QPointer<AttendanceReviewsScreen> self(this);
    const AttendanceReviewCard::ReviewHandler review = [self](qint64 id, QString decision,
                                                              QString note) -> QCoro::Task<> {
        if (self)
            co_await self->reviewRequest(id, std::move(decision), std::move(note));
    };
    for (const ApprovalAttendanceItem& item : data_->attendanceRequests)
        column->addWidget(new AttendanceReviewCard(item, review, content));

    previous_ = nullptr;
    next_ = nullptr;
    if (page_ > 1 || data_->hasMore) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        if (page_ > 1) {
            previous_ = new KitButton({}, ButtonVariant::Text, {}, content);
            previous_->setObjectName(QStringLiteral("AttendanceReviewsPrevious"));
            connect(previous_, &QPushButton::clicked, this,
                    [this] { fireAndForget(load(page_ - 1), "AttendanceReviewsScreen", "load"); });
            row->addWidget(previous_);
        }
        if (data_->hasMore) {
            next_ = new KitButton({}, ButtonVariant::Text, {}, content);
            next_->setObjectName(QStringLiteral("AttendanceReviewsNext"));
            connect(next_, &QPushButton::clicked, this,
                    [this] { fireAndForget(load(page_ + 1), "AttendanceReviewsScreen", "load"); });
            row->addWidget(next_);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // setWidget turns the fill on; the backdrop is to show through.
    content->setAutoFillBackground(false);
    list_ = scroll;
    state_->setContent(scroll);
    retranslate();
}

void AttendanceReviewsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AttendanceReviewsScreen::retranslate() {
    page_ui_->topBar()->setTitle(
        appTr(QStringLiteral("مراجعات الحضور"), QStringLiteral("Attendance reviews")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    if (storeLine_ && data_)
        storeLine_->setText(
            appTr(QStringLiteral("المتجر الحالي · %1").arg(data_->pendingAttendance),
                  QStringLiteral("Current store · %1").arg(data_->pendingAttendance)));
    if (previous_)
        previous_->setText(appTr(QStringLiteral("السابق"), QStringLiteral("Previous")));
    if (next_)
        next_->setText(appTr(QStringLiteral("التالي"), QStringLiteral("Next")));
    render();
}

void AttendanceReviewsScreen::render() {
    refresh_->setEnabled(!loading_);
    if (loading_)
        state_->showLoading();
    else if (failed_)
        state_->showError({}, failedText());
    else if (!data_ || data_->attendanceRequests.isEmpty())
        state_->showEmpty(emptyText());
    else
        state_->showContent();
}
