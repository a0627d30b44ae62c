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
class QLabel;
class QScrollArea;
class QVBoxLayout;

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

    // Each rebuilds the cards of the section shown.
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
    // keepPlace: the same section reloaded keeps its scroll position.
    void rebuild(bool keepPlace);
    void placeEmptyGap();

    int section_;
    std::optional<ApprovalsData> data_;
    bool busy_;
    Callbacks callbacks_;

    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    QPointer<QWidget> emptyGap_;
    QPointer<QLabel> empty_;
};
