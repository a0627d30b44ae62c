#pragma once

#include "attendance/team/team_attendance_api.h"
#include "design_system/kit_dialog_flow.h"
#include "design_system/time_range_fields.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class KitTextField;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class ProgressRing;

// The clock time HH:MM in the business time UTC+03:00 of an ISO-8601 date-time (one without
// a zone is local time); none for a missing, blank or unreadable text. The date is dropped.
std::optional<QString> toBaghdadHhMm(const std::optional<QString>& text);

struct TeamManualPunchOptions {
    TeamAttendanceShift shift;
    // Stores the body; completes when the service has it, or fails.
    std::function<QCoro::Task<>(Json body)> onSave;
    std::optional<Qt::LayoutDirection> direction;
};

// Records a check-in, and optionally a check-out, for a team member's shift, or corrects the
// recorded times, always with a reason. Times are shown and sent as clock times in the
// business time UTC+03:00 on the shift's day, whatever the machine's zone. The answer is true
// after a save, false from Cancel or the close button, none when dismissed otherwise.
class TeamManualPunchDialog : public GlassOverlay {
    Q_OBJECT
public:
    static TeamManualPunchDialog* open(QWidget* context, const TeamManualPunchOptions& options,
                                       std::function<void(std::optional<bool>)> onAnswer = {});
    static QCoro::Task<std::optional<bool>> ask(QWidget* context, TeamManualPunchOptions options);

    static void setNextAnswer(std::optional<bool> answer);
    static void clearNextAnswers();
    static std::optional<TeamManualPunchOptions> lastOptions();

    QFuture<std::optional<bool>> answer() const { return answer_.future(); }

    // The body Submit would send now (the fields as they are), without checking them.
    Json body() const;
    // Checks the fields and saves; an error shows in the dialog.
    void submit();
    void close(); // the close button and Cancel: false
    bool isSaving() const { return saving_; }
    bool stillOnDuty() const;
    void setStillOnDuty(bool onDuty);
    QString errorText() const;

    QString titleText() const;
    QString subtitleText() const;
    TimeField* clockInField() const { return clockIn_; }
    TimeField* clockOutField() const { return clockOut_; }
    QCheckBox* onDutySwitch() const { return onDuty_; }
    QPlainTextEdit* reasonField() const { return reason_; }
    KitButton* saveButton() const { return save_; }
    KitButton* cancelButton() const { return cancel_; }
    QWidget* closeButton() const { return closeButton_; }

Q_SIGNALS:
    void answered(std::optional<bool> answer);

protected:
    void onDismissed() override;
    void changeEvent(QEvent* event) override;

private:
    friend class KitDialogFlow<TeamManualPunchDialog, TeamManualPunchOptions, std::optional<bool>>;
    TeamManualPunchDialog(QWidget* context, const TeamManualPunchOptions& options);
    ~TeamManualPunchDialog() override = default;
    void finish(std::optional<bool> answer);
    void setError(const QString& error);
    void render();

    TeamAttendanceShift shift_;
    std::function<QCoro::Task<>(Json)> onSave_;
    KitAnswerPromise<std::optional<bool>> answer_;
    bool saving_ = false;
    QString error_;

    QLabel* title_;
    QLabel* subtitle_;
    QWidget* closeButton_;
    QLabel* errorBox_;
    TimeRangeFields* times_;
    TimeField* clockIn_;
    TimeField* clockOut_;
    QCheckBox* onDuty_;
    QPlainTextEdit* reason_;
    KitButton* cancel_;
    KitButton* save_;
};
