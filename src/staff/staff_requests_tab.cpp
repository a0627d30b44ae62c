#include "staff/staff_requests_tab.h"

#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

StaffRequestsTab::StaffRequestsTab(QList<StaffRequestItem> requests,
                                   QList<StaffProfileRequestItem> profileRequests, QWidget* parent)
    : QWidget(parent)
    , requests_(std::move(requests))
    , profileRequests_(std::move(profileRequests)) {
    setObjectName(QStringLiteral("StaffRequestsTab"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* label = new QLabel(appTr(QStringLiteral("قريباً"), QStringLiteral("Coming soon")), this);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(label);
    column->addStretch(2);
}
