#pragma once

#include "staff/staff_schedule_models.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

class ChoiceChip;
class KitButton;
class KitFilterModel;
class KitListView;
class KitTextField;
class QCheckBox;
class QLabel;
template <class T>
class KitRecordModel;

// One employee of the picker with whether it is ticked; the tick lives here, not in a card.
struct SchedulePickRow {
    EligibleScheduleEmployee employee;
    bool selected = false;
};

// The schedule editor's choice of employees: a search, a "No shift" switch that hides those
// who already have an active schedule, a tick per employee, Select visible and Clear. The
// selection keeps the order ids were added in and holds ids the list does not show (hidden
// by the search or the switch, or not offered at all) until Clear.
class ScheduleEmployeePicker : public QWidget {
    Q_OBJECT
public:
    ScheduleEmployeePicker(QList<EligibleScheduleEmployee> employees, QList<qint64> preselected,
                           QWidget* parent = nullptr);

    QList<qint64> selectedIds() const { return selected_; }
    bool isSelected(qint64 id) const { return selected_.contains(id); }
    void setSelected(qint64 id, bool selected);
    void setSearchText(const QString& text);
    void setOnlyWithoutShift(bool on);
    void selectVisible();
    void clearSelection();
    // The employees shown now, in list order.
    QList<qint64> visibleIds() const;
    QString headingText() const;
    QLabel* emptyNote() const { return empty_; }
    // The ticks of the rows that have a card now (those on screen), in list order.
    QList<QCheckBox*> boxes() const;
    KitListView* list() const { return list_; }
    KitTextField* searchField() const { return search_; }
    ChoiceChip* withoutShiftChip() const { return withoutShift_; }
    KitButton* selectVisibleButton() const { return selectVisible_; }
    KitButton* clearButton() const { return clear_; }

Q_SIGNALS:
    void selectionChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool isVisibleEmployee(const EligibleScheduleEmployee& employee) const;
    void refilter();
    void syncSelection();
    void updateHeading();
    void bindRow(QWidget* card, const QModelIndex& index);
    void fitHeight();
    void retranslate();

    QList<qint64> selected_;
    QString search_text_;
    bool onlyWithoutShift_ = false;

    QLabel* heading_;
    KitTextField* search_;
    ChoiceChip* withoutShift_;
    KitButton* selectVisible_;
    KitButton* clear_;
    KitRecordModel<SchedulePickRow>* rows_;
    KitFilterModel* visible_;
    KitListView* list_;
    QLabel* empty_;
};
