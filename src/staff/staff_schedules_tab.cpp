#include "staff/staff_schedules_tab.h"

#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

StaffSchedulesTab::StaffSchedulesTab(QList<StaffScheduleItem> schedules, QWidget* parent)
    : QWidget(parent)
    , schedules_(std::move(schedules)) {
    setObjectName(QStringLiteral("StaffSchedulesTab"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* label = new QLabel(appTr(QStringLiteral("قريباً"), QStringLiteral("Coming soon")), this);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(label);
    column->addStretch(2);
}
