/*
 * Records incoming stock: where it arrives, what kind of supply it is, from whom, under which
 * invoice number, and for each chosen item a quantity, a price and a carton size. An item's mode,
 * price and carton size live in its line, reached through lines_; cards are reusable views that
 * bindCard fills from a line and whose handlers write back through the setters. Prices and totals
 * are not cached but worked out from the lines on demand, and an empty optional travels up from
 * basePrice to calculateTotalAmount when an amount does not fit. submit reads those same figures,
 * builds the JSON payload and hands it to onSubmit_.
 */
#include "commissary/new_procurement_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/quantity_stepper.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "platform/crypto.h"
#include "shared/async.h"
#include "shared/whole_numbers.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace commissarySheet;

namespace {

// `value` is stored as the combo entry's data and ends up in the payload's "type"; `label` is only
// shown.
struct TypeEntry {
    const char* value;
    const char* label;
};
// setProcurementType accepts a type only if it is found among these values, so a new kind of
// supply has to be added here before it can be selected.
const TypeEntry kTypes[] = {{"scheduled_monthly", "مسواك شهري"},
                            {"direct_market", "سوق محلي / يومي"},
                            {"emergency_daily", "شراء طارئ"}};

// A draw below `bound` with every value equally likely (values past the last whole multiple
// of `bound` are drawn again).
quint32 uniformBelow(quint32 bound, const std::function<QByteArray(int)>& random) {
    // `bound` must be above zero, since it is used as a divisor. The range needs 64 bits because
    // 2^32 itself does not fit in a quint32.
    const quint64 range = quint64(1) << 32;
    // For a bound of 9000 the limit is 4294967296 - 5296 = 4294962000. Without the cut, the
    // remainders 0 to 5295 would come up slightly more often than the others.
    const quint64 limit = range - range % bound;
    for (;;) {
        const QByteArray bytes = random ? random(4) : crypto::randomBytes(4);
        if (bytes.size() < 4)
            continue;
        // Copying the bytes avoids any alignment demand on the buffer. The host's byte order
        // decides the number, which does not matter for evenly spread random bytes.
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        if (value < limit)
            return value % bound;
    }
}

} // namespace

// One item's card, reused for whichever item scrolls into its place; what it shows comes
// from the item's line and every edit goes back to it.
class NewProcurementModal::Card : public CommissaryItemCard {
public:
    using CommissaryItemCard::CommissaryItemCard;

    // Category and the item's standard carton size, set once per item; cartonTag shows the size in
    // effect for this delivery, which may differ.
    QLabel* header = nullptr;
    QLabel* badge = nullptr;
    // The two chips show which unit the quantity and price are counted in: purchase units
    // (cartons) or base units (pieces).
    ChoiceChip* purchaseChip = nullptr;
    ChoiceChip* baseChip = nullptr;
    // Hidden in base mode, where a quantity is already in pieces and is sent with a multiplier of
    // 1.
    QWidget* cartonRow = nullptr;
    QPushButton* cartonTag = nullptr;
    // Index 0 adds the smaller amount and index 1 the larger; both amounts depend on the item's
    // mode.
    QPushButton* quick[2] = {nullptr, nullptr};
    QLabel* priceCaption = nullptr;
    QLineEdit* price = nullptr;
    QLabel* priceError = nullptr;
    // Shown only while the quantity is above zero, because otherwise the expected stock would just
    // repeat the current stock.
    QWidget* expectedRow = nullptr;
    QLabel* expected = nullptr;
};

// Builds the sheet from top to bottom: the invoice frame, the item filter, the notes, the item
// lines and the summary. The handlers connected here run only after construction, so they may use
// lines_ although it is set up late.
NewProcurementModal::NewProcurementModal(QList<CommissaryLocation> locations,
                                         QList<CommissaryItem> items, Submit onSubmit,
                                         ProcurementSources sources, QWidget* parent)
    : CommissaryItemSheet(std::move(items),
                          {QStringLiteral("NewProcurement"),
                           QStringLiteral("بحث في الأصناف المراد توريدها..."), true, false},
                          parent)
    , locations_(std::move(locations))
    , onSubmit_(std::move(onSubmit))
    , sources_(std::move(sources)) {
    // Three location types can receive goods; if none of the given locations has one of them, all
    // are offered so that the choice is not empty.
    QList<CommissaryLocation> eligible;
    for (const CommissaryLocation& l : locations_)
        if (l.type == QLatin1String("commissary") || l.type == QLatin1String("warehouse") ||
            l.type == QLatin1String("branch"))
            eligible.append(l);
    if (eligible.isEmpty())
        eligible = locations_;
    // Assigned directly because setLocation needs the combo and lines_, which do not exist yet.
    // The combo is filled from the same list, so its first entry matches this id. With no
    // locations at all, the id keeps its initial value.
    if (!eligible.isEmpty())
        locationId_ = eligible.first().id;

    QVBoxLayout* lines = beginSheet(QStringLiteral("inventory"), QColor::fromRgba(0xFF10B981),
                                    QStringLiteral("توريد بضاعة ومخزون وارد"));
    QWidget* body = lines->parentWidget();

    // The invoice's frame: where, what kind, from whom, which receipt.
    auto* frame = new GlassCard(body, GlassSurface::Thin);
    frame->setPadding(12);
    QVBoxLayout* framed = frame->contentLayout();
    framed->setSpacing(8);
    auto* firstRow = new QHBoxLayout;
    auto* locationList = new KitDropdown({}, frame);
    location_ = locationList->comboBox();
    location_->setObjectName(QStringLiteral("NewProcurementLocation"));
    for (const CommissaryLocation& l : eligible)
        location_->addItem(l.displayName(), l.id);
    // `activated` reports only a user's choice, so the setCurrentIndex call inside setLocation
    // does not come back here.
    connect(location_, &QComboBox::activated, this, [this](int index) {
        const QVariant data = location_->itemData(index);
        if (data.isValid())
            setLocation(data.toLongLong());
    });
    auto* typeBoxList = new KitDropdown({}, frame);
    typeBox_ = typeBoxList->comboBox();
    typeBox_->setObjectName(QStringLiteral("NewProcurementType"));
    for (const TypeEntry& t : kTypes)
        typeBox_->addItem(QString::fromUtf8(t.label), QString::fromLatin1(t.value));
    connect(typeBox_, &QComboBox::activated, this,
            [this](int index) { setProcurementType(typeBox_->itemData(index).toString()); });
    firstRow->addWidget(captioned(QStringLiteral("مستودع الاستلام"), locationList, frame), 1);
    firstRow->addWidget(captioned(QStringLiteral("نوع التوريد"), typeBoxList, frame), 1);
    framed->addLayout(firstRow);
    auto* secondRow = new QHBoxLayout;
    supplier_ = new QLineEdit(frame);
    supplier_->setObjectName(QStringLiteral("NewProcurementSupplier"));
    secondRow->addWidget(captioned(QStringLiteral("اسم المورد / الشركة"), supplier_, frame), 1);
    auto* invoiceBox = new QWidget(frame);
    auto* invoiceRow = new QHBoxLayout(invoiceBox);
    invoiceRow->setContentsMargins(0, 0, 0, 0);
    invoiceRow->setSpacing(4);
    invoice_ = new QLineEdit(invoiceBox);
    invoice_->setObjectName(QStringLiteral("NewProcurementInvoice"));
    invoice_->setPlaceholderText(QStringLiteral("رقم الوصل أو اضغط تلقائي"));
    invoice_->setClearButtonEnabled(true);
    // Qt creates this action when the clear button is enabled, so the lookup has to follow that
    // call. The object name is internal to Qt; if it is not found, only the tooltip is lost.
    if (auto* clear = invoice_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setToolTip(QStringLiteral("مسح"));
    invoiceRow->addWidget(invoice_, 1);
    auto_ = new QToolButton(invoiceBox);
    auto_->setObjectName(QStringLiteral("NewProcurementAutoInvoice"));
    auto_->setText(QStringLiteral("تلقائي"));
    auto_->setToolTip(QStringLiteral("توليد رقم فاتورة تلقائي اختياري"));
    auto_->setCursor(Qt::PointingHandCursor);
    connect(auto_, &QToolButton::clicked, this, &NewProcurementModal::generateAutoInvoiceNo);
    invoiceRow->addWidget(auto_);
    secondRow->addWidget(
        captioned(QStringLiteral("رقم الفاتورة (اختياري)"), invoiceBox, frame), 1);
    framed->addLayout(secondRow);
    lines->addWidget(frame);

    addItemFilter(lines);
    addNotes(QStringLiteral("ملاحظات التوريد العامة (اختياري)"));

    // Cards are made by createCard and filled by bindCard. The last argument prepares an item's
    // line and sets only the field's text, not line.price, so unitPrice still falls back to the
    // item's own cost until the user types.
    showLines(lines_, &NewProcurementModal::createCard, &NewProcurementModal::bindCard,
              [](Line& line, const CommissaryItem& item) {
                  // The price field starts with the purchase price.
                  const qint64 price = item.costPerPurchaseUnit;
                  line.priceText = price >= 1 ? QString::number(price) : QString();
              });
    addSummary(QStringLiteral("Footer"), QStringLiteral("تأكيد تسجيل التوريد وتنزيل المخزون"),
               QStringLiteral("check_circle"), true);

    // The first refresh comes last, since refreshTotals writes to the summary's labels and button
    // and the totals look up lines.
    refreshFilter();
    refreshTotals();
}

NewProcurementModal::~NewProcurementModal() = default;

namespace {

// `value` rounded, or none when it is not finite or falls outside 64 bits.
std::optional<qint64> roundedAmount(double value) {
    // Halves go away from zero, so 832.5 becomes 833.
    return wholeNumbers::checked(std::round(value));
}

// An amount as shown, or a dash for one that does not fit.
QString amountText(std::optional<qint64> amount) {
    return amount ? QString::number(*amount) : QStringLiteral("—");
}

} // namespace

// An item without a line counts as being in carton mode.
bool NewProcurementModal::isBaseMode(qint64 itemId) const {
    const Line* line = lines_->lineOf(itemId);
    return line && line->base;
}

// Pieces per carton for this delivery: the size entered for the item, else its standard factor,
// else 1. setCartonSize stores only positive finite sizes and a standard factor of zero or less is
// skipped, so callers may divide by the result.
double NewProcurementModal::effectiveFactor(qint64 itemId) const {
    const Line* line = lines_->lineOf(itemId);
    if (line && line->carton)
        return *line->carton;
    const CommissaryItem* item = itemOf(itemId);
    return item && item->conversionFactor > 0 ? item->conversionFactor : 1.0;
}

// The default price of one piece, taken from the carton size in effect: a carton at 10000 holding
// 80 pieces gives 125, and one holding 120 gives 83.33, rounded to 83. Empty when the result does
// not fit.
std::optional<qint64> NewProcurementModal::basePrice(const CommissaryItem& item) const {
    return roundedAmount(double(item.costPerPurchaseUnit) / effectiveFactor(item.id));
}

// Price per unit of the current mode. A price stored in the line wins, including a typed 0, which
// is not the same as a blank field. Otherwise the mode's default applies. An unknown item costs 0;
// the result is empty only when the derived base price does not fit.
std::optional<qint64> NewProcurementModal::unitPrice(qint64 itemId) const {
    const Line* line = lines_->lineOf(itemId);
    if (line && line->price)
        return *line->price;
    const CommissaryItem* item = itemOf(itemId);
    if (!item)
        return 0;
    if (isBaseMode(itemId))
        return basePrice(*item);
    return item->costPerPurchaseUnit;
}

// Quantity and price are in the same unit, so no carton factor enters here: 2.5 cartons at 333
// give 832.5, rounded to 833. An empty price makes the total empty rather than zero.
std::optional<qint64> NewProcurementModal::lineTotal(qint64 itemId) const {
    const std::optional<qint64> price = unitPrice(itemId);
    if (!price)
        return std::nullopt;
    return roundedAmount(quantity(itemId) * double(*price));
}

// An empty result means that some chosen line, or the sum, does not fit; 0 is a valid total. The
// button and submit both rely on that difference.
std::optional<qint64> NewProcurementModal::calculateTotalAmount() const {
    qint64 sum = 0;
    // Summed in item order, as the total always was.
    QList<qint64> chosen = order_;
    // Only the copy is sorted by id; order_ keeps its own sequence, which submit uses for the
    // payload.
    std::sort(chosen.begin(), chosen.end());
    for (const qint64 id : chosen) {
        // Written as a negation so that a NaN quantity is skipped too. selectedCount and submit
        // apply the same test, which keeps the count, the total and the sent lines in agreement.
        if (!(quantity(id) > 0))
            continue;
        const std::optional<qint64> line = lineTotal(id);
        // Rounding each line before adding makes the sum equal to the line totals shown on the
        // cards and sent in the payload. The builtin reports overflow instead of wrapping
        // silently.
        if (!line || __builtin_add_overflow(sum, *line, &sum))
            return std::nullopt;
    }
    return sum;
}

int NewProcurementModal::selectedCount() const {
    int count = 0;
    for (const qint64 id : order_)
        count += quantity(id) > 0;
    return count;
}

// Builds an empty card and connects its handlers once. Texts that depend on the item or its mode
// are left blank for bindCard. The handlers capture the card and read c->id when they fire,
// because the card may have moved on to another item by then.
NewProcurementModal::Card* NewProcurementModal::createCard(QWidget* parent) {
    auto* c = new Card(parent, GlassSurface::Regular);
    QVBoxLayout* inner = startCard(c);
    c->setTint(QColor::fromRgba(0xFF10B981));
    QWidget* owner = c;
    // Every edit names the item the card shows now, never the one it was made for.

    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    c->name = title({}, 15, owner);
    names->addWidget(c->name);
    c->header = caption({}, owner);
    c->header->setObjectName(QStringLiteral("NewProcurementHeader"));
    names->addWidget(c->header);
    top->addLayout(names, 1);
    c->badge = new QLabel(owner);
    c->badge->setObjectName(QStringLiteral("NewProcurementBadge"));
    c->badge->setTextFormat(Qt::PlainText);
    c->badge->setStyleSheet(QStringLiteral("background: #10B981; color: white; border-radius: 8px; "
                                           "padding: 2px 8px; font-weight: bold;"));
    top->addWidget(c->badge, 0, Qt::AlignTop);
    inner->addLayout(top);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(6);
    // The group keeps the two chips exclusive, so checking one unchecks the other.
    auto* modeGroup = new QButtonGroup(c);
    c->purchaseChip = new ChoiceChip({}, {}, owner);
    c->purchaseChip->setObjectName(QStringLiteral("NewProcurementPurchaseMode"));
    c->baseChip = new ChoiceChip({}, {}, owner);
    c->baseChip->setObjectName(QStringLiteral("NewProcurementBaseMode"));
    modeGroup->addButton(c->purchaseChip);
    modeGroup->addButton(c->baseChip);
    c->purchaseChip->setChecked(true);
    // `clicked` is not emitted by setChecked, so bindCard can set the chips without triggering a
    // mode switch, which would reset the price.
    connect(c->purchaseChip, &QAbstractButton::clicked, this,
            [this, c] { setBaseMode(c->id, false); });
    connect(c->baseChip, &QAbstractButton::clicked, this,
            [this, c] { setBaseMode(c->id, true); });
    modes->addWidget(c->purchaseChip);
    modes->addWidget(c->baseChip);
    modes->addStretch(1);
    inner->addLayout(modes);

    c->cartonRow = new QWidget(owner);
    auto* cartonRow = new QHBoxLayout(c->cartonRow);
    cartonRow->setContentsMargins(0, 0, 0, 0);
    cartonRow->addWidget(caption(QStringLiteral("مواصفة الكرتون الحالي:"), c->cartonRow));
    c->cartonTag = tag({}, QStringLiteral("37,99,235"), c->cartonRow);
    c->cartonTag->setObjectName(QStringLiteral("NewProcurementCartonTag"));
    connect(c->cartonTag, &QPushButton::clicked, this,
            [this, c] { editCustomConversionDialog(c->id); });
    cartonRow->addWidget(c->cartonTag);
    cartonRow->addStretch(1);
    inner->addWidget(c->cartonRow);

    auto* stockRow = new QHBoxLayout;
    stockRow->addWidget(caption(QStringLiteral("المخزون الحالي بالمستودع:"), owner));
    c->stock = new QLabel(owner);
    c->stock->setObjectName(QStringLiteral("NewProcurementStock"));
    c->stock->setTextFormat(Qt::PlainText);
    stockRow->addWidget(c->stock, 1);
    inner->addLayout(stockRow);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(10);
    auto* quantityColumn = new QVBoxLayout;
    c->stepperRow = new QHBoxLayout;
    quantityColumn->addLayout(c->stepperRow);
    auto* quickRow = new QHBoxLayout;
    quickRow->setSpacing(6);
    for (int i = 0; i < 2; ++i) {
        c->quick[i] = tag({}, QStringLiteral("16,185,129"), owner);
        c->quick[i]->setObjectName(QStringLiteral("NewProcurementQuickAdd"));
        // The sign stays before its number in a right-to-left card.
        c->quick[i]->setLayoutDirection(Qt::LeftToRight);
        // Mode and quantity are read at the moment of the click. With 3 cartons entered, the first
        // button gives 8; with 3 pieces entered, it gives 13. The amounts must match the pairs
        // that bindCard writes on the buttons.
        connect(c->quick[i], &QPushButton::clicked, this, [this, c, i] {
            const qint64 id = c->id;
            const bool base = isBaseMode(id);
            const double amount = i == 0 ? (base ? 10 : 5) : (base ? 50 : 10);
            setQuantity(id, quantity(id) + amount);
        });
        quickRow->addWidget(c->quick[i]);
    }
    quickRow->addStretch(1);
    quantityColumn->addLayout(quickRow);
    entry->addLayout(quantityColumn, 3);

    auto* priceColumn = new QVBoxLayout;
    priceColumn->setSpacing(4);
    c->priceCaption = caption({}, owner);
    c->priceCaption->setObjectName(QStringLiteral("NewProcurementPriceCaption"));
    priceColumn->addWidget(c->priceCaption);
    c->price = numberField({}, owner);
    c->price->setObjectName(QStringLiteral("NewProcurementPrice"));
    c->price->setPlaceholderText(QStringLiteral("سعر الوحدة"));
    // Only a hint to on-screen keyboards; other text can still be entered or pasted, so priceTyped
    // has to check it.
    c->price->setInputMethodHints(Qt::ImhDigitsOnly);
    // `textChanged` also fires when bindCard sets the text. Without the binding check, the default
    // shown in a card would be stored as if the user had typed it.
    connect(c->price, &QLineEdit::textChanged, this,
            [this, c](const QString& text) {
                if (!list()->isBinding())
                    priceTyped(c->id, text);
            });
    priceColumn->addWidget(c->price);
    c->priceError = errorLine(owner);
    c->priceError->setObjectName(QStringLiteral("NewProcurementPriceError"));
    priceColumn->addWidget(c->priceError);
    priceColumn->addStretch(1);
    entry->addLayout(priceColumn, 2);
    inner->addLayout(entry);

    c->expectedRow = new QWidget(owner);
    auto* expectedRow = new QHBoxLayout(c->expectedRow);
    expectedRow->setContentsMargins(0, 0, 0, 0);
    expectedRow->addWidget(caption(QStringLiteral("المخزون المتوقع بعد التوريد:"), c->expectedRow));
    c->expected = new QLabel(c->expectedRow);
    c->expected->setObjectName(QStringLiteral("NewProcurementExpected"));
    c->expected->setTextFormat(Qt::PlainText);
    setTextColor(c->expected, QColor::fromRgba(0xFF10B981));
    expectedRow->addWidget(c->expected, 1);
    inner->addWidget(c->expectedRow);
    return c;
}

// Brings a card in line with its item's current state. It runs again for the same item after
// changes, so it must set every part that depends on mode, quantity, price or location, including
// parts to be hidden, or a reused card would keep the previous item's look.
void NewProcurementModal::bindCard(Card* c, const Line& line) {
    const CommissaryItem* item = itemOf(line.id);
    if (!c || !item)
        return;
    const qint64 itemId = line.id;
    if (bindItem(c, *item)) {
        // What belongs to the item itself, set once per item the card shows.
        c->header->setText(commissaryCategoryLabel(item->category) +
                           QStringLiteral(" • المعيار: كرتون = ") +
                           amount(wholeNumbers::text(item->conversionFactor), item->baseUnit));
        c->purchaseChip->setText(QStringLiteral("📦 كراتين (") +
                                 isolatedRun(item->purchaseUnit, Qt::RightToLeft) +
                                 QLatin1Char(')'));
        c->baseChip->setText(QStringLiteral("🔢 قطع (") +
                             isolatedRun(item->baseUnit, Qt::RightToLeft) + QLatin1Char(')'));
    }
    // Setting text moves the cursor to the end, so it is done only when the text differs;
    // otherwise binding during typing would disturb the user.
    if (c->price->text() != line.priceText)
        c->price->setText(line.priceText);
    const bool base = isBaseMode(itemId);
    const double q = quantity(itemId);
    const double factor = effectiveFactor(itemId);
    const QString unit = base ? item->baseUnit : item->purchaseUnit;
    const bool chosen = q > 0;
    c->setSurface(chosen ? GlassSurface::Tinted : GlassSurface::Regular);
    c->badge->setVisible(chosen);
    c->badge->setText(ltr(amountText(lineTotal(itemId))) + QStringLiteral(" د.ع"));
    // A price or line total too large to hold is marked like a mistyped price.
    const bool unfit = !unitPrice(itemId) || (chosen && !lineTotal(itemId));
    // Both cases share one mark and message: text that is not a valid price, and an amount that
    // does not fit. The line total counts only for a chosen item.
    setFieldError(c->price, line.badPrice || unfit);
    showError(c->priceError, line.badPrice || unfit ? commissaryInvalidNumberText() : QString());
    // The line decides which chip is checked, not the last click.
    c->purchaseChip->setChecked(!base);
    c->baseChip->setChecked(base);
    c->cartonRow->setVisible(!base);
    c->cartonTag->setText(amount(wholeNumbers::text(factor), item->baseUnit) +
                          QStringLiteral(" بالكرتون"));
    // Two amounts and no Arabic letter between them: the mark keeps the line right to left.
    c->stock->setText(inReadingDirection(
        amount(commissaryQuantityText(item->stockAt(locationId_)), item->purchaseUnit) +
            QStringLiteral(" (") +
            amount(commissaryQuantityText(item->baseStockAt(locationId_)), item->baseUnit) +
            QLatin1Char(')'),
        Qt::RightToLeft));

    bindStepper(c, q, base ? 5 : 1, unit,
                QStringLiteral("الكمية (") + isolatedRun(unit, Qt::RightToLeft) + QLatin1Char(')'),
                QColor::fromRgba(0xFF10B981), -1, 0);
    // The same pairs as in createCard's click handler; change both together, or a button will add
    // something other than its label says.
    const int amounts[2] = {base ? 10 : 5, base ? 50 : 10};
    for (int i = 0; i < 2; ++i)
        c->quick[i]->setText(amount(QStringLiteral("+") + QString::number(amounts[i]), unit));
    c->priceCaption->setText(base ? QStringLiteral("سعر القطعة (د.ع)")
                                  : QStringLiteral("سعر الكرتون (د.ع)"));

    c->expectedRow->setVisible(chosen);
    if (chosen) {
        // Everything is first turned into pieces, then back into cartons of the size in effect.
        // With 120 per carton, 3 cartons add 360 pieces and 3.0 cartons; 60 pieces in base mode
        // add 0.5, so a stock of 4 cartons shows as 4.5.
        const double baseQty = base ? q : q * factor;
        c->expected->setText(
            ltr(QString::number(item->stockAt(locationId_) + baseQty / factor, 'f', 1)) +
            QStringLiteral(" كرتون") + QStringLiteral(" (") +
            amount(wholeNumbers::text(item->baseStockAt(locationId_) + baseQty), item->baseUnit) +
            QLatin1Char(')'));
    }
}

// Recomputes the summary from the lines. The setters for mode, price and carton size call it after
// their edit, since any of these can change the total.
void NewProcurementModal::refreshTotals() {
    countLabel()->setText(QStringLiteral("المواد المحددة: ") + ltr(selectedCount()) +
                          QStringLiteral(" صنف"));
    const std::optional<qint64> total = calculateTotalAmount();
    totalLabel()->setText(QStringLiteral("إجمالي الفاتورة: ") + ltr(amountText(total)) +
                          QStringLiteral(" د.ع"));
    showError(errorLabel(), error_);
    // A mistyped price does not disable the button: the total then uses the default price, and
    // submit stops at that item and names it.
    submitButton()->setEnabled(selectedCount() > 0 && total && !sending_);
}

// Serves both the combo and direct callers, so it also moves the combo to the id when the list
// contains it.
void NewProcurementModal::setLocation(qint64 id) {
    locationId_ = id;
    const int at = location_->findData(id);
    if (at >= 0)
        location_->setCurrentIndex(at);
    // The stock lines follow the location: every line's card is bound again.
    lines_->updateAll([](Line&) { return true; });
    list()->relayoutNow();
}

// A type that is not in the list is ignored, leaving both type_ and the combo as they were, so the
// two cannot drift apart here.
void NewProcurementModal::setProcurementType(const QString& type) {
    const int at = typeBox_->findData(type);
    if (at < 0)
        return;
    type_ = type;
    typeBox_->setCurrentIndex(at);
}

// Switches an item between cartons and pieces. The quantity is not converted: 3 cartons become 3
// pieces.
void NewProcurementModal::setBaseMode(qint64 itemId, bool base) {
    const CommissaryItem* item = itemOf(itemId);
    if (!item || !lines_->lineOf(itemId))
        return;
    // Choosing the mode that is already on must not reach the price reset below; the empty edit
    // changes no value, so a typed price survives.
    if (isBaseMode(itemId) == base) {
        lines_->edit(itemId, [](Line&) {});
        return;
    }
    // A switch resets the price to the mode's default, discarding a typed one.
    // A base price too large to hold stays unset, so it reads as none rather than wrapped.
    const std::optional<qint64> price = base ? basePrice(*item) : item->costPerPurchaseUnit;
    // With a cost of 24000 and 120 pieces per carton, switching to pieces stores 200 and shows
    // "200"; switching back stores 24000. A default below 1 leaves the field blank. Clearing
    // badPrice matters because the mistyped text is replaced here.
    lines_->edit(itemId, [&](Line& line) {
        line.base = base;
        line.price = price;
        line.priceText = price && *price >= 1 ? QString::number(*price) : QString();
        line.badPrice = false;
    });
    refreshTotals();
}

// Takes each change of the price field and keeps both the text and its parsed value, so a mistyped
// entry stays visible for the user to correct.
void NewProcurementModal::priceTyped(qint64 itemId, const QString& text) {
    if (!lines_->lineOf(itemId))
        return;
    const QString trimmed = text.trimmed();
    const std::optional<qint64> value = parseCommissaryWholeNumber(trimmed);
    // Blank means the default price; anything else must be a whole number of 0 or more.
    const bool bad = !trimmed.isEmpty() && !value;
    // submit's message begins with this text followed by the item's name, hence the prefix test.
    // Other errors stay until something else clears them.
    if (!bad && error_.startsWith(commissaryInvalidNumberText()))
        setError({});
    // The text is stored untrimmed so that it equals the field's content; a trimmed copy would
    // make bindCard rewrite the field and drop a space just typed. A blank or bad entry leaves the
    // price empty, so unitPrice falls back to the default.
    lines_->edit(itemId, [&](Line& line) {
        line.priceText = text;
        line.price = value;
        line.badPrice = bad;
    });
    refreshTotals();
}

// Sets the carton size for this delivery only; the item's standard factor is untouched. The total
// per carton does not change, but a later switch to pieces derives its price from the new size: a
// carton at 10000 gives 125 a piece with 80 and 100 with 100.
void NewProcurementModal::setCartonSize(qint64 itemId, double factor) {
    // The negated test rejects NaN along with zero and negative sizes, and the second rejects
    // infinity. effectiveFactor's callers divide by this value.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    if (!lines_->lineOf(itemId))
        return;
    lines_->edit(itemId, [factor](Line& line) { line.carton = factor; });
    refreshTotals();
}

void NewProcurementModal::editCustomConversionDialog(qint64 itemId) {
    const CommissaryItem* item = itemOf(itemId);
    if (!item)
        return;
    TextInputOptions options;
    options.title = QStringLiteral("سعة كرتون ") + item->name;
    options.message = QStringLiteral("إذا جلب المورد كرتوناً بمواصفات مختلفة (أكثر أو أقل قطع من "
                                     "المعتاد)، حدد عدد القطع في الكرتون الحالي:");
    options.label = QStringLiteral("عدد ") + item->baseUnit + QStringLiteral(" في الكرتون");
    options.suffix = item->baseUnit;
    // Starts from the size in effect, so reopening the dialog shows an earlier entry rather than
    // the standard size.
    options.initialText = wholeNumbers::text(effectiveFactor(itemId));
    options.presets = {{QStringLiteral("80 قطعة"), QStringLiteral("80")},
                       {QStringLiteral("100 قطعة"), QStringLiteral("100")},
                       {QStringLiteral("120 قطعة"), QStringLiteral("120")}};
    options.submitText = QStringLiteral("اعتماد");
    options.cancelText = QStringLiteral("إلغاء");
    options.leftToRight = true;
    options.direction = Qt::RightToLeft;
    // The answer arrives after this method has returned, and the sheet may have been destroyed by
    // then; the guarded pointer turns null in that case.
    const QPointer<NewProcurementModal> self(this);
    // The coroutine outlives this lambda object, so it captures nothing and takes its arguments by
    // value, which keeps them in its own frame. It carries the item's id rather than the item
    // pointer, which need not stay valid across the wait.
    const auto ask = [](QPointer<NewProcurementModal> self, qint64 itemId,
                        TextInputOptions options) -> QCoro::Task<> {
        const std::optional<QString> answer = co_await TextInputDialog::ask(self, options);
        // The sheet is checked first, before anything touches it; no answer leaves the size as it
        // was. An answer that is not a number is ignored as well.
        if (!self || !answer)
            co_return;
        if (const std::optional<double> factor = parseCommissaryNumber(*answer))
            self->setCartonSize(itemId, *factor);
    };
    fireAndForget(ask(self, itemId, std::move(options)), "NewProcurementModal", "carton");
}

// Fills the invoice field, replacing what it holds. A clock and a random source can be supplied
// through sources_, which makes the number reproducible; otherwise the current time and
// crypto::randomBytes are used.
void NewProcurementModal::generateAutoInvoiceNo() {
    const QDateTime now = sources_.clock ? sources_.clock() : QDateTime::currentDateTime();
    // A draw of 0 to 8999 plus 1000 gives 1000 to 9999, so the last part has four digits without
    // padding.
    const quint32 draw = uniformBelow(9000, sources_.random) + 1000;
    invoice_->setText(QStringLiteral("INV-") + now.date().toString(QStringLiteral("yyyyMMdd")) +
                      QLatin1Char('-') + QString::number(draw));
}

void NewProcurementModal::submit() {
    // The button's conditions are tested again because submit can also be called directly. A total
    // that exists also proves that every chosen line has a price and a line total, which the loop
    // below depends on.
    const std::optional<qint64> total = calculateTotalAmount();
    if (sending_ || selectedCount() == 0 || !total)
        return;
    Json lines = Json::array();
    for (const qint64 id : order_) {
        const double q = quantity(id);
        const CommissaryItem* item = itemOf(id);
        const Line* entry = lines_->lineOf(id);
        if (!(q > 0) || !item || !entry)
            continue;
        // A price nobody entered is never sent in place of a mistyped one.
        if (entry->badPrice) {
            // Stops before anything is handed over and names the item. Only chosen items get this
            // far, so a mistyped price on an item without a quantity does not block the delivery.
            setError(commissaryInvalidNumberText() + QStringLiteral(" «") + item->name +
                     QStringLiteral("»"));
            return;
        }
        const bool base = isBaseMode(id);
        const double factor = effectiveFactor(id);
        Json line = Json::object();
        line["item_id"] = id;
        line["quantity"] = q;
        // In carton mode the name carries the size in effect, so a delivery with unusual cartons
        // can be recognised from its unit alone.
        line["unit_name"] =
            base ? item->baseUnit.toStdString()
                 : (item->purchaseUnit + QStringLiteral(" (") + wholeNumbers::text(factor) +
                    QLatin1Char(' ') + item->baseUnit + QLatin1Char(')'))
                       .toStdString();
        // Quantity times this multiplier gives pieces: 3 cartons of 120 are sent as 3 with 120,
        // while 360 pieces are sent as 360 with 1. unit_price refers to the unit named above, not
        // to a piece in both modes.
        line["multiplier_to_base"] = base ? 1.0 : factor;
        // Dereferencing is valid here because calculateTotalAmount returned a value, which
        // requires lineTotal, and with it unitPrice, to exist for every item with a quantity above
        // zero.
        line["unit_price"] = *unitPrice(id);
        line["total_price"] = *lineTotal(id);
        lines.push_back(std::move(line));
    }
    // Removes an error left by an earlier attempt, now that every line has passed.
    setError({});
    Json payload = Json::object();
    payload["location_id"] = locationId_;
    payload["supplier_name"] = supplier_->text().trimmed().toStdString();
    payload["invoice_no"] = invoice_->text().trimmed().toStdString();
    payload["type"] = type_.toStdString();
    // The same figure that was checked at the start; it equals the sum of the lines' total_price,
    // since both come from lineTotal.
    payload["total_amount"] = *total;
    payload["notes"] = notesField()->text().trimmed().toStdString();
    payload["items"] = std::move(lines);
    // The entries are left in place and the sheet is not closed here, so what the user typed is
    // still there after the hand-over.
    if (onSubmit_)
        onSubmit_(std::move(payload));
}

