#pragma once

#include "design_system/glass_card.h"
#include "employee/employee_overview.h"

#include <QLabel>
#include <QString>

class ElidedLabel;
class StatusPill;

// The lateness line of a shift: the server's "late_minutes" as it came, never worked out on
// the device. Nothing for 0 or less. Chooses between Arabic and English by `arabic` alone.
class ShiftLateness : public QLabel {
    Q_OBJECT
public:
    ShiftLateness(qint64 minutes, bool arabic, QWidget* parent = nullptr);

    // "متأخر 12 دقيقة" / "12 min late"; empty for 0 or less.
    static QString textFor(qint64 minutes, bool arabic);
    qint64 minutes() const { return minutes_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColor();

    qint64 minutes_;
};

// One shift of today: branch and status chip, the work date with its times, the clock-in and
// the lateness. Texts choose between Arabic and English by `arabic` alone.
class ShiftCard : public GlassCard {
    Q_OBJECT
public:
    ShiftCard(EmployeeShift shift, bool arabic, QWidget* parent = nullptr);

    // The work date, then " · " and the time range when there is one.
    static QString dateLine(const EmployeeShift& shift, bool arabic);
    // "تسجيل الحضور: " / "Clock in: " and the time; empty without a clock-in.
    static QString clockInLine(const EmployeeShift& shift, bool arabic);

    const EmployeeShift& shift() const { return shift_; }
    ElidedLabel* branchLabel() const { return branch_; }
    StatusPill* statusChip() const { return status_; }
    QLabel* dateLabel() const { return date_; }
    // None without a clock-in.
    QLabel* clockInLabel() const { return clockIn_; }
    // None for 0 or fewer late minutes.
    ShiftLateness* lateness() const { return lateness_; }

private:
    EmployeeShift shift_;
    ElidedLabel* branch_;
    StatusPill* status_;
    QLabel* date_;
    QLabel* clockIn_ = nullptr;
    ShiftLateness* lateness_ = nullptr;
};
