/*
 * Builds the sheet that creates or edits one commissary item and turns its fields into the JSON
 * sent to the service. The constructor lays out the widgets, fills in the stored values and
 * remembers the count mode and capacity it opened with, which buildBody later compares against.
 * Submitting runs buildBody, then setSaving, then the saveOf coroutine, which reports back through
 * the onSaved callback and the submitEnded signal. The category grid is redrawn from categories_
 * and category_ whenever either changes, including after quickAddCategory creates a new one. Both
 * coroutines hold the dialog through a QPointer, because it can be destroyed while a request is
 * pending.
 */
#include "commissary/add_edit_item_dialog.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/items_manager_modal.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/text_input_dialog.h"
#include "shared/async.h"
#include "shared/whole_numbers.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// fromRgba reads the value as AARRGGBB, so the leading FF makes the colour opaque. Tints are
// derived from it through rgba() with a lower alpha.
const QColor kViolet = QColor::fromRgba(0xFF8B5CF6);
const QColor kRed = QColor::fromRgba(0xFFEF4444);

QString invalidNumberText() {
    return QStringLiteral("أدخل رقماً صالحاً.");
}

using commissarySheet::captioned;
using commissarySheet::rgba;

// Bold text sets the font directly, while other captions get the kitRole property and leave their
// look to the style sheet.
QLabel* caption(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing that a string with angle brackets is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    } else {
        label->setProperty("kitRole", QStringLiteral("caption"));
    }
    alignToReading(label);
    return label;
}

// The number flag only changes the input hint and the direction. It refuses nothing while typing;
// the text is checked by parseItemDecimal or parseItemWhole when buildBody runs.
QLineEdit* field(const QString& hint, QWidget* parent, bool number = false) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    if (number) {
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The dialog itself runs right to left, so number fields are turned back for digits and
        // the decimal point to read in their usual order.
        edit->setLayoutDirection(Qt::LeftToRight);
    }
    return edit;
}

// 12 for 12.0, 12.5 for 12.50.
QString shortNumberText(double value) {
    // The 1e15 limit keeps the cast inside the qint64 range, where an out-of-range double would be
    // undefined behaviour.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // Two decimals guarantee a point in the text, so the loop below stops there and cannot eat
    // zeros of the whole part: 100.004 becomes "100.00", then "100.", then "100".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

// The table is built on first use and shared by reference afterwards. Its order is the order of
// the radio buttons, the id ends up in their object names, and the last two strings are the
// purchase unit and the base unit that buildBody sends for the mode.
const QList<ItemCountModeSpec>& itemCountModes() {
    static const QList<ItemCountModeSpec> modes = {
        {ItemCountMode::CartonOnly, QStringLiteral("carton_only"),
         QStringLiteral("📦 كراتين فقط (بدون قطع)"),
         QStringLiteral("شحن وتوريد وجرد بالكرتون فقط (1 كرتون = 1 كرتون)"),
         QStringLiteral("carton"), QStringLiteral("carton")},
        {ItemCountMode::CartonWithPieces, QStringLiteral("carton_with_pieces"),
         QStringLiteral("📦 كرتون مقسم إلى قطع (مفصل)"),
         QStringLiteral("التوريد بالكرتون، لكن النظام يتتبع القطع والوجبات بدقة"),
         QStringLiteral("carton"), QStringLiteral("piece")},
        {ItemCountMode::PiecesOnly, QStringLiteral("pieces_only"),
         QStringLiteral("🔢 قطع مفردة مباشرة"),
         QStringLiteral("للأصناف التي لا تأتي بكراتين بل كقطع مباشرة"), QStringLiteral("piece"),
         QStringLiteral("piece")},
        {ItemCountMode::WeightKg, QStringLiteral("weight_kg"),
         QStringLiteral("⚖️ كيلوغرام / غرامات (وزن)"),
         QStringLiteral("1 كغم = 1000 غرام"), QStringLiteral("kg"), QStringLiteral("gram")},
    };
    return modes;
}

// Maps stored units back to a mode, testing the narrowest case first. Carton/carton with factor 1
// is CartonOnly, but the same units with factor 12 fall through to CartonWithPieces with capacity
// 12. Units that match no case also end there, which is why buildBody sends the stored units back
// while mode and capacity are untouched.
ItemOpening itemOpening(const CommissaryItem& item) {
    const QString whole = wholeNumbers::text(item.conversionFactor);
    if (item.purchaseUnit == QLatin1String("carton") && item.baseUnit == QLatin1String("carton") &&
        item.conversionFactor == 1)
        return {ItemCountMode::CartonOnly, QStringLiteral("1")};
    if (item.purchaseUnit == QLatin1String("piece") && item.baseUnit == QLatin1String("piece"))
        return {ItemCountMode::PiecesOnly, QStringLiteral("1")};
    // The base unit is not looked at here: a purchase unit of kg is enough to choose the weight
    // mode.
    if (item.purchaseUnit == QLatin1String("kg"))
        return {ItemCountMode::WeightKg, whole};
    return {ItemCountMode::CartonWithPieces, whole};
}

// Accepts ASCII digits with an optional fraction, after trimming. " 12.5 " gives 12.5, while "-1",
// "1e3", "5.", ".5" and "1,000" give nullopt. Since no sign can pass, callers may rely on a result
// of 0 or more.
std::optional<double> parseItemDecimal(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // The pattern sets no length limit, so a run of several hundred digits gets this far and is
    // refused here for overflowing a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Stricter than parseItemDecimal: even "12.0" is refused. Zero is accepted.
std::optional<qint64> parseItemWhole(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // 9223372036854775808 matches the pattern but is one above the qint64 maximum, so the
    // conversion fails and the text counts as invalid.
    if (!ok)
        return std::nullopt;
    return value;
}

AddEditItemDialog* AddEditItemDialog::open(QWidget* context, std::optional<CommissaryItem> item,
                                           QList<CommissaryCategory> categories, CommissaryApi api,
                                           ItemSaved onSaved, CategoryAdded onCategoryAdded) {
    auto* dialog =
        new AddEditItemDialog(context, std::move(item), std::move(categories), std::move(api),
                              std::move(onSaved), std::move(onCategoryAdded));
    // The base class has to be named because this class's own open hides the inherited one.
    dialog->GlassOverlay::open();
    return dialog;
}

// The order matters near the end: every widget must exist before the opening values are written,
// and those must be in place before the baseline is recorded and the grid and mode are drawn. An
// empty category list is replaced by the default one.
AddEditItemDialog::AddEditItemDialog(QWidget* context, std::optional<CommissaryItem> item,
                                     QList<CommissaryCategory> categories, CommissaryApi api,
                                     ItemSaved onSaved, CategoryAdded onCategoryAdded)
    : GlassOverlay(context, Placement::Centre)
    , item_(std::move(item))
    , categories_(categories.isEmpty() ? defaultCommissaryCategories() : std::move(categories))
    , api_(std::move(api))
    , onSaved_(std::move(onSaved))
    , onCategoryAdded_(std::move(onCategoryAdded)) {
    setObjectName(QStringLiteral("AddEditItemDialog"));
    setLayoutDirection(Qt::RightToLeft);
    setDismissible(false);
    const int screenWidth = CommissaryResponsive::screenWidth(context);
    // Measured once, at construction. The result decides the card width, the number of grid
    // columns, the arrangement of the sections and whether a cancel button is made, so a later
    // resize does not change the layout.
    wide_ = screenWidth >= 760;
    setCardMaxWidth(wide_ ? 820 : 520);
    // In a window 800 high the card stops at 720. The form sits in a scroll area between the
    // header and the footer, so those two stay in view when the fields do not fit.
    if (context)
        card()->setMaximumHeight(int(context->window()->height() * 0.9));

    QVBoxLayout* column = cardLayout();
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(isEditing() ? QStringLiteral("تعديل الصنف والقسم")
                                    : QStringLiteral("إضافة صنف أو تغليف جديد"),
                        card());
    title_->setObjectName(QStringLiteral("AddEditItemTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title_);
    header->addWidget(title_, 1);
    close_ = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"), card());
    close_->setObjectName(QStringLiteral("AddEditItemClose"));
    connect(close_, &QAbstractButton::clicked, this, &GlassOverlay::closeOverlay);
    setCloseButton(close_);
    header->addWidget(close_);
    column->addLayout(header);

    errorBox_ = new QLabel(card());
    errorBox_->setObjectName(QStringLiteral("AddEditItemError"));
    errorBox_->setTextFormat(Qt::PlainText);
    errorBox_->setWordWrap(true);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid "
                                            "%3; border-radius: 10px; padding: 8px 10px; }")
                                 .arg(rgba(kRed, 0.10), kRed.name(), rgba(kRed, 0.35)));
    errorBox_->setVisible(false);
    alignToReading(errorBox_);
    column->addWidget(errorBox_);

    auto* scroll = new QScrollArea(card());
    // Kept so that buildBody can scroll to the first field in error.
    body_ = scroll;
    scroll->setObjectName(QStringLiteral("AddEditItemBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the viewport, which it needs to do because the horizontal
    // scroll bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 6, 0);
    form->setSpacing(10);

    form->addWidget(caption(QStringLiteral("اسم الصنف / المادة / التغليف:"), body, true));
    name_ = field(QStringLiteral("مثال: دجاج خام ساديا، دجاج كنتاكي مجهز، علب برجر..."), body);
    name_->setObjectName(QStringLiteral("AddEditItemName"));
    form->addWidget(name_);

    auto* specs = new QHBoxLayout;
    specs->setSpacing(8);
    brand_ = field(QStringLiteral("ساديا، محلي..."), body);
    brand_->setObjectName(QStringLiteral("AddEditItemBrand"));
    cartonPieces_ = field(QStringLiteral("10 أو 50"), body, true);
    cartonPieces_->setObjectName(QStringLiteral("AddEditItemCartonPieces"));
    cartonWeight_ = field(QStringLiteral("12 أو 100"), body, true);
    cartonWeight_->setObjectName(QStringLiteral("AddEditItemCartonWeight"));
    specs->addWidget(captioned(QStringLiteral("الشركة / الماركة (اختياري)"), brand_, body), 2);
    specs->addWidget(captioned(QStringLiteral("قطع/كارتون"), cartonPieces_, body), 1);
    specs->addWidget(captioned(QStringLiteral("وزن/كارتون كغ"), cartonWeight_, body), 1);
    form->addLayout(specs);

    form->addWidget(
        caption(QStringLiteral("القسم / التصنيف (انقر لتعديل قسم المادة):"), body, true));
    gridBox_ = new QWidget(body);
    grid_ = new QGridLayout(gridBox_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(8);
    form->addWidget(gridBox_);

    // The count mode.
    auto* modeBox = new QWidget(body);
    auto* modeColumn = new QVBoxLayout(modeBox);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(6);
    modeColumn->addWidget(
        caption(QStringLiteral("طريقة احتساب الصنف بالمخزن والطلب:"), modeBox, true));
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    // Created before the loop because it belongs to a single mode's row; the loop moves it there
    // when it reaches CartonWithPieces.
    capacity_ = field(QStringLiteral("مثال: 100"), modeBox, true);
    capacity_->setObjectName(QStringLiteral("AddEditItemCapacity"));
    for (const ItemCountModeSpec& spec : itemCountModes()) {
        auto* option = new QWidget(modeBox);
        option->setObjectName(QStringLiteral("ItemModeRow"));
        auto* optionColumn = new QVBoxLayout(option);
        optionColumn->setContentsMargins(4, 2, 4, 2);
        optionColumn->setSpacing(0);
        auto* radio = new QRadioButton(spec.title, option);
        radio->setObjectName(QStringLiteral("ItemModeButton_") + spec.id);
        // The button id is the enum value itself. The idClicked handler casts it back, and
        // modeButton and selectCountMode look buttons up by it.
        modes_->addButton(radio, int(spec.mode));
        optionColumn->addWidget(radio);
        QLabel* subtitle = caption(spec.subtitle, option);
        subtitle->setIndent(24);
        optionColumn->addWidget(subtitle);
        modeColumn->addWidget(option);
        // The capacity row goes directly under the mode it belongs to. selectCountMode uses
        // capacityRow_ without a null check, so the table must keep an entry for CartonWithPieces.
        if (spec.mode == ItemCountMode::CartonWithPieces) {
            capacityRow_ = new QWidget(modeBox);
            capacityRow_->setObjectName(QStringLiteral("ItemCapacityRow"));
            auto* capacityLine = new QHBoxLayout(capacityRow_);
            capacityLine->setContentsMargins(28, 0, 4, 4);
            capacityLine->setSpacing(8);
            capacityLine->addWidget(caption(QStringLiteral("سعة الكرتون القياسية:"), capacityRow_));
            capacity_->setParent(capacityRow_);
            capacity_->setMaximumWidth(140);
            capacityLine->addWidget(capacity_);
            capacityLine->addWidget(caption(QStringLiteral("قطعة/كرتون"), capacityRow_));
            capacityLine->addStretch(1);
            modeColumn->addWidget(capacityRow_);
        }
    }
    // idClicked fires for user clicks and not for setChecked, so selectCountMode can check a
    // button without calling itself again.
    connect(modes_, &QButtonGroup::idClicked, this,
            [this](int id) { selectCountMode(ItemCountMode(id)); });

    // Cost and threshold.
    auto* pricing = new QWidget(body);
    auto* pricingColumn = new QVBoxLayout(pricing);
    pricingColumn->setContentsMargins(0, 0, 0, 0);
    pricingColumn->setSpacing(6);
    cost_ = field(QStringLiteral("مثال: 35000"), pricing, true);
    cost_->setObjectName(QStringLiteral("AddEditItemCost"));
    minStock_ = field(QStringLiteral("مثال: 5"), pricing, true);
    minStock_->setObjectName(QStringLiteral("AddEditItemMinStock"));
    QWidget* costBox = captioned(QStringLiteral("سعر الشراء التقريبي (د.ع):"), cost_, pricing);
    QWidget* minBox = captioned(QStringLiteral("تنبيه نقص المخزون (كرتون):"), minStock_, pricing);
    // Wide cards put the count mode beside the pricing at 3 to 2. Narrow ones stack them, with
    // cost and threshold sharing one line.
    if (wide_) {
        pricingColumn->addWidget(caption(QStringLiteral("التكلفة وحد التنبيه:"), pricing, true));
        pricingColumn->addWidget(costBox);
        pricingColumn->addWidget(minBox);
        pricingColumn->addStretch(1);
        auto* sections = new QHBoxLayout;
        sections->setSpacing(16);
        sections->addWidget(modeBox, 3);
        sections->addWidget(pricing, 2);
        form->addLayout(sections);
    } else {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(8);
        pair->addWidget(costBox, 1);
        pair->addWidget(minBox, 1);
        pricingColumn->addLayout(pair);
        form->addWidget(modeBox);
        form->addWidget(pricing);
    }
    form->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    submit_ = new KitButton(isEditing() ? QStringLiteral("حفظ التعديلات")
                                        : QStringLiteral("إضافة المادة للمخزن"),
                            ButtonVariant::Filled, {}, card());
    submit_->setObjectName(QStringLiteral("AddEditItemSubmit"));
    submit_->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; border: "
                                          "none; border-radius: 12px; min-height: 42px; "
                                          "padding: 6px 18px; }")
                               .arg(kViolet.name()));
    connect(submit_, &QPushButton::clicked, this, &AddEditItemDialog::submit);
    // Enter in a one-line field saves, as in the other entry sheets.
    KitMainAction::set(this, submit_);
    // The cancel button exists only in the wide layout, so code that touches cancel_ has to test
    // it first, as setSaving does. In the narrow one the close button in the header does the same
    // job.
    if (wide_) {
        footer->addStretch(1);
        cancel_ = new KitButton(QStringLiteral("إلغاء"), ButtonVariant::Text, {}, card());
        cancel_->setObjectName(QStringLiteral("AddEditItemCancel"));
        connect(cancel_, &QPushButton::clicked, this, &GlassOverlay::closeOverlay);
        footer->addWidget(cancel_);
        footer->addWidget(submit_);
    } else {
        footer->addWidget(submit_, 1);
    }
    column->addLayout(footer);

    // Opening values.
    if (item_) {
        // The stored alert threshold is deliberately not among the values filled in: a blank
        // threshold on an edit makes buildBody leave its key out.
        name_->setText(item_->name);
        brand_->setText(item_->brandName.value_or(QString()));
        if (item_->cartonPieces)
            cartonPieces_->setText(shortNumberText(*item_->cartonPieces));
        if (item_->cartonWeightKg)
            cartonWeight_->setText(shortNumberText(*item_->cartonWeightKg));
        // A cost of 0 leaves the field blank so that its hint shows. buildBody reads a blank cost
        // as 0, so the value survives the round trip.
        if (item_->costPerPurchaseUnit >= 1)
            cost_->setText(QString::number(item_->costPerPurchaseUnit));
        category_ = item_->category;
        const ItemOpening opening = itemOpening(*item_);
        mode_ = opening.mode;
        capacity_->setText(opening.capacity);
    } else {
        // The same 100 that buildBody falls back to when the capacity is blank or zero.
        capacity_->setText(QStringLiteral("100"));
    }
    // The baseline for the unitsUntouched test in buildBody. It has to be taken after the fields
    // are filled, and the capacity is trimmed because the comparison there trims too.
    openedMode_ = mode_;
    openedCapacity_ = capacity_->text().trimmed();
    rebuildCategories();
    // Checks the matching radio button and shows or hides the capacity row, neither of which the
    // construction above has done.
    selectCountMode(mode_);
    name_->setFocus(Qt::OtherFocusReason);
}

// Gives null when no button carries that id, since qobject_cast passes a null pointer through.
QRadioButton* AddEditItemDialog::modeButton(ItemCountMode mode) const {
    return qobject_cast<QRadioButton*>(modes_->button(int(mode)));
}

// Serves both the opening state and user clicks. Hiding the row keeps its text, so switching from
// CartonWithPieces to another mode and back brings the typed capacity back, and an edit then
// counts as untouched again.
void AddEditItemDialog::selectCountMode(ItemCountMode mode) {
    mode_ = mode;
    if (QAbstractButton* button = modes_->button(int(mode)))
        button->setChecked(true);
    capacityRow_->setVisible(mode == ItemCountMode::CartonWithPieces);
}

// Usually called from the click handler of a cell that the rebuild is about to discard.
void AddEditItemDialog::selectCategory(const QString& key) {
    category_ = key;
    rebuildCategories();
}

void AddEditItemDialog::rebuildCategories() {
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The widget goes through deleteLater because it may be the very button whose clicked signal
    // is still running; deleting it at once would destroy the handler under execution.
    while (QLayoutItem* entry = grid_->takeAt(0)) {
        if (QWidget* w = entry->widget()) {
            // The old cells live on until control returns to the event loop. Hiding them keeps
            // them from showing through the new ones.
            w->hide();
            w->deleteLater();
        }
        delete entry;
    }
    // The map still points at the cells just scheduled for deletion.
    cells_.clear();
    const int columns = wide_ ? 4 : 2;
    const auto style = [](QPushButton* cell, bool selected) {
        cell->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 10px; padding: 0 8px; font-weight: %4; }")
                .arg(selected ? rgba(kViolet, 0.16) : rgba(kViolet, 0.04),
                     selected ? kViolet.name() : QStringLiteral("palette(text)"),
                     selected ? kViolet.name() : rgba(kViolet, 0.22),
                     selected ? QStringLiteral("bold") : QStringLiteral("normal")));
    };
    int index = 0;
    for (const CommissaryCategory& category : categories_) {
        const bool selected = category.key == category_;
        auto* cell =
            new QPushButton(iconForCategory(category.key) + QLatin1Char(' ') + category.name +
                                (selected ? QStringLiteral(" ✓") : QString()),
                            gridBox_);
        cell->setObjectName(QStringLiteral("DepartmentCard"));
        cell->setProperty("categoryKey", category.key);
        cell->setProperty("selected", selected);
        cell->setFixedHeight(46);
        cell->setCursor(Qt::PointingHandCursor);
        style(cell, selected);
        // The handler needs its own copy: the loop variable refers into categories_, which
        // quickAddCategory can grow and so reallocate.
        const QString key = category.key;
        connect(cell, &QPushButton::clicked, this, [this, key] { selectCategory(key); });
        // Fills row by row. Index 5 lands in row 1, column 1 with four columns, and in row 2,
        // column 1 with two.
        grid_->addWidget(cell, index / columns, index % columns);
        cells_.insert(category.key, cell);
        ++index;
    }
    auto* add = new QPushButton(QStringLiteral("+ قسم جديد"), gridBox_);
    add->setObjectName(QStringLiteral("AddDepartmentCard"));
    add->setFixedHeight(46);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: "
                                      "1px dashed %1; border-radius: 10px; font-weight: bold; }")
                           .arg(kViolet.name()));
    connect(add, &QPushButton::clicked, this,
            [this] { fireAndForget(quickAddCategory(), "AddEditItemDialog", "category"); });
    // index now equals the number of categories, so the add button takes the next free place:
    // after eight categories in four columns that is row 2, column 0.
    grid_->addWidget(add, index / columns, index % columns);
    // Stored beside the category cells under a fixed name, so a lookup in cells_ can return this
    // button as well.
    cells_.insert(QStringLiteral("AddDepartmentCard"), add);
    for (int c = 0; c < columns; ++c)
        grid_->setColumnStretch(c, 1);
}

// An empty text hides the box, which is how submit clears the previous message.
void AddEditItemDialog::showError(const QString& text) {
    error_ = text;
    errorBox_->setText(text);
    errorBox_->setVisible(!text.isEmpty());
}

// saving_ is what stops a second submit; disabling the buttons only shows that state.
void AddEditItemDialog::setSaving(bool saving) {
    saving_ = saving;
    submit_->setEnabled(!saving);
    submit_->setBusy(saving);
    if (cancel_)
        cancel_->setEnabled(!saving);
}

// Returns nullopt once it has shown the reason. A missing name ends the check at once, whereas the
// numbers are all read before giving up, so every bad one is marked in the same pass. Marks from
// an earlier attempt are cleared as the fields are read again.
std::optional<Json> AddEditItemDialog::buildBody() {
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        showError(QStringLiteral("يرجى إدخال اسم الصنف أو التغليف."));
        return std::nullopt;
    }
    // Needed because the lambda returns nullopt both for a blank field and for a bad one; only the
    // bad one clears this flag.
    bool valid = true;
    // A blank field is none; anything else must read as a number of 0 or more.
    const auto decimal = [&valid](QLineEdit* edit) -> std::optional<double> {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) {
            setFieldError(edit, false);
            return std::nullopt;
        }
        const std::optional<double> value = parseItemDecimal(text);
        setFieldError(edit, !value);
        if (!value)
            valid = false;
        return value;
    };

    // Units: those stored while the mode and the capacity stay as the edit opened.
    QString purchaseUnit;
    QString baseUnit;
    double factor = 1;
    // Keeps units the mode table cannot express. An item stored as box/piece with factor 24 opens
    // as CartonWithPieces; renaming it sends box, piece and 24 back, while changing the capacity
    // to 30 sends carton, piece and 30.
    const bool unitsUntouched =
        item_ && mode_ == openedMode_ && capacity_->text().trimmed() == openedCapacity_;
    // The capacity is parsed only in CartonWithPieces. Without this reset, a mark left by an
    // earlier attempt would outlive a change of mode, and the focus loop below could pick the
    // hidden field.
    setFieldError(capacity_, false);
    if (unitsUntouched) {
        purchaseUnit = item_->purchaseUnit;
        baseUnit = item_->baseUnit;
        factor = item_->conversionFactor;
    } else {
        for (const ItemCountModeSpec& spec : itemCountModes()) {
            if (spec.mode != mode_)
                continue;
            purchaseUnit = spec.purchaseUnit;
            baseUnit = spec.baseUnit;
        }
        // The factor is the number of base units in one purchase unit, hence 1000 for kg to gram.
        switch (mode_) {
        case ItemCountMode::CartonOnly:
        case ItemCountMode::PiecesOnly:
            factor = 1;
            break;
        case ItemCountMode::WeightKg:
            factor = 1000;
            break;
        case ItemCountMode::CartonWithPieces: {
            const std::optional<double> capacity = decimal(capacity_);
            // "24" gives 24; a blank field or "0" gives 100. Unreadable text also yields 100 here,
            // but valid is then false and the body is never built.
            factor = capacity && *capacity > 0 ? *capacity : 100;
            break;
        }
        }
    }
    const std::optional<double> pieces = decimal(cartonPieces_);
    const std::optional<double> weight = decimal(cartonWeight_);
    qint64 cost = 0;
    {
        // Cost does not go through the lambda because its rules differ: blank means 0 and only
        // whole amounts pass, so "35000" is accepted and "35000.5" is marked.
        const QString text = cost_->text().trimmed();
        const std::optional<qint64> value =
            text.isEmpty() ? std::optional<qint64>(0) : parseItemWhole(text);
        setFieldError(cost_, !value);
        if (value)
            cost = *value;
        else
            valid = false;
    }
    const std::optional<double> threshold = decimal(minStock_);
    if (!valid) {
        showError(invalidNumberText());
        // The first field in error comes into view with the focus.
        for (QLineEdit* edit : {cartonPieces_, cartonWeight_, capacity_, cost_, minStock_}) {
            // A field that was never marked has no such property, and the invalid QVariant reads
            // as false.
            if (edit->property("kitError").toBool()) {
                body_->ensureWidgetVisible(edit);
                edit->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return std::nullopt;
    }

    Json body = Json::object();
    body["name"] = name.toStdString();
    const QString brand = brand_->text().trimmed();
    // Optional values are sent only when there is something to send: a blank brand, or pieces or
    // weight that are blank or 0, leave their key out of the body.
    if (!brand.isEmpty())
        body["brand_name"] = brand.toStdString();
    body["category"] = category_.toStdString();
    body["purchase_unit"] = purchaseUnit.toStdString();
    body["base_unit"] = baseUnit.toStdString();
    body["conversion_factor"] = factor;
    if (pieces && *pieces > 0)
        body["carton_pieces"] = *pieces;
    if (weight && *weight > 0)
        body["carton_weight_kg"] = *weight;
    body["cost_per_purchase_unit"] = cost;
    // An edit leaves a stored threshold alone unless one was typed.
    if (threshold)
        body["min_stock_alert"] = *threshold;
    else if (!item_)
        body["min_stock_alert"] = 0.0;
    return body;
}

// The button and the Enter key can both lead here, so a call during a running save returns at
// once. The body is built before anything is locked, which leaves the form editable when
// validation fails.
void AddEditItemDialog::submit() {
    if (saving_)
        return;
    std::optional<Json> body = buildBody();
    if (!body)
        return;
    showError({});
    // Set before the coroutine starts, since it may run a good way before control returns here.
    setSaving(true);
    // Stays empty for a new item, and saveOf chooses between createItem and updateItem by that.
    std::optional<qint64> itemId;
    if (item_)
        itemId = item_->id;
    fireAndForget(saveOf(QPointer<AddEditItemDialog>(this), context(), itemId, std::move(*body),
                         api_, onSaved_),
                  "AddEditItemDialog", "save");
}

// Takes everything it needs by value and reaches the dialog only through self, so the request runs
// to its end even if the dialog is destroyed meanwhile.
QCoro::Task<> AddEditItemDialog::saveOf(QPointer<AddEditItemDialog> self, QWidget* context,
                                        std::optional<qint64> itemId, Json body, CommissaryApi api,
                                        ItemSaved onSaved) {
    // Wrapped before the first co_await, while the raw pointer is still known to be good.
    const QPointer<QWidget> manager(context);
    std::optional<CommissaryItem> saved;
    try {
        if (itemId)
            saved = co_await api.updateItem(*itemId, body);
        else
            saved = co_await api.createItem(body);
    } catch (...) {
        const QString text = ownFailureText(std::current_exception());
        // After a failure the dialog stays open with its fields as typed and the buttons enabled
        // again, so the user can retry. onSaved is not called.
        if (self) {
            self->setSaving(false);
            self->showError(text);
            Q_EMIT self->submitEnded(false);
        }
        co_return;
    }
    // Also after the dialog was closed: the manager's list and the dashboard follow.
    if (onSaved)
        onSaved(std::move(saved));
    // Tested after the callback as well as after the await, because either may have outlived the
    // dialog.
    if (!self)
        co_return;
    self->setSaving(false);
    Q_EMIT self->submitEnded(true);
    self->closeOverlay();
    // The message is shown on the widget the dialog was opened from, as the dialog itself is
    // closing.
    if (manager)
        showSnackBar(manager,
                     itemId ? QStringLiteral("تم تحديث المادة بنجاح ✓")
                            : QStringLiteral("تمت إضافة المادة بنجاح ✓"),
                     SnackBarDuration::Standard);
}

// Asks for a name, creates the category and selects it. self is tested after the awaits before any
// member is touched, and categoryAddEnded is emitted on every way out where the dialog still
// exists.
QCoro::Task<> AddEditItemDialog::quickAddCategory() {
    const QPointer<AddEditItemDialog> self(this);
    TextInputOptions options;
    options.title = QStringLiteral("إنشاء قسم / تصنيف جديد");
    options.hint = QStringLiteral("مثال: بهارات وتوابل، مجمدات...");
    options.submitText = QStringLiteral("إنشاء واختيار");
    options.cancelText = QStringLiteral("إلغاء");
    options.requireText = true;
    options.direction = Qt::RightToLeft;
    const std::optional<QString> answer = co_await TextInputDialog::ask(this, std::move(options));
    if (!self)
        co_return;
    // A cancelled prompt has no value and is treated like a blank name: nothing is sent.
    const QString name = answer.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        Q_EMIT self->categoryAddEnded();
        co_return;
    }
    // A copy, so the requests below do not depend on the dialog staying alive.
    const CommissaryApi api = self->api_;
    Json body = Json::object();
    body["name"] = name.toStdString();
    std::optional<CommissaryCategory> created;
    try {
        created = co_await api.createCategory(body);
    } catch (...) {
        const QString text = ownFailureText(std::current_exception());
        if (self) {
            showSnackBar(self, QStringLiteral("فشل إنشاء القسم: ") + text,
                         SnackBarDuration::Standard, kRed);
            Q_EMIT self->categoryAddEnded();
        }
        co_return;
    }
    if (!created) {
        // Accepted without the record: the service's list names it (the last of that name).
        try {
            const QList<CommissaryCategory> listed = co_await api.getCategories();
            for (const CommissaryCategory& category : listed)
                if (category.name == name)
                    created = category;
        } catch (...) {
            // Listed after the next reload.
        }
    }
    // One test covers both requests above, since nothing between them touches the dialog.
    if (!self)
        co_return;
    // When the new category could not be found in the list either, the grid and the selection stay
    // as they were and only the signal follows.
    if (created) {
        self->categories_.append(*created);
        // Both the list and the selection must be updated before the rebuild, which reads them to
        // draw the new cell as selected.
        self->category_ = created->key;
        self->rebuildCategories();
        if (self->onCategoryAdded_)
            self->onCategoryAdded_(*created);
    }
    Q_EMIT self->categoryAddEnded();
}
