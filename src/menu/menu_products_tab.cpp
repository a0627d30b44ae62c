#include "menu/menu_products_tab.h"

#include "menu/menu_fields.h"

#include <QLabel>
#include <QVBoxLayout>

MenuProductsTab::MenuProductsTab(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                                 QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , setup_(std::move(setup))
    , permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("MenuProductsTab"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(menuText(QStringLiteral("المنتجات قيد التجهيز."),
                                     QStringLiteral("Products are on their way.")),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
}
