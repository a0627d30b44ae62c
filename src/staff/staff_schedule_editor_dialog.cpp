/*
 * Shows a centred dialog that creates one weekly schedule for several employees or edits an
 * existing one, depending on isEditing(). The constructor takes its starting values from the
 * existing schedule or from the first branch, then builds the widgets around them. Days, branch,
 * late policy and state live in members, while dates, times and minutes are read from their fields
 * when body() runs. submit() validates, sets busy_ and runs the caller's submit function; a
 * failure unlocks the form again with a message. Success, cancel and dismissal all end in
 * finish(), which settles the answer, closes the overlay and emits the signal.
 */
#include "staff/staff_schedule_editor_dialog.h"

#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/flow_layout.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_form.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "design_system/time_range_fields.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/schedule_employee_picker.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<StaffScheduleEditorDialog, StaffScheduleEditorOptions, bool>;

// One instance serves open(), ask() and the static answer and options helpers, so an answer queued
// through one of them reaches the same flow that opens the dialog.
Flow& flow() {
    static Flow instance;
    return instance;
}

// Chooses between the two day name tables below. Every language other than Arabic gets the English
// short names.
bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// A date or date-time text as a date; invalid when it does not read.
QDate dateOfText(const QString& text) {
    // The first ten characters are tried as a plain date. Exactly ten characters, as in
    // "2024-05-01", settle it at once, and so does a prefix that is no date. Longer text with a
    // good prefix, as in "2024-05-01T08:00", must also read as a full date-time, so a valid date
    // followed by junk isn't accepted on its prefix alone.
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
    if (trimmed.size() == 10 || !date.isValid())
        return date;
    const std::optional<IsoDateTime> full = parseIsoDateTime(trimmed);
    return full ? full->date : QDate();
}

// Surrounding spaces are ignored. Empty text, letters or a number too large for 64 bits give the
// fallback, while 0 and negative numbers parse and are returned as typed.
qint64 integerOr(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

QLabel* sectionTitle(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // The theme colour is written into the style sheet as a fixed value when the label is built,
    // so a later theme change doesn't reach it by itself.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(themeFor(parent).primary.name()));
    alignToReading(label);
    return label;
}

QLabel* mutedNote(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("caption"));
    alignToReading(label);
    return label;
}

// Both tables are indexed by the day number used in days_ and in the body, with 0 for Sunday. They
// must keep the same order, or the language would decide which day a chip stands for.
const char* const kDayNamesAr[] = {"الأحد",  "الاثنين", "الثلاثاء", "الأربعاء",
                                   "الخميس", "الجمعة",  "السبت"};
const char* const kDayNamesEn[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

void StaffScheduleEditorDialog::setNextAnswer(bool answer) {
    flow().setNextAnswer(answer);
}
void StaffScheduleEditorDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<StaffScheduleEditorOptions> StaffScheduleEditorDialog::lastOptions() {
    return flow().lastOptions();
}
StaffScheduleEditorDialog*
StaffScheduleEditorDialog::open(QWidget* context, const StaffScheduleEditorOptions& options,
                                std::function<void(bool)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}
QCoro::Task<bool> StaffScheduleEditorDialog::ask(QWidget* context,
                                                 StaffScheduleEditorOptions options) {
    return flow().ask(context, std::move(options));
}

// The order matters here: starting values first, then the widgets that show them, then the signals
// that call render(), and last render() itself, which touches widgets from the header, the body
// and the button row.
StaffScheduleEditorDialog::StaffScheduleEditorDialog(QWidget* context,
                                                     const StaffScheduleEditorOptions& options)
    : GlassOverlay(context, Placement::Centre)
    , options_(options)
    , days_(7, false) {
    setObjectName(QStringLiteral("StaffScheduleEditorDialog"));
    setCardMaxWidth(620);
    setCardMaxHeight(780);
    setCardInsets(14, 20);
    // As tall as the window allows up to the cap: the body scrolls inside.
    setHeightFraction(1.0);
    const bool editing = isEditing();
    const bool ar = arabic();

    // Initial values.
    ScheduleBranchOption first;
    first.name.clear();
    if (!options_.branches.isEmpty())
        first = options_.branches.first();
    QString from, to, start, end, grace, early, effective;
    if (editing) {
        const StaffScheduleDefinition& d = *options_.existing;
        branchId_ = d.branch_id;
        from = d.date_from;
        to = d.date_to;
        start = d.start_time;
        end = d.end_time;
        grace = QString::number(d.grace_minutes);
        early = QString::number(d.early_minutes);
        // Takes the later of the stored date and today, so an edit isn't proposed for the past.
        // With today 2024-05-10, a stored 2024-05-20 is kept, while 2024-05-01 or no date gives
        // 2024-05-10. The values are compared as text, which matches date order only while both
        // are written year first with padded months and days.
        effective = d.effective_from && *d.effective_from > options_.today ? *d.effective_from
                                                                           : options_.today;
        latePolicy_ = d.late_policy;
        state_ = d.state;
        // days_ has exactly seven slots, so a stored day outside 0 to 6 is dropped here instead of
        // indexing past the end.
        for (int day : d.days)
            if (day >= 0 && day <= 6)
                days_[day] = true;
    } else {
        if (!options_.branches.isEmpty())
            branchId_ = first.id;
        from = options_.today;
        to = options_.defaultTo;
        start = first.default_start;
        end = first.default_end;
        grace = QString::number(first.grace_minutes);
        early = QString::number(first.early_minutes);
        effective = options_.today;
        latePolicy_ = first.late_policy;
        state_ = QStringLiteral("active");
        // A new schedule starts with all seven days on; the user takes days away.
        days_.fill(true);
    }

    auto* column = cardLayout();
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new KitIconView(QStringLiteral("calendar"), 20, card());
    icon->setBox(40, KaveloraTheme::withOpacity(themeFor(this).primary, 0.16), 20);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = new QLabel(card());
    title_->setObjectName(QStringLiteral("ScheduleEditorTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title_);
    QString title =
        editing
            ? appTr(QStringLiteral("تعديل وردية %1"), QStringLiteral("Edit Schedule"))
            : appTr(QStringLiteral("إضافة وردية للموظفين"), QStringLiteral("Add Work Schedule"));
    // The English title names no one.
    if (editing && title.contains(QLatin1String("%1")))
        title = title.arg(isolatedRun(options_.existing->user_name));
    title_->setText(title);
    names->addWidget(title_);
    const QString id = editing ? QString::number(options_.existing->id) : QString();
    names->addWidget(mutedNote(
        card(),
        editing ? appTr(QStringLiteral("تعريف وردية %1"), QStringLiteral("Schedule %1"),
                        QStringLiteral("شفٹ %1"))
                      .arg(leftToRightRun(QStringLiteral("#") + id))
                : appTr(QStringLiteral("اختر موظفاً أو أكثر لتطبيق نفس الدوام."),
                        QStringLiteral("Select one or more employees to apply this schedule."))));
    head->addLayout(names, 1);
    auto* closeButton = new GlassIconButton(QStringLiteral("close"), {}, card());
    closeButton->setObjectName(QStringLiteral("ScheduleEditorClose"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    closeButton_ = closeButton;
    head->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(head);
    // Builds a new line on each call, since a widget can sit in only one place in a layout. It is
    // used above the scrolling body and above the buttons, both of which stay outside the scroll
    // area.
    auto divider = [this] {
        auto* line = new QFrame(card());
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: rgba(127, 127, 127, 60);"));
        return line;
    };
    column->addWidget(divider());

    QVBoxLayout* body = nullptr;
    QScrollArea* scroll = kitScrolledColumn(card(), &body);
    scroll->setObjectName(QStringLiteral("ScheduleEditorBody"));
    QWidget* content = scroll->widget();
    body->setContentsMargins(0, 0, 4, 0);
    body->setSpacing(10);
    column->addWidget(scroll, 1);

    errorBox_ = new QLabel(content);
    errorBox_->setObjectName(QStringLiteral("ScheduleEditorError"));
    errorBox_->setTextFormat(Qt::PlainText);
    errorBox_->setWordWrap(true);
    errorBox_->setMargin(10);
    alignToReading(errorBox_);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { background: rgba(239, 68, 68, 36); "
                                            "border: 1px solid rgba(239, 68, 68, 115); "
                                            "border-radius: 12px; color: #EF4444; }"));
    errorBox_->hide();
    body->addWidget(errorBox_);

    // The picker exists only when creating. An edit concerns the one employee of the existing
    // schedule, so code that uses picker_ has to check isEditing() first, as body() and submit()
    // do.
    if (!editing) {
        picker_ = new ScheduleEmployeePicker(options_.eligibleEmployees,
                                             options_.preselectedUserIds, content);
        body->addWidget(picker_);
        body->addSpacing(6);
    }

    body->addWidget(sectionTitle(
        content, appTr(QStringLiteral("الفرع والفترة"), QStringLiteral("Branch & Period"))));
    branch_ = new KitDropdown(appTr(QStringLiteral("الفرع"), QStringLiteral("Branch")), content);
    branch_->setObjectName(QStringLiteral("ScheduleEditorBranch"));
    for (const ScheduleBranchOption& b : options_.branches)
        branch_->addEntry(b.name, b.id);
    if (branchId_)
        branch_->setCurrentValue(*branchId_);
    // The box already shows the new choice when this runs. During a save the stored branch is put
    // back, so the display keeps matching the request that was sent. An invalid value becomes an
    // empty optional, which onBranchChanged() ignores.
    connect(branch_, &KitDropdown::activated, this, [this](const QVariant& value) {
        if (busy_) {
            if (branchId_)
                branch_->setCurrentValue(*branchId_);
            return;
        }
        onBranchChanged(value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
    });
    body->addWidget(branch_);
    auto* period = new QHBoxLayout;
    period->setSpacing(10);
    from_ = new TimeField(appTr(QStringLiteral("من تاريخ"), QStringLiteral("From Date")),
                          QStringLiteral("calendar"), content);
    from_->setObjectName(QStringLiteral("ScheduleEditorFrom"));
    from_->setText(from);
    to_ = new TimeField(appTr(QStringLiteral("إلى تاريخ"), QStringLiteral("To Date")),
                        QStringLiteral("calendar"), content);
    to_->setObjectName(QStringLiteral("ScheduleEditorTo"));
    to_->setText(to);
    // No minimum is passed for the period, so pickDate() uses its own lower limit and past dates
    // can be chosen, unlike for the effective date below.
    connect(from_, &TimeField::tapped, this, [this] { pickDate(from_, std::nullopt); });
    connect(to_, &TimeField::tapped, this, [this] { pickDate(to_, std::nullopt); });
    period->addWidget(from_, 1);
    period->addWidget(to_, 1);
    body->addLayout(period);

    body->addWidget(sectionTitle(
        content, appTr(QStringLiteral("أيام وساعات الدوام"), QStringLiteral("Work Days & Hours"))));
    auto* dayHolder = new QWidget(content);
    auto* dayRow = new FlowLayout(dayHolder, 6);
    for (int day = 0; day < 7; ++day) {
        auto* chip = new ChoiceChip(ar ? QString::fromUtf8(kDayNamesAr[day])
                                       : QString::fromLatin1(kDayNamesEn[day]),
                                    {}, dayHolder);
        chip->setObjectName(QStringLiteral("ScheduleEditorDay%1").arg(day));
        chip->setCheckable(true);
        // The chip's starting state comes from days_, and a click goes through toggleDay(), which
        // may refuse the change. days_ is the truth and the chip only mirrors it.
        chip->setToggles(true);
        chip->setChecked(days_[day]);
        connect(chip, &QAbstractButton::clicked, this,
                [this, day](bool on) { toggleDay(day, on); });
        dayRow->addWidget(chip);
        dayChips_.append(chip);
    }
    body->addWidget(dayHolder);
    hours_ =
        new TimeRangeFields({appTr(QStringLiteral("بداية الدوام"), QStringLiteral("Start Time")),
                             QStringLiteral("login"), start, QStringLiteral("ScheduleEditorStart")},
                            {appTr(QStringLiteral("نهاية الدوام"), QStringLiteral("End Time")),
                             QStringLiteral("logout"), end, QStringLiteral("ScheduleEditorEnd")},
                            content, 10);
    start_ = hours_->startField();
    end_ = hours_->endField();
    connect(hours_, &TimeRangeFields::picked, this, [this] { render(); });
    body->addWidget(hours_);
    body->addWidget(mutedNote(
        content,
        appTr(QStringLiteral("إذا كانت النهاية قبل البداية، يُحسب الانصراف في اليوم التالي."),
              QStringLiteral("If end time is before start time, clock-out counts on the "
                             "next day."))));

    body->addWidget(sectionTitle(content, appTr(QStringLiteral("السماح والتأخير"),
                                                QStringLiteral("Grace & Lateness Policy"))));
    auto* minutes = new QHBoxLayout;
    minutes->setSpacing(10);
    grace_ = new KitTextField(
        appTr(QStringLiteral("سماح بعد البداية (د)"), QStringLiteral("Grace (min)")), content);
    grace_->setObjectName(QStringLiteral("ScheduleEditorGrace"));
    grace_->setLeadingIcon(QStringLiteral("hourglass"));
    grace_->setLeftToRight(true);
    grace_->setSubmitsOnEnter(false);
    grace_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    grace_->setText(grace);
    early_ = new KitTextField(
        appTr(QStringLiteral("فتح الحضور قبل (د)"), QStringLiteral("Early Check-in (min)")),
        content);
    early_->setObjectName(QStringLiteral("ScheduleEditorEarly"));
    early_->setLeadingIcon(QStringLiteral("login"));
    early_->setLeftToRight(true);
    early_->setSubmitsOnEnter(false);
    early_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    early_->setText(early);
    minutes->addWidget(grace_, 1);
    minutes->addWidget(early_, 1);
    body->addLayout(minutes);
    late_ = new KitDropdown(
        appTr(QStringLiteral("حساب التأخير عند تجاوز السماح"), QStringLiteral("Late Policy")),
        content);
    late_->setObjectName(QStringLiteral("ScheduleEditorLatePolicy"));
    late_->addEntry(
        appTr(QStringLiteral("الدقائق بعد السماح فقط"), QStringLiteral("Minutes after grace only")),
        QStringLiteral("after_grace"));
    late_->addEntry(appTr(QStringLiteral("كل الدقائق من بداية الدوام"),
                          QStringLiteral("All minutes from start")),
                    QStringLiteral("from_start"));
    late_->setCurrentValue(latePolicy_);
    // Same rule as for the branch: a choice made while saving is undone from latePolicy_. An empty
    // value falls back to "after_grace", so body() doesn't send an empty policy after a choice
    // here.
    connect(late_, &KitDropdown::activated, this, [this](const QVariant& value) {
        if (busy_) {
            late_->setCurrentValue(latePolicy_);
            return;
        }
        const QString chosen = value.toString();
        latePolicy_ = chosen.isEmpty() ? QStringLiteral("after_grace") : chosen;
    });
    body->addWidget(late_);

    body->addWidget(sectionTitle(
        content, editing
                     ? appTr(QStringLiteral("تطبيق التعديل"), QStringLiteral("Apply Changes"))
                     : appTr(QStringLiteral("حالة الوردية"), QStringLiteral("Schedule Status"))));
    // Only an edit has a date from which it applies, so effective_ is created in this mode alone
    // and body() reads it under the same condition.
    if (editing) {
        effective_ = new TimeField(
            appTr(QStringLiteral("يسري التعديل من"), QStringLiteral("Effective From")),
            QStringLiteral("calendar_check"), content);
        effective_->setObjectName(QStringLiteral("ScheduleEditorEffectiveFrom"));
        effective_->setText(effective);
        // The earliest day offered is options_.today, the same text the starting value was
        // compared with. If that text isn't a readable date, the general lower limit of pickDate()
        // applies.
        connect(effective_, &TimeField::tapped, this, [this] {
            const QDate today = dateOfText(options_.today);
            pickDate(effective_, today.isValid() ? std::optional<QDate>(today) : std::nullopt);
        });
        body->addWidget(effective_);
    }
    stateBox_ = new KitDropdown(appTr(QStringLiteral("الحالة"), QStringLiteral("State")), content);
    stateBox_->setObjectName(QStringLiteral("ScheduleEditorState"));
    stateBox_->addEntry(appTr(QStringLiteral("مفعّلة"), QStringLiteral("Active")),
                        QStringLiteral("active"));
    // The stored value is "cancelled" in both modes; only the label differs, because stopping an
    // existing schedule takes effect from the chosen date.
    stateBox_->addEntry(editing ? appTr(QStringLiteral("موقوفة من تاريخ السريان"),
                                        QStringLiteral("Stopped from effective date"))
                                : appTr(QStringLiteral("موقوفة"), QStringLiteral("Stopped")),
                        QStringLiteral("cancelled"));
    stateBox_->setCurrentValue(state_);
    // A choice made during a save is put back from state_, and an empty value counts as "active".
    connect(stateBox_, &KitDropdown::activated, this, [this](const QVariant& value) {
        if (busy_) {
            stateBox_->setCurrentValue(state_);
            return;
        }
        const QString chosen = value.toString();
        state_ = chosen.isEmpty() ? QStringLiteral("active") : chosen;
    });
    body->addWidget(stateBox_);
    if (editing)
        body->addWidget(mutedNote(
            content,
            appTr(QStringLiteral("يُحفظ الدوام السابق. لن تتغير أوقات يوم ارتبط بحضور أو طلب."),
                  QStringLiteral("Previous history is preserved; days with attendance or "
                                 "requests stay locked."))));
    body->addStretch(1);

    column->addWidget(divider());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new KitButton(appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                            ButtonVariant::Outlined, {}, card());
    cancel_->setObjectName(QStringLiteral("ScheduleEditorCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    save_ = new KitButton(
        editing ? appTr(QStringLiteral("حفظ التعديلات"), QStringLiteral("Save Changes"))
                : appTr(QStringLiteral("إنشاء الوردية"), QStringLiteral("Create Schedule")),
        ButtonVariant::Filled, QStringLiteral("check"), card());
    save_->setObjectName(QStringLiteral("ScheduleEditorSave"));
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    KitMainAction::set(this, save_);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 2);
    column->addLayout(buttons);

    // Typing a time must refresh the captions just as the picker does. These are connected only
    // now because render() uses the error box, the close button and both buttons, which must exist
    // before the first signal can arrive.
    connect(start_->field(), &KitTextField::textChanged, this, [this] { render(); });
    connect(end_->field(), &KitTextField::textChanged, this, [this] { render(); });
    render();
}

// The caller can supply its own clock; otherwise the system time is used. Only the date picker's
// range and fallback day depend on it, while the starting dates come from options_.today.
QDateTime StaffScheduleEditorDialog::now() const {
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

QString StaffScheduleEditorDialog::titleText() const {
    return title_->text();
}

// Walking the slots from 0 to 6 gives the days in ascending order without a sort, so {Mon, Wed}
// comes out as 1, 3.
QList<int> StaffScheduleEditorDialog::selectedDays() const {
    QList<int> days;
    for (int day = 0; day < 7; ++day)
        if (days_[day])
            days.append(day);
    return days;
}

// Brings the widgets in line with busy_, error_ and days_. Each change to one of these has to be
// followed by a call. While busy, cancel, the close button and dismissal are all off, so the
// dialog stays open until the save has ended.
void StaffScheduleEditorDialog::render() {
    hours_->showTimesInCaptions();
    hours_->setBusy(busy_);
    for (int day = 0; day < 7; ++day)
        dayChips_[day]->setChecked(days_[day]);
    cancel_->setEnabled(!busy_);
    save_->setBusy(busy_);
    closeButton_->setEnabled(!busy_);
    errorBox_->setText(error_);
    errorBox_->setVisible(!error_.isEmpty());
    setDismissible(!busy_);
}

void StaffScheduleEditorDialog::toggleDay(int day, bool on) {
    if (day < 0 || day > 6)
        return;
    // Turning a day on is allowed whenever no save runs; turning one off needs another day to
    // remain. With only day 3 selected, unticking it leaves days_ unchanged.
    if (!busy_ && (on || selectedDays().size() > 1))
        days_[day] = on;
    // Runs even when the change was refused, because the click has already flipped the chip and it
    // must be set back.
    render();
}

void StaffScheduleEditorDialog::onBranchChanged(std::optional<qint64> branchId) {
    if (!branchId)
        return;
    branchId_ = branchId;
    // An edit changes only the branch and keeps the schedule's own hours, minutes and policy.
    if (isEditing())
        return;
    // A new schedule takes over the chosen branch's defaults and overwrites times and minutes
    // already typed. If no branch has this id, the fields stay as they are, though branchId_ is
    // already set.
    for (const ScheduleBranchOption& b : options_.branches) {
        if (b.id != *branchId)
            continue;
        start_->setText(b.default_start);
        end_->setText(b.default_end);
        grace_->setText(QString::number(b.grace_minutes));
        early_->setText(QString::number(b.early_minutes));
        latePolicy_ = b.late_policy;
        late_->setCurrentValue(latePolicy_);
        break;
    }
    render();
}

// Opens the date picker for one field and writes the result back as text. Does nothing during a
// save or without a field. The picker starts on the field's own date, or on today when the text
// isn't a date.
void StaffScheduleEditorDialog::pickDate(TimeField* field, std::optional<QDate> minDate) {
    if (busy_ || !field)
        return;
    const QDateTime current = now();
    const QDate today = current.date();
    DatePickerOptions picker;
    picker.initial = dateOfText(field->text());
    if (!picker.initial.isValid())
        picker.initial = today;
    // Without a minimum the range starts on 1 January of last year; the end is 1 January three
    // years ahead. With today 2024-05-10 that is 2023-01-01 to 2027-01-01. A start date before the
    // range is moved up to its first day, for example when the effective date field holds a past
    // date.
    picker.first = minDate.value_or(QDate(today.year() - 1, 1, 1));
    if (picker.initial < picker.first)
        picker.initial = picker.first;
    picker.last = QDate(today.year() + 3, 1, 1);
    picker.title =
        field->field()->labelWidget() ? field->field()->labelWidget()->text() : QString();
    // The picker answers later, when this dialog may be gone. The field is a descendant of the
    // dialog and is destroyed with it, so target must be tested before isClosing(), which needs a
    // living dialog.
    const QPointer<TimeField> target(field);
    DatePicker::open(this, picker, [this, target](std::optional<QDate> day) {
        if (!day || !target || isClosing())
            return;
        target->setText(day->toString(Qt::ISODate).left(10));
        render();
    });
}

void StaffScheduleEditorDialog::pickTime(TimeField* field) {
    hours_->pick(field);
}

// Reads the form as it stands, without validating. user_ids is present only when creating and
// effective_from only when editing. The body holds no schedule id, so for an edit the submit
// function must know which schedule is meant.
Json StaffScheduleEditorDialog::body() const {
    Json body = Json::object();
    if (!isEditing()) {
        Json ids = Json::array();
        for (qint64 id : picker_->selectedIds())
            ids.push_back(id);
        body["user_ids"] = ids;
    }
    // A missing branch is sent as an explicit null, so the key is present either way.
    if (branchId_)
        body["branch_id"] = *branchId_;
    else
        body["branch_id"] = nullptr;
    body["from"] = json::toStd(from_->text().trimmed());
    body["to"] = json::toStd(to_->text().trimmed());
    Json days = Json::array();
    for (int day : selectedDays())
        days.push_back(day);
    body["days"] = days;
    body["start"] = json::toStd(start_->text().trimmed());
    body["end"] = json::toStd(end_->text().trimmed());
    // The fallbacks of 10 and 30 minutes apply when the text isn't a whole number. They are fixed
    // and don't come from the chosen branch, so clearing a field doesn't restore that branch's
    // default.
    body["grace_minutes"] = integerOr(grace_->text(), 10);
    body["early_minutes"] = integerOr(early_->text(), 30);
    body["late_policy"] = json::toStd(latePolicy_);
    body["state"] = json::toStd(state_);
    if (isEditing())
        body["effective_from"] = json::toStd(effective_->text().trimmed());
    return body;
}

void StaffScheduleEditorDialog::submit() {
    if (busy_)
        return;
    // picker_ may be used only when creating, so the mode is tested first. The checks run one at a
    // time and the first that fails sets the message; busy_ is still false, so the user can
    // correct the form and try again.
    if (!isEditing() && picker_->selectedIds().isEmpty()) {
        error_ = appTr(QStringLiteral("اختر موظفاً واحداً على الأقل."),
                       QStringLiteral("Select at least one employee."));
        render();
        return;
    }
    if (!branchId_ || selectedDays().isEmpty()) {
        error_ = appTr(QStringLiteral("يرجى تحديد الفرع وأيام الدوام."),
                       QStringLiteral("Branch and work days are required."));
        render();
        return;
    }
    // busy_ is set before the request starts, so a second click or Enter returns at the top of
    // submit(). The old error is cleared in the same step, so it doesn't stay on screen during the
    // new attempt.
    busy_ = true;
    error_.clear();
    render();
    // The body is built once here, so the request carries the values of this moment. Success calls
    // finish() directly, since close() would return while busy_ is still set. Failure clears busy_
    // before render(), which makes the form usable again with the message shown.
    fireAndForget(kitSubmitForm<Json>(
                      this, options_.submit, body(), [this] { finish(true); },
                      [this](const QString& failure) {
                          busy_ = false;
                          error_ = failure;
                          render();
                      }),
                  "StaffScheduleEditorDialog", "save");
}

// Used by the cancel and close buttons. It refuses during a save, so the answer can't become false
// while the request may still succeed.
void StaffScheduleEditorDialog::close() {
    if (busy_)
        return;
    finish(false);
}

// Has no busy check of its own: render() has already switched dismissal off for the duration of a
// save.
void StaffScheduleEditorDialog::onDismissed() {
    finish(false);
}

void StaffScheduleEditorDialog::finish(bool answer) {
    // Several paths lead here, and when settle() returns false nothing is closed or emitted again.
    // The overlay is told to close before the signal goes out, so receivers run after closing has
    // been requested.
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}
