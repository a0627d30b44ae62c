/*
 * Lists the commissary's items under a search box and category chips, and lets the user add or
 * edit items, move one to another category or open the category manager. The working copies are
 * items_ and categories_: the chips are drawn from them directly, the cards through a record model
 * and a filter model. Code that changes the copies, the filter or the search must then call
 * rebuildChips or rebuildList, since nothing redraws by itself. Writes run as coroutines that may
 * outlast the widget, so they hold it by QPointer and test it again after each wait before
 * touching it.
 */
#include "commissary/items_manager_modal.h"

#include "commissary/add_edit_item_dialog.h"
#include "commissary/categories_manager_modal.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/sideways_row.h"
#include "design_system/snack_bar_host.h"
#include "shared/async.h"
#include "shared/whole_numbers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The values are 0xAARRGGBB and fromRgba keeps the alpha byte, so the leading FF makes each colour
// opaque. Lighter tints are made from them with rgba() at the place of use.
const QColor kViolet = QColor::fromRgba(0xFF8B5CF6);
const QColor kSky = QColor::fromRgba(0xFF0284C7);
const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kAmberTint = QColor::fromRgba(0xFFF59E0B);
const QColor kAmberText = QColor::fromRgba(0xFFD97706);
const QColor kRed = QColor::fromRgba(0xFFEF4444);

using commissarySheet::ltr;
using commissarySheet::rgba;

using commissarySheet::textLabel;

// The pixmap is drawn once, for the layout direction and pixel ratio the parent has at this
// moment. The parent must therefore exist and already have its direction set; a later change of
// either does not redraw the icon.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        kitIconPixmap(name, color, size, parent->layoutDirection(), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A selectable pill: violet while checked.
QPushButton* pill(const QString& text, bool selected, QWidget* parent) {
    auto* button = new QPushButton(rightToLeftRun(text), parent);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setCursor(Qt::PointingHandCursor);
    // The colours come from `selected` at construction, not from a :checked rule, so a click alone
    // does not recolour the pill. Whoever changes the selection has to build the pills again, as
    // rebuildChips does.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 15px; padding: 5px 12px; font-weight: %4; }")
            .arg(selected ? kViolet.name() : rgba(kViolet, 0.06),
                 selected ? QStringLiteral("white") : QStringLiteral("palette(text)"),
                 selected ? kViolet.name() : rgba(kViolet, 0.25),
                 selected ? QStringLiteral("bold") : QStringLiteral("normal")));
    return button;
}

} // namespace

// Keys are compared exactly, case included. A key without a case here, such as "other" or one a
// user has added, gets the label symbol from the last line, so a chip has an icon whatever its
// key.
QString iconForCategory(const QString& key) {
    if (key == QLatin1String("packaging"))
        return QStringLiteral("\U0001F4E6");
    if (key == QLatin1String("food_raw"))
        return QStringLiteral("\U0001F969");
    if (key == QLatin1String("prepared_food"))
        return QStringLiteral("\U0001F963");
    if (key == QLatin1String("printed_material"))
        return QStringLiteral("\U0001F4C4");
    if (key == QLatin1String("cleaning"))
        return QStringLiteral("\U0001F9F9");
    if (key == QLatin1String("equipment"))
        return QStringLiteral("\u2699\uFE0F");
    return QStringLiteral("\U0001F3F7\uFE0F");
}

// Stands in when the constructor is given no categories, so that the chips and the quick category
// sheet have something to offer. Items are matched to categories by key, which makes the keys the
// part that must agree with the items' `category`; the ids 1 to 6 are just local numbers.
QList<CommissaryCategory> defaultCommissaryCategories() {
    const auto make = [](qint64 id, const char* key, const char* name) {
        CommissaryCategory category;
        category.id = id;
        category.key = QString::fromUtf8(key);
        category.name = QString::fromUtf8(name);
        category.icon = QStringLiteral("category");
        category.color = QStringLiteral("#8B5CF6");
        category.isDefault = true;
        return category;
    };
    return {make(1, "packaging", "مطبوعات وتغليف"),   make(2, "food_raw", "لحوم ومواد خام"),
            make(3, "prepared_food", "تجهيز وصوصات"), make(4, "cleaning", "تنظيف ومستهلكات"),
            make(5, "equipment", "معدات وأدوات"),     make(6, "other", "أخرى ومستلزمات")};
}

// Both conditions are needed for the carton-only badge: a factor of 1 with two different units
// still shows the conversion. With a factor of 24 and the base unit "piece", the text gives 24
// with the Arabic word for piece; another base unit is shown as it is stored.
ItemUnitBadge itemUnitBadge(const CommissaryItem& item) {
    if (item.conversionFactor == 1 && item.purchaseUnit == item.baseUnit)
        return {QStringLiteral("📦 كرتون فقط (بدون قطع)"), true};
    const QString unit =
        item.baseUnit == QLatin1String("piece") ? QStringLiteral("قطعة") : item.baseUnit;
    return {QStringLiteral("📦 الكرتون = ") +
                commissarySheet::amount(wholeNumbers::text(item.conversionFactor), unit),
            false};
}

// Zero and negative prices both count as not set, so a cost of 0 reads as "not specified" and not
// as a free item.
QString itemPriceText(const CommissaryItem& item) {
    if (item.costPerPurchaseUnit <= 0)
        return QStringLiteral("السعر: غير محدد");
    return QStringLiteral("السعر: ") + ltr(item.costPerPurchaseUnit) + QStringLiteral(" د.ع");
}

// Builds the whole screen first and fills it last: rebuildChips and rebuildList use the chip
// layout, both models, the list and its header, so they can run only once all of these exist. An
// empty category list is replaced by the default one.
ItemsManagerModal::ItemsManagerModal(QList<CommissaryItem> items,
                                     QList<CommissaryCategory> categories, CommissaryApi api,
                                     CommissaryReload reload, QWidget* parent)
    : QWidget(parent)
    , items_(std::move(items))
    , categories_(categories.isEmpty() ? defaultCommissaryCategories() : std::move(categories))
    , api_(std::move(api))
    , reload_(std::move(reload)) {
    setObjectName(QStringLiteral("ItemsManagerModal"));
    setLayoutDirection(Qt::RightToLeft);
    // One guard for the manager's category moves: changeCategory asks it whether a write is still
    // running and drops a second one.
    writes_ = new GuardedStep(this, QStringLiteral("ItemsManager"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = textLabel(QStringLiteral("تضبيط الأصناف والتغليف والمواد"), this, true, 18);
    title->setObjectName(QStringLiteral("ItemsManagerTitle"));
    titles->addWidget(title);
    QLabel* subtitle = textLabel(QStringLiteral("تعديل الأقسام ووحدات الشراء وسعة الكراتين"), this);
    subtitle->setProperty("kitRole", QStringLiteral("muted"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    close_ = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"), this);
    close_->setObjectName(QStringLiteral("ItemsManagerClose"));
    // The signal goes out first, then the surrounding modal is closed if there is one; used
    // outside a modal, the manager only emits. A listener must not delete the manager directly in
    // its slot, because `this` is used again right after the signal.
    connect(close_, &QAbstractButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        if (CommissaryModal* modal = CommissaryModal::of(this))
            modal->closeOverlay();
    });
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_field_ = new QLineEdit(this);
    search_field_->setObjectName(QStringLiteral("ItemsManagerSearch"));
    search_field_->setPlaceholderText(QStringLiteral("بحث في الأصناف والتغليف..."));
    search_field_->setClearButtonEnabled(true);
    // Only the list is rebuilt, because the counts on the chips ignore the search. Trimming here
    // means that a search of nothing but spaces counts as empty and lets every name through.
    connect(search_field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        search_ = text.trimmed();
        rebuildList();
    });
    searchRow->addWidget(search_field_, 1);
    add_ = new KitButton(QStringLiteral("إضافة مادة"), ButtonVariant::Filled, QStringLiteral("add"),
                         this);
    add_->setObjectName(QStringLiteral("ItemsManagerAdd"));
    add_->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; border: "
                                       "none; border-radius: 12px; padding: 8px 14px; }")
                            .arg(kViolet.name()));
    connect(add_, &QPushButton::clicked, this, [this] { openAddEditDialog(); });
    searchRow->addWidget(add_);
    column->addLayout(searchRow);

    auto* chipLine = new QHBoxLayout;
    chipLine->setSpacing(8);
    chipRow_ = new QWidget;
    chips_ = new QHBoxLayout(chipRow_);
    chips_->setContentsMargins(0, 2, 0, 2);
    chips_->setSpacing(6);
    // The chips come with the categories: room for them and the bar that scrolls a long row.
    QScrollArea* chipScroll = sidewaysRow(chipRow_, this, -1);
    chipScroll->setObjectName(QStringLiteral("ItemsManagerChips"));
    chipScroll->setFixedHeight(60);
    chipLine->addWidget(chipScroll, 1);
    categories_button_ = new KitButton(QStringLiteral("الأقسام"), ButtonVariant::Tonal,
                                       QStringLiteral("settings"), this);
    categories_button_->setObjectName(QStringLiteral("ItemsManagerCategories"));
    connect(categories_button_, &QPushButton::clicked, this,
            &ItemsManagerModal::openCategoriesManager);
    chipLine->addWidget(categories_button_);
    column->addLayout(chipLine);

    // Records are identified by item id, which is how a new set of records is matched with the
    // cards already built. Ids must therefore be unique within items_.
    rows_ = new KitRecordModel<CommissaryItem>([](const CommissaryItem& i) { return i.id; }, this);
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(rows_);
    // The predicate is given a row of rows_, not of the filtered list, and reads filter_ and
    // search_ when it runs. Changing either has no effect on the list until refilter() is called.
    shown_->setPredicate([this](int row) { return passes(rows_->at(row)); });
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("ItemsManagerList"));
    list_->setContentMargins(QMargins(0, 0, 4, 0));
    list_->setSpacing(8);
    // The index belongs to the filtered model, so it has to be mapped back before rows_ is read.
    // If only the third item passes, its card has row 0 in the view but row 2 in rows_.
    list_->setBuiltCards([this](const QModelIndex& index, QWidget* parent) {
        return itemCard(rows_->at(kitSourceRow(index)), parent);
    });
    list_->setModel(shown_);
    // Said in place of the cards when nothing passes the search and the chip.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ItemsManagerEmpty"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 40, 0, 40);
    inner->addWidget(iconLabel(QStringLiteral("inbox"), QColor(0x9E, 0x9E, 0x9E), 48, box), 0,
                     Qt::AlignHCenter);
    emptyText_ = textLabel(QStringLiteral("لا توجد أصناف تطابق هذا البحث أو التصنيف"), box, true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setProperty("kitRole", QStringLiteral("muted"));
    inner->addWidget(emptyText_);
    // The empty message is the list's header, so it shares the list's place in the layout;
    // rebuildList shows it only while no card passes.
    list_->setHeader(box);
    column->addWidget(list_, 1);

    rebuildChips();
    rebuildList();
}

// The chips are rebuilt as well as the list because the highlight is fixed when a chip is made.
// The key is not checked against the categories: one that no item has simply leads to the empty
// message.
void ItemsManagerModal::selectFilter(const QString& key) {
    filter_ = key;
    rebuildChips();
    rebuildList();
}

// An item must pass both tests. The category is compared exactly, while the name matches on any
// part regardless of case: with the filter "packaging" and the search "cup", a packaging item
// named "Paper Cup" passes and a cleaning item of the same name does not.
bool ItemsManagerModal::passes(const CommissaryItem& item) const {
    if (filter_ != QLatin1String("all") && item.category != filter_)
        return false;
    return search_.isEmpty() || item.name.toLower().contains(search_.toLower());
}

// Applies the same test as the list to items_ directly, so the result includes items scrolled out
// of view, in the order of items_.
QList<CommissaryItem> ItemsManagerModal::filteredItems() const {
    QList<CommissaryItem> shown;
    for (const CommissaryItem& item : items_)
        if (passes(item))
            shown.append(item);
    return shown;
}

// Falls back to the key itself, so an item whose category is no longer in the list still shows
// something on its chip.
QString ItemsManagerModal::categoryNameOf(const QString& key) const {
    for (const CommissaryCategory& category : categories_)
        if (category.key == key)
            return category.name;
    return key;
}

// The comparison adds 1 or 0 per item and takes no account of the search or the chosen chip. An
// item with an unlisted category is counted under "all" alone, so the category counts can add up
// to less than the total.
int ItemsManagerModal::countForCategory(const QString& key) const {
    int n = 0;
    for (const CommissaryItem& item : items_)
        n += item.category == key;
    return n;
}

// Looks a chip up by the key stored on it, since its visible text also holds an icon and a count.
// Returns null for a key without a chip; the pointer must not be kept past the next rebuildChips,
// which replaces every chip.
QWidget* ItemsManagerModal::filterChip(const QString& key) const {
    for (QPushButton* chip :
         chipRow_->findChildren<QPushButton*>(QStringLiteral("ItemsFilterChip")))
        if (chip->property("filterKey").toString() == key)
            return chip;
    return nullptr;
}

// Covers the cards the list has built, not every item that passes; filteredItems gives those. Each
// card is unwrapped to the widget that itemCard returned.
QList<QWidget*> ItemsManagerModal::itemCards() const {
    QList<QWidget*> cards;
    for (QWidget* card : list_->cards())
        cards.append(KitListView::contentOf(card));
    return cards;
}

void ItemsManagerModal::rebuildChips() {
    // takeAt hands over the layout entry, which must be deleted here, while its widget needs
    // separate removal. The widget goes through deleteLater because this often runs inside the
    // click of one of these chips, which must live until its handler returns. The stretch at the
    // end has no widget, hence the test.
    while (QLayoutItem* entry = chips_->takeAt(0)) {
        if (QWidget* w = entry->widget())
            w->deleteLater();
        delete entry;
    }
    const auto addChip = [this](const QString& key, const QString& text) {
        QPushButton* chip = pill(text, filter_ == key, chipRow_);
        chip->setObjectName(QStringLiteral("ItemsFilterChip"));
        chip->setProperty("filterKey", key);
        chip->setProperty("selected", filter_ == key);
        // The key is captured by value: the parameter is a reference that is gone by the time the
        // chip is clicked.
        connect(chip, &QPushButton::clicked, this, [this, key] { selectFilter(key); });
        chips_->addWidget(chip);
    };
    addChip(QStringLiteral("all"),
            QStringLiteral("الكل (") + ltr(items_.size()) + QLatin1Char(')'));
    for (const CommissaryCategory& category : categories_)
        addChip(category.key, iconForCategory(category.key) + QLatin1Char(' ') +
                                  isolatedRun(category.name, Qt::RightToLeft) +
                                  QStringLiteral(" (") + ltr(countForCategory(category.key)) +
                                  QLatin1Char(')'));
    chips_->addStretch(1);
}

void ItemsManagerModal::rebuildList() {
    // Cards are made only for the items on screen; unchanged items keep theirs.
    rows_->setRecords(QVector<CommissaryItem>(items_.cbegin(), items_.cend()));
    // Needed even when the records are the same as before, because a new search or chip changes
    // only what the predicate answers.
    shown_->refilter();
    const bool none = shown_->rowCount() == 0;
    // The row count is read after refiltering, so it reflects the current search and chip. empty_
    // points to the message only while it is shown and is null otherwise, and the layout runs last
    // because showing or hiding the header moves the cards.
    list_->header()->setVisible(none);
    empty_ = none ? emptyText_ : nullptr;
    list_->relayoutNow();
}

// The card shows the item as it was when the card was built, and its buttons carry their own copy
// of it. They do not refer to the record in the model, which setRecords may replace while the card
// is still on screen.
QWidget* ItemsManagerModal::itemCard(const CommissaryItem& item, QWidget* parent) {
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("ItemCard"));
    card->setProperty("itemId", item.id);
    card->setPadding(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    card->contentLayout()->addLayout(row);

    const bool packaging = item.category == QLatin1String("packaging");
    const QColor tint = packaging ? kSky : kViolet;
    auto* tile = new QFrame(card);
    tile->setObjectName(QStringLiteral("ItemIconTile"));
    tile->setFixedSize(48, 48);
    // The id selector limits the background and the rounded corners to the tile; a bare rule would
    // also apply to the icon label inside it.
    tile->setStyleSheet(QStringLiteral("#ItemIconTile { background: %1; border-radius: 12px; }")
                            .arg(rgba(tint, 0.14)));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    const QString icon = packaging ? QStringLiteral("inbox")
                         : item.category == QLatin1String("food_raw")
                             ? QStringLiteral("restaurant_menu")
                             : QStringLiteral("category");
    QLabel* glyph = iconLabel(icon, tint, 26, tile);
    glyph->setObjectName(QStringLiteral("ItemIcon"));
    // The icon's name and tint are kept as properties because they cannot be read back from the
    // finished pixmap.
    glyph->setProperty("iconName", icon);
    glyph->setProperty("iconColor", tint);
    tileLayout->addWidget(glyph, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    // The name on one line, ending in an ellipsis where it does not fit.
    auto* name = new ElidedLabel(item.name, card);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(15);
    name->setFont(nameFont);
    alignToReading(name);
    name->setObjectName(QStringLiteral("ItemName"));
    middle->addWidget(name);

    auto* chipsLine = new QHBoxLayout;
    chipsLine->setSpacing(6);
    auto* category =
        new QPushButton(QStringLiteral("القسم: ") + categoryNameOf(item.category), card);
    category->setObjectName(QStringLiteral("ItemCategoryChip"));
    category->setIcon(kitIcon(QStringLiteral("edit"), kViolet));
    category->setIconSize(QSize(13, 13));
    category->setCursor(Qt::PointingHandCursor);
    category->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 9px; "
                       "padding: 3px 9px; font-size: 12px; }")
            .arg(rgba(kViolet, 0.12), kViolet.name()));
    connect(category, &QPushButton::clicked, this,
            [this, item] { showQuickCategoryChangeSheet(item); });
    chipsLine->addWidget(category);

    const ItemUnitBadge badge = itemUnitBadge(item);
    QLabel* units = textLabel(badge.text, card, true, 12);
    units->setObjectName(QStringLiteral("ItemUnitBadge"));
    units->setProperty("cartonOnly", badge.cartonOnly);
    units->setStyleSheet(
        QStringLiteral(
            "QLabel { background: %1; color: %2; border-radius: 9px; padding: 3px 9px; }")
            .arg(badge.cartonOnly ? rgba(kGreen, 0.14) : rgba(kAmberTint, 0.16),
                 badge.cartonOnly ? kGreen.name() : kAmberText.name()));
    chipsLine->addWidget(units);
    chipsLine->addStretch(1);
    middle->addLayout(chipsLine);

    QLabel* price = textLabel(itemPriceText(item), card, false, 12);
    price->setObjectName(QStringLiteral("ItemPrice"));
    price->setProperty("kitRole", QStringLiteral("muted"));
    middle->addWidget(price);
    row->addLayout(middle, 1);

    auto* edit = new GlassIconButton(QStringLiteral("edit"),
                                     QStringLiteral("تعديل بيانات الصنف والكرتون"), card);
    edit->setObjectName(QStringLiteral("ItemEditButton"));
    connect(edit, &QAbstractButton::clicked, this, [this, item] { openAddEditDialog(item); });
    row->addWidget(edit, 0, Qt::AlignTop);
    return card;
}

// Without an item the dialog adds one, with an item it edits it. The callbacks may run after the
// manager is gone, so they hold it by QPointer, and the reload function is copied to stay callable
// then.
AddEditItemDialog* ItemsManagerModal::openAddEditDialog(std::optional<CommissaryItem> item) {
    const QPointer<ItemsManagerModal> self(this);
    const CommissaryReload reload = reload_;
    auto onSaved = [self, reload](std::optional<CommissaryItem> saved) {
        fireAndForget(savedOf(self, reload, std::move(saved)), "ItemsManager", "saved");
    };
    auto onCategoryAdded = [self](CommissaryCategory category) {
        if (!self)
            return;
        // A category added from inside the dialog joins the local list at once. No item changes
        // with it, so the chips are redrawn and the list is left alone.
        self->categories_.append(std::move(category));
        self->rebuildChips();
    };
    return AddEditItemDialog::open(this, std::move(item), categories_, api_, std::move(onSaved),
                                   std::move(onCategoryAdded));
}

// Changes items_ only; the caller redraws. A known id is replaced in place, so the item keeps its
// position, and an unknown one goes to the top if `addWhenNew` is set and is otherwise ignored. No
// record at all leaves the list as it is, and the caller then relies on the reload.
void ItemsManagerModal::applySaved(std::optional<CommissaryItem> saved, bool addWhenNew) {
    if (!saved)
        return;
    for (CommissaryItem& item : items_) {
        if (item.id == saved->id) {
            item = *saved;
            return;
        }
    }
    if (addWhenNew)
        items_.prepend(*saved);
}

// Without a dashboard both lists stay. An empty item list is taken over as it is, but an empty
// category list is not, so the chips keep the categories they had.
void ItemsManagerModal::takeFrom(const std::optional<CommissaryDashboardData>& dashboard) {
    if (!dashboard)
        return;
    items_ = dashboard->items;
    if (!dashboard->categories.isEmpty())
        categories_ = dashboard->categories;
}

// Takes everything by value and no `this`, so the coroutine's own frame keeps the arguments alive
// even if the manager closes during the reload. A returned record is shown before the reload
// starts; without one, the list waits for the reloaded dashboard.
QCoro::Task<> ItemsManagerModal::savedOf(QPointer<ItemsManagerModal> self, CommissaryReload reload,
                                         std::optional<CommissaryItem> saved) {
    const bool withRecord = saved.has_value();
    if (self) {
        self->applySaved(std::move(saved), true);
        self->rebuildChips();
        self->rebuildList();
    }
    // The reload runs even when the manager has closed, since the saved item concerns the data
    // behind it too. Its result is used below only when the save returned no record.
    std::optional<CommissaryDashboardData> reloaded;
    if (reload)
        reloaded = co_await reload();
    if (!self)
        co_return;
    if (!withRecord) {
        self->takeFrom(reloaded);
        self->rebuildChips();
        self->rebuildList();
    }
    Q_EMIT self->writeEnded();
}

// Works in two steps: the builder makes the sheet, and the coroutine below waits for the chosen
// key and hands it to changeCategory. The sheet offers the categories as they were when it was
// opened.
void ItemsManagerModal::showQuickCategoryChangeSheet(const CommissaryItem& item) {
    const QPointer<ItemsManagerModal> self(this);
    const QList<CommissaryCategory> categories = categories_;
    std::function<QWidget*(CommissaryModalCloser<QString>)> builder =
        [self, item, categories](CommissaryModalCloser<QString> closer) -> QWidget* {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("QuickCategorySheet"));
        content->setLayoutDirection(Qt::RightToLeft);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(20, 16, 20, 20);
        column->setSpacing(10);
        auto* header = new QHBoxLayout;
        QLabel* title = textLabel(QStringLiteral("تعديل قسم المادة: ") +
                                      isolatedRun(item.name, Qt::RightToLeft),
                                  content, true, 16);
        title->setObjectName(QStringLiteral("QuickCategoryTitle"));
        title->setWordWrap(true);
        header->addWidget(title, 1);
        auto* manage = new KitButton(QStringLiteral("إدارة الأقسام"), ButtonVariant::Text,
                                     QStringLiteral("settings"), content);
        manage->setObjectName(QStringLiteral("QuickCategoryManage"));
        // The sheet closes before the category manager opens, so the two do not lie on top of each
        // other. The manager may be gone by then, hence the test.
        QObject::connect(manage, &QPushButton::clicked, content, [self, closer] {
            closer.close();
            if (self)
                self->openCategoriesManager();
        });
        header->addWidget(manage);
        column->addLayout(header);
        QLabel* line =
            textLabel(QStringLiteral("اختر القسم الجديد لنقل وتصنيف المادة إليه فوراً:"), content);
        line->setProperty("kitRole", QStringLiteral("muted"));
        line->setWordWrap(true);
        column->addWidget(line);

        // A row only for the categories on screen: a chain may make many of them.
        auto* choices = new KitRecordModel<CommissaryCategory>(
            [](const CommissaryCategory& c) { return c.key; }, content);
        choices->setRecords(QVector<CommissaryCategory>(categories.cbegin(), categories.cend()));
        auto* scroll = new KitListView(content);
        scroll->setObjectName(QStringLiteral("QuickCategoryList"));
        scroll->setSpacing(6);
        scroll->setBuiltCards([choices, item, closer](const QModelIndex& index, QWidget* parent) {
            const CommissaryCategory& category = choices->at(kitSourceRow(index));
            const bool present = category.key == item.category;
            QPushButton* rowButton =
                pill(iconForCategory(category.key) + QLatin1Char(' ') + category.name +
                         (present ? QStringLiteral("  ✓") : QString()),
                     present, parent);
            rowButton->setObjectName(QStringLiteral("QuickCategoryRow"));
            rowButton->setProperty("categoryKey", category.key);
            rowButton->setProperty("present", present);
            rowButton->setMinimumHeight(40);
            // `category` refers to a record inside the model, so the click handler takes a copy of
            // the key that does not depend on it.
            const QString key = category.key;
            QObject::connect(rowButton, &QPushButton::clicked, rowButton,
                             [closer, key] { closer.close(key); });
            return rowButton;
        });
        scroll->setModel(choices);
        // The list may take up to 40% of the window's height, and its minimum is 46 pixels per
        // category within that limit. In a window 800 high the limit is 320: three categories ask
        // for 138, ten would ask for 460 and get 320. Without a manager to measure, 600 is
        // assumed.
        const int screenHeight = self ? self->window()->height() : 600;
        scroll->setMaximumHeight(int(screenHeight * 0.4));
        scroll->setMinimumHeight(qMin(int(screenHeight * 0.4), 46 * int(categories.size())));
        column->addWidget(scroll);
        return content;
    };
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone when
    // this method returns and the sheet is still open.
    const auto run =
        [](QPointer<ItemsManagerModal> self, CommissaryItem item,
           std::function<QWidget*(CommissaryModalCloser<QString>)> builder) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> chosen =
            co_await showAdaptiveCommissaryModal<QString>(self, std::move(builder), 540);
        if (!self || !chosen)
            co_return;
        co_await self->changeCategory(std::move(item), *chosen);
    };
    fireAndForget(run(self, item, std::move(builder)), "ItemsManager", "category");
}

// Choosing the present category, or choosing while another move is running, ends here without a
// request and without writeEnded. Otherwise the write runs under the guard, and writeEnded follows
// whether the move succeeded or the failure was reported.
QCoro::Task<> ItemsManagerModal::changeCategory(CommissaryItem item, QString key) {
    const QPointer<ItemsManagerModal> self(this);
    if (key == item.category)
        co_return;
    if (writes_->isBusy())
        co_return;
    const CommissaryApi api = api_;
    const CommissaryReload reload = reload_;
    // Read before the request, so that the closing message still has the name if categories_
    // changes during the wait.
    QString chosenName = categoryNameOf(key);
    // Named values: g++ 12 mishandles temporaries made inside a co_await expression.
    GuardedStep::Operation operation = [self, api, reload, item, key,
                                        chosenName]() -> QCoro::Task<> {
        // The body repeats the item's other fields from the copy taken when the card was built;
        // only the category is new.
        Json body = Json::object();
        body["name"] = item.name.toStdString();
        body["category"] = key.toStdString();
        body["purchase_unit"] = item.purchaseUnit.toStdString();
        body["base_unit"] = item.baseUnit.toStdString();
        body["conversion_factor"] = double(item.conversionFactor);
        body["cost_per_purchase_unit"] = qint64(item.costPerPurchaseUnit);
        std::optional<CommissaryItem> saved;
        try {
            saved = co_await api.updateItem(item.id, body);
        } catch (...) {
            // The failure is reported here and goes no further, so the guard sees an operation
            // that ended normally. The local lists have not been touched yet, and the item stays
            // in its old category.
            if (self)
                showSnackBar(self,
                             QStringLiteral("فشل تغيير القسم: ") +
                                 ownFailureText(std::current_exception()),
                             SnackBarDuration::Standard, kRed);
            co_return;
        }
        // The manager closed before the answer: no message and no reload.
        if (!self)
            co_return;
        const bool withRecord = saved.has_value();
        // With `false`, an item that has left items_ during the request is not put back.
        self->applySaved(std::move(saved), false);
        self->rebuildChips();
        self->rebuildList();
        std::optional<CommissaryDashboardData> reloaded;
        if (reload)
            reloaded = co_await reload();
        if (!self)
            co_return;
        // As in savedOf, the reloaded dashboard is taken over only when the update returned no
        // record; the record itself is already on screen.
        if (!withRecord) {
            self->takeFrom(reloaded);
            self->rebuildChips();
            self->rebuildList();
        }
        showSnackBar(self,
                     QStringLiteral("تم نقل \"") + isolatedRun(item.name, Qt::RightToLeft) +
                         QStringLiteral("\" إلى قسم ") + isolatedRun(chosenName, Qt::RightToLeft) +
                         QStringLiteral(" بنجاح ✓"),
                     SnackBarDuration::Standard);
    };
    // Turns a failure that escapes the operation, such as one thrown by the reload, into text for
    // the guard.
    GuardedStep::Fallback fallback = [](const std::exception& failure) {
        return ownFailureText(failure);
    };
    co_await writes_->run(std::move(operation), std::move(fallback));
    // The manager may have been destroyed during the wait, so the signal is sent through the
    // QPointer and not through `this`.
    if (self)
        Q_EMIT self->writeEnded();
}

// The category manager gets copies of both lists and reports its changes through `changed`. That
// callback passes its captures on as arguments to categoriesChangedOf, so the running task does
// not depend on the callback object.
void ItemsManagerModal::openCategoriesManager() {
    const QPointer<ItemsManagerModal> self(this);
    const CommissaryApi api = api_;
    const CommissaryReload reload = reload_;
    CategoriesManagerModal::Changed changed = [self, api, reload]() -> QCoro::Task<> {
        return categoriesChangedOf(self, api, reload);
    };
    const QList<CommissaryCategory> categories = categories_;
    const QList<CommissaryItem> items = items_;
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [self, categories, items, api, changed](CommissaryModalCloser<bool>) -> QWidget* {
        auto* sheet = new CategoriesManagerModal(categories, items, api, changed);
        if (self) {
            const int height = self->window()->height();
            // The sheet is at least 85% of the window's height but leaves 24 pixels free. At 800
            // that gives 680; at 100 the margin decides and gives 76, not 85. Below 24 the result
            // is 0, not a negative height.
            sheet->setMinimumHeight(qMin(int(height * 0.85), qMax(0, height - 24)));
        }
        return sheet;
    };
    fireAndForget(
        [](QPointer<ItemsManagerModal> self,
           std::function<QWidget*(CommissaryModalCloser<bool>)> builder) -> QCoro::Task<> {
            if (!self)
                co_return;
            // The modal's answer is not used: changes have already arrived through `changed` while
            // it was open.
            co_await showAdaptiveCommissaryModal<bool>(self, std::move(builder), 680);
        }(self, std::move(builder)),
        "ItemsManager", "categories");
}

QCoro::Task<> ItemsManagerModal::categoriesChangedOf(QPointer<ItemsManagerModal> self,
                                                     CommissaryApi api, CommissaryReload reload) {
    try {
        // The fetched list replaces the old one even when it is empty, unlike in takeFrom. The
        // list of items is redrawn along with the chips.
        QList<CommissaryCategory> fresh = co_await api.getCategories();
        if (self) {
            self->categories_ = std::move(fresh);
            self->rebuildChips();
            self->rebuildList();
        }
    } catch (...) {
        // The list stays as it was; the reload below still runs.
    }
    // Runs whether or not the manager still exists and whether or not the fetch succeeded, which
    // is why the function holds its own copy of `reload`. The returned dashboard is not read here,
    // so items_ stays as it was.
    if (reload)
        co_await reload();
}
