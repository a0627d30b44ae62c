/*
 * Shows the form for entering or correcting one shift's check-in and check-out, and turns it into
 * the JSON body to save. The static entry points hand over to a shared flow object, while the
 * constructor builds the widgets and fills in the starting times once. From then on render()
 * derives texts, captions and enabled states from error_, saving_ and the on-duty box, so a change
 * to any of them must be followed by a call to it. submit() checks the fields and starts the save;
 * success, Cancel, the close button and dismissal all end in finish().
 */
#include "attendance/team/team_manual_punch_dialog.h"

#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_form.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include "design_system/glass_card.h"
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<TeamManualPunchDialog, TeamManualPunchOptions, std::optional<bool>>;

// The static methods all go through this one object, built on the first call, so an answer set
// with setNextAnswer() lands in the same flow that open() and ask() use.
Flow& flow() {
    static Flow instance;
    return instance;
}

// A fixed offset, 10800 seconds, so the conversion needs no time zone data from the machine.
constexpr int kBusinessOffsetSeconds = 3 * 3600;

} // namespace

// An empty result lets the caller choose its own fallback, as the constructor does with planned
// times and fixed defaults.
std::optional<QString> toBaghdadHhMm(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text->trimmed());
    if (!parsed)
        return std::nullopt;
    const QDateTime instant = parsed->toDateTime();
    if (!instant.isValid())
        return std::nullopt;
    // The step through UTC comes first because time() reads the clock in the value's own zone;
    // without it the machine's or the text's offset would be counted as well. 06:15 UTC gives
    // 09:15, and 22:30 UTC gives 01:30, with the move to the next day lost.
    const QTime business = instant.toUTC().addSecs(kBusinessOffsetSeconds).time();
    return clockText(business);
}

void TeamManualPunchDialog::setNextAnswer(std::optional<bool> answer) {
    flow().setNextAnswer(answer);
}
void TeamManualPunchDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<TeamManualPunchOptions> TeamManualPunchDialog::lastOptions() {
    return flow().lastOptions();
}

TeamManualPunchDialog*
TeamManualPunchDialog::open(QWidget* context, const TeamManualPunchOptions& options,
                            std::function<void(std::optional<bool>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

QCoro::Task<std::optional<bool>> TeamManualPunchDialog::ask(QWidget* context,
                                                            TeamManualPunchOptions options) {
    return flow().ask(context, std::move(options));
}

// Copies the shift and the save callback, so the caller's options need not outlive the call. The
// pointer members have no initial values, so nothing may call render() until all the widgets below
// exist.
TeamManualPunchDialog::TeamManualPunchDialog(QWidget* context,
                                             const TeamManualPunchOptions& options)
    : GlassOverlay(context, Placement::Centre)
    , shift_(options.shift)
    , onSave_(options.onSave) {
    setObjectName(QStringLiteral("TeamManualPunchDialog"));
    if (options.direction)
        setLayoutDirection(*options.direction);
    setCardMaxWidth(500);

    // Taller than the window: the content scrolls inside the card.
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = kitScrolledColumn(card(), &column);
    // The controls below take this widget as their parent, so they scroll together and are deleted
    // with it.
    QWidget* content = scroll->widget();
    column->setSpacing(14);
    cardLayout()->addWidget(scroll);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new KitIconView(QStringLiteral("calendar"), 20, content);
    icon->setBox(40, KaveloraTheme::withOpacity(themeFor(this).primary, 0.16), 20);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = new QLabel(content);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title_);
    names->addWidget(title_);
    subtitle_ = new QLabel(content);
    // Plain text, so that a user or branch name containing angle brackets is shown as written and
    // not read as markup.
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setProperty("kitRole", QStringLiteral("caption"));
    alignToReading(subtitle_);
    // Names of either script, each in its own direction; the line in the language's.
    subtitle_->setText(joinedLine({isolatedRun(shift_.userName), isolatedRun(shift_.branchName),
                                   leftToRightRun(shift_.workDate, Qt::RightToLeft)}));
    names->addWidget(subtitle_);
    head->addLayout(names, 1);
    auto* closeButton = new GlassIconButton(QStringLiteral("close"), {}, content);
    closeButton->setObjectName(QStringLiteral("TeamManualClose"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    closeButton_ = closeButton;
    head->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(head);

    errorBox_ = new QLabel(content);
    errorBox_->setObjectName(QStringLiteral("TeamManualError"));
    // A failed save puts its own message here, which must not be interpreted as rich text either.
    errorBox_->setTextFormat(Qt::PlainText);
    errorBox_->setWordWrap(true);
    errorBox_->setMargin(10);
    alignToReading(errorBox_);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { background: rgba(239, 68, 68, 31); "
                                            "border: 1px solid rgba(239, 68, 68, 89); "
                                            "border-radius: 12px; color: #EF4444; }"));
    errorBox_->hide();
    column->addWidget(errorBox_);

    // These two say only that a time is recorded, not that it can be read; the starting state of
    // the box and the default reason depend on them.
    const bool hasIn = bool(shift_.clockIn);
    const bool hasOut = bool(shift_.clockOut);
    // A recorded check-in that cannot be read gives the default, not the planned start.
    const QString in = (hasIn ? toBaghdadHhMm(shift_.clockIn) : toBaghdadHhMm(shift_.startsAt))
                           .value_or(QStringLiteral("09:00"));
    // Unlike the check-in, a recorded check-out that cannot be read does fall back to the planned
    // end. With no check-out and a planned end of 15:00 UTC the field starts at 18:00; with
    // neither it starts at 17:00.
    std::optional<QString> out = toBaghdadHhMm(shift_.clockOut);
    if (!out)
        out = toBaghdadHhMm(shift_.endsAt);
    times_ =
        new TimeRangeFields({{}, QStringLiteral("login"), in, QStringLiteral("TeamManualClockIn")},
                            {{},
                             QStringLiteral("logout"),
                             out.value_or(QStringLiteral("17:00")),
                             QStringLiteral("TeamManualClockOut")},
                            content);
    clockIn_ = times_->startField();
    clockOut_ = times_->endField();
    connect(times_, &TimeRangeFields::picked, this, [this] { render(); });
    column->addWidget(times_);

    onDuty_ = new QCheckBox(content);
    onDuty_->setObjectName(QStringLiteral("TeamManualOnDuty"));
    // Ticked only for a check-in without a check-out; with both times or none recorded it starts
    // unticked. This is set before the signal is connected, because toggled would otherwise run
    // render() while reason_ and the buttons are still missing.
    onDuty_->setChecked(hasIn && !hasOut);
    connect(onDuty_, &QCheckBox::toggled, this, [this] { render(); });
    column->addWidget(onDuty_);

    // The label's text follows the language in render().
    auto* reasonArea = new KitTextArea({}, 2, content);
    reasonArea->labelWidget()->setObjectName(QStringLiteral("TeamManualReasonLabel"));
    reason_ = reasonArea->editor();
    reason_->setObjectName(QStringLiteral("TeamManualReason"));
    // Both defaults are long enough to pass the length check in submit(), so the form can be saved
    // without typing. The text is set here and not in render(), so a language change does not
    // overwrite what the user has written.
    reasonArea->setText(hasIn || hasOut ? QStringLiteral("تعديل وقت الحضور من الإدارة")
                                        : QStringLiteral("تسجيل حضور يدوي معتمد من الإدارة"));
    KitMainAction::submitOnCtrlEnter(reason_);
    column->addWidget(reasonArea);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new KitButton({}, ButtonVariant::Outlined, {}, content);
    cancel_->setObjectName(QStringLiteral("TeamManualCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    save_ = new KitButton({}, ButtonVariant::Filled, QStringLiteral("check"), content);
    save_->setObjectName(QStringLiteral("TeamManualSave"));
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    KitMainAction::set(this, save_);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 2);
    column->addLayout(buttons);
    column->addStretch(1);

    // The labels, the buttons and the title were created without text; this first pass fills them
    // in.
    render();
}

QString TeamManualPunchDialog::titleText() const {
    return title_->text();
}
QString TeamManualPunchDialog::subtitleText() const {
    return subtitle_->text();
}
QString TeamManualPunchDialog::errorText() const {
    return error_;
}
// The check box itself holds this state; render(), body() and submit() read it from here, so there
// is no second flag to keep in step.
bool TeamManualPunchDialog::stillOnDuty() const {
    return onDuty_->isChecked();
}
// A real change emits toggled and so reaches render(); setting the value it already has does
// nothing.
void TeamManualPunchDialog::setStillOnDuty(bool onDuty) {
    onDuty_->setChecked(onDuty);
}

void TeamManualPunchDialog::changeEvent(QEvent* event) {
    // The texts are chosen when they are set, so they must be set again for the new language.
    if (event->type() == QEvent::LanguageChange)
        render();
    GlassOverlay::changeEvent(event);
}

// Can be repeated at any time after construction: it works from the current state and leaves the
// reason text alone.
void TeamManualPunchDialog::render() {
    title_->setText(
        shift_.hasPunch()
            ? appTr(QStringLiteral("تعديل حضور الموظف"), QStringLiteral("Edit Employee Attendance"))
            : appTr(QStringLiteral("تسجيل حضور يدوي"), QStringLiteral("Manual Attendance Entry")));
    clockIn_->field()->setLabel(appTr(QStringLiteral("وقت الحضور"), QStringLiteral("Clock In")));
    clockOut_->field()->setLabel(
        appTr(QStringLiteral("وقت الانصراف"), QStringLiteral("Clock Out")));
    // Must come before the on-duty caption, which replaces the one for the check-out. When the box
    // is cleared, this call brings the time back.
    times_->showTimesInCaptions();
    const bool onDuty = stillOnDuty();
    if (onDuty)
        clockOut_->setCaption(appTr(QStringLiteral("على رأس العمل"), QStringLiteral("On duty")));
    // The field is only disabled; whatever time it holds is kept out of the request by body() and
    // submit().
    clockOut_->setEnabled(!onDuty);
    onDuty_->setText(appTr(QStringLiteral("ما زال على رأس العمل (بدون وقت انصراف)"),
                           QStringLiteral("Still on duty (no clock-out yet)")));
    onDuty_->setEnabled(!saving_);
    times_->setBusy(saving_);
    // The text area is not kept as a member, so it is reached through its editor. If the parent is
    // of another type, the label is left as it is.
    if (auto* area = qobject_cast<KitTextArea*>(reason_->parentWidget()))
        area->setLabel(appTr(QStringLiteral("سبب التعديل / الملاحظة الإدارية"),
                             QStringLiteral("Adjustment Reason")));
    cancel_->setText(appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")));
    save_->setText(appTr(QStringLiteral("حفظ واعتماد التعديل"), QStringLiteral("Save Attendance")));
    cancel_->setEnabled(!saving_);
    save_->setEnabled(!saving_);
    save_->setBusy(saving_);
    closeButton_->setEnabled(!saving_);
    errorBox_->setText(error_);
    errorBox_->setVisible(!error_.isEmpty());
    // A save in flight is not thrown away by a tap beside the dialog.
    setDismissible(!saving_);
}

// Leaves saving_ untouched; it serves the checks in submit(), which run before a save has begun.
void TeamManualPunchDialog::setError(const QString& error) {
    error_ = error;
    render();
}

Json TeamManualPunchDialog::body() const {
    const QString in = clockIn_->text().trimmed();
    // While on duty this is empty, so a time still standing in the disabled field is not sent.
    // With 09:00 as check-in and the box ticked, the body has clock_in "09:00" and no clock_out.
    const QString out = stillOnDuty() ? QString() : clockOut_->text().trimmed();
    Json body = Json::object();
    body["user_id"] = shift_.userId;
    body["date"] = shift_.workDate.toStdString();
    body["branch_id"] = shift_.branchId;
    // Absent ids are left out of the body instead of being sent as null.
    if (shift_.shiftId)
        body["shift_id"] = *shift_.shiftId;
    if (shift_.scheduleId)
        body["schedule_id"] = *shift_.scheduleId;
    body["clock_in"] = in.toStdString();
    if (!out.isEmpty())
        body["clock_out"] = out.toStdString();
    body["reason"] = reason_->toPlainText().trimmed().toStdString();
    return body;
}

// The checks stop at the first failure and show that one message, leaving the form open for
// editing.
void TeamManualPunchDialog::submit() {
    // Guards against a second request while one is running, also when the call comes from code and
    // not from the disabled button.
    if (saving_)
        return;
    const QString in = clockIn_->text().trimmed();
    const QString out = stillOnDuty() ? QString() : clockOut_->text().trimmed();
    const QString reason = reason_->toPlainText().trimmed();
    if (!isClockText(in)) {
        setError(appTr(QStringLiteral("صيغة وقت الحضور غير صحيحة."),
                       QStringLiteral("Invalid clock-in time.")));
        return;
    }
    // Skipped while on duty, where out is empty on purpose.
    if (!stillOnDuty() && !isClockText(out)) {
        setError(appTr(QStringLiteral("صيغة وقت الانصراف غير صحيحة."),
                       QStringLiteral("Invalid clock-out time.")));
        return;
    }
    // Counted after trimming, so three letters padded with spaces are still refused, while exactly
    // five characters pass.
    if (reason.size() < 5) {
        setError(appTr(QStringLiteral("يرجى إدخال سبب لا يقل عن 5 أحرف."),
                       QStringLiteral("Reason must be at least 5 characters.")));
        return;
    }
    // Set and rendered before the save starts, so the controls are already locked and the old
    // error is gone while the request runs.
    saving_ = true;
    error_.clear();
    render();
    // body() is evaluated here, so the request carries the fields as they were just checked. On
    // success saving_ stays set and the dialog closes; on failure it is cleared, which unlocks the
    // form with its entries intact for another try.
    fireAndForget(kitSubmitForm<Json>(
                      this, onSave_, body(), [this] { finish(true); },
                      [this](const QString& failure) {
                          saving_ = false;
                          error_ = failure;
                          render();
                      }),
                  "TeamManualPunchDialog", "save");
}

// Does nothing during a save, so the answer false cannot overtake the result of a request already
// sent.
void TeamManualPunchDialog::close() {
    if (saving_)
        return;
    finish(false);
}

// Gives no value, which keeps this way out distinct from the false of close().
void TeamManualPunchDialog::onDismissed() {
    finish(std::nullopt);
}

// The single exit for every outcome. If settle() refuses the answer, the overlay is not closed
// again and no signal is sent; otherwise the future is settled first, then the overlay closes,
// then listeners are told.
void TeamManualPunchDialog::finish(std::optional<bool> answer) {
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}
