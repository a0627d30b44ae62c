#include "menu/menu_admin_view.h"

#include <QLabel>
#include <QVBoxLayout>

MenuAdminView::MenuAdminView(const MenuAdminApi* api, QWidget* parent)
    : QWidget(parent)
    , api_(api) {
    setObjectName(QStringLiteral("MenuAdminView"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("إدارة المنيو قيد التجهيز."), this);
    text->setObjectName(QStringLiteral("MenuAdminPlaceholder"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addStretch(1);
}
