#pragma once

#include "staff/staff_detail_models.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

class KitButton;
class KitListView;
class QLabel;
class QVBoxLayout;

template <class T>
class KitRecordModel;

// One schedule of the list with whether its toggle still runs.
struct StaffScheduleRow {
    StaffScheduleItem item;
    bool toggling = false;

    bool operator==(const StaffScheduleRow&) const = default;
};

// The employee's weekly schedules with a pause or activate button each, and the way into the
// form for a new one. A schedule whose toggle is running has its button disabled, so a double
// press cannot flip it twice.
class StaffSchedulesTab : public QWidget {
    Q_OBJECT
public:
    StaffSchedulesTab(QList<StaffScheduleItem> schedules, std::function<void()> onAdd = {},
                      std::function<void(qint64)> onToggle = {}, QList<qint64> toggling = {},
                      QWidget* parent = nullptr);
    const QList<StaffScheduleItem>& schedules() const { return schedules_; }
    // The schedules as a reload brings them; `toggling` are those whose toggle still runs.
    void setSchedules(QList<StaffScheduleItem> schedules, QList<qint64> toggling = {});

    // "Every day" for seven entries, "Unspecified" for none, else the Arabic short names.
    static QString formatDays(const QList<int>& days);

    KitButton* addButton() const { return add_; }
    KitButton* toggleButton(qint64 scheduleId) const;
    // Disables or enables one schedule's toggle button.
    void setToggleBusy(qint64 scheduleId, bool busy);
    QString badgeText(qint64 scheduleId) const;
    QString emptyText() const;
    KitListView* list() const { return list_; }

private:
    void fillCard(QWidget* holder, const StaffScheduleRow& row);
    QWidget* cardOf(qint64 scheduleId) const;

    QList<StaffScheduleItem> schedules_;
    std::function<void(qint64)> onToggle_;
    KitRecordModel<StaffScheduleRow>* rows_;
    KitListView* list_;
    KitButton* add_;
    QLabel* empty_;
    // What each card holder shows, so a change of the toggle's state keeps the card.
    QHash<QWidget*, StaffScheduleItem> shown_;
};
