#pragma once

#include "design_system/kit_dialog_flow.h"
#include "shared/json.h"
#include "staff/staff_schedule_models.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class KitButton;
class KitDropdown;
class KitTextField;
class QLabel;
class ScheduleEmployeePicker;
class TimeField;
class TimeRangeFields;

struct StaffScheduleEditorOptions {
    QList<ScheduleBranchOption> branches;
    QList<EligibleScheduleEmployee> eligibleEmployees;
    QString today;     // YYYY-MM-DD
    QString defaultTo; // YYYY-MM-DD
    // None: a new definition for the chosen employees; set: a change of this one.
    std::optional<StaffScheduleDefinition> existing;
    QList<qint64> preselectedUserIds;
    // Stores the body; completes when the service has it, or fails with its refusal.
    std::function<QCoro::Task<>(Json body)> submit;
    // The current local date and time (the date pickers' range); none: the system clock.
    std::function<QDateTime()> now;
};

// One recurring shift: branch, period, work days and hours, grace and early minutes, late
// policy and state, for every chosen employee (create) or for one definition from an
// effective date on (edit). The answer is true after a save, false from Cancel, the close
// button or a dismissal.
class StaffScheduleEditorDialog : public GlassOverlay {
    Q_OBJECT
public:
    static StaffScheduleEditorDialog* open(QWidget* context,
                                           const StaffScheduleEditorOptions& options,
                                           std::function<void(bool)> onAnswer = {});
    static QCoro::Task<bool> ask(QWidget* context, StaffScheduleEditorOptions options);

    static void setNextAnswer(bool answer);
    static void clearNextAnswers();
    static std::optional<StaffScheduleEditorOptions> lastOptions();

    QFuture<bool> answer() const { return answer_.future(); }

    bool isEditing() const { return options_.existing.has_value(); }
    // The body a save would send now, without the checks.
    Json body() const;
    void submit();
    void close();
    void onBranchChanged(std::optional<qint64> branchId);
    void pickDate(TimeField* field, std::optional<QDate> minDate);
    void pickTime(TimeField* field);
    void toggleDay(int day, bool on);

    bool isBusy() const { return busy_; }
    QString errorText() const { return error_; }
    std::optional<qint64> branchId() const { return branchId_; }
    QList<int> selectedDays() const;
    QString latePolicy() const { return latePolicy_; }
    QString stateValue() const { return state_; }
    QString titleText() const;

    ScheduleEmployeePicker* picker() const { return picker_; }
    KitDropdown* branchBox() const { return branch_; }
    TimeField* fromField() const { return from_; }
    TimeField* toField() const { return to_; }
    TimeField* startField() const { return start_; }
    TimeField* endField() const { return end_; }
    TimeField* effectiveFromField() const { return effective_; }
    KitTextField* graceField() const { return grace_; }
    KitTextField* earlyField() const { return early_; }
    KitDropdown* lateBox() const { return late_; }
    KitDropdown* stateBox() const { return stateBox_; }
    QList<ChoiceChip*> dayChips() const { return dayChips_; }
    KitButton* saveButton() const { return save_; }
    KitButton* cancelButton() const { return cancel_; }
    QWidget* closeButton() const { return closeButton_; }

Q_SIGNALS:
    void answered(bool answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<StaffScheduleEditorDialog, StaffScheduleEditorOptions, bool>;
    StaffScheduleEditorDialog(QWidget* context, const StaffScheduleEditorOptions& options);
    ~StaffScheduleEditorDialog() override = default;
    void finish(bool answer);
    void render();
    QDateTime now() const;

    StaffScheduleEditorOptions options_;
    KitAnswerPromise<bool> answer_;
    std::optional<qint64> branchId_;
    QString latePolicy_;
    QString state_;
    QList<bool> days_;
    bool busy_ = false;
    QString error_;

    QLabel* title_;
    QWidget* closeButton_;
    QLabel* errorBox_;
    ScheduleEmployeePicker* picker_ = nullptr;
    KitDropdown* branch_;
    TimeField* from_;
    TimeField* to_;
    TimeRangeFields* hours_;
    TimeField* start_;
    TimeField* end_;
    TimeField* effective_ = nullptr;
    KitTextField* grace_;
    KitTextField* early_;
    KitDropdown* late_;
    KitDropdown* stateBox_;
    QList<ChoiceChip*> dayChips_;
    KitButton* cancel_;
    KitButton* save_;
};
