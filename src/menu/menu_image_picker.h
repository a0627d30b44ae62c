#pragma once

#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include <QVariant>
#include <QWidget>
#include <optional>

// The image library of the menu, opened as a page to choose a product's image. For now a
// plain page that closes without a choice.
class MenuImagePicker : public QWidget {
    Q_OBJECT
public:
    MenuImagePicker(const MenuAdminApi* api, bool canUpload, bool canEdit,
                    QWidget* parent = nullptr);

    bool canUpload() const { return canUpload_; }
    bool canEdit() const { return canEdit_; }

    // The page's result for a chosen media row, and the row back from a result (none when
    // the page closed without a choice).
    static QVariant resultOf(const Json& row);
    static std::optional<Json> rowOf(const QVariant& result);

private:
    const MenuAdminApi* api_;
    bool canUpload_;
    bool canEdit_;
};
