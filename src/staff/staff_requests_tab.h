#pragma once

#include "staff/staff_detail_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class KitButton;
class KitListView;
class QLabel;
class QVBoxLayout;

template <class T>
class KitRecordModel;

// One line of the requests list: a heading, or a request card with its decision's state.
struct StaffRequestRow {
    QString key;
    bool heading = false;
    bool spaced = false; // a heading under an earlier group
    qint64 id = 0;
    bool attendanceRequest = false;
    QString title;
    QString subtitle;
    QString status;
    bool reviewing = false;

    bool operator==(const StaffRequestRow&) const = default;
};

// The employee's shift and leave requests and profile-change requests; pending ones carry
// approve and reject with a review note. While a decision runs its card's buttons are off;
// a failed one says why in a snack bar and turns them on again.
class StaffRequestsTab : public QWidget {
    Q_OBJECT
public:
    // (id, "approve" or "reject", the trimmed note); completes after the decision is stored and
    // the detail reloaded, fails with the call's failure.
    using ReviewOperation = std::function<QCoro::Task<>(qint64 id, QString decision, QString note)>;

    StaffRequestsTab(QList<StaffRequestItem> requests,
                     QList<StaffProfileRequestItem> profileRequests,
                     ReviewOperation reviewRequest = {}, ReviewOperation reviewProfile = {},
                     QWidget* parent = nullptr);
    // The requests as a reload brings them.
    void setRequests(QList<StaffRequestItem> requests,
                     QList<StaffProfileRequestItem> profileRequests);
    const QList<StaffRequestItem>& requests() const { return requests_; }
    const QList<StaffProfileRequestItem>& profileRequests() const { return profileRequests_; }

    // Asks for the note and sends the decision; nothing while that card's decision runs.
    QCoro::Task<> handleReview(qint64 id, bool attendanceRequest, QString decision);

    // The headings, titles, subtitles and tags in the order shown.
    QStringList headings() const;
    QWidget* card(qint64 id, bool attendanceRequest) const;
    KitButton* approveButton(qint64 id, bool attendanceRequest) const;
    KitButton* rejectButton(qint64 id, bool attendanceRequest) const;
    bool isReviewing(qint64 id, bool attendanceRequest) const;
    KitListView* list() const { return list_; }

private:
    static qint64 keyOf(qint64 id, bool attendanceRequest) {
        return attendanceRequest ? id : -id - 1;
    }
    static QString rowKey(qint64 key) { return QStringLiteral("q") + QString::number(key); }
    static QCoro::Task<> handleReviewOf(QPointer<StaffRequestsTab> self, qint64 id,
                                        bool attendanceRequest, QString decision);
    void fillCard(QWidget* holder, const StaffRequestRow& row);
    void setReviewing(qint64 key, bool busy);
    void showRequests();

    QList<StaffRequestItem> requests_;
    QList<StaffProfileRequestItem> profileRequests_;
    ReviewOperation reviewRequest_;
    ReviewOperation reviewProfile_;
    QSet<qint64> reviewing_;
    KitRecordModel<StaffRequestRow>* rows_;
    KitListView* list_;
    QWidget* empty_;
};
