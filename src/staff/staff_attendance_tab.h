#pragma once

#include "staff/staff_detail_models.h"

#include <QList>
#include <QWidget>

class QLabel;

// The employee's attendance days with their location reviews, as the staff detail hands them over;
// a plain notice until the tab lands.
class StaffAttendanceTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffAttendanceTab(QList<StaffAttendanceItem> attendance, QWidget* parent = nullptr);
    const QList<StaffAttendanceItem>& days() const { return attendance_; }

private:
    QList<StaffAttendanceItem> attendance_;
};
