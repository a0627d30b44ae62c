#include "staff/staff_schedules_management_tab.h"

#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

StaffSchedulesManagementTab::StaffSchedulesManagementTab(StaffApi client, CountAction onCount,
                                                         QWidget* parent)
    : QWidget(parent)
    , client_(std::move(client))
    , onCount_(std::move(onCount)) {
    setObjectName(QStringLiteral("StaffSchedulesManagementTab"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setProperty("kitRole", QStringLiteral("title"));
    column->addWidget(title_);
    soon_ = new QLabel(this);
    soon_->setTextFormat(Qt::PlainText);
    soon_->setAlignment(Qt::AlignCenter);
    soon_->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(soon_);
    column->addStretch(2);
    retranslate();
}

void StaffSchedulesManagementTab::reportCount(int unscheduled) const {
    if (onCount_)
        onCount_(unscheduled);
}

void StaffSchedulesManagementTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StaffSchedulesManagementTab::retranslate() {
    title_->setText(appTr(QStringLiteral("الورديات"), QStringLiteral("Schedules")));
    soon_->setText(appTr(QStringLiteral("قريباً"), QStringLiteral("Coming soon")));
}
