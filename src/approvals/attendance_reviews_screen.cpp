/*
 * Shows the attendance reviews of a store page by page and lets each be approved or rejected.
 * loadOf() fetches a page and showPage() turns it into rows; a filter over those rows feeds the
 * list, which binds its cards to them. A card hands its decision to decide(), which marks the row
 * busy, has reviewRequest() send it and reload, and then settles the row by request id. Busy and
 * decided therefore live in the rows and not in the cards, and they survive both a rebind and a
 * reload. Loads may overlap, and the ticket lets the newest alone apply its answer.
 */
#include "approvals/attendance_reviews_screen.h"

#include "app/screen_frame.h"
#include "approvals/attendance_review_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Looked up at each call, so the render() after a language change shows the text in the new
// language.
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
    setBoldTitle(frame.bar);
    refresh_ = addRefreshAction(this, frame.bar, QStringLiteral("AttendanceReviewsRefresh"),
                                [this] { reloadCurrent(); });

    state_ = new StateView;
    state_->setObjectName(QStringLiteral("AttendanceReviewsState"));
    state_->retryButton()->setObjectName(QStringLiteral("AttendanceReviewsRetry"));
    state_->retryButton()->setVariant(ButtonVariant::Text);
    connect(state_, &StateView::retryRequested, this, [this] { reloadCurrent(); });
    GlassPage::BodyOptions options;
    options.scrollable = false;
    setPageBody(page_ui_, state_, PageKind::List, options);

    // A page of the server may hold hundreds of requests: cards only for those on screen,
    // with each decision's state kept in its row.
    rows_ = new KitRecordModel<AttendanceReviewRow>(
        [](const AttendanceReviewRow& row) { return QVariant(row.item.id); }, this);
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(rows_);
    // Decided rows stay in rows_ and are only filtered out. The filter reads the flag when it is
    // run, so a change of decided needs a refilter() to show.
    shown_->setPredicate([this](int row) { return !rows_->at(row).decided; });
    list_ = new KitListView;
    list_->setObjectName(QStringLiteral("AttendanceReviewsList"));
    list_->setContentMargins(QMargins(0, 0, 0, 16));
    list_->setSpacing(12);
    auto* store = new QLabel;
    store->setObjectName(QStringLiteral("AttendanceReviewsStore"));
    store->setTextFormat(Qt::PlainText);
    store->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(store);
    storeLine_ = store;
    list_->setHeader(store);
    footer_ = new QWidget;
    footer_->setAutoFillBackground(false);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    list_->setFooter(footer_);
    const QPointer<AttendanceReviewsScreen> self(this);
    list_->setCards(
        [self](QWidget* parent) {
            // Made without an item or a review handler: the binder below supplies the item, and
            // the decider takes the decisions.
            auto* card = new AttendanceReviewCard({}, {}, parent);
            // This lambda is no coroutine itself; it passes its captures on as arguments, so the
            // running decision does not depend on the card that holds the lambda.
            card->setDecider([self](qint64 id, QString decision, QString note) {
                return decide(self, id, std::move(decision), std::move(note));
            });
            return card;
        },
        [this](QWidget* widget, const QModelIndex& index) {
            // The index counts the filtered rows. With source row 0 decided, the first card shown
            // belongs to source row 1.
            const AttendanceReviewRow& row = rows_->at(kitSourceRow(index));
            auto* card = static_cast<AttendanceReviewCard*>(widget);
            // The item goes in first: setItem() clears the card's decided flag when the id
            // changes, which would undo a state set before it.
            card->setItem(row.item);
            card->showState(row.busy, row.decided);
        });
    list_->setModel(shown_);
    state_->setContent(list_);

    // The list, the footer and storeLine_ must exist by now, as retranslate() and the first load
    // both reach render() at once.
    retranslate();
    fireAndForget(load(1), "AttendanceReviewsScreen", "load");
}

ApprovalsApi& AttendanceReviewsScreen::api() {
    if (!api_)
        api_.emplace(baseAddress_, limits_);
    return *api_;
}

QList<AttendanceReviewCard*> AttendanceReviewsScreen::cards() const {
    return list_->cardsAs<AttendanceReviewCard>();
}

// Refresh and retry both end here and are ignored during a load. page_ changes only when an answer
// is applied, so after a failed step from page 2 to page 3 this loads page 2 again.
void AttendanceReviewsScreen::reloadCurrent() {
    if (loading_)
        return;
    fireAndForget(load(page_), "AttendanceReviewsScreen", "load");
}

QCoro::Task<> AttendanceReviewsScreen::load(int page) {
    return loadOf(QPointer<AttendanceReviewsScreen>(this), page);
}

// Fetches a page and applies it, stepping back over emptied pages. The one ticket covers every
// round of the loop, and both self and the ticket are checked again after each wait.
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
        // loadEnded(false) stands for a failed load here as well as for an overtaken one. page_,
        // data_ and the rows keep the last applied page.
        if (failed) {
            self->loading_ = false;
            self->failed_ = true;
            self->render();
            Q_EMIT self->loadEnded(false);
            co_return;
        }
        // If page 3 comes back empty, page 2 is asked for, and so on down. Page 1 is accepted even
        // when empty, which ends the loop.
        if (page > 1 && data->attendanceRequests.isEmpty()) {
            --page; // the last page was emptied: one page back
            continue;
        }
        const bool anotherPage = page != self->page_;
        // page_ and data_ are set before showPage(), whose footer is built from them, and loading_
        // is cleared first because showPage() already renders through retranslate().
        self->page_ = page;
        self->data_ = std::move(data);
        self->loading_ = false;
        self->showPage(anotherPage);
        self->render();
        Q_EMIT self->loadEnded(true);
        co_return;
    }
}

// Sends the decision, then reloads. A failed call throws past the reload to decide(), while a
// failed reload is handled inside loadOf(), so an exception from here means the decision itself
// failed.
QCoro::Task<> AttendanceReviewsScreen::reviewRequest(qint64 id, QString decision, QString note) {
    const QPointer<AttendanceReviewsScreen> self(this);
    const ApprovalsApi api = this->api();
    const QString token = session_.token;
    // An empty note is sent as no note at all.
    std::optional<QString> sent;
    if (!note.isEmpty())
        sent = note;
    co_await api.reviewAttendanceRequest(decision, sent, id, token);
    // Uses the page shown at this moment, which may differ from the one on which the decision was
    // made.
    if (self)
        co_await loadOf(self, self->page_);
}

// Runs one decision for a row, from the busy mark to the final state. A second decision for the
// same request is dropped while the first runs or once it is stored; other rows can be decided at
// the same time.
QCoro::Task<> AttendanceReviewsScreen::decide(QPointer<AttendanceReviewsScreen> self, qint64 id,
                                              QString decision, QString note) {
    if (!self)
        co_return;
    const QString key = kitKeyText(QVariant(id));
    const int row = self->rows_->rowOfKey(key);
    // A request that a reload took off the page while its dialog was open is still decided:
    // the service answers for it.
    if (row >= 0 && (self->rows_->at(row).busy || self->rows_->at(row).decided))
        co_return;
    self->rows_->update(row, [](AttendanceReviewRow& r) { r.busy = true; });
    // The page's snack bars, reached even when the reload after a decision moved the card.
    const QPointer<SnackBarHost> host(self->page_ui_->snackBars());
    // The failure is kept instead of handled in the catch block, so that success and failure share
    // the code below that settles the row.
    std::exception_ptr failure;
    try {
        co_await self->reviewRequest(id, std::move(decision), std::move(note));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && host)
        host->showMessage(ownFailureText(failure), SnackBarDuration::Standard);
    if (!self)
        co_return;
    // The reload meanwhile may have moved the request or taken it away: found by its id.
    const int now = self->rows_->rowOfKey(key);
    if (now < 0)
        co_return;
    // After a failure the row is neither busy nor decided, so the request can be decided again.
    // After a success the row may still be here, for instance when the reload failed, and decided
    // then hides it.
    self->rows_->update(now, [stored = !failure](AttendanceReviewRow& r) {
        r.busy = false;
        r.decided = stored;
    });
    if (!failure)
        self->shown_->refilter();
}

// Replaces the rows with those of data_, which must be set. Flags are carried over by id: if
// request 7 is busy in row 4 and comes back as row 2, it is still busy there, and a new id starts
// with the row's defaults.
void AttendanceReviewsScreen::showPage(bool anotherPage) {
    // A request still being decided keeps its state through the reload that follows.
    QVector<AttendanceReviewRow> rows;
    rows.reserve(data_->attendanceRequests.size());
    for (const ApprovalAttendanceItem& item : data_->attendanceRequests) {
        AttendanceReviewRow row;
        row.item = item;
        // Read from the old rows, so this has to happen before setRecords() replaces them.
        const int before = rows_->rowOfKey(kitKeyText(QVariant(item.id)));
        if (before >= 0) {
            row.busy = rows_->at(before).busy;
            row.decided = rows_->at(before).decided;
        }
        rows.append(std::move(row));
    }
    rows_->setRecords(std::move(rows));
    shown_->refilter();
    buildFooter();
    // The new footer buttons have no text until this runs, so it follows buildFooter().
    retranslate();
    // A different page starts at its top; a reload of the same page only lays the list out again.
    if (anotherPage)
        list_->scrollToTop();
    else
        list_->relayoutNow();
}

// Builds the pager anew for page_ and data_: the first page offers only Next, the last only
// Previous, and a single page has no footer.
void AttendanceReviewsScreen::buildFooter() {
    auto* row = static_cast<QHBoxLayout*>(footer_->layout());
    // takeAt() hands over the layout item, which is deleted here, while its widget goes later
    // through the event loop. The stretches have no widget.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // retranslate() tests these pointers, so they must not go on naming buttons that are about to
    // be deleted.
    previous_ = nullptr;
    next_ = nullptr;
    footer_->setVisible(page_ > 1 || data_->hasMore);
    // isHidden() tells whether the footer itself was hidden. isVisible() would also be false while
    // a parent is not on screen, and the buttons would then be missing.
    if (footer_->isHidden())
        return;
    row->addStretch(1);
    if (page_ > 1) {
        previous_ = new KitButton({}, ButtonVariant::Text, {}, footer_);
        previous_->setObjectName(QStringLiteral("AttendanceReviewsPrevious"));
        connect(previous_, &QPushButton::clicked, this,
                [this] { fireAndForget(load(page_ - 1), "AttendanceReviewsScreen", "load"); });
        row->addWidget(previous_);
    }
    if (data_->hasMore) {
        next_ = new KitButton({}, ButtonVariant::Text, {}, footer_);
        next_->setObjectName(QStringLiteral("AttendanceReviewsNext"));
        connect(next_, &QPushButton::clicked, this,
                [this] { fireAndForget(load(page_ + 1), "AttendanceReviewsScreen", "load"); });
        row->addWidget(next_);
    }
    row->addStretch(1);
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
    // Called from the constructor too, before there is any data. The number is the server's
    // pending count, not the number of rows on this page.
    if (storeLine_ && data_)
        storeLine_->setText(
            appTr(QStringLiteral("المتجر الحالي · %1"), QStringLiteral("Current store · %1"))
                .arg(leftToRightRun(QString::number(data_->pendingAttendance))));
    if (previous_)
        previous_->setText(appTr(QStringLiteral("السابق"), QStringLiteral("Previous")));
    if (next_)
        next_->setText(appTr(QStringLiteral("التالي"), QStringLiteral("Next")));
    render();
}

// Picks one state: loading first, then failure, then empty, then the list. The refresh button is
// off during a load, in line with reloadCurrent() ignoring it then.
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
