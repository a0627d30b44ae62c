#include "staff/staff_schedule_dialog.h"

#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "design_system/time_picker.h"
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

Flow& flow() {
    static Flow instance;
    return instance;
}

const char16_t* const kFullDays[] = {u"الأحد",  u"الاثنين", u"الثلاثاء", u"الأربعاء",
                                     u"الخميس", u"الجمعة",  u"السبت"};

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QTime timeOfField(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts.value(0).toInt(&hourOk);
    int minute = parts.size() > 1 ? parts.at(1).toInt(&minuteOk) : 0;
    if (!hourOk)
        hour = 9;
    if (!minuteOk)
        minute = 0;
    const QTime time(hour, minute);
    return time.isValid() ? time : QTime(9, 0);
}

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
    : GlassOverlay(context, Placement::Bottom)
    , options_(options) {
    setObjectName(QStringLiteral("StaffScheduleDialog"));
    setCardMaxWidth(560);
    if (!options_.branches.isEmpty())
        selectedBranchId_ = options_.branches.first().id;
    auto* scroll = new QScrollArea(card());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    scroll->setWidget(content);
    cardLayout()->addWidget(scroll);

    auto* head = new QHBoxLayout;
    auto* closeButton = new GlassIconButton(QStringLiteral("close"), {}, content);
    closeButton->setObjectName(QStringLiteral("StaffScheduleClose"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    head->addWidget(closeButton);
    auto* title = new QLabel(
        appTr(QStringLiteral("إضافة وردية جديدة"), QStringLiteral("Add Work Schedule")), content);
    title->setProperty("kitRole", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    head->addWidget(title, 1);
    head->addSpacing(closeButton->sizeHint().width());
    column->addLayout(head);

    auto* employee = new QLabel(
        appTr(QStringLiteral("الموظف: "), QStringLiteral("Employee: ")) + options_.name, content);
    employee->setTextFormat(Qt::PlainText);
    QFont bold = employee->font();
    bold.setBold(true);
    employee->setFont(bold);
    alignToReading(employee);
    column->addWidget(employee);
    auto* hint = new QLabel(appTr(QStringLiteral("تحديد ساعات وردية متكررة للموظف."),
                                  QStringLiteral("Define recurring weekly shifts.")),
                            content);
    hint->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(hint);
    column->addWidget(hint);

    errorBox_ = new QLabel(content);
    errorBox_->setObjectName(QStringLiteral("StaffScheduleError"));
    errorBox_->setTextFormat(Qt::PlainText);
    errorBox_->setWordWrap(true);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { color: #EF4444; }"));
    alignToReading(errorBox_);
    column->addWidget(errorBox_);

    if (!options_.branches.isEmpty()) {
        auto* branchList =
            new KitDropdown(appTr(QStringLiteral("فرع العمل"), QStringLiteral("Branch")), content);
        branch_ = branchList->comboBox();
        branch_->setObjectName(QStringLiteral("StaffScheduleBranch"));
        for (const StaffBranch& branch : options_.branches)
            branch_->addItem(branch.name, branch.id);
        connect(branch_, &QComboBox::activated, this,
                [this](int index) { selectedBranchId_ = branch_->itemData(index).toLongLong(); });
        column->addWidget(branchList);
    }

    auto* times = new QHBoxLayout;
    times->setSpacing(12);
    start_ = new TimeField(appTr(QStringLiteral("البداية"), QStringLiteral("Start")),
                           QStringLiteral("clock"), content);
    start_->setObjectName(QStringLiteral("StaffScheduleStart"));
    start_->setText(QStringLiteral("09:00"));
    end_ = new TimeField(appTr(QStringLiteral("النهاية"), QStringLiteral("End")),
                         QStringLiteral("clock_filled"), content);
    end_->setObjectName(QStringLiteral("StaffScheduleEnd"));
    end_->setText(QStringLiteral("17:00"));
    connect(start_, &TimeField::tapped, this, [this] { pickTime(start_); });
    connect(end_, &TimeField::tapped, this, [this] { pickTime(end_); });
    times->addWidget(start_, 1);
    times->addWidget(end_, 1);
    column->addLayout(times);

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
    for (int day = 0; day < 7; ++day) {
        if (day % 4 == 0) {
            chipRow = new QHBoxLayout;
            chipRows->addLayout(chipRow);
        }
        auto* chip = new ChoiceChip(QString::fromUtf16(kFullDays[day]), {}, content);
        chip->setObjectName(QStringLiteral("StaffScheduleDay%1").arg(day));
        chip->setCheckable(true);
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
    column->addWidget(save_);
    column->addStretch(1);
    render();
}

QList<int> StaffScheduleDialog::selectedDays() const {
    QList<int> days(days_.cbegin(), days_.cend());
    std::sort(days.begin(), days.end());
    return days;
}

void StaffScheduleDialog::render() {
    const bool ar = arabic();
    start_->setCaption(formatTime12(start_->text(), ar));
    end_->setCaption(formatTime12(end_->text(), ar));
    for (int day = 0; day < chips_.size(); ++day)
        chips_.at(day)->setChecked(days_.contains(day));
    errorBox_->setText(error_);
    errorBox_->setVisible(!error_.isEmpty());
    save_->setEnabled(!busy_);
    save_->setBusy(busy_);
    setDismissible(!busy_);
}

void StaffScheduleDialog::pickTime(TimeField* field) {
    if (busy_)
        return;
    TimePickerOptions options;
    options.initial = timeOfField(field->text());
    options.title = field == start_ ? appTr(QStringLiteral("البداية"), QStringLiteral("Start"))
                                    : appTr(QStringLiteral("النهاية"), QStringLiteral("End"));
    const QPointer<StaffScheduleDialog> self(this);
    const QPointer<TimeField> target(field);
    TimePicker::open(this, options, [self, target](std::optional<QTime> time) {
        if (!time || !self || !target || self->isClosing())
            return;
        target->setText(twoDigits(time->hour()) + QLatin1Char(':') + twoDigits(time->minute()));
        self->render();
    });
}

void StaffScheduleDialog::onDayToggled(int day, bool ticked) {
    if (ticked)
        days_.insert(day);
    else if (days_.size() > 1)
        days_.remove(day);
    render();
}

Json StaffScheduleDialog::body() const {
    Json body = Json::object();
    body["branch_id"] = selectedBranchId_.value_or(0);
    body["start"] = json::toStd(start_->text().trimmed());
    body["end"] = json::toStd(end_->text().trimmed());
    Json days = Json::array();
    for (const int day : selectedDays())
        days.push_back(day);
    body["days"] = std::move(days);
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
    busy_ = true;
    error_.clear();
    render();
    fireAndForget(send(QPointer<StaffScheduleDialog>(this), body()), "StaffScheduleDialog",
                  "submit");
}

QCoro::Task<> StaffScheduleDialog::send(QPointer<StaffScheduleDialog> self, Json body) {
    const auto submit = self->options_.submit;
    QString failure;
    bool failed = false;
    try {
        if (submit)
            co_await submit(std::move(body));
    } catch (...) {
        failed = true;
        failure = ownFailureText(std::current_exception());
    }
    if (!self || self->isClosing())
        co_return;
    if (!failed) {
        self->finish(true);
        co_return;
    }
    self->busy_ = false;
    self->error_ = failure;
    self->render();
}

void StaffScheduleDialog::close() {
    if (busy_)
        return;
    finish(std::nullopt);
}

void StaffScheduleDialog::onDismissed() {
    finish(std::nullopt);
}

void StaffScheduleDialog::finish(std::optional<bool> answer) {
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}
