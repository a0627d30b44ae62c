#pragma once

#include "menu/menu_admin_api.h"
#include "menu/menu_editor_scaffold.h"
#include "shared/json.h"

#include <memory>
#include <optional>

// The page of one category: a new one without a row. The whole map goes back on save, the
// keys the server added included. Closes with true after a save.
class MenuCategoryEditor : public MenuEditorScaffold {
    Q_OBJECT
public:
    MenuCategoryEditor(const MenuAdminApi* api, const std::optional<Json>& row,
                       QWidget* parent = nullptr);

    const Json& data() const { return *data_; }
    QCoro::Task<> confirmDelete(const MenuAdminApi* api);

private:
    MenuCategoryEditor(const MenuAdminApi* api, std::shared_ptr<Json> data, QWidget* parent);

    std::shared_ptr<Json> data_;
};
