/*
 * Builds the form for one library image over a shared JSON copy of its row. The public constructor
 * makes the copy and hands it to the private one, which gives the same pointer to the save step
 * and to the page. The controls work on that one object, so a save posts their latest values
 * together with the keys no control touches.
 */
#include "menu/menu_media_editor.h"

#include "design_system/kit_dropdown.h"
#include "menu/menu_fields.h"

#include <QComboBox>

namespace {

// A row with id 12 gives "media/12"; one without a readable integer id gives "media/0".
QString savePath(const Json& data) {
    return QStringLiteral("media/") + QString::number(json::integer(data, "id").value_or(0));
}

MenuFieldOptions description() {
    MenuFieldOptions options;
    options.maxLength = 200;
    return options;
}

MenuFieldOptions orderNumber() {
    MenuFieldOptions options;
    options.maximum = 10000;
    return options;
}

} // namespace

const QList<MenuMediaEditor::Kind>& MenuMediaEditor::kinds() {
    static const QList<Kind> list = {
        {"gallery", QStringLiteral("المعرض"), QStringLiteral("Gallery")},
        {"menu", QStringLiteral("المنيو"), QStringLiteral("Menu")},
        {"logo", QStringLiteral("الشعار"), QStringLiteral("Logo")},
        {"occasion", QStringLiteral("المناسبات"), QStringLiteral("Occasions")},
    };
    return list;
}

// The copy is made here because the base class needs it for the save step before any member
// exists. A value that is not an object becomes an empty object, so the keyed writes below work.
MenuMediaEditor::MenuMediaEditor(const MenuAdminApi* api, const Json& media, QWidget* parent)
    : MenuMediaEditor(api, std::make_shared<Json>(media.is_object() ? media : Json::object()),
                      parent) {}

MenuMediaEditor::MenuMediaEditor(const MenuAdminApi* api, std::shared_ptr<Json> data,
                                 QWidget* parent)
    : MenuEditorScaffold(
          menuText(QStringLiteral("بيانات الصورة"), QStringLiteral("Image details")),
          [client = *api, data]() -> QCoro::Task<> {
              // The step holds its own client copy and a share of the data, taken before `data` is
              // moved into the member.
              co_await client.post(savePath(*data), *data);
          },
          parent)
    , data_(std::move(data)) {
    setObjectName(QStringLiteral("MenuMediaEditor"));
    Json& d = *data_;
    addField(
        new MenuField(d, QStringLiteral("alt"),
                      menuText(QStringLiteral("وصف الصورة"), QStringLiteral("Image description")),
                      description()));

    kind_ = new KitDropdown(menuText(QStringLiteral("نوع الصورة"), QStringLiteral("Image type")));
    kind_->setObjectName(QStringLiteral("MenuMediaKind"));
    for (const Kind& kind : kinds())
        kind_->addEntry(menuText(kind.arabic, kind.english), QString::fromLatin1(kind.value));
    // A kind the list does not know (or none) shows no entry and stays in the copy until the
    // person picks one.
    const QString kind = json::text(d, "kind").value_or(QString());
    kind_->setCurrentValue(kind);
    // For example, a stored kind "banner" matches no entry, so its raw text appears as the
    // placeholder.
    if (kind_->currentIndex() < 0)
        kind_->comboBox()->setPlaceholderText(kind);
    // Stores the entry's value, such as "logo", and not the label, which depends on the language.
    connect(kind_, &KitDropdown::activated, this, [data = data_](const QVariant& value) {
        (*data)["kind"] = value.toString().toStdString();
    });
    addChild(kind_);

    addField(new MenuField(d, QStringLiteral("sort_order"),
                           menuText(QStringLiteral("ترتيب العرض"), QStringLiteral("Display order")),
                           orderNumber()));
    addChild(new MenuSwitch(d, QStringLiteral("published"),
                            menuText(QStringLiteral("منشورة"), QStringLiteral("Published")),
                            [this] { update(); }));
}
