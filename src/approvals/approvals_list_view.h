#pragma once

#include "approvals/approvals_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ApprovalAttendanceCard;
class ApprovalDeviceCard;
class ApprovalProfileCard;
class KitListView;
template <class T>
class KitRecordModel;
class QLabel;
class QModelIndex;

// The body of the approvals center: the chosen section's cards in the server's order, or
// that section's empty text. Sections: 0 devices, 1 profile requests, 2 (and any other
// value) attendance requests. The cards decide nothing; they hand every decision on.
class ApprovalsListView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(qint64 id, const QString& action)> onDevice;
        std::function<void(qint64 id)> onApproveProfile;
        std::function<void(qint64 id, std::optional<QString> note)> onRejectProfile;
        std::function<void(qint64 id)> onApproveAttendance;
        std::function<void(qint64 id, std::optional<QString> note)> onRejectAttendance;
    };

    ApprovalsListView(int section, std::optional<ApprovalsData> data, bool busy,
                      Callbacks callbacks, QWidget* parent = nullptr);

    int section() const { return section_; }
    const std::optional<ApprovalsData>& data() const { return data_; }
    bool isBusy() const { return busy_; }

    // Each makes the cards of the section shown anew (only those on screen).
    void setSection(int section);
    void setData(std::optional<ApprovalsData> data);
    // Every card's decision buttons follow at once; the cards stay.
    void setBusy(bool busy);

    QList<ApprovalDeviceCard*> deviceCards() const;
    QList<ApprovalProfileCard*> profileCards() const;
    QList<ApprovalAttendanceCard*> attendanceCards() const;
    // The section's empty text while it has no items, else empty.
    QString emptyText() const;

    static QString emptyTextOf(int section);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One request of the section shown: which list of the data, and where in it.
    struct Row {
        int section = 0;
        qint64 id = 0;
        int item = 0;
    };

    // keepPlace: the same section reloaded keeps its scroll position.
    void rebuild(bool keepPlace);
    void placeEmptyGap();
    QWidget* makeCard(const QModelIndex& index, QWidget* parent);

    int section_;
    std::optional<ApprovalsData> data_;
    bool busy_;
    Callbacks callbacks_;

    KitListView* list_;
    KitRecordModel<Row>* rows_;
    QWidget* emptyGap_;
    QLabel* empty_;
};
