#pragma once

#include "menu/menu_admin_api.h"
#include "menu/menu_editor_scaffold.h"
#include "menu/menu_product_options.h"
#include "shared/json.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class KitButton;
class KitDropdown;
class MenuSwitch;
class QVBoxLayout;

// A drop-down over `data[key]` among rows with "id" and "name"; a value that no row has
// shows as no choice. Not required: "General / Unassigned" first, which stores null.
class MenuProductSelect : public QWidget {
    Q_OBJECT
public:
    MenuProductSelect(Json& data, QString key, const QString& label, const QList<Json>& rows,
                      bool required, QWidget* parent = nullptr);

    // Required without a value: "Select a category" under the field.
    bool validate();
    KitDropdown* dropdown() const { return dropdown_; }

private:
    Json* data_;
    std::string key_;
    bool required_;
    KitDropdown* dropdown_;
};

// The image block of the editor: the thumbnail when there is one, and with may-select the
// buttons to choose one and to remove it.
class MenuProductImage : public QWidget {
    Q_OBJECT
public:
    MenuProductImage(const MenuAdminApi* api, const std::optional<Json>& image, bool maySelect,
                     std::function<void()> pick, std::function<void()> remove,
                     QWidget* parent = nullptr);
};

// What the product editor edits: the product map and its sizes and groups.
struct MenuProductDraft {
    Json data;
    std::shared_ptr<MenuProductLists> lists;
    std::optional<Json> image;
    std::optional<qint64> id;
    bool hasBranch = false;

    // The start values, then the record's own, then "channels_present" true.
    static std::shared_ptr<MenuProductDraft> from(const Json& setup,
                                                  const std::optional<Json>& product);
    // The body of the save: the product keys the service takes, the kitchen station when the
    // setup has a branch, the sizes and the groups.
    Json payload() const;
    QString savePath() const;
};

// The page that creates or changes a product.
class MenuProductEditor : public MenuEditorScaffold {
    Q_OBJECT
public:
    MenuProductEditor(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                      std::optional<Json> product, QWidget* parent = nullptr);

    const MenuProductDraft& draft() const { return *draft_; }
    Json payload() const { return draft_->payload(); }
    QCoro::Task<> pick();
    QCoro::Task<> confirmDelete();
    MenuProductOptions* options() const { return options_; }
    MenuSwitch* publishedSwitch() const { return published_; }

private:
    MenuProductEditor(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                      std::optional<Json> product, std::shared_ptr<MenuProductDraft> draft,
                      QWidget* parent);
    void showImage();

    const MenuAdminApi* api_;
    Json setup_;
    QSet<QString> permissions_;
    std::shared_ptr<MenuProductDraft> draft_;
    QVBoxLayout* imageSlot_ = nullptr;
    QWidget* imageBlock_ = nullptr;
    MenuSwitch* published_ = nullptr;
    MenuProductOptions* options_ = nullptr;
    bool deleting_ = false;
};
