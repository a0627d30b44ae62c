/*
 * Edits one category record through form fields bound straight to it. The fields, the save action
 * and the delete dialog are given the same Json, held by a shared pointer: a keystroke changes the
 * record, and a save posts it as it stands at that moment. The scaffold does the checking, saving
 * and closing; a delete confirmed in the dialog closes the page with the same true result as a
 * save.
 */
#include "menu/menu_category_editor.h"

#include "app/page_navigator.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "menu/category_delete_dialogs.h"
#include "menu/menu_fields.h"
#include "shared/async.h"

#include <QPointer>

namespace {

std::shared_ptr<Json> startData(const std::optional<Json>& row) {
    // The row is laid over the defaults: a row with sort_order 5 and no published key starts as 5
    // and true. A null in the row replaces the default too.
    auto data = std::make_shared<Json>(Json{{"sort_order", 0}, {"published", true}});
    if (row && row->is_object())
        for (const auto& [key, value] : row->items())
            (*data)[key] = value;
    return data;
}

// Reads the id when the save runs: a record with id 7 goes to "categories/7", one without an
// integer id to "categories".
QString savePath(const Json& data) {
    const std::optional<qint64> id = json::integer(data, "id");
    return id ? QStringLiteral("categories/") + QString::number(*id) : QStringLiteral("categories");
}

MenuFieldOptions optionalText() {
    MenuFieldOptions options;
    options.required = false;
    return options;
}

MenuFieldOptions orderNumber() {
    MenuFieldOptions options;
    // Setting a maximum is what makes MenuField a number field; with the default minimum the range
    // is 0 to 10000.
    options.maximum = 10000;
    return options;
}

} // namespace

MenuCategoryEditor::MenuCategoryEditor(const MenuAdminApi* api, const std::optional<Json>& row,
                                       QWidget* parent)
    : MenuCategoryEditor(api, startData(row), parent) {}

// Takes the finished record because the base class needs the save action, which captures it,
// before data_ exists. The capture copies the pointer, so the later move into data_ leaves the
// action's share intact.
MenuCategoryEditor::MenuCategoryEditor(const MenuAdminApi* api, std::shared_ptr<Json> data,
                                       QWidget* parent)
    : MenuEditorScaffold(
          menuText(QStringLiteral("بيانات التصنيف"), QStringLiteral("Category details")),
          [client = *api, data]() -> QCoro::Task<> {
              co_await client.post(savePath(*data), *data);
          },
          parent)
    , data_(std::move(data)) {
    setObjectName(QStringLiteral("MenuCategoryEditor"));
    Json& d = *data_;
    addField(new MenuField(d, QStringLiteral("name"),
                           menuText(QStringLiteral("الاسم"), QStringLiteral("Name"))));
    addField(new MenuField(d, QStringLiteral("slug"),
                           menuText(QStringLiteral("اسم الرابط"), QStringLiteral("URL name"))));
    addField(new MenuField(d, QStringLiteral("subtitle"),
                           menuText(QStringLiteral("العنوان الفرعي"), QStringLiteral("Subtitle")),
                           optionalText()));
    addField(new MenuField(d, QStringLiteral("sort_order"),
                           menuText(QStringLiteral("ترتيب العرض"), QStringLiteral("Display order")),
                           orderNumber()));
    // The empty callback is needed: without one MenuSwitch disables its box.
    addChild(new MenuSwitch(d, QStringLiteral("published"),
                            menuText(QStringLiteral("ظاهر في المنيو"), QStringLiteral("Published")),
                            [] {}));
    if (json::integer(d, "id")) {
        auto* remove = new GlassIconButton(
            QStringLiteral("delete"),
            menuText(QStringLiteral("حذف القسم"), QStringLiteral("Delete category")));
        remove->setObjectName(QStringLiteral("MenuEditorDeleteCategory"));
        remove->setIconColor(themeFor(this).error);
        connect(remove, &QAbstractButton::clicked, this,
                [this, api] { fireAndForget(confirmDelete(api), "MenuCategoryEditor", "delete"); });
        addAction(remove);
    }
}

QCoro::Task<> MenuCategoryEditor::confirmDelete(const MenuAdminApi* api) {
    QPointer<MenuCategoryEditor> self(this);
    // The page may be gone when the dialog answers, hence the QPointer. No answer counts as not
    // deleted.
    const std::optional<bool> deleted = co_await showDeleteCategoryDialog(this, api, *data_);
    if (!self || !deleted.value_or(false))
        co_return;
    // Another page may lie on top by now, and a pop would close that one instead.
    if (PageNavigator* navigator = PageNavigator::of(self))
        if (navigator->top() == self)
            navigator->pop(QVariant(true));
}
