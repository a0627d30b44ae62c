#pragma once

#include "menu/menu_admin_api.h"

#include <QWidget>

// The menu administration, without a page frame of its own: the caller supplies the page
// and owns the api and the view. For now it shows only that the editor is on its way.
class MenuAdminView : public QWidget {
    Q_OBJECT
public:
    explicit MenuAdminView(const MenuAdminApi* api, QWidget* parent = nullptr);

    const MenuAdminApi* api() const { return api_; }

private:
    const MenuAdminApi* api_;
};
