#include "staff/schedule_employee_picker.h"

#include "design_system/choice_chip.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);

QString rgba(const QColor& colour, qreal opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(qRound(opacity * 255));
}

} // namespace

ScheduleEmployeePicker::ScheduleEmployeePicker(QList<EligibleScheduleEmployee> employees,
                                               QList<qint64> preselected, QWidget* parent)
    : QWidget(parent)
    , employees_(std::move(employees)) {
    setObjectName(QStringLiteral("ScheduleEmployeePicker"));
    for (qint64 id : preselected)
        if (!selected_.contains(id))
            selected_.append(id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("ScheduleEmployeesHeading"));
    heading_->setTextFormat(Qt::PlainText);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    alignToReading(heading_);
    column->addWidget(heading_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_ = new KitTextField({}, this);
    search_->setObjectName(QStringLiteral("ScheduleEmployeesSearch"));
    search_->setLeadingIcon(QStringLiteral("search"));
    search_->setSubmitsOnEnter(false);
    connect(search_, &KitTextField::textChanged, this,
            [this](const QString& text) { setSearchText(text); });
    searchRow->addWidget(search_, 1);
    withoutShift_ = new ChoiceChip({}, {}, this);
    withoutShift_->setObjectName(QStringLiteral("ScheduleEmployeesWithoutShift"));
    withoutShift_->setCheckable(true);
    withoutShift_->setToggles(true);
    connect(withoutShift_, &QAbstractButton::toggled, this,
            [this](bool on) { setOnlyWithoutShift(on); });
    searchRow->addWidget(withoutShift_, 0, Qt::AlignBottom);
    column->addLayout(searchRow);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    selectVisible_ = new KitButton({}, ButtonVariant::Text, QStringLiteral("check_circle"), this);
    selectVisible_->setObjectName(QStringLiteral("ScheduleEmployeesSelectVisible"));
    connect(selectVisible_, &QPushButton::clicked, this, [this] { selectVisible(); });
    clear_ = new KitButton({}, ButtonVariant::Text, {}, this);
    clear_->setObjectName(QStringLiteral("ScheduleEmployeesClear"));
    connect(clear_, &QPushButton::clicked, this, [this] { clearSelection(); });
    actions->addWidget(selectVisible_);
    actions->addWidget(clear_);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScheduleEmployeesBox"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(190);
    scroll->setFrameShape(QFrame::NoFrame);
    const QColor text = themeFor(this).onSurface;
    scroll->setStyleSheet(QStringLiteral("QScrollArea#ScheduleEmployeesBox { border: 1px solid "
                                         "%1; border-radius: 12px; background: transparent; }")
                              .arg(rgba(text, 0.14)));
    scroll->viewport()->setAutoFillBackground(false);
    box_ = new QWidget;
    box_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(10, 6, 10, 6);
    rows_->setSpacing(2);
    scroll->setWidget(box_);
    column->addWidget(scroll);
    empty_ = new QLabel(box_);
    empty_->setObjectName(QStringLiteral("ScheduleEmployeesEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));

    retranslate();
    rebuild();
}

bool ScheduleEmployeePicker::isVisibleEmployee(const EligibleScheduleEmployee& e) const {
    if (onlyWithoutShift_ && e.has_active_schedule)
        return false;
    const QString q = search_text_.trimmed().toLower();
    if (q.isEmpty())
        return true;
    return e.name.toLower().contains(q) || e.job_title.value_or(QString()).toLower().contains(q);
}

QList<qint64> ScheduleEmployeePicker::visibleIds() const {
    QList<qint64> ids;
    for (const EligibleScheduleEmployee& e : employees_)
        if (isVisibleEmployee(e))
            ids.append(e.id);
    return ids;
}

void ScheduleEmployeePicker::setSelected(qint64 id, bool selected) {
    if (selected == selected_.contains(id))
        return;
    if (selected)
        selected_.append(id);
    else
        selected_.removeAll(id);
    rebuild();
    Q_EMIT selectionChanged();
}

void ScheduleEmployeePicker::setSearchText(const QString& text) {
    if (search_->text() != text)
        search_->setText(text);
    if (search_text_ == text)
        return;
    search_text_ = text;
    rebuild();
}

void ScheduleEmployeePicker::setOnlyWithoutShift(bool on) {
    if (withoutShift_->isChecked() != on)
        withoutShift_->setChecked(on);
    if (onlyWithoutShift_ == on)
        return;
    onlyWithoutShift_ = on;
    rebuild();
}

void ScheduleEmployeePicker::selectVisible() {
    for (qint64 id : visibleIds())
        if (!selected_.contains(id))
            selected_.append(id);
    rebuild();
    Q_EMIT selectionChanged();
}

void ScheduleEmployeePicker::clearSelection() {
    selected_.clear();
    rebuild();
    Q_EMIT selectionChanged();
}

QString ScheduleEmployeePicker::headingText() const {
    return heading_->text();
}

void ScheduleEmployeePicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
    QWidget::changeEvent(event);
}

void ScheduleEmployeePicker::retranslate() {
    search_->setHint(appTr(QStringLiteral("ابحث عن موظف..."), QStringLiteral("Search staff...")));
    withoutShift_->setText(appTr(QStringLiteral("بدون وردية"), QStringLiteral("No shift")));
    selectVisible_->setText(
        appTr(QStringLiteral("تحديد الظاهرين"), QStringLiteral("Select visible")));
    clear_->setText(appTr(QStringLiteral("إلغاء التحديد"), QStringLiteral("Clear")));
    empty_->setText(
        appTr(QStringLiteral("لا يوجد موظف مطابق."), QStringLiteral("No matching employees.")));
}

void ScheduleEmployeePicker::rebuild() {
    const QString n = QString::number(selected_.size());
    heading_->setText(appTr(QStringLiteral("الموظفون (") + n + QStringLiteral(" محدد)"),
                            QStringLiteral("Employees (") + n + QStringLiteral(" selected)")));
    rows_->removeWidget(empty_);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    boxes_.clear();
    bool any = false;
    for (const EligibleScheduleEmployee& e : employees_) {
        if (!isVisibleEmployee(e))
            continue;
        any = true;
        auto* row = new QWidget(box_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("ScheduleEmployee_%1").arg(e.id));
        tick->setChecked(selected_.contains(e.id));
        const qint64 id = e.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
            // Later: the row is rebuilt by the change.
            QMetaObject::invokeMethod(
                this, [this, id, on] { setSelected(id, on); }, Qt::QueuedConnection);
        });
        line->addWidget(tick, 0, Qt::AlignTop);
        boxes_.append(tick);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* name = new QLabel(e.name, row);
        name->setTextFormat(Qt::PlainText);
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        alignToReading(name);
        names->addWidget(name);
        if (e.job_title && !e.job_title->isEmpty()) {
            auto* title = new QLabel(*e.job_title, row);
            title->setTextFormat(Qt::PlainText);
            title->setProperty("kitRole", QStringLiteral("caption"));
            alignToReading(title);
            names->addWidget(title);
        }
        line->addLayout(names, 1);
        if (!e.has_active_schedule) {
            auto* badge =
                new QLabel(appTr(QStringLiteral("بدون وردية"), QStringLiteral("No shift")), row);
            badge->setObjectName(QStringLiteral("ScheduleEmployeeNoShift"));
            badge->setStyleSheet(QStringLiteral("QLabel { color: #F59E0B; font-weight: bold; "
                                                "background: %1; border-radius: 8px; "
                                                "padding: 2px 8px; }")
                                     .arg(rgba(kAmber, 0.16)));
            line->addWidget(badge, 0, Qt::AlignVCenter);
        }
        rows_->addWidget(row);
    }
    empty_->setVisible(!any);
    if (!any)
        rows_->addWidget(empty_);
    rows_->addStretch(1);
}
