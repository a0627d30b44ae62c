#pragma once

#include "approvals/attendance_review_card.h"
#include "staff/staff_detail_models.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class KitButton;
class QLabel;
class QVBoxLayout;
class StatusPill;

// True when the day's status says the employee was absent ("غياب", or "absent" in any case).
bool isAbsentDay(const StaffAttendanceItem& day);

// One working day: date and status tag, branch and lateness, and the day's times.
class StaffAttendanceCard : public QWidget {
    Q_OBJECT
public:
    explicit StaffAttendanceCard(StaffAttendanceItem day, QWidget* parent = nullptr);

    // The tag's colour for a status; the tests are case-sensitive, the first that holds wins.
    static QColor statusColor(const QString& status);

    const StaffAttendanceItem& day() const { return day_; }
    QString iconName() const { return iconName_; }
    StatusPill* tag() const { return tag_; }
    QString inText() const;
    QString outText() const;
    QColor inColor() const { return inColor_; }
    QColor outColor() const { return outColor_; }
    // The red line of an absent day; empty otherwise.
    QString absentText() const;

private:
    StaffAttendanceItem day_;
    QString iconName_;
    StatusPill* tag_;
    QLabel* in_ = nullptr;
    QLabel* out_ = nullptr;
    QLabel* absent_ = nullptr;
    QColor inColor_;
    QColor outColor_;
};

// The employee's attendance days with four counters, each day's location reviews under it,
// and the way into the manual punch form. Review cards are kept by review id, so a rebuilt
// tab that takes over the previous one's cards keeps a running decision's busy state.
class StaffAttendanceTab : public QWidget {
    Q_OBJECT
public:
    StaffAttendanceTab(QList<StaffAttendanceItem> attendance, std::function<void()> onManualPunch,
                       AttendanceReviewCard::ReviewHandler onReview,
                       StaffAttendanceTab* previous = nullptr, QWidget* parent = nullptr);
    const QList<StaffAttendanceItem>& days() const { return attendance_; }
    // The days as a reload brings them; a review card whose decision runs stays as it is.
    void setAttendance(QList<StaffAttendanceItem> attendance);

    int shiftsCount() const { return attendance_.size(); }
    int presentCount() const;
    int latesCount() const;
    int absentCount() const;
    QString counterText(int index) const;
    QString emptyText() const;
    KitButton* manualPunchButton() const { return manual_; }
    QList<StaffAttendanceCard*> cards() const;
    AttendanceReviewCard* reviewCard(qint64 reviewId) const;

private:
    // Fills the days and counters, taking review cards over from `previous`.
    void showDays(StaffAttendanceTab* previous);

    QList<StaffAttendanceItem> attendance_;
    std::function<void()> onManualPunch_;
    AttendanceReviewCard::ReviewHandler onReview_;
    QVBoxLayout* column_;
    QWidget* days_ = nullptr;
    KitButton* manual_;
    QList<QLabel*> counters_;
    QLabel* empty_ = nullptr;
    QHash<qint64, QPointer<AttendanceReviewCard>> reviews_;
};
