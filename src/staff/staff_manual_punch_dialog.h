#pragma once

#include "design_system/kit_dialog_flow.h"
#include "design_system/kit_form.h"
#include "shared/json.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class KitTextField;
class QLabel;
class QPlainTextEdit;
class TimeField;
class TimeRangeFields;

struct StaffManualPunchOptions {
    QString name;
    // Stores the payload and reloads the detail; fails with the call's failure.
    std::function<QCoro::Task<>(Json payload)> submit;
    // Today by the local clock; injectable for tests.
    std::function<QDate()> today;
};

// Records or corrects one day's clock-in and clock-out for an employee, with a reason. The
// answer is true after a stored entry, none when closed otherwise.
class StaffManualPunchDialog : public KitFormSheet {
    Q_OBJECT
public:
    static StaffManualPunchDialog* open(QWidget* context, const StaffManualPunchOptions& options,
                                        std::function<void(std::optional<bool>)> onAnswer = {});
    static QCoro::Task<std::optional<bool>> ask(QWidget* context, StaffManualPunchOptions options);

    void pickDate();
    void pickTime(TimeField* field);
    void submit();
    QString titleText() const;
    QString employeeText() const;

    KitTextField* dateField() const { return date_; }
    TimeField* clockInField() const { return clockIn_; }
    TimeField* clockOutField() const { return clockOut_; }
    QPlainTextEdit* reasonField() const { return reason_; }
    KitButton* commitButton() const { return commit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class KitDialogFlow<StaffManualPunchDialog, StaffManualPunchOptions,
                               std::optional<bool>>;
    StaffManualPunchDialog(QWidget* context, const StaffManualPunchOptions& options);
    ~StaffManualPunchDialog() override = default;
    void render() override;
    QDate today() const;

    StaffManualPunchOptions options_;

    KitTextField* date_ = nullptr;
    TimeRangeFields* times_;
    TimeField* clockIn_;
    TimeField* clockOut_;
    QPlainTextEdit* reason_;
    KitButton* commit_;
};
