#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QDate>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class QCalendarWidget;
class QLabel;

struct DatePickerOptions {
    QDate initial;
    QDate first;   // the earliest day that can be picked
    QDate last;    // the latest day that can be picked
    QString title; // also the help text above the calendar
    // Button labels; empty: the kit's "Cancel" and "Done".
    QString cancelText;
    QString doneText;
    // None follows the widget that opens the picker.
    std::optional<Qt::LayoutDirection> direction;
};

// A calendar of one month at a time over the window, with Cancel and Done. The answer is the
// chosen day (inside first … last), or none when the picker is closed without one (Cancel, a
// tap outside, Escape, the opener going away). The initial day is clamped into the range.
class DatePicker : public GlassOverlay {
    Q_OBJECT
public:
    static DatePicker* open(QWidget* context, const DatePickerOptions& options,
                            std::function<void(std::optional<QDate>)> onAnswer = {});
    static QCoro::Task<std::optional<QDate>> ask(QWidget* context, DatePickerOptions options);

    // Test hooks: the next pickers answer these at once, without showing.
    static void setNextAnswer(std::optional<QDate> answer);
    static void clearNextAnswers();
    static std::optional<DatePickerOptions> lastOptions();

    QFuture<std::optional<QDate>> answer() const { return answer_.future(); }
    // Picks `day` when it is inside the range; otherwise nothing happens.
    void choose(QDate day);
    void cancel();
    QCalendarWidget* calendar() const { return calendar_; }
    KitButton* doneButton() const { return done_; }
    KitButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void answered(std::optional<QDate> answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<DatePicker, DatePickerOptions, std::optional<QDate>>;
    DatePicker(QWidget* context, const DatePickerOptions& options);
    ~DatePicker() override = default;
    void finish(std::optional<QDate> answer);

    QDate first_;
    QDate last_;
    KitAnswerPromise<std::optional<QDate>> answer_;
    QCalendarWidget* calendar_;
    KitButton* done_;
    KitButton* cancel_;
};
