#include "approvals/attendance_review_card.h"

#include "approvals/approval_attendance_card.h"
#include "design_system/guarded_step.h"
#include "design_system/snack_bar_host.h"
#include "shared/async.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The failure in hand, on the card's snack bars, or on its page's once a reload has replaced
// the card.
void showCurrentFailure(QWidget* card, SnackBarHost* host) {
    const QString text = ownFailureText(std::current_exception());
    if (card)
        showSnackBar(card, text, SnackBarDuration::Standard);
    else if (host)
        host->showMessage(text, SnackBarDuration::Standard);
}

} // namespace

AttendanceReviewCard::AttendanceReviewCard(ApprovalAttendanceItem item, ReviewHandler onReview,
                                           QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item))
    , onReview_(std::move(onReview)) {
    setObjectName(QStringLiteral("AttendanceReviewCard"));
    step_ = new GuardedStep(this);
    // The failure's own text goes to a snack bar, shown by the decision itself.
    step_->setUseServerMessage(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new ApprovalAttendanceCard(
        item_, false,
        [this](qint64 id) {
            fireAndForget(review(id, QStringLiteral("approve"), {}), "AttendanceReviewCard",
                          "approve");
        },
        [this](qint64 id, std::optional<QString> note) {
            fireAndForget(review(id, QStringLiteral("reject"), note.value_or(QString())),
                          "AttendanceReviewCard", "reject");
        },
        this);
    layout->addWidget(card_);
    connect(step_, &GuardedStep::busyChanged, card_, &ApprovalAttendanceCard::setBusy);
}

bool AttendanceReviewCard::isBusy() const {
    return decide_ ? rowBusy_ : step_->isBusy();
}

void AttendanceReviewCard::setDecider(ReviewHandler decide) {
    decide_ = std::move(decide);
}

void AttendanceReviewCard::showState(bool busy, bool decided) {
    rowBusy_ = busy;
    decided_ = decided;
    card_->setBusy(busy);
}

void AttendanceReviewCard::setItem(ApprovalAttendanceItem item) {
    const bool another = item.id != item_.id;
    item_ = std::move(item);
    if (another) {
        // A decision still running for the old item no longer reaches this card.
        step_->invalidate();
        decided_ = false;
        show();
    }
    card_->setItem(item_);
}

QCoro::Task<> AttendanceReviewCard::review(QString decision, QString note) {
    return reviewOf(QPointer<AttendanceReviewCard>(this), item_.id, std::move(decision),
                    std::move(note));
}

QCoro::Task<> AttendanceReviewCard::review(qint64 id, QString decision, QString note) {
    return reviewOf(QPointer<AttendanceReviewCard>(this), id, std::move(decision), std::move(note));
}

QCoro::Task<> AttendanceReviewCard::reviewOf(QPointer<AttendanceReviewCard> self, qint64 id,
                                             QString decision, QString note) {
    if (self && id != self->item_.id) {
        co_await reviewElsewhere(self, id, std::move(decision), std::move(note));
        co_return;
    }
    if (self && self->decide_) {
        if (self->decided_ || self->rowBusy_)
            co_return;
        // Busy at once: the row's own state reaches the card at the list's next bind.
        self->showState(true, false);
        const ReviewHandler decide = self->decide_;
        co_await decide(id, std::move(decision), std::move(note));
        co_return;
    }
    if (!self || self->decided_ || self->step_->isBusy() || !self->onReview_)
        co_return;
    const ReviewHandler handler = self->onReview_;
    // The page's snack bars outlive this card: a reload may replace it while the decision
    // runs, and its failure must still be seen.
    const QPointer<SnackBarHost> host(SnackBarHost::forWidget(self));
    const GuardedStep::Operation operation = [handler, id, decision, note, self,
                                              host]() -> QCoro::Task<> {
        try {
            co_await handler(id, decision, note);
        } catch (...) {
            showCurrentFailure(self, host);
            throw;
        }
    };
    const bool stored = co_await self->step_->run(
        operation, [](const std::exception& failure) { return ownFailureText(failure); });
    if (stored && self) {
        self->decided_ = true;
        self->hide();
    }
}

QCoro::Task<> AttendanceReviewCard::reviewElsewhere(QPointer<AttendanceReviewCard> self, qint64 id,
                                                    QString decision, QString note) {
    if (!self)
        co_return;
    // A list's model keeps that request's busy and decided state.
    if (self->decide_) {
        const ReviewHandler decide = self->decide_;
        co_await decide(id, std::move(decision), std::move(note));
        co_return;
    }
    if (!self->onReview_)
        co_return;
    const ReviewHandler handler = self->onReview_;
    const QPointer<SnackBarHost> host(SnackBarHost::forWidget(self));
    try {
        co_await handler(id, std::move(decision), std::move(note));
    } catch (...) {
        showCurrentFailure(self, host);
    }
}
