/*
 * Builds the product form, turns its state into the body of a save, and runs the image choice and
 * the deletion. One shared draft merges start values with the record; the drop-downs and fields
 * work on its JSON and the options widget on its lists, while the save step asks it for path and
 * body only when it runs. Image changes go into the draft first and then rebuild the image block.
 * The choice and the deletion wait on other pages or the network, so they check that the editor
 * still exists before touching it again.
 */
#include "menu/menu_product_editor.h"

#include "app/page_navigator.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "menu/menu_fields.h"
#include "menu/menu_image_picker.h"
#include "shared/async.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The keys of a product that a save sends back, in this order.
const char* const kPayloadKeys[] = {
    "name",     "description", "category_id",      "media_asset_id",
    "price",    "sort_order",  "available",        "published",
    "reviewed", "show_in_pos", "show_on_homepage", "channels_present"};

MenuFieldOptions textField(int maxLength, bool required = true, int lines = 1) {
    MenuFieldOptions options;
    options.maxLength = maxLength;
    options.required = required;
    options.lines = lines;
    return options;
}

MenuFieldOptions numberField(int maximum, bool required) {
    MenuFieldOptions options;
    options.maximum = maximum;
    options.required = required;
    return options;
}

// Decides both whether the editor offers a kitchen station and whether the payload carries one.
bool setupHasBranch(const Json& setup) {
    return json::present(setup, "branch_id") != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------

MenuProductSelect::MenuProductSelect(Json& data, QString key, const QString& label,
                                     const QList<Json>& rows, bool required, QWidget* parent)
    : QWidget(parent)
    , data_(&data)
    , key_(key.toStdString())
    , required_(required)
    , dropdown_(new KitDropdown(label, this)) {
    setObjectName(QStringLiteral("MenuProductSelect"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(dropdown_);
    // This entry must come first, since the selection below uses index 0 for it. Its invalid
    // QVariant marks "no value".
    if (!required)
        dropdown_->addEntry(
            menuText(QStringLiteral("عام / غير محدد"), QStringLiteral("General / Unassigned")),
            QVariant());
    // The id is what gets stored, so a row without an integer id is left out. A row without a name
    // still gets an entry, with an empty label.
    for (const Json& row : rows)
        if (const std::optional<qint64> id = json::integer(row, "id"))
            dropdown_->addEntry(json::text(row, "name").value_or(QString()), *id);
    // Sizes the box by its minimum length and not by its longest entry, so a long name does not
    // widen the form.
    dropdown_->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    const std::optional<qint64> current =
        data_->is_object() ? json::integer(*data_, key_.c_str()) : std::nullopt;
    // With the optional entry first and rows 4 and 7, a stored 7 selects index 2. The validity
    // test matters because an invalid QVariant converts to 0 and would otherwise match a stored id
    // of 0.
    int index = -1;
    if (current)
        for (int i = 0; i < dropdown_->count(); ++i)
            if (dropdown_->entryValue(i).isValid() &&
                dropdown_->entryValue(i).toLongLong() == *current)
                index = i;
    // Only an absent or unreadable id falls back to the unassigned entry. A stored id that no row
    // has keeps index -1, so it is not shown as unassigned, and it stays in the data until another
    // entry is picked.
    if (index < 0 && !required && !current)
        index = 0;
    dropdown_->setCurrentIndex(index);
    // Picking the unassigned entry writes JSON null and keeps the key, while a row writes its id
    // as a number. Either choice clears an error left by an earlier check.
    connect(dropdown_, &KitDropdown::activated, this, [this](const QVariant& value) {
        (*data_)[key_] = value.isValid() ? Json(value.toLongLong()) : Json(nullptr);
        dropdown_->setErrorText(QString());
    });
}

// Looks at the drop-down's current value and not at the JSON, so a stored id that matches no row
// does not count as a choice by itself. A passing check also removes the earlier message. When the
// field is not required the result is true whatever is selected.
bool MenuProductSelect::validate() {
    const bool missing = required_ && !dropdown_->currentValue().isValid();
    dropdown_->setErrorText(
        missing ? menuText(QStringLiteral("اختر تصنيفًا"), QStringLiteral("Select a category"))
                : QString());
    return !missing;
}

// ---------------------------------------------------------------------------------------

MenuProductImage::MenuProductImage(const MenuAdminApi* api, const std::optional<Json>& image,
                                   bool maySelect, std::function<void()> pick,
                                   std::function<void()> remove, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MenuProductImage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (image)
        column->addWidget(new MenuImage(*api, *image, 96, this), 0, Qt::AlignLeading);
    // Without the right to select, the block ends with the thumbnail, or stays empty when there is
    // no image, and neither callback is connected.
    if (!maySelect)
        return;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* choose = new KitButton(
        menuText(QStringLiteral("اختيار أو رفع صورة"), QStringLiteral("Choose or upload image")),
        ButtonVariant::Outlined, QStringLiteral("photo_library"), this);
    choose->setObjectName(QStringLiteral("MenuPickImage"));
    // The handler keeps its own copy of the callback, because the constructor's parameter is gone
    // by the time of a click.
    connect(choose, &QPushButton::clicked, this, [pick] { pick(); });
    buttons->addWidget(choose);
    if (image) {
        auto* clear =
            new KitButton(menuText(QStringLiteral("إزالة الصورة"), QStringLiteral("Remove image")),
                          ButtonVariant::Text, {}, this);
        clear->setObjectName(QStringLiteral("MenuRemoveImage"));
        connect(clear, &QPushButton::clicked, this, [remove] { remove(); });
        buttons->addWidget(clear);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// ---------------------------------------------------------------------------------------

std::shared_ptr<MenuProductDraft> MenuProductDraft::from(const Json& setup,
                                                         const std::optional<Json>& product) {
    auto draft = std::make_shared<MenuProductDraft>();
    // Start values for a new product. They also fill the gaps of a record that lacks some of these
    // keys.
    draft->data = Json{
        {"price", 0},        {"sort_order", 0},     {"available", true},        {"published", true},
        {"reviewed", false}, {"show_in_pos", true}, {"show_on_homepage", false}};
    // The record wins key by key: {"price": 5000} changes the price and leaves "published" at
    // true. A null in the record replaces the start value too. Keys without a start value, such as
    // "source_note", are carried along for the form to read.
    if (product && product->is_object()) {
        for (const auto& [key, value] : product->items())
            draft->data[key] = value;
        // The id is set only from a record, and its absence is what makes a later save create a
        // product.
        draft->id = json::integer(*product, "id");
    }
    // Written after the merge so that the record cannot override it.
    draft->data["channels_present"] = true;
    // Read from the merged data, so sizes and groups of an existing record are loaded. From here
    // on they are edited in `lists` and not in `data`.
    draft->lists = std::make_shared<MenuProductLists>(MenuProductLists::fromRecord(draft->data));
    // A missing or null "media" leaves the image empty. The picture is only for display; the save
    // sends "media_asset_id".
    const auto media = draft->data.find("media");
    if (media != draft->data.end() && media->is_object())
        draft->image = *media;
    draft->hasBranch = setupHasBranch(setup);
    return draft;
}

Json MenuProductDraft::payload() const {
    Json out = Json::object();
    // A key the draft does not have is left out, whereas one holding null is sent as null. A new
    // product therefore sends no "media_asset_id" until an image is picked, but removing an image
    // sends an explicit null. Other record keys, such as "media", are not copied.
    for (const char* key : kPayloadKeys)
        if (data.contains(key))
            out[key] = data[key];
    // With a branch the key is sent even when no station was chosen, as null. Without one it is
    // omitted, even if the record has a station.
    if (hasBranch) {
        const auto station = data.find("preparation_station_id");
        out["preparation_station_id"] = station != data.end() ? *station : Json(nullptr);
    }
    // Taken from the edited lists; whatever `data` still holds under these names is ignored.
    out["variants"] = lists->variantsJson();
    out["option_groups"] = lists->groupsJson();
    return out;
}

// An id of 42 gives "products/42" and a draft without an id gives "products". The save step posts
// to either one.
QString MenuProductDraft::savePath() const {
    return id ? QStringLiteral("products/") + QString::number(*id) : QStringLiteral("products");
}

// ---------------------------------------------------------------------------------------

MenuProductEditor::MenuProductEditor(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                                     std::optional<Json> product, QWidget* parent)
    : MenuProductEditor(api, setup, std::move(permissions), product,
                        MenuProductDraft::from(setup, product), parent) {}

// Receives a finished draft because the base class is built before the members and its save step
// needs the draft already. The lambda's share keeps the draft alive independently of the page.
MenuProductEditor::MenuProductEditor(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                                     std::optional<Json> product,
                                     std::shared_ptr<MenuProductDraft> draft, QWidget* parent)
    : MenuEditorScaffold(
          menuText(QStringLiteral("بيانات الصنف"), QStringLiteral("Product details")),
          [client = *api, draft]() -> QCoro::Task<> {
              // Both values are built when the save runs, so they include the latest edits, and
              // they stay in locals while the request is pending.
              const Json body = draft->payload();
              const QString path = draft->savePath();
              co_await client.post(path, body);
          },
          parent)
    , api_(api)
    , setup_(std::move(setup))
    , permissions_(std::move(permissions))
    , draft_(std::move(draft)) {
    setObjectName(QStringLiteral("MenuProductEditor"));
    Json& d = draft_->data;
    // This one permission governs both the delete button and, further down, the lock on the
    // published switch.
    const bool archive = permissions_.contains(QStringLiteral("products.archive"));

    if (product && archive) {
        auto* remove = new GlassIconButton(
            QStringLiteral("delete"),
            menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product")));
        remove->setObjectName(QStringLiteral("MenuEditorDeleteProduct"));
        remove->setIconColor(themeFor(this).error);
        connect(remove, &QAbstractButton::clicked, this,
                [this] { fireAndForget(confirmDelete(), "MenuProductEditor", "delete"); });
        addAction(remove);
    }

    auto* imageSection =
        new MenuEditorSection(QStringLiteral("image"), menuText(QStringLiteral("صورة الصنف"),
                                                                QStringLiteral("Product image")));
    // The block and its layout last as long as the section, while showImage() swaps the single
    // child inside. They must exist before the first call below.
    imageBlock_ = new QWidget(imageSection);
    imageSlot_ = new QVBoxLayout(imageBlock_);
    imageSlot_->setContentsMargins(0, 0, 0, 0);
    imageSection->addWidget(imageBlock_);
    addChild(imageSection);
    showImage();

    auto* details = new MenuEditorSection(
        QStringLiteral("restaurant_menu"),
        menuText(QStringLiteral("المعلومات والسعر"), QStringLiteral("Details and price")));
    details->addWidget(new MenuField(d, QStringLiteral("name"),
                                     menuText(QStringLiteral("اسم الصنف"), QStringLiteral("Name")),
                                     textField(150)));
    details->addWidget(
        new MenuField(d, QStringLiteral("description"),
                      menuText(QStringLiteral("الوصف"), QStringLiteral("Description")),
                      textField(1000, false, 3)));
    auto* category =
        new MenuProductSelect(d, QStringLiteral("category_id"),
                              menuText(QStringLiteral("التصنيف"), QStringLiteral("Category")),
                              menuRows(setup_.value("categories", Json())), true);
    category->setObjectName(QStringLiteral("MenuProductCategory"));
    details->addWidget(category);
    // The station drop-down further down needs no such check: it is not required, so its
    // validation cannot fail.
    addCheck(category, [category] { return category->validate(); });
    details->addWidget(new MenuField(
        d, QStringLiteral("price"),
        menuText(QStringLiteral("السعر الأساسي بالدينار"), QStringLiteral("Base price (IQD)")),
        numberField(1000000, true)));
    details->addWidget(
        new MenuField(d, QStringLiteral("sort_order"),
                      menuText(QStringLiteral("ترتيب العرض"), QStringLiteral("Display order")),
                      numberField(10000, false)));
    if (draft_->hasBranch) {
        // The active stations, and the one the product has even when it is no longer active.
        const std::optional<qint64> current = json::integer(d, "preparation_station_id");
        QList<Json> stations;
        // With station 1 active and 2 and 5 inactive, a product assigned to 5 is offered 1 and 5.
        // Testing `current` first matters because two empty optionals compare equal, which would
        // let in an inactive station without an id.
        for (const Json& station : menuRows(setup_.value("stations", Json())))
            if (json::isTrue(station, "active") ||
                (current && json::integer(station, "id") == current))
                stations.append(station);
        auto* station = new MenuProductSelect(
            d, QStringLiteral("preparation_station_id"),
            menuText(QStringLiteral("قسم التحضير"), QStringLiteral("Kitchen station")), stations,
            false);
        station->setObjectName(QStringLiteral("MenuProductStation"));
        details->addWidget(station);
    }
    addChild(details);

    auto* visibility = new MenuEditorSection(
        QStringLiteral("visibility"),
        menuText(QStringLiteral("التوفر والظهور"), QStringLiteral("Availability and visibility")));
    // Without the archive permission a published product cannot be taken off the menu.
    const bool publishedLocked =
        product && product->is_object() && json::isTrue(*product, "published") && !archive;
    const struct {
        const char* key;
        QString label;
    } switches[] = {
        {"available",
         menuText(QStringLiteral("متوفر للطلب"), QStringLiteral("Available to order"))},
        {"published", menuText(QStringLiteral("ظاهر في المنيو"), QStringLiteral("Published"))},
        {"reviewed", menuText(QStringLiteral("تمت مراجعة السعر والأحجام والإضافات"),
                              QStringLiteral("Price, sizes and options reviewed"))},
        {"show_in_pos",
         menuText(QStringLiteral("ظاهر في نقطة البيع"), QStringLiteral("Show in point of sale"))},
        {"show_on_homepage",
         menuText(QStringLiteral("ظاهر في الصفحة الرئيسية"), QStringLiteral("Show on homepage"))},
    };
    for (const auto& entry : switches) {
        const QString key = QString::fromLatin1(entry.key);
        // The lock depends on the record as it was opened and not on the draft. A product that was
        // unpublished can therefore be switched on and off again before the save.
        const bool locked = key == QStringLiteral("published") && publishedLocked;
        // A locked switch gets an empty function and an open one a callable that does nothing, so
        // testing the function tells them apart. Replacing the empty lambda with an empty function
        // would erase that difference.
        auto* toggle = new MenuSwitch(
            d, key, entry.label, locked ? std::function<void()>() : [] {});
        toggle->setObjectName(QStringLiteral("MenuProductSwitch-") + key);
        if (key == QStringLiteral("published"))
            published_ = toggle;
        visibility->addWidget(toggle);
    }
    addChild(visibility);

    if (const std::optional<QString> note = json::text(d, "source_note");
        note && !note->isEmpty()) {
        auto* line = new QLabel(*note);
        line->setObjectName(QStringLiteral("MenuProductSourceNote"));
        // Plain text keeps QLabel from detecting markup in the note and rendering it.
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setProperty("kitRole", QStringLiteral("muted"));
        addChild(line);
    }

    auto* extras =
        new MenuEditorSection(QStringLiteral("tune"), menuText(QStringLiteral("الأحجام والإضافات"),
                                                               QStringLiteral("Sizes and extras")));
    // The widget shares the draft's lists, so payload() sees its changes without any copying back.
    options_ = new MenuProductOptions(draft_->lists, extras);
    extras->addWidget(options_);
    addCheck(options_, [options = options_] { return options->validate(); });
    addChild(extras);
}

void MenuProductEditor::showImage() {
    // The first call finds an empty layout and skips this. takeAt() only detaches the item, so
    // both the item and its widget have to be disposed of here.
    if (QLayoutItem* item = imageSlot_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Hidden at once but deleted later, because this call can come from the remove button
            // inside the old block. Deleting the block directly would destroy the button while its
            // click is still being handled.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // A guarded pointer that turns null when the editor is destroyed, so the callbacks below do
    // nothing after that.
    QPointer<MenuProductEditor> self(this);
    auto* block = new MenuProductImage(
        api_, draft_->image, permissions_.contains(QStringLiteral("media.select")),
        [self] {
            if (self)
                fireAndForget(self->pick(), "MenuProductEditor", "pick");
        },
        [self] {
            if (!self)
                return;
            // Picture and id are cleared together so that the display and the save agree. The id
            // becomes null instead of being erased, since payload() would omit a missing key and
            // the removal would not be sent.
            self->draft_->image.reset();
            self->draft_->data["media_asset_id"] = nullptr;
            self->showImage();
        },
        imageBlock_);
    imageSlot_->addWidget(block);
    block->show();
}

// Opens the library page and suspends until it closes. Nothing changes in the draft if this page
// is not inside a navigator or if no image was chosen.
QCoro::Task<> MenuProductEditor::pick() {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        co_return;
    // The editor may be destroyed while the library is open, so members are reached through this
    // pointer after the wait, once it has been tested.
    QPointer<MenuProductEditor> self(this);
    const QVariant result = co_await navigator->pushForResult(
        new MenuImagePicker(api_, permissions_.contains(QStringLiteral("media.upload")),
                            permissions_.contains(QStringLiteral("media.update"))));
    const std::optional<Json> row = MenuImagePicker::rowOf(result);
    if (!self || !row)
        co_return;
    // The whole row is kept for the thumbnail and only its id for the save: a row with id 31
    // stores 31, and a row without an id stores null. The block is rebuilt last, as it reads the
    // new image.
    self->draft_->image = *row;
    self->draft_->data["media_asset_id"] = row->value("id", Json());
    self->showImage();
}

QCoro::Task<> MenuProductEditor::confirmDelete() {
    // Does nothing while a delete request is running, or for a draft without an id, which has no
    // path to delete.
    if (deleting_ || !draft_->id)
        co_return;
    QPointer<MenuProductEditor> self(this);
    // The name comes from the draft, so the question shows the text as currently edited, even if
    // it was not saved.
    const QString name = json::text(draft_->data, "name").value_or(QString());
    ConfirmOptions options;
    options.title = menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product"));
    options.message =
        menuText(QStringLiteral("هل أنت متأكد من حذف الصنف «%1» نهائياً؟"),
                 QStringLiteral("Are you sure you want to permanently delete \"%1\"?"))
            .arg(isolatedRun(name));
    options.confirmText =
        menuText(QStringLiteral("حذف نهائياً"), QStringLiteral("Delete permanently"));
    options.cancelText = menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.iconName = QStringLiteral("delete");
    options.destructive = true;
    const bool confirmed = co_await ConfirmDialog::ask(this, options);
    // The editor can disappear while the dialog is open, so a confirmation alone is not enough to
    // continue.
    if (!confirmed || !self)
        co_return;
    // Set only after the confirmation, so cancelling leaves nothing to reset.
    self->deleting_ = true;
    // Client and path are copied into this coroutine, so the request does not depend on the editor
    // staying open.
    const MenuAdminApi api = *self->api_;
    const QString path = QStringLiteral("products/") + QString::number(*self->draft_->id);
    // Records the outcome past the try block, so success and failure both go through the same
    // check that the editor still exists.
    bool deleted = false;
    try {
        co_await api.del(path);
        deleted = true;
    } catch (const std::exception& failure) {
        qDebug().noquote() << QStringLiteral("[MenuProductEditor] delete error: ") +
                                  QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    // Cleared on either outcome, before the failure message, so that the person can try again.
    self->deleting_ = false;
    if (!deleted) {
        showSnackBar(self, menuText(QStringLiteral("تعذّر حذف الصنف."),
                                    QStringLiteral("Could not delete product.")));
        co_return;
    }
    // Pops only when this page is on top. If another page was opened over it during the request,
    // pop() would close that one instead.
    if (PageNavigator* navigator = PageNavigator::of(self))
        if (navigator->top() == self)
            navigator->pop(QVariant(true));
}
