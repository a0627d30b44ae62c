#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QSpinBox>
#include <QTime>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;

struct TimePickerOptions {
    QTime initial; // invalid: 09:00
    QString title;
    // None follows the widget that opens the picker.
    std::optional<Qt::LayoutDirection> direction;
};

// An hour from 00 to 23 and a minute from 00 to 59, always two digits and always left to
// right (a clock never mirrors). Up and Down, the wheel and typing change them; each wraps.
class TwoDigitSpinBox : public QSpinBox {
    Q_OBJECT
public:
    TwoDigitSpinBox(int maximum, QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
};

// A 24-hour time of day over the window, with Cancel and Done. The answer is the chosen time,
// or none when the picker is closed without one (Cancel, a tap outside, Escape, the opener
// going away).
class TimePicker : public GlassOverlay {
    Q_OBJECT
public:
    static TimePicker* open(QWidget* context, const TimePickerOptions& options,
                            std::function<void(std::optional<QTime>)> onAnswer = {});
    static QCoro::Task<std::optional<QTime>> ask(QWidget* context, TimePickerOptions options);

    // Test hooks: the next pickers answer these at once, without showing.
    static void setNextAnswer(std::optional<QTime> answer);
    static void clearNextAnswers();
    static std::optional<TimePickerOptions> lastOptions();

    QFuture<std::optional<QTime>> answer() const { return answer_.future(); }
    // The time the two fields show now.
    QTime shownTime() const;
    void choose(QTime time);
    void cancel();
    QSpinBox* hourBox() const { return hour_; }
    QSpinBox* minuteBox() const { return minute_; }
    KitButton* doneButton() const { return done_; }
    KitButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void answered(std::optional<QTime> answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<TimePicker, TimePickerOptions, std::optional<QTime>>;
    TimePicker(QWidget* context, const TimePickerOptions& options);
    ~TimePicker() override = default;
    void finish(std::optional<QTime> answer);

    KitAnswerPromise<std::optional<QTime>> answer_;
    TwoDigitSpinBox* hour_;
    TwoDigitSpinBox* minute_;
    KitButton* done_;
    KitButton* cancel_;
};
