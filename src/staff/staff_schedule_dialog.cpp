/*
 * Shows a bottom sheet that collects one weekly shift: a branch, a start and end time, a grace
 * period and a set of days. The shared flow object opens the sheet and passes its answer back,
 * either to a callback or to an awaiting caller. User input changes selectedBranchId_ and days_ or
 * stays in the text fields, and render() copies the state back onto the widgets. submit() checks
 * the branch and days, then hands body() and the caller's submit function to the form base.
 */
#include "staff/staff_schedule_dialog.h"

#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_form.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_range_fields.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Flow = KitDialogFlow<StaffScheduleDialog, StaffScheduleOptions, std::optional<bool>>;

// Created on first use and shared by open() and ask(), so both entry points work on the same flow
// state.
Flow& flow() {
    static Flow instance;
    return instance;
}

// The index is the day number kept in days_ and sent in the body: 0 is Sunday and 6 is Saturday.
// Reordering the names would change which day a chip stores.
const char16_t* const kFullDays[] = {u"الأحد",  u"الاثنين", u"الثلاثاء", u"الأربعاء",
                                     u"الخميس", u"الجمعة",  u"السبت"};

} // namespace

StaffScheduleDialog* StaffScheduleDialog::open(QWidget* context,
                                               const StaffScheduleOptions& options,
                                               std::function<void(std::optional<bool>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

QCoro::Task<std::optional<bool>> StaffScheduleDialog::ask(QWidget* context,
                                                          StaffScheduleOptions options) {
    return flow().ask(context, std::move(options));
}

StaffScheduleDialog::StaffScheduleDialog(QWidget* context, const StaffScheduleOptions& options)
    : KitFormSheet(context, Placement::Bottom)
    , options_(options) {
    setObjectName(QStringLiteral("StaffScheduleDialog"));
    setCardMaxWidth(560);
    // The first branch is taken up front, so the form can be saved without touching the box. With
    // no branches the id stays empty, no dropdown is built, branch_ stays null and submit()
    // refuses.
    if (!options_.branches.isEmpty())
        selectedBranchId_ = options_.branches.first().id;
    QVBoxLayout* column = openFormColumn(QStringLiteral("StaffSchedule"),
                                         appTr(QStringLiteral("تحديد ساعات وردية متكررة للموظف."),
                                               QStringLiteral("Define recurring weekly shifts.")));
    QWidget* content = formContent();
    setFormHeading(appTr(QStringLiteral("إضافة وردية جديدة"), QStringLiteral("Add Work Schedule")),
                   appTr(QStringLiteral("الموظف: "), QStringLiteral("Employee: ")) +
                       isolatedRun(options_.name));

    if (!options_.branches.isEmpty()) {
        auto* branchList =
            new KitDropdown(appTr(QStringLiteral("فرع العمل"), QStringLiteral("Branch")), content);
        branch_ = branchList->comboBox();
        branch_->setObjectName(QStringLiteral("StaffScheduleBranch"));
        for (const StaffBranch& branch : options_.branches)
            branch_->addItem(branch.name, branch.id);
        // QComboBox emits activated for a user's choice, not for a change made in code. The branch
        // id travels as item data, so the row order has no meaning for the saved value.
        connect(branch_, &QComboBox::activated, this,
                [this](int index) { selectedBranchId_ = branch_->itemData(index).toLongLong(); });
        column->addWidget(branchList);
    }

    times_ = new TimeRangeFields(
        {appTr(QStringLiteral("البداية"), QStringLiteral("Start")), QStringLiteral("clock"),
         QStringLiteral("09:00"), QStringLiteral("StaffScheduleStart")},
        {appTr(QStringLiteral("النهاية"), QStringLiteral("End")), QStringLiteral("clock_filled"),
         QStringLiteral("17:00"), QStringLiteral("StaffScheduleEnd")},
        content);
    start_ = times_->startField();
    end_ = times_->endField();
    connect(times_, &TimeRangeFields::picked, this, [this] { render(); });
    column->addWidget(times_);

    grace_ = new KitTextField(
        appTr(QStringLiteral("فترة السماح بالدقائق"), QStringLiteral("Grace min")), content);
    grace_->setObjectName(QStringLiteral("StaffScheduleGrace"));
    grace_->setLeadingIcon(QStringLiteral("hourglass"));
    grace_->setLeftToRight(true);
    grace_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    grace_->setText(QStringLiteral("15"));
    column->addWidget(grace_);

    auto* daysLabel = new QLabel(
        appTr(QStringLiteral("أيام الدوام الأسبوعية:"), QStringLiteral("Work Days:")), content);
    alignToReading(daysLabel);
    column->addWidget(daysLabel);
    auto* chipRows = new QVBoxLayout;
    QHBoxLayout* chipRow = nullptr;
    // A new row starts at days 0 and 4, which gives rows of four and three chips. After the loop
    // chipRow still points at the second row, and only that one gets the stretch.
    for (int day = 0; day < 7; ++day) {
        if (day % 4 == 0) {
            chipRow = new QHBoxLayout;
            chipRows->addLayout(chipRow);
        }
        auto* chip = new ChoiceChip(QString::fromUtf16(kFullDays[day]), {}, content);
        chip->setObjectName(QStringLiteral("StaffScheduleDay%1").arg(day));
        chip->setCheckable(true);
        // clicked fires on user clicks and not on setChecked(), so render() can set the chips
        // without coming back into onDayToggled().
        connect(chip, &QAbstractButton::clicked, this,
                [this, day](bool checked) { onDayToggled(day, checked); });
        chips_.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRows);

    save_ = new KitButton(
        appTr(QStringLiteral("حفظ تعريف الوردية"), QStringLiteral("Save Work Schedule")),
        ButtonVariant::Filled, {}, content);
    save_->setObjectName(QStringLiteral("StaffScheduleSave"));
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    // Enter in the grace field saves, as in the other forms.
    KitMainAction::set(this, save_);
    column->addWidget(save_);
    column->addStretch(1);
    // Must come last: render() uses times_ and save_, which have no default value in the class.
    render();
}

// QSet has no fixed order, so the days are sorted to give the same list for the same selection.
QList<int> StaffScheduleDialog::selectedDays() const {
    QList<int> days(days_.cbegin(), days_.cend());
    std::sort(days.begin(), days.end());
    return days;
}

// Makes the widgets match busy_, error_ and days_. Call it after changing any of them; while busy,
// saving and dismissing are both off.
void StaffScheduleDialog::render() {
    times_->showTimesInCaptions();
    times_->setBusy(busy_);
    for (int day = 0; day < chips_.size(); ++day)
        chips_.at(day)->setChecked(days_.contains(day));
    renderFormError();
    save_->setEnabled(!busy_);
    save_->setBusy(busy_);
    setDismissible(!busy_);
}

void StaffScheduleDialog::pickTime(TimeField* field) {
    times_->pick(field);
}

// The last ticked day can't be removed. If only day 2 is left and is unticked, days_ stays {2} and
// render() ticks the chip again, which the click had already cleared.
void StaffScheduleDialog::onDayToggled(int day, bool ticked) {
    if (ticked)
        days_.insert(day);
    else if (days_.size() > 1)
        days_.remove(day);
    render();
}

// Can be called before the form is complete: a missing branch is written as 0, though submit()
// stops before sending that.
Json StaffScheduleDialog::body() const {
    Json body = Json::object();
    body["branch_id"] = selectedBranchId_.value_or(0);
    body["start"] = json::toStd(start_->text().trimmed());
    body["end"] = json::toStd(end_->text().trimmed());
    Json days = Json::array();
    for (const int day : selectedDays())
        days.push_back(day);
    body["days"] = std::move(days);
    // Empty or non-numeric text counts as 15, the same value the field starts with. A typed 0
    // parses and is kept as 0.
    bool ok = false;
    const int grace = grace_->text().trimmed().toInt(&ok);
    body["grace_minutes"] = ok ? grace : 15;
    return body;
}

void StaffScheduleDialog::submit() {
    if (busy_)
        return;
    if (!selectedBranchId_ || days_.isEmpty()) {
        error_ =
            appTr(QStringLiteral("يرجى اختيار الفرع وأيام الدوام."), QStringLiteral("Required"));
        render();
        return;
    }
    submitBody(options_.submit, body(), "StaffScheduleDialog");
}
