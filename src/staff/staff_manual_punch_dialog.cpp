/*
 * Shows a bottom sheet for entering one working day's attendance by hand and turns its date, times
 * and reason into a JSON payload. Both entry points go through one shared flow object. The
 * constructor builds the fields and ends with render(), which carries busy_ and the form error
 * over to the widgets. submit() checks the trimmed texts and hands the payload, with the caller's
 * submit function, to the base class. While busy_ is set, neither the date picker nor a second
 * submission can start.
 */
#include "staff/staff_manual_punch_dialog.h"

#include "design_system/date_picker.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_form.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_range_fields.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<StaffManualPunchDialog, StaffManualPunchOptions, std::optional<bool>>;

// A function-local static is built on first use, not during program start-up, and gives open() and
// ask() the same flow object.
Flow& flow() {
    static Flow instance;
    return instance;
}

} // namespace

StaffManualPunchDialog*
StaffManualPunchDialog::open(QWidget* context, const StaffManualPunchOptions& options,
                             std::function<void(std::optional<bool>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

// The options come by value and are moved on, so the task does not depend on a caller's object
// that may be gone before the answer arrives.
QCoro::Task<std::optional<bool>> StaffManualPunchDialog::ask(QWidget* context,
                                                             StaffManualPunchOptions options) {
    return flow().ask(context, std::move(options));
}

StaffManualPunchDialog::StaffManualPunchDialog(QWidget* context,
                                               const StaffManualPunchOptions& options)
    : KitFormSheet(context, Placement::Bottom)
    , options_(options) {
    setObjectName(QStringLiteral("StaffManualPunchDialog"));
    setCardMaxWidth(560);
    QVBoxLayout* column = openFormColumn(
        QStringLiteral("StaffManualPunch"),
        appTr(QStringLiteral("إدخال استثناء يدوي عند نسيان التسجيل مع توثيق السبب والوقت."),
              QStringLiteral("Record an attendance override with reason and audit log.")));
    QWidget* content = formContent();

    date_ = new KitTextField(appTr(QStringLiteral("تاريخ العمل"), QStringLiteral("Date")), content);
    date_->setObjectName(QStringLiteral("StaffManualPunchDate"));
    date_->setLeadingIcon(QStringLiteral("calendar"));
    date_->setLeftToRight(true);
    // Enter on this field opens the date picker through eventFilter(), so it must not submit the
    // form as well.
    date_->setSubmitsOnEnter(false);
    // Read-only typing keeps the text an ISO date: it is written only from today() below and from
    // the picker's answer in pickDate().
    date_->lineEdit()->setReadOnly(true);
    // Mouse and key events arrive at the inner line edit, not at the KitTextField around it, so
    // the filter sits there.
    date_->lineEdit()->installEventFilter(this);
    date_->setText(today().toString(Qt::ISODate));
    column->addWidget(date_);

    times_ = new TimeRangeFields(
        {appTr(QStringLiteral("الحضور"), QStringLiteral("Clock In")), QStringLiteral("login"),
         QStringLiteral("09:00"), QStringLiteral("StaffManualPunchIn")},
        {appTr(QStringLiteral("الانصراف"), QStringLiteral("Clock Out")), QStringLiteral("logout"),
         QStringLiteral("17:00"), QStringLiteral("StaffManualPunchOut")},
        content);
    // Both fields belong to times_; the pointers are kept so that submit() can read each time by
    // itself.
    clockIn_ = times_->startField();
    clockOut_ = times_->endField();
    // A picked time changes what the captions must show, and render() is where they are refreshed.
    connect(times_, &TimeRangeFields::picked, this, [this] { render(); });
    column->addWidget(times_);

    auto* reasonArea = new KitTextArea(
        appTr(QStringLiteral("سبب التصحيح / الاستثناء"), QStringLiteral("Reason")), 3, content);
    reason_ = reasonArea->editor();
    reason_->setObjectName(QStringLiteral("StaffManualPunchReason"));
    // The same default in every language: it is stored in the audit log as written.
    reasonArea->setText(QStringLiteral("تصحيح حضور يدوي معتمد"));
    column->addWidget(reasonArea);

    commit_ = new KitButton(
        appTr(QStringLiteral("اعتماد الحضور يدوياً"), QStringLiteral("Commit Attendance")),
        ButtonVariant::Filled, {}, content);
    commit_->setObjectName(QStringLiteral("StaffManualPunchCommit"));
    connect(commit_, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(commit_);
    column->addStretch(1);
    // This must come last: render() dereferences times_ and commit_, which the header leaves
    // uninitialised.
    render();
}

QDate StaffManualPunchDialog::today() const {
    return options_.today ? options_.today() : QDate::currentDate();
}

QString StaffManualPunchDialog::titleText() const {
    return formTitle();
}
QString StaffManualPunchDialog::employeeText() const {
    return formSubject();
}

// Safe to repeat at any time after construction, since it only copies the present state to the
// widgets. The sheet cannot be dismissed while busy_ is set.
void StaffManualPunchDialog::render() {
    setFormHeading(
        appTr(QStringLiteral("تسجيل / تصحيح حضور يدوي"), QStringLiteral("Manual Attendance Entry")),
        appTr(QStringLiteral("الموظف: "), QStringLiteral("Employee: ")) +
            isolatedRun(options_.name));
    times_->showTimesInCaptions();
    times_->setBusy(busy_);
    renderFormError();
    commit_->setEnabled(!busy_);
    commit_->setBusy(busy_);
    setDismissible(!busy_);
}

// Turns a click, Space or Enter on the date into opening the picker and consumes that event. Other
// keys, such as Tab, go on to the base class, so focus can still move. While busy_ is set, the
// date's events go there too.
bool StaffManualPunchDialog::eventFilter(QObject* watched, QEvent* event) {
    // The overlay filters events before the fields exist.
    if (date_ && watched == date_->lineEdit() && !busy_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            pickDate();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                pickDate();
                return true;
            }
        }
    }
    return GlassOverlay::eventFilter(watched, event);
}

void StaffManualPunchDialog::pickDate() {
    if (busy_)
        return;
    const QDate now = today();
    DatePickerOptions options;
    const QDate shown = QDate::fromString(date_->text().trimmed(), Qt::ISODate);
    options.initial = shown.isValid() ? shown : now;
    // The bounds follow the current year, not the shown date: with today in 2025 they are 1
    // January 2024 and 1 January 2026.
    options.first = QDate(now.year() - 1, 1, 1);
    options.last = QDate(now.year() + 1, 1, 1);
    options.title = appTr(QStringLiteral("تاريخ العمل"), QStringLiteral("Date"));
    // The picker answers later, when this dialog may already be destroyed, so the callback holds a
    // guarded pointer instead of this.
    const QPointer<StaffManualPunchDialog> self(this);
    DatePicker::open(this, options, [self](std::optional<QDate> day) {
        if (!day || !self || self->isClosing())
            return;
        self->date_->setText(day->toString(Qt::ISODate).left(10));
    });
}

void StaffManualPunchDialog::pickTime(TimeField* field) {
    times_->pick(field);
}

void StaffManualPunchDialog::submit() {
    if (busy_)
        return;
    const QString date = date_->text().trimmed();
    const QString in = clockIn_->text().trimmed();
    const QString out = clockOut_->text().trimmed();
    const QString reason = reason_->toPlainText().trimmed();
    // Clock-out may stay empty, but clock-in may not. The reason is measured after trimming, so
    // four letters padded with spaces are refused and five letters pass.
    if (date.isEmpty() || in.isEmpty() || reason.size() < 5) {
        error_ = appTr(QStringLiteral("يرجى إكمال التاريخ والوقت والسبب (5 أحرف)."),
                       QStringLiteral("Invalid"));
        render();
        return;
    }
    Json payload = Json::object();
    payload["date"] = json::toStd(date);
    payload["clock_in"] = json::toStd(in);
    // An empty clock-out leaves the key out of the payload instead of sending an empty text.
    if (!out.isEmpty())
        payload["clock_out"] = json::toStd(out);
    payload["reason"] = json::toStd(reason);
    submitBody(options_.submit, std::move(payload), "StaffManualPunchDialog");
}
