#include "staff/staff_attendance_tab.h"

#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

StaffAttendanceTab::StaffAttendanceTab(QList<StaffAttendanceItem> attendance, QWidget* parent)
    : QWidget(parent)
    , attendance_(std::move(attendance)) {
    setObjectName(QStringLiteral("StaffAttendanceTab"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* label = new QLabel(appTr(QStringLiteral("قريباً"), QStringLiteral("Coming soon")), this);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(label);
    column->addStretch(2);
}
