/*
 * Shows the image library page by page and closes with the chosen or newly uploaded row, passed
 * through the navigator as JSON text. Loading and uploading both go through run(), which puts them
 * under one GuardedStep and emits settled() at the end. The step's signals lead to refresh(),
 * which updates the buttons, the error and the tiles. Tiles are reused for different rows, so
 * clicks look up the current row instead of remembering one. Editing opens a page of its own and,
 * after a save, reloads the list from the first page.
 */
#include "menu/menu_image_picker.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/text_input_dialog.h"
#include "menu/menu_fields.h"
#include "menu/menu_media_editor.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QLabel>
#include <QVBoxLayout>
#include <limits>

namespace {

// Side of the square thumbnail in each tile.
constexpr int kThumbnail = 54;
constexpr int kDescriptionLength = 200;

QString failedText() {
    return menuText(QStringLiteral("تعذّر تحميل الصورة."),
                    QStringLiteral("Could not load the image."));
}

} // namespace

// Builds the whole page before the first load. The order matters: a QCoro task runs at once up to
// its first suspension, and the step's signals call refresh(), which touches the button, labels
// and model made here.
MenuImagePicker::MenuImagePicker(const MenuAdminApi* api, bool canUpload, bool canEdit,
                                 QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , canUpload_(canUpload)
    , canEdit_(canEdit)
    , rows_(new KitRecordModel<Row>([](const Row& row) { return row.key; }, this)) {
    setObjectName(QStringLiteral("MenuImagePicker"));
    const ScreenFrame frame = addScreenFrame(this);
    frame.bar->setTitle(menuText(QStringLiteral("مكتبة الصور"), QStringLiteral("Image library")));

    // One scrolling column: the upload button and the error above the rows, "Load more"
    // and the empty text below them; tiles only for the rows on screen.
    view_ = new KitListView;
    view_->setObjectName(QStringLiteral("MenuMediaList"));
    view_->setSpacing(10);
    auto* header = new QWidget;
    auto* top = new QVBoxLayout(header);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    // Without the right to upload, upload_ is not created here, which is why refresh() tests it.
    if (canUpload_) {
        upload_ = new KitButton(
            menuText(QStringLiteral("رفع صورة جديدة"), QStringLiteral("Upload new image")),
            ButtonVariant::Filled, QStringLiteral("upload"), header);
        upload_->setObjectName(QStringLiteral("MenuMediaUpload"));
        connect(upload_, &QPushButton::clicked, this,
                [this] { fireAndForget(upload(), "MenuImagePicker", "upload"); });
        top->addWidget(upload_);
    }
    error_ = menuErrorLabel(QString(), header);
    error_->setObjectName(QStringLiteral("MenuMediaError"));
    error_->hide();
    top->addWidget(error_);
    view_->setHeader(header);
    auto* footer = new QWidget;
    auto* bottom = new QVBoxLayout(footer);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(10);
    loadMore_ = new KitButton(menuText(QStringLiteral("تحميل المزيد"), QStringLiteral("Load more")),
                              ButtonVariant::Text, {}, footer);
    loadMore_->setObjectName(QStringLiteral("MenuMediaLoadMore"));
    connect(loadMore_, &QPushButton::clicked, this,
            [this] { fireAndForget(load(), "MenuImagePicker", "load"); });
    bottom->addWidget(loadMore_, 0, Qt::AlignHCenter);
    empty_ = new QLabel(
        menuText(QStringLiteral("مكتبة الصور فارغة."), QStringLiteral("The library is empty.")),
        footer);
    empty_->setObjectName(QStringLiteral("MenuMediaEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    bottom->addWidget(empty_);
    view_->setFooter(footer);
    // The first function builds a tile without a row, the second fills it for an index. A tile can
    // be filled again for another row, so whatever depends on the row belongs in bindTile().
    view_->setCards([this](QWidget* parent) { return makeTile(parent); },
                    [this](QWidget* tile, const QModelIndex& index) {
                        bindTile(static_cast<GlassListTile*>(tile), index);
                    });
    view_->setModel(rows_);
    GlassPage::BodyOptions options;
    // The list view scrolls by itself, so the page body around it must not.
    options.scrollable = false;
    setPageBody(frame.page, view_, PageKind::List, options);

    step_ = new GuardedStep(this, QStringLiteral("MenuImagePicker"));
    connect(step_, &GuardedStep::busyChanged, this, [this] { refresh(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { refresh(); });
    refresh();
    fireAndForget(load(), "MenuImagePicker", "load");
}

// Packs the row as JSON text for the navigator's result; rowOf() is the way back for the page that
// opened the picker.
QVariant MenuImagePicker::resultOf(const Json& row) {
    return QVariant(json::dump(row));
}

std::optional<Json> MenuImagePicker::rowOf(const QVariant& result) {
    // Results of other kinds, such as an invalid QVariant from a page closed without a choice or a
    // plain true, give no row. Text that does not parse to an object gives none either.
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    std::optional<Json> row = json::tryParse(result.toString());
    if (!row || !row->is_object())
        return std::nullopt;
    return row;
}

ImagePickOptions MenuImagePicker::pickOptions() {
    ImagePickOptions options;
    options.maxWidth = 1280;
    options.maxHeight = 1280;
    options.quality = 76;
    return options;
}

// Only an explicit false counts as unpublished. A missing key, a null or the number 0 leaves the
// picture selectable.
bool MenuImagePicker::isUnpublished(const Json& row) {
    const auto published = row.find("published");
    return published != row.end() && published->is_boolean() && !published->get<bool>();
}

bool MenuImagePicker::isBusy() const {
    return step_->isBusy();
}

QString MenuImagePicker::errorText() const {
    return step_->error();
}

QList<Json> MenuImagePicker::rows() const {
    QList<Json> out;
    out.reserve(rows_->size());
    for (const Row& row : rows_->records())
        out.append(row.row);
    return out;
}

QList<GlassListTile*> MenuImagePicker::tiles() const {
    QList<GlassListTile*> out;
    for (QWidget* tile : view_->cards())
        out.append(static_cast<GlassListTile*>(tile));
    return out;
}

// The shared path of load() and upload(). It emits settled() after a success and after a failure,
// provided the picker still exists, and returns whether the step succeeded.
QCoro::Task<bool> MenuImagePicker::run(Operation operation) {
    QPointer<MenuImagePicker> self(this);
    // Named first: g++ 12 destroys temporaries of a co_await expression too early.
    GuardedStep::Fallback fallback = [](const std::exception&) { return failedText(); };
    const bool done = co_await step_->run(std::move(operation), std::move(fallback));
    if (self)
        Q_EMIT self->settled();
    co_return done;
}

QCoro::Task<> MenuImagePicker::load() {
    // The operation holds a QPointer instead of a bare this, so it does nothing if the picker is
    // gone by the time it starts.
    Operation operation = [self = QPointer<MenuImagePicker>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->loadNext();
    };
    co_await run(std::move(operation));
}

// Fetches the page after the last one loaded and appends its rows. The page number moves on only
// once the rows are read, so a failed request or a malformed list is asked for again by the next
// load.
QCoro::Task<> MenuImagePicker::loadNext() {
    QPointer<MenuImagePicker> self(this);
    const int page = loadedPage_ + 1;
    // A copy of the client held by the coroutine, so the request does not depend on the picker
    // living through the wait.
    const MenuAdminApi api = *api_;
    const QString path = QStringLiteral("media?page=") + QString::number(page);
    const Json answer = co_await api.get(path);
    if (!self)
        co_return;
    // A missing "items" key becomes null, which menuRows() reads as an empty list.
    const QList<Json> rows = menuRows(answer.value("items", Json()));
    QVector<Row> more;
    more.reserve(rows.size());
    // The key is a running serial, not something from the row. It is not reset when the list is
    // cleared, so a picture delivered twice, or again after a reload, gets a new key each time.
    for (const Json& row : rows)
        more.append({row, ++self->serial_});
    self->rows_->append(std::move(more));
    self->loadedPage_ = page;
    const std::optional<qint64> last = json::integer(answer, "last_page");
    // The bounds are tested before the cast below, since a value outside the range of int would
    // not survive it. The rows appended above stay in the list when this raises.
    if (!last || *last < std::numeric_limits<int>::min() || *last > std::numeric_limits<int>::max())
        throw FormatError(QStringLiteral("Invalid media page."));
    self->lastPage_ = int(*last);
    // The step is still busy here, so this shows the new rows and page state while the buttons
    // stay disabled.
    self->refresh();
}

GlassListTile* MenuImagePicker::makeTile(QWidget* parent) {
    auto* tile = new GlassListTile({}, QString(), QString(), parent);
    tile->setObjectName(QStringLiteral("MenuMediaTile"));
    // Starts with an empty row; bindTile() supplies the picture.
    tile->setLeading(new MenuImage(*api_, Json(), kThumbnail, tile));
    // Captures the tile and not a row, because the tile may show another row by the time it is
    // clicked.
    connect(tile, &GlassCard::clicked, this, [this, tile] {
        if (const std::optional<Json> row = rowOfTile(tile))
            choose(*row);
    });
    if (canEdit_) {
        auto* edit = new GlassIconButton(
            QStringLiteral("edit"),
            menuText(QStringLiteral("تعديل بيانات الصورة"), QStringLiteral("Edit image details")),
            tile);
        edit->setObjectName(QStringLiteral("MenuMediaEdit"));
        edit->setFlat(true);
        connect(edit, &QAbstractButton::clicked, this, [this, tile] {
            if (const std::optional<Json> row = rowOfTile(tile))
                fireAndForget(this->edit(*row), "MenuImagePicker", "edit");
        });
        tile->setTrailing(edit);
    }
    return tile;
}

// Sets each property that depends on the row or on the busy state, including the empty subtitle of
// a published picture, so nothing remains from the row shown before.
void MenuImagePicker::bindTile(GlassListTile* tile, const QModelIndex& index) const {
    const Json& row = rows_->at(kitSourceRow(index)).row;
    const bool unpublished = isUnpublished(row);
    tile->setTitle(json::text(row, "alt").value_or(QString()));
    tile->setSubtitle(unpublished
                          ? menuText(QStringLiteral("غير منشورة"), QStringLiteral("Unpublished"))
                          : QString());
    if (auto* image = tile->findChild<MenuImage*>())
        image->setMedia(*api_, row);
    // An unpublished picture cannot be chosen, but its edit button stays usable, so its details
    // can still be changed.
    tile->setClickable(!unpublished);
    const bool busy = step_->isBusy();
    tile->setBusy(busy);
    // Looked up by object name; the button is absent when the picker was opened without the right
    // to edit.
    if (auto* edit = tile->findChild<GlassIconButton*>(QStringLiteral("MenuMediaEdit")))
        edit->setEnabled(!busy);
}

// Returns a copy, so the caller's row stays valid when the list is cleared or reloaded. A tile
// that stands for no current row gives none.
std::optional<Json> MenuImagePicker::rowOfTile(const GlassListTile* tile) const {
    const int row = view_->rowOfCard(tile);
    if (row < 0 || row >= rows_->size())
        return std::nullopt;
    return rows_->at(row).row;
}

// Page 0 makes the next load ask for page 1. lastPage_ is kept: if it was 3, the comparison of 0
// with 3 keeps the text for an empty library hidden during the reload.
void MenuImagePicker::clearRows() {
    rows_->setRecords({});
    loadedPage_ = 0;
}

void MenuImagePicker::refresh() {
    const bool busy = step_->isBusy();
    if (upload_)
        upload_->setEnabled(!busy);
    error_->setText(step_->error());
    error_->setVisible(step_->hasError());
    // The tiles on screen follow the busy flag; the others are bound with it when built.
    rows_->updateAll([](Row&) { return true; });
    // With page 2 of 3 loaded the button shows; after page 3 it goes. The empty text needs both
    // the last page loaded and no rows, so it does not appear while pages remain.
    loadMore_->setVisible(loadedPage_ < lastPage_);
    loadMore_->setEnabled(!busy);
    empty_->setVisible(loadedPage_ == lastPage_ && rows_->isEmpty());
}

// Tests the busy and published states itself, so the rule does not depend on the tile's clickable
// state alone. The picker closes only while it is the page on top.
void MenuImagePicker::choose(const Json& row) {
    if (step_->isBusy() || isUnpublished(row))
        return;
    if (PageNavigator* navigator = PageNavigator::of(this))
        if (navigator->top() == this)
            navigator->pop(resultOf(row));
}

// Picks, checks, describes and sends a picture inside the step, and closes the page only after
// run() has returned. The operation has no return value, so it leaves the new row in uploaded_. A
// cancelled dialog ends it without an exception and leaves uploaded_ empty, which keeps the page
// open.
QCoro::Task<> MenuImagePicker::upload() {
    QPointer<MenuImagePicker> self(this);
    Operation operation = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        ImagePickOptions options = pickOptions();
        const std::optional<PickedImage> picked =
            co_await ImageUploadHelper::pickImage(ImageSource::Gallery, std::move(options), self);
        // No picture means the user cancelled; the picker itself may also have been closed while
        // the chooser was open.
        if (!picked || !self)
            co_return;
        if (picked->bytes.isEmpty())
            throw FormatError(QStringLiteral("The chosen picture is empty."));
        // The size is tested before the description is asked for, so nobody types one for a
        // refused picture. A file of exactly kMaxUploadBytes passes. The message is set on the
        // step directly, with no exception raised.
        if (picked->bytes.size() > kMaxUploadBytes) {
            self->step_->setError(menuText(QStringLiteral("اختر صورة أصغر من 8 ميغابايت."),
                                           QStringLiteral("Use up to 8 MB.")));
            co_return;
        }
        const std::optional<QString> alt = co_await self->description();
        if (!alt || !self)
            co_return;
        const MenuAdminApi api = *self->api_;
        const QString path = QStringLiteral("media");
        Json row = co_await api.upload(path, *alt, picked->bytes);
        if (!self)
            co_return;
        // The result carries the description as typed, whatever the answer holds under "alt", so
        // the opener can show it without another request.
        row["alt"] = alt->toStdString();
        self->uploaded_ = std::move(row);
    };
    const bool done = co_await run(std::move(operation));
    // The picker's existence is tested before uploaded_ is read, as that member goes with it.
    if (!self || !done || !self->uploaded_)
        co_return;
    // Taken into a local and cleared before the page closes, so a later upload cannot find this
    // row again.
    const Json row = *self->uploaded_;
    self->uploaded_.reset();
    if (PageNavigator* navigator = PageNavigator::of(self))
        if (navigator->top() == self)
            navigator->pop(resultOf(row));
}

// Asks for the required description of at most 200 characters; upload() treats a missing answer as
// a cancel.
QCoro::Task<std::optional<QString>> MenuImagePicker::description() {
    TextInputOptions options;
    options.title = menuText(QStringLiteral("وصف الصورة"), QStringLiteral("Image description"));
    options.submitText = menuText(QStringLiteral("رفع الصورة"), QStringLiteral("Upload image"));
    options.cancelText = menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.maxLength = kDescriptionLength;
    options.requireText = true;
    options.requiredMessage = menuText(QStringLiteral("الوصف مطلوب"), QStringLiteral("Required"));
    co_return co_await TextInputDialog::ask(this, std::move(options));
}

// Takes the row by value, since the coroutine waits for the editor page while the list may change.
QCoro::Task<> MenuImagePicker::edit(Json row) {
    if (step_->isBusy())
        co_return;
    // Looked up before the editor is created, so no editor is built without a navigator to take
    // it.
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        co_return;
    QPointer<MenuImagePicker> self(this);
    const QVariant result = co_await navigator->pushForResult(new MenuMediaEditor(api_, row));
    // Only a true result means a saved change; any other way of closing leaves the list and its
    // loaded pages as they are.
    if (!self || result != QVariant(true))
        co_return;
    // Starts over from page 1 so the edited row is read anew. If three pages were loaded, the
    // later two come back only through "Load more".
    self->clearRows();
    self->refresh();
    co_await self->load();
}
