#pragma once

#include "approvals/approvals_records.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class ApprovalAttendanceCard;
class GuardedStep;

// An attendance request card with its decision: approve or reject goes to the owner's
// review callback; a failure shows in a snack bar, a success hides the card for good. The
// busy and decided states belong to the item shown: another item starts afresh.
class AttendanceReviewCard : public QWidget {
    Q_OBJECT
public:
    // (item id, "approve" or "reject", the note or empty); completes when the decision is
    // stored, fails with the call's failure.
    using ReviewHandler = std::function<QCoro::Task<>(qint64 id, QString decision, QString note)>;

    AttendanceReviewCard(ApprovalAttendanceItem item, ReviewHandler onReview,
                         QWidget* parent = nullptr);

    const ApprovalAttendanceItem& item() const { return item_; }
    void setItem(ApprovalAttendanceItem item);
    bool isBusy() const;
    bool isDecided() const { return decided_; }
    ApprovalAttendanceCard* card() const { return card_; }

    // Ignored while busy or once decided. Completes when the decision has ended.
    QCoro::Task<> review(QString decision, QString note = {});
    // The same for the request `id`, which the card may no longer show (a reject dialog
    // answered after a list gave the card another request): the decision goes to that request.
    QCoro::Task<> review(qint64 id, QString decision, QString note);

    // A card of a list whose model keeps the busy and decided state by item: review() hands
    // the decision to `decide`, and showState() shows what the row says.
    void setDecider(ReviewHandler decide);
    void showState(bool busy, bool decided);

private:
    static QCoro::Task<> reviewOf(QPointer<AttendanceReviewCard> self, qint64 id, QString decision,
                                  QString note);
    // A decision on a request the card no longer shows: none of the card's state is its own.
    static QCoro::Task<> reviewElsewhere(QPointer<AttendanceReviewCard> self, qint64 id,
                                         QString decision, QString note);

    ApprovalAttendanceItem item_;
    ReviewHandler onReview_;
    GuardedStep* step_;
    ApprovalAttendanceCard* card_;
    bool decided_ = false;
    ReviewHandler decide_;
    bool rowBusy_ = false;
};
