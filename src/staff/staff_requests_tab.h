#pragma once

#include "staff/staff_detail_models.h"

#include <QList>
#include <QWidget>

// The employee's shift and leave requests and profile-change requests, as the staff detail
// hands them over; a plain notice until the tab lands.
class StaffRequestsTab : public QWidget {
    Q_OBJECT
public:
    StaffRequestsTab(QList<StaffRequestItem> requests,
                     QList<StaffProfileRequestItem> profileRequests, QWidget* parent = nullptr);
    const QList<StaffRequestItem>& requests() const { return requests_; }
    const QList<StaffProfileRequestItem>& profileRequests() const { return profileRequests_; }

private:
    QList<StaffRequestItem> requests_;
    QList<StaffProfileRequestItem> profileRequests_;
};
