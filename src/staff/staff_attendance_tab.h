#pragma once

#include "approvals/attendance_review_card.h"
#include "staff/staff_detail_models.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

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

// One line of the attendance list: a day, or one of its location reviews with the state of
// its decision (kept here by review id, so a reload or a scroll keeps a running decision).
struct StaffAttendanceRow {
    QString key;
    StaffAttendanceItem day;
    std::optional<ApprovalAttendanceItem> review;
    bool busy = false;
    bool decided = false;

    bool operator==(const StaffAttendanceRow&) const = default;
};

template <class T>
class KitRecordModel;
class KitFilterModel;
class KitListView;

// The employee's attendance days with four counters, each day's location reviews under it,
// and the way into the manual punch form. The days scroll as one list under the counters;
// only the days on screen have cards.
class StaffAttendanceTab : public QWidget {
    Q_OBJECT
public:
    StaffAttendanceTab(QList<StaffAttendanceItem> attendance, std::function<void()> onManualPunch,
                       AttendanceReviewCard::ReviewHandler onReview,
                       StaffAttendanceTab* previous = nullptr, QWidget* parent = nullptr);
    const QList<StaffAttendanceItem>& days() const { return attendance_; }
    // The days as a reload brings them; a review whose decision runs stays as it is.
    void setAttendance(QList<StaffAttendanceItem> attendance);

    int shiftsCount() const { return attendance_.size(); }
    int presentCount() const;
    int latesCount() const;
    int absentCount() const;
    QString counterText(int index) const;
    QString emptyText() const;
    KitButton* manualPunchButton() const { return manual_; }
    // The day cards built for the rows on screen, in order.
    QList<StaffAttendanceCard*> cards() const;
    AttendanceReviewCard* reviewCard(qint64 reviewId) const;
    KitListView* list() const { return list_; }

private:
    // Fills the days and counters, keeping each review's decision state from `previous`.
    void showDays(const StaffAttendanceTab* previous);
    static QCoro::Task<> decide(QPointer<StaffAttendanceTab> self, qint64 id, QString decision,
                                QString note);

    QList<StaffAttendanceItem> attendance_;
    std::function<void()> onManualPunch_;
    AttendanceReviewCard::ReviewHandler onReview_;
    KitRecordModel<StaffAttendanceRow>* rows_;
    KitFilterModel* shown_;
    KitListView* list_;
    KitButton* manual_;
    QList<QLabel*> counters_;
    QLabel* empty_ = nullptr;
};
