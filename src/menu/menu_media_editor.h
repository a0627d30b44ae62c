#pragma once

#include "menu/menu_admin_api.h"
#include "menu/menu_editor_scaffold.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <memory>

class KitDropdown;

// The details of one library image: its description, kind, display order and whether it is
// published. The page edits a copy of the row; a save posts the whole copy (every key the
// server sent included) and closes with true, leaving without a save changes nothing.
class MenuMediaEditor : public MenuEditorScaffold {
    Q_OBJECT
public:
    MenuMediaEditor(const MenuAdminApi* api, const Json& media, QWidget* parent = nullptr);

    struct Kind {
        const char* value;
        QString arabic;
        QString english;
    };
    // The image kinds, in the order the drop-down offers them.
    static const QList<Kind>& kinds();

    const Json& data() const { return *data_; }
    KitDropdown* kindBox() const { return kind_; }

private:
    MenuMediaEditor(const MenuAdminApi* api, std::shared_ptr<Json> data, QWidget* parent);

    std::shared_ptr<Json> data_;
    KitDropdown* kind_ = nullptr;
};
