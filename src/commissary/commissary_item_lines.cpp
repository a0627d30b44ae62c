/*
 * Provides the common frame of the sheets on which quantities are chosen per item: layout,
 * filtering, card reuse and the lines behind the cards. A derived sheet starts with beginSheet(),
 * adds its fields, filter and notes, then shows its lines and adds the summary last, since each
 * step uses widgets made by an earlier one. A stepper change runs through setQuantity(), which
 * updates the order of chosen items and the item's line, then calls the sheet's own
 * refreshTotals(). Cards are rebound as the list scrolls, so lasting state belongs in the lines
 * and not in a card.
 */
#include "commissary/commissary_item_lines.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/quantity_stepper.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icons.h"
#include "design_system/sideways_row.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace commissarySheet;

namespace {

// These keys serve both as chip keys and as the filter value checked against an item's category.
// "all" is not among them because addItemFilter() adds that chip itself, with the item count in
// its label.
const char* const kCategoryKeys[] = {"food_raw", "prepared_food", "packaging"};

} // namespace

CommissaryItemSheet::CommissaryItemSheet(QList<CommissaryItem> items, CommissaryItemSheetLook look,
                                         QWidget* parent)
    : QWidget(parent)
    , items_(std::move(items))
    , look_(std::move(look)) {
    setObjectName(look_.name + QStringLiteral("Modal"));
    setLayoutDirection(Qt::RightToLeft);
    // Maps an id to its position in items_, so that filtering does not search the list for every
    // row. Should an id occur twice, the later position wins.
    for (int at = 0; at < items_.size(); ++at)
        itemAt_.insert(items_.at(at).id, at);
}

CommissaryItemSheet::~CommissaryItemSheet() = default;

QVBoxLayout* CommissaryItemSheet::beginSheet(const QString& icon, const QColor& colour,
                                             const QString& title) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 10, 20, 16);
    column_->setSpacing(10);
    column_->addWidget(dragHandle(this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(kitIconPixmap(icon, colour, 24, Qt::RightToLeft, devicePixelRatioF()));
    header->addWidget(iconLabel);
    auto* heading = commissarySheet::title(title, 18, this);
    heading->setObjectName(look_.name + QStringLiteral("Title"));
    header->addWidget(heading, 1);
    // The button gets sending_ through a callback, so it can see the current state and not the one
    // at construction. The sheet does not close itself; it emits closeRequested() and leaves the
    // closing to its host.
    close_ = commissarySheet::closeButton(
        this, look_.name + QStringLiteral("Close"), [this] { return sending_; },
        [this] { Q_EMIT closeRequested(); });
    header->addWidget(close_);
    column_->addLayout(header);

    // One scrolling column: the sheet's fields, search and chips above the item cards and the
    // notes under them scroll with the cards, and only the cards of the items on screen are
    // built.
    list_ = new KitListView(this);
    list_->setObjectName(look_.name + QStringLiteral("Body"));
    list_->setContentMargins(QMargins(0, 0, 4, 0));
    list_->setSpacing(10, 10);
    // Has no parent yet: addNotes() hands it to the list as its header. Until then the fields,
    // search and chips placed in it belong to no visible window.
    body_ = new QWidget;
    body_->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(body_);
    lines->setContentsMargins(0, 0, 4, 0);
    lines->setSpacing(10);
    return lines;
}

void CommissaryItemSheet::addItemFilter(QVBoxLayout* column) {
    search_ = new QLineEdit(body_);
    search_->setObjectName(look_.name + QStringLiteral("Search"));
    search_->setPlaceholderText(look_.searchHint);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored before refreshFilter(), because the filter predicate reads searchText_ and not
        // the field. The refresh uses shown_, so the text may change only once the lines are
        // shown.
        searchText_ = text;
        refreshFilter();
    });
    column->addWidget(search_);

    QWidget* chipParent = body_;
    auto* chipRow = new QHBoxLayout;
    // For the scrolling strip the chips need a widget of their own that sidewaysRow() can wrap.
    // Otherwise they are children of body_ and their row is nested straight into the column.
    if (look_.scrolledChips) {
        chipParent = new QWidget;
        chipParent->setLayout(chipRow);
        chipRow->setContentsMargins(0, 0, 0, 0);
    }
    chipRow->setSpacing(6);
    // The exclusive group unchecks the previous chip, so setCategoryFilter() only has to check the
    // new one.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const auto addChip = [&](const QString& key, const QString& label) {
        auto* chip = new ChoiceChip(label, {}, chipParent);
        chip->setObjectName(look_.name + QStringLiteral("Chip_") + key);
        chip->setChecked(key == filter_);
        group->addButton(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setCategoryFilter(key); });
        chips_.insert(key, chip);
        chipRow->addWidget(chip);
    };
    addChip(QStringLiteral("all"),
            QStringLiteral("الكل (") + commissarySheet::ltr(items_.size()) + QStringLiteral(")"));
    for (const char* key : kCategoryKeys)
        addChip(QString::fromLatin1(key), commissaryCategoryLabel(QString::fromLatin1(key)));
    chipRow->addStretch(1);
    if (look_.scrolledChips) {
        column->addWidget(sidewaysRow(chipParent, body_, 4));
    } else {
        column->addLayout(chipRow);
    }
}

void CommissaryItemSheet::addNotes(const QString& label) {
    list_->setHeader(body_);
    auto* footer = new QWidget;
    footer->setAutoFillBackground(false);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 4, 0);
    notes_ = new QLineEdit(footer);
    notes_->setObjectName(look_.name + QStringLiteral("Notes"));
    footerColumn->addWidget(captioned(label, notes_, footer));
    list_->setFooter(footer);
}

// The part of showLines() that does not depend on the line type. lineAt_ must already be set, as
// the predicate given to the filter model calls it.
void CommissaryItemSheet::showModel(KitRecordModelBase* model, KitListView::Create create,
                                    KitListView::Bind bind) {
    model_ = model;
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(model_);
    // A row is shown when its item passes both the category and the search text. The lambda reads
    // filter_ and searchText_ through the sheet, so new values count as soon as refilter() runs. A
    // line whose id has no item is hidden.
    shown_->setPredicate([this](int row) {
        const CommissaryItem* item = itemOf(lineAt_(row)->id);
        return item && commissaryItemShown(item->name, item->category, filter_, searchText_);
    });
    // The card functions go in before the model, so the list knows how to make and fill cards when
    // it first gets rows.
    list_->setCards(std::move(create), std::move(bind));
    list_->setModel(shown_);
    // The list joins the column only here and takes the spare height. addSummary() appends to the
    // same column, so it has to come later for the panel to stand below the cards.
    column_->addWidget(list_, 1);
}

void CommissaryItemSheet::addSummary(const QString& panelName, const QString& submitText,
                                     const QString& icon, bool boldTotal) {
    // The summary panel stays under the scrolling part.
    auto* summary = new GlassCard(this, GlassSurface::Regular);
    summary->setObjectName(look_.name + panelName);
    summary->setPadding(12);
    QVBoxLayout* panel = summary->contentLayout();
    panel->setSpacing(6);
    auto* figures = new QHBoxLayout;
    count_ = new QLabel(summary);
    count_->setObjectName(look_.name + QStringLiteral("Count"));
    count_->setTextFormat(Qt::PlainText);
    total_ = new QLabel(summary);
    total_->setObjectName(look_.name + QStringLiteral("Total"));
    total_->setTextFormat(Qt::PlainText);
    if (boldTotal) {
        QFont bold = total_->font();
        bold.setBold(true);
        total_->setFont(bold);
    }
    figures->addWidget(count_);
    figures->addStretch(1);
    figures->addWidget(total_);
    panel->addLayout(figures);
    errorLabel_ = errorLine(summary);
    errorLabel_->setObjectName(look_.name + QStringLiteral("Error"));
    panel->addWidget(errorLabel_);
    submit_ = new KitButton(submitText, ButtonVariant::Filled, icon, summary);
    submit_->setObjectName(look_.name + QStringLiteral("Submit"));
    submit_->setMinimumHeight(44);
    // submit() is virtual, so the click runs the derived sheet's version.
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    panel->addWidget(submit_);
    column_->addWidget(summary);
}

// Returns a pointer into items_, valid while the sheet lives, or null for an unknown id.
const CommissaryItem* CommissaryItemSheet::itemOf(qint64 id) const {
    const auto at = itemAt_.constFind(id);
    return at == itemAt_.cend() ? nullptr : &items_.at(*at);
}

// The row in the full set of lines, not among the filtered cards; use mapFromSource() to get from
// one to the other. It is -1 while no lines are shown.
int CommissaryItemSheet::rowOf(qint64 id) const {
    return model_ ? model_->rowOfKey(kitKeyText(QVariant(id))) : -1;
}

double CommissaryItemSheet::quantity(qint64 itemId) const {
    const int row = rowOf(itemId);
    return row < 0 ? 0 : lineAt_(row)->quantity;
}

// An item keeps its place in order_ while its quantity stays above 0. Choosing 7, then 3, then
// changing 7 again leaves 7, 3; setting 7 to 0 and then to 2 gives 3, 7. A negative quantity is
// stored as 0, and an unknown id changes nothing.
void CommissaryItemSheet::setQuantity(qint64 itemId, double quantity) {
    const int row = rowOf(itemId);
    if (row < 0)
        return;
    if (quantity > 0) {
        if (!order_.contains(itemId))
            order_.append(itemId);
    } else {
        order_.removeAll(itemId);
        quantity = 0;
    }
    if (look_.quantityClearsError)
        error_.clear();
    // The line is written before the relayout and refreshTotals(), as the cards and figures are
    // drawn from the lines.
    setQuantityAt_(row, quantity);
    // The card answers the same tap, as the summary does.
    list_->relayoutNow();
    refreshTotals();
}

void CommissaryItemSheet::setSearch(const QString& text) {
    search_->setText(text);
}

void CommissaryItemSheet::setCategoryFilter(const QString& key) {
    filter_ = key;
    // setChecked() does not emit clicked, so the chip's handler does not call back into this
    // method. A key without a chip still becomes the filter but leaves the checked chip as it was.
    if (ChoiceChip* chip = chips_.value(key))
        chip->setChecked(true);
    refreshFilter();
}

void CommissaryItemSheet::refreshFilter() {
    // The filter model cannot notice changes to filter_ or searchText_, which are plain members,
    // so it has to be told to run the predicate again.
    shown_->refilter();
    list_->relayoutNow();
    if (!look_.scrolledChips)
        return;
    // Every chip's font is set, not just the chosen one's, so that the chip chosen before loses
    // its bold face.
    for (auto it = chips_.constBegin(); it != chips_.constEnd(); ++it) {
        QFont font = it.value()->font();
        font.setBold(it.key() == filter_);
        it.value()->setFont(font);
    }
}

void CommissaryItemSheet::setError(const QString& text) {
    if (error_ == text)
        return;
    error_ = text;
    showError(errorLabel_, error_);
}

void CommissaryItemSheet::setSending(bool sending) {
    // Set first, since the close button's callback and the sheet's refreshTotals() may read it.
    sending_ = sending;
    submit_->setBusy(sending);
    close_->setEnabled(!sending);
    // There is nothing to lock when the sheet is not inside a CommissaryModal, for instance when
    // it is shown on its own.
    if (CommissaryModal* modal = CommissaryModal::of(this))
        modal->setDismissible(!sending);
    refreshTotals();
}

// Returns null when the item is unknown or filtered out. Otherwise a card that is not built yet is
// scrolled to and asked for again, so a call can move the list. scrollToRow() takes the filtered
// row and not the one from rowOf(). The cast requires that every card the sheet creates is a
// CommissaryItemCard.
CommissaryItemCard* CommissaryItemSheet::cardOf(qint64 itemId) const {
    const int row = rowOf(itemId);
    const QModelIndex shown = row < 0 ? QModelIndex() : shown_->mapFromSource(model_->index(row));
    if (!shown.isValid())
        return nullptr;
    QWidget* card = list_->cardForKey(QVariant(itemId));
    if (!card) {
        list_->scrollToRow(shown.row());
        card = list_->cardForKey(QVariant(itemId));
    }
    return static_cast<CommissaryItemCard*>(card);
}

GlassCard* CommissaryItemSheet::card(qint64 itemId) const {
    return cardOf(itemId);
}

// Tells only whether the item passes the filter. Unlike cardOf() it does not scroll, and it is
// true for a card outside the visible part as well.
bool CommissaryItemSheet::isCardShown(qint64 itemId) const {
    const int row = rowOf(itemId);
    return row >= 0 && shown_->mapFromSource(model_->index(row)).isValid();
}

// Also null when the card exists but bindStepper() has not yet given it a stepper.
QuantityStepper* CommissaryItemSheet::stepper(qint64 itemId) const {
    const CommissaryItemCard* c = cardOf(itemId);
    return c ? c->stepper : nullptr;
}

QLabel* CommissaryItemSheet::stockLine(qint64 itemId) const {
    const CommissaryItemCard* c = cardOf(itemId);
    return c ? c->stock : nullptr;
}

QVBoxLayout* CommissaryItemSheet::startCard(CommissaryItemCard* c) const {
    c->setObjectName(look_.name + QStringLiteral("Item"));
    c->setPadding(12);
    QVBoxLayout* inner = c->contentLayout();
    inner->setSpacing(8);
    return inner;
}

// The id is set on each bind, the name only when the item changes. A card that goes from item 5 to
// item 9 returns true; binding 9 again after a quantity change returns false, and the caller can
// skip the fixed texts. boundItem starts at -1, so a new card's first bind returns true for an
// ordinary id.
bool CommissaryItemSheet::bindItem(CommissaryItemCard* c, const CommissaryItem& item) const {
    c->id = item.id;
    c->setProperty("itemId", item.id);
    if (c->boundItem == item.id)
        return false;
    c->boundItem = item.id;
    c->name->setText(item.name);
    return true;
}

// The card must already have its name label, and its stepper row before the first call. Call
// bindItem() first, as the stepper takes its record and name from the card.
void CommissaryItemSheet::bindStepper(CommissaryItemCard* c, double value, double step,
                                      const QString& unit, const QString& label,
                                      const QColor& colour, int at, int stretch) {
    if (c->stepper) {
        // A reused stepper takes the next item, its unit and its step; it is never made anew
        // under an open dialog of its own.
        c->stepper->setRecord(c->id);
        c->stepper->setUnitAndLabel(unit, label);
        c->stepper->setStep(step);
        c->stepper->setRecordName(c->name->text());
        // An equal value is not set again, so a rebind that follows the user's own tap leaves the
        // stepper alone.
        if (c->stepper->value() != value)
            c->stepper->setValue(value);
        return;
    }
    c->stepper = new QuantityStepper(
        value,
        [this](qint64 itemId, double changed) {
            // The item the change was started for, not the one the card shows by then.
            if (!list_->isBinding())
                setQuantity(itemId, changed);
        },
        0, step, unit, label, colour, c);
    c->stepper->setRecord(c->id);
    c->stepper->setObjectName(look_.name + QStringLiteral("Stepper"));
    c->stepper->setRecordName(c->name->text());
    c->stepperRow->insertWidget(at, c->stepper, stretch);
}
