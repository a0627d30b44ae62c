#pragma once

#include "staff/staff_detail_models.h"

#include <QList>
#include <QWidget>

class QLabel;

// The employee's weekly schedules, as the staff detail hands them over; a plain notice until the
// tab lands.
class StaffSchedulesTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffSchedulesTab(QList<StaffScheduleItem> schedules, QWidget* parent = nullptr);
    const QList<StaffScheduleItem>& schedules() const { return schedules_; }

private:
    QList<StaffScheduleItem> schedules_;
};
