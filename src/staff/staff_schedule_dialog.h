#pragma once

#include "design_system/kit_dialog_flow.h"
#include "design_system/kit_form.h"
#include "shared/json.h"
#include "staff/staff_detail_models.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class KitButton;
class KitTextField;
class QComboBox;
class QLabel;
class TimeField;
class TimeRangeFields;

struct StaffScheduleOptions {
    QString name;
    QList<StaffBranch> branches;
    // Stores the schedule and reloads the detail; fails with the call's failure.
    std::function<QCoro::Task<>(Json body)> submit;
};

// The form for a new weekly schedule of one employee. The answer is true after a stored
// schedule, none when closed otherwise.
class StaffScheduleDialog : public KitFormSheet {
    Q_OBJECT
public:
    static StaffScheduleDialog* open(QWidget* context, const StaffScheduleOptions& options,
                                     std::function<void(std::optional<bool>)> onAnswer = {});
    static QCoro::Task<std::optional<bool>> ask(QWidget* context, StaffScheduleOptions options);

    void pickTime(TimeField* field);
    void onDayToggled(int day, bool ticked);
    void submit();
    // The body a save would send now.
    Json body() const;

    std::optional<qint64> selectedBranchId() const { return selectedBranchId_; }
    QList<int> selectedDays() const;
    QComboBox* branchField() const { return branch_; }
    TimeField* startField() const { return start_; }
    TimeField* endField() const { return end_; }
    KitTextField* graceField() const { return grace_; }
    ChoiceChip* dayChip(int day) const { return chips_.value(day); }
    KitButton* saveButton() const { return save_; }

private:
    friend class KitDialogFlow<StaffScheduleDialog, StaffScheduleOptions, std::optional<bool>>;
    StaffScheduleDialog(QWidget* context, const StaffScheduleOptions& options);
    ~StaffScheduleDialog() override = default;
    void render() override;

    StaffScheduleOptions options_;
    std::optional<qint64> selectedBranchId_;
    QSet<int> days_{0, 1, 2, 3, 4};

    QComboBox* branch_ = nullptr;
    TimeRangeFields* times_;
    TimeField* start_;
    TimeField* end_;
    KitTextField* grace_;
    QList<ChoiceChip*> chips_;
    KitButton* save_;
};
