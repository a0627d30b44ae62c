#include "menu/menu_image_picker.h"

#include "app/screen_frame.h"
#include "design_system/glass_top_bar.h"
#include "menu/menu_fields.h"

#include <QLabel>
#include <QVBoxLayout>

MenuImagePicker::MenuImagePicker(const MenuAdminApi* api, bool canUpload, bool canEdit,
                                 QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , canUpload_(canUpload)
    , canEdit_(canEdit) {
    setObjectName(QStringLiteral("MenuImagePicker"));
    const ScreenFrame frame = addScreenFrame(this);
    frame.bar->setTitle(menuText(QStringLiteral("مكتبة الصور"), QStringLiteral("Media library")));
    auto* text = new QLabel(menuText(QStringLiteral("مكتبة الصور قيد التجهيز."),
                                     QStringLiteral("The media library is on its way.")));
    text->setObjectName(QStringLiteral("MenuImagePickerText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    GlassPage::BodyOptions options;
    options.centreVertically = true;
    frame.page->setBody(text, options);
}

QVariant MenuImagePicker::resultOf(const Json& row) {
    return QVariant(json::dump(row));
}

std::optional<Json> MenuImagePicker::rowOf(const QVariant& result) {
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    const Json row = Json::parse(result.toString().toStdString(), nullptr, false);
    if (!row.is_object())
        return std::nullopt;
    return row;
}
