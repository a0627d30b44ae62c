/*
 * Shows an hour and a minute spin box on an overlay card and answers with the chosen time, or with
 * none on cancel or dismissal. The time is held nowhere but in the two boxes: shownTime() reads
 * them when Done is clicked and choose() passes the result on. Every way out runs through
 * finish(), which settles the answer before it closes the card and emits the signal. The static
 * functions go through one shared flow object.
 */
#include "design_system/time_picker.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_wheel_guard.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<TimePicker, TimePickerOptions, std::optional<QTime>>;

// One instance for open(), ask() and the answer functions, so an answer set beforehand is held by
// the same object that later opens the picker.
Flow& flow() {
    static Flow instance;
    return instance;
}

} // namespace

TwoDigitSpinBox::TwoDigitSpinBox(int maximum, QWidget* parent)
    : QSpinBox(parent) {
    setRange(0, maximum);
    // Stepping up from the maximum returns to 0 and stepping down from 0 goes to the maximum. The
    // boxes are not linked, so minutes going from 59 to 0 leave the hour as it is.
    setWrapping(true);
    setAlignment(Qt::AlignCenter);
    setLayoutDirection(Qt::LeftToRight);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Starts from the current font, so the family is kept and only size and weight change.
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    setFont(big);
    setMinimumWidth(96);
    takeWheelOnlyWithFocus(this);
}

// Changes the display only: 7 is shown as "07" while value() stays 7. The digits are 0 to 9 in
// every locale, because a plain %1 is not localised.
QString TwoDigitSpinBox::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

void TimePicker::setNextAnswer(std::optional<QTime> answer) {
    flow().setNextAnswer(answer);
}
void TimePicker::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<TimePickerOptions> TimePicker::lastOptions() {
    return flow().lastOptions();
}

TimePicker::TimePicker(QWidget* context, const TimePickerOptions& options)
    : GlassOverlay(context, Placement::Centre) {
    setObjectName(QStringLiteral("kitTimePicker"));
    if (options.direction)
        setLayoutDirection(*options.direction);
    setCardMaxWidth(340);

    QVBoxLayout* column = cardLayout();
    auto* title = new QLabel(options.title, card());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title);
    title->setVisible(!options.title.isEmpty());
    column->addWidget(title);

    // An invalid initial time, such as a default QTime, opens at 09:00. Without this its hour()
    // and minute() would be -1, which the boxes would clamp to 00:00.
    const QTime initial = options.initial.isValid() ? options.initial : QTime(9, 0);
    // Hours before minutes in every language.
    auto* clock = new QWidget(card());
    // Set on a widget of its own, so that only the clock row is fixed; the title and the buttons
    // keep the dialog's direction.
    clock->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(clock);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    row->addStretch(1);
    hour_ = new TwoDigitSpinBox(23, clock);
    hour_->setObjectName(QStringLiteral("kitTimePickerHour"));
    // Hour and minute are all that is taken from the initial time, so its seconds are lost even if
    // the user changes nothing.
    hour_->setValue(initial.hour());
    row->addWidget(hour_);
    auto* colon = new QLabel(QStringLiteral(":"), clock);
    QFont big = colon->font();
    big.setPixelSize(28);
    big.setBold(true);
    colon->setFont(big);
    row->addWidget(colon);
    minute_ = new TwoDigitSpinBox(59, clock);
    minute_->setObjectName(QStringLiteral("kitTimePickerMinute"));
    minute_->setValue(initial.minute());
    row->addWidget(minute_);
    row->addStretch(1);
    column->addWidget(clock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new KitButton(appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                            ButtonVariant::Text, {}, card());
    buttons->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    done_ = new KitButton(appTr(QStringLiteral("تم"), QStringLiteral("Done")),
                          ButtonVariant::Filled, {}, card());
    buttons->addWidget(done_);
    connect(done_, &QPushButton::clicked, this, [this] { choose(shownTime()); });
    KitMainAction::set(this, done_);
    column->addLayout(buttons);
}

// The box ranges of 0 to 23 and 0 to 59 mean that this is always a valid time.
QTime TimePicker::shownTime() const {
    return QTime(hour_->value(), minute_->value());
}

// An invalid time is ignored and the picker stays open. Rebuilding the time from hour and minute
// drops anything finer: 14:05:37 is answered as 14:05:00.
void TimePicker::choose(QTime time) {
    if (!time.isValid())
        return;
    finish(QTime(time.hour(), time.minute()));
}

void TimePicker::cancel() {
    finish(std::nullopt);
}

// Dismissal counts as cancelling, so whoever waits for the answer gets an empty one.
void TimePicker::onDismissed() {
    finish(std::nullopt);
}

// A false result from settle() ends the call before anything is closed or emitted. Otherwise the
// card is closed first, so handlers of answered() run after closeOverlay() has been called.
void TimePicker::finish(std::optional<QTime> answer) {
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}

TimePicker* TimePicker::open(QWidget* context, const TimePickerOptions& options,
                             std::function<void(std::optional<QTime>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

// The options come by value and are moved on, so the caller need not keep them while the task is
// pending.
QCoro::Task<std::optional<QTime>> TimePicker::ask(QWidget* context, TimePickerOptions options) {
    return flow().ask(context, std::move(options));
}
