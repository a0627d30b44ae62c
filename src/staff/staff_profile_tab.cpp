#include "staff/staff_profile_tab.h"

#include "design_system/glass_icon_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

StaffCountBadge::StaffCountBadge(qint64 count, QWidget* parent)
    : QWidget(parent)
    , count_(count) {
    setObjectName(QStringLiteral("StaffCountBadge"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pill_ = new StatusPill({}, QColor(), {}, this);
    pill_->setOpacities(0.15, 0.0);
    layout->addWidget(pill_);
    refresh();
}

void StaffCountBadge::setCount(qint64 count) {
    count_ = count;
    refresh();
}

QString StaffCountBadge::text() const {
    return QString::number(count_) + QLatin1Char(' ') +
           appTr(QStringLiteral("موظف"), QStringLiteral("staff"));
}

void StaffCountBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void StaffCountBadge::refresh() {
    pill_->setText(text());
}

StaffEmbeddedHeader::StaffEmbeddedHeader(qint64 count, std::function<void()> onAdd,
                                         std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StaffEmbeddedHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title_->setFont(bold);
    alignToReading(title_);
    row->addWidget(title_, 1);
    if (onRefresh) {
        refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, this);
        refresh_->setObjectName(QStringLiteral("StaffRefresh"));
        connect(refresh_, &QAbstractButton::clicked, this, [onRefresh] { onRefresh(); });
        row->addWidget(refresh_);
    }
    add_ = new GlassIconButton(QStringLiteral("person_add"), {}, this);
    add_->setObjectName(QStringLiteral("StaffAdd"));
    connect(add_, &QAbstractButton::clicked, this, [onAdd = std::move(onAdd)] {
        if (onAdd)
            onAdd();
    });
    row->addWidget(add_);
    badge_ = new StaffCountBadge(count, this);
    row->addWidget(badge_);
    retranslate();
}

void StaffEmbeddedHeader::setCount(qint64 count) {
    badge_->setCount(count);
}

void StaffEmbeddedHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StaffEmbeddedHeader::retranslate() {
    title_->setText(
        appTr(QStringLiteral("دليل وإدارة الموظفين"), QStringLiteral("Staff Directory")));
    add_->setToolTip(appTr(QStringLiteral("إضافة موظف"), QStringLiteral("Add Staff")));
    if (refresh_)
        refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
}
