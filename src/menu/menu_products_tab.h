#pragma once

#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include <QSet>
#include <QString>
#include <QWidget>

// The products of the menu; for now a plain page that keeps what it was given.
class MenuProductsTab : public QWidget {
    Q_OBJECT
public:
    MenuProductsTab(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                    QWidget* parent = nullptr);

    const Json& setup() const { return setup_; }
    const QSet<QString>& permissions() const { return permissions_; }

private:
    const MenuAdminApi* api_;
    Json setup_;
    QSet<QString> permissions_;
};
