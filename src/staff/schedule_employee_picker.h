#pragma once

#include "staff/staff_schedule_models.h"

#include <QList>
#include <QWidget>

class ChoiceChip;
class KitButton;
class KitTextField;
class QCheckBox;
class QLabel;
class QVBoxLayout;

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
    QList<QCheckBox*> boxes() const { return boxes_; }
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
    void rebuild();
    void retranslate();

    QList<EligibleScheduleEmployee> employees_;
    QList<qint64> selected_;
    QString search_text_;
    bool onlyWithoutShift_ = false;

    QLabel* heading_;
    KitTextField* search_;
    ChoiceChip* withoutShift_;
    KitButton* selectVisible_;
    KitButton* clear_;
    QWidget* box_;
    QVBoxLayout* rows_;
    QLabel* empty_;
    QList<QCheckBox*> boxes_;
};
