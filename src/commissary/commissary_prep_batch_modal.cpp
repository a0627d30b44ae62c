/*
 * Records one production run as editable input and output lines and turns them into a JSON payload
 * for the base sheet's send. The drafts in inputs_ and outputs_ hold the state; the line cards are
 * a throwaway view that rebuildLines makes anew whenever lines are added, removed or filled from a
 * template. Typing in a card writes back to the draft at the same position, so cards and drafts
 * must keep the same order and length. These changes end in refreshSummary, which estimates
 * weights, waste and yield. A submit first marks unreadable numbers, then requires a positive
 * quantity on both sides before sending.
 */
#include "commissary/commissary_prep_batch_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// QColor::fromRgba reads 0xAARRGGBB, so the leading FF makes these colours opaque. Orange goes to
// the sheet's head and the secondary inputs, green to the primary inputs.
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kGreen = QColor::fromRgba(0xFF388E3C);

using commissarySheet::textLabel;

using commissarySheet::discard;
using commissarySheet::numberField;

// The batch's captions stay on one line.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    QLabel* caption = textLabel(label, parent);
    caption->setProperty("kitRole", QStringLiteral("caption"));
    return commissarySheet::captioned(caption, field, parent);
}

// Items of `category` first, each group in the dashboard's order.
QList<int> orderedItems(const QList<CommissaryItem>& items, const QString& category) {
    // The result holds indexes into `items`, not the items themselves, and each index appears
    // exactly once. With the categories food_raw, prepared_food, food_raw and "food_raw" asked
    // for, the first pass gives 0, 2 and the second adds 1. When nothing matches, the second pass
    // returns the original order.
    QList<int> order;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].category == category)
            order.append(i);
    for (int i = 0; i < items.size(); ++i)
        if (items[i].category != category)
            order.append(i);
    return order;
}

// Fixed notation with two decimals: 2.5 becomes "2.50" and 0 becomes "0.00".
QString two(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

// The drafts are created before the widgets, because the closing rebuildLines call builds the
// cards from them.
CommissaryPrepBatchModal::CommissaryPrepBatchModal(QList<CommissaryLocation> locations,
                                                   QList<CommissaryItem> items,
                                                   QList<CommissaryPrepTemplate> templates,
                                                   Submit onSubmit, QWidget* parent)
    : CommissaryEntrySheet(QStringLiteral("CommissaryPrepBatchModal"), std::move(onSubmit), parent)
    , locations_(std::move(locations))
    , templates_(std::move(templates)) {
    // The indexes stored in the item pickers refer to items_, the list prepLineItems returns, not
    // to the `items` argument. Reordering items_ while cards exist would make them point at other
    // items.
    items_ = prepLineItems(items);

    locationId_ = commissarySheet::firstKitchenId(locations_);
    // With no usable items the sheet starts without lines. addInput, addOutput and applyTemplate
    // then return early, which keeps items_.first() from running on an empty list, and a submit
    // stops at the check for positive quantities.
    if (!items_.isEmpty()) {
        inputs_.append(defaultLine(QStringLiteral("food_raw"), QStringLiteral("primary")));
        outputs_.append(defaultLine(QStringLiteral("prepared_food"), QStringLiteral("output")));
    }

    QVBoxLayout* column = this->column();
    addHead(QStringLiteral("PrepBatch"), QStringLiteral("وجبة تحضير وتجهيز (تحويل الخام)"),
            QStringLiteral("restaurant_menu"), &kOrange);

    QVBoxLayout* form = nullptr;
    // scrolledBody returns the scroll area and sets `form` to the layout inside it. The widget
    // under that layout becomes the parent of the fields below.
    QScrollArea* scroll =
        commissarySheet::scrolledBody(this, QStringLiteral("PrepBatchScroll"), &form);
    QWidget* body = form->parentWidget();

    // The picker starts on locationId_ and its callback writes the chosen id back, so payload
    // reads the member and does not ask the widget.
    KitDropdown* locationList = commissarySheet::locationPicker(
        locations_, locationId_, QStringLiteral("PrepBatchLocation"), body,
        [this](qint64 id) { locationId_ = id; });
    location_ = locationList->comboBox();
    form->addWidget(
        labelled(QStringLiteral("موقع التحضير (بيت التجهيز / المخزن)"), locationList, body));

    // Without templates this row is left out and template_ and repeat_ stay null, so code that
    // uses them must test them first, as applyTemplate and enableEntries do.
    if (!templates_.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* templateList = new KitDropdown({}, body);
        template_ = templateList->comboBox();
        template_->setObjectName(QStringLiteral("PrepBatchTemplate"));
        template_->setPlaceholderText(QStringLiteral("بدون قالب"));
        // Entries go in by the order of templates_, which lets the handler below use the combo's
        // index directly as an index into that list.
        for (const CommissaryPrepTemplate& prepTemplate : templates_)
            template_->addItem(prepTemplate.name, prepTemplate.id);
        // Index -1 selects nothing and shows the placeholder, so no template applies until the
        // user picks one. QComboBox emits activated for user choices and not for setCurrentIndex,
        // so neither this call nor the one in applyTemplate starts the handler.
        template_->setCurrentIndex(-1);
        // Every choice applies, the same template again too (it resets the lines).
        connect(template_, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < templates_.size())
                applyTemplate(templates_[index]);
        });
        row->addWidget(labelled(QStringLiteral("قالب تحضير جاهز (اختياري)"), templateList, body),
                       3);
        repeat_ = numberField(QStringLiteral("1"), body);
        repeat_->setObjectName(QStringLiteral("PrepBatchRepeat"));
        // Every edit of the text counts as a new factor. Typing 12 into the emptied field applies
        // the template at 1 and then at 12, and each pass replaces the lines, including quantities
        // changed by hand since the last one.
        connect(repeat_, &QLineEdit::textChanged, this, [this] {
            // A new factor rebuilds the lines from the template last applied.
            if (applied_)
                applyTemplate(*applied_);
        });
        row->addWidget(labelled(QStringLiteral("تكرار ×"), repeat_, body), 1);
        form->addLayout(row);
    }

    // Inputs.
    auto* inputsHead = new QHBoxLayout;
    inputsHead->setSpacing(6);
    inputsHead->addWidget(textLabel(QStringLiteral("1. المواد المسحوبة من المخزن"), body, true, 15),
                          1);
    // The two input buttons differ only in the role they pass. The role stays in the draft,
    // decides the pill on the card and is sent with the line.
    addPrimary_ = new KitButton(QStringLiteral("خام أساسي"), ButtonVariant::Tonal,
                                QStringLiteral("add"), body);
    addPrimary_->setObjectName(QStringLiteral("PrepBatchAddPrimary"));
    connect(addPrimary_, &QPushButton::clicked, this,
            [this] { addInput(QStringLiteral("primary")); });
    inputsHead->addWidget(addPrimary_);
    addSecondary_ = new KitButton(QStringLiteral("تتبيلة/ثانوي"), ButtonVariant::Tonal,
                                  QStringLiteral("add"), body);
    addSecondary_->setObjectName(QStringLiteral("PrepBatchAddSecondary"));
    connect(addSecondary_, &QPushButton::clicked, this,
            [this] { addInput(QStringLiteral("secondary")); });
    inputsHead->addWidget(addSecondary_);
    form->addLayout(inputsHead);
    // Starts empty and is filled by rebuildLines. It has to be part of the form by then, because
    // rebuildLines takes the cards' parent from inputList_->parentWidget().
    inputList_ = new QVBoxLayout;
    inputList_->setSpacing(8);
    form->addLayout(inputList_);

    // Outputs.
    auto* outputsHead = new QHBoxLayout;
    outputsHead->addWidget(textLabel(QStringLiteral("2. الأصناف المجهزة الناتجة"), body, true, 15),
                           1);
    addOutput_ = new KitButton(QStringLiteral("صنف ناتج"), ButtonVariant::Tonal,
                               QStringLiteral("add"), body);
    addOutput_->setObjectName(QStringLiteral("PrepBatchAddOutput"));
    connect(addOutput_, &QPushButton::clicked, this, [this] { addOutput(); });
    outputsHead->addWidget(addOutput_);
    form->addLayout(outputsHead);
    outputList_ = new QVBoxLayout;
    outputList_->setSpacing(8);
    form->addLayout(outputList_);

    notes_ = new QLineEdit(body);
    notes_->setObjectName(QStringLiteral("PrepBatchNotes"));
    form->addWidget(labelled(QStringLiteral("ملاحظات التجهيز (اختياري)"), notes_, body));

    // Created without text: refreshSummary writes it, for the first time at the end of this
    // constructor.
    summary_ = textLabel({}, body, false, 13);
    summary_->setObjectName(QStringLiteral("PrepBatchSummary"));
    summary_->setWordWrap(true);
    summary_->setContentsMargins(10, 8, 10, 8);
    summary_->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,152,0,0.10); "
                                           "border: 1px solid rgba(255,152,0,0.35); "
                                           "border-radius: 10px; }"));
    form->addWidget(summary_);
    form->addStretch(1);
    column->addWidget(scroll, 1);

    // A click handler cannot await, so fireAndForget starts the coroutine. A second press while a
    // save is running ends at the isSaving check in handleSubmit.
    addFooter(
        QStringLiteral("PrepBatch"), QStringLiteral("اعتماد وجبة التجهيز وتحديث الأرصدة"),
        QStringLiteral("check"),
        [this] { fireAndForget(handleSubmit(), "CommissaryPrepBatchModal", "submit"); }, true);
    QFont small = errorLabel()->font();
    small.setPixelSize(13);
    errorLabel()->setFont(small);

    // Must stay after the two line lists and the summary label are created, since it uses all
    // three.
    rebuildLines();
}

// Callers check that items_ is not empty before they ask for a line.
PrepLineDraft CommissaryPrepBatchModal::defaultLine(const QString& category,
                                                    const QString& role) const {
    return PrepLineDraft::firstOf(items_, category, role);
}

// The role is "primary" or "secondary" from the sheet's own buttons. Both start on the food_raw
// category. The isSaving check is needed besides the disabled buttons because this method is
// public and can be called directly.
void CommissaryPrepBatchModal::addInput(const QString& role) {
    if (isSaving() || items_.isEmpty())
        return;
    inputs_.append(defaultLine(QStringLiteral("food_raw"), role));
    rebuildLines();
}

// Outputs all carry the role "output", which the payload leaves out because the "outputs" array
// already tells it.
void CommissaryPrepBatchModal::addOutput() {
    if (isSaving() || items_.isEmpty())
        return;
    outputs_.append(defaultLine(QStringLiteral("prepared_food"), QStringLiteral("output")));
    rebuildLines();
}

void CommissaryPrepBatchModal::removeInput(int index) {
    if (isSaving() || inputs_.size() <= 1 || index < 0 || index >= inputs_.size())
        return;
    inputs_.removeAt(index);
    rebuildLines();
}

// Follows the same rules as removeInput, counted separately: one output must remain however many
// inputs there are.
void CommissaryPrepBatchModal::removeOutput(int index) {
    if (isSaving() || outputs_.size() <= 1 || index < 0 || index >= outputs_.size())
        return;
    outputs_.removeAt(index);
    rebuildLines();
}

// Replaces all lines with the template's, scaled by the repeat factor. When the repeat field calls
// this, `prepTemplate` is the object inside applied_, so applied_ must not be reset before the
// loop has read it.
void CommissaryPrepBatchModal::applyTemplate(const CommissaryPrepTemplate& prepTemplate) {
    if (items_.isEmpty())
        return;
    // The factor falls back to 1 when there is no repeat field, when its text gives no number, or
    // when the number is not above zero. An emptied field therefore shows the template's own
    // amounts.
    double r = 1;
    if (repeat_) {
        const std::optional<double> typed = parsePrepNumber(repeat_->text());
        if (typed && *typed > 0)
            r = *typed;
    }
    inputs_.clear();
    outputs_.clear();
    for (const CommissaryPrepTemplateItem& line : prepTemplate.items) {
        // Template lines name their item by id and their unit by name, while a draft holds the
        // full item and unit, so both are looked up again in the current items.
        const auto found =
            std::find_if(items_.begin(), items_.end(),
                         [&](const CommissaryItem& item) { return item.id == line.itemId; });
        const CommissaryItem& item = found != items_.end() ? *found : items_.first();
        const QList<CommissaryUnitOption> units = item.availableUnits();
        const auto unit = std::find_if(units.begin(), units.end(),
                                       [&](const auto& u) { return u.unitName == line.unitName; });
        const CommissaryUnitOption chosen = unit != units.end() ? *unit : firstUnit(item);
        std::optional<double> weight;
        // The weight scales with the quantity: 1.5 kg at a factor of 3 becomes 4.5 kg. A template
        // line without a weight stays without one and does not turn into zero.
        if (line.netWeightKg)
            weight = *line.netWeightKg * r;
        // Template roles are mapped to draft roles: "output" goes to the outputs,
        // "input_secondary" becomes "secondary", and any other value becomes a "primary" input.
        if (line.role == QLatin1String("output"))
            outputs_.append(
                PrepLineDraft(item, chosen, line.ratioQty * r, weight, QStringLiteral("output")));
        else
            inputs_.append(PrepLineDraft(item, chosen, line.ratioQty * r, weight,
                                         line.role == QLatin1String("input_secondary")
                                             ? QStringLiteral("secondary")
                                             : QStringLiteral("primary")));
    }
    // A template may lack one side altogether. That side still gets one line, with quantity 1 and
    // no weight, so there is a card to edit and the rule of at least one line holds.
    if (inputs_.isEmpty())
        inputs_.append(PrepLineDraft(items_.first(), firstUnit(items_.first()), 1, std::nullopt,
                                     QStringLiteral("primary")));
    if (outputs_.isEmpty())
        outputs_.append(PrepLineDraft(items_.first(), firstUnit(items_.first()), 1, std::nullopt,
                                      QStringLiteral("output")));
    // Set only here, so editing or removing lines afterwards keeps the template's id in the
    // payload. applied_ keeps a full copy for later changes of the repeat factor.
    templateId_ = prepTemplate.id;
    applied_ = prepTemplate;
    if (template_) {
        // Brings the picker in line when the template was applied by a direct call, without its
        // signals reaching listeners. findData gives -1 for a template that is not in the list,
        // which clears the selection.
        const QSignalBlocker quiet(template_);
        template_->setCurrentIndex(template_->findData(prepTemplate.id));
    }
    rebuildLines();
}

// Can run inside a signal of a card that it discards, such as a click on that card's delete
// button, so the old cards must outlive the current call. Both sides are rebuilt even if one
// changed.
void CommissaryPrepBatchModal::rebuildLines() {
    for (const LineCard& card : inputCards_)
        discard(card.card);
    for (const LineCard& card : outputCards_)
        discard(card.card);
    inputCards_.clear();
    outputCards_.clear();
    // The form the line lists sit in.
    QWidget* body = inputList_->parentWidget();
    // Card i is always built from draft i, which is what inputCard(i) and showLineErrors count on.
    // The delete button appears only when more than one line exists on that side.
    for (int i = 0; i < inputs_.size(); ++i) {
        inputCards_.append(buildLineCard(inputs_.size() > 1, i, false, body));
        inputList_->addWidget(inputCards_.last().card);
    }
    for (int i = 0; i < outputs_.size(); ++i) {
        outputCards_.append(buildLineCard(outputs_.size() > 1, i, true, body));
        outputList_->addWidget(outputCards_.last().card);
    }
    refreshSummary();
}

CommissaryPrepBatchModal::LineCard
CommissaryPrepBatchModal::buildLineCard(bool removable, int index, bool output, QWidget* parent) {
    // This reference is for filling the widgets during this call. The handlers must not keep it,
    // because a later append or removal can move the drafts in memory.
    const PrepLineDraft& line = output ? outputs_[index] : inputs_[index];
    LineCard view;
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(output ? QStringLiteral("PrepBatchOutputLine")
                               : QStringLiteral("PrepBatchInputLine"));
    card->setPadding(12);
    view.card = card;
    QVBoxLayout* inner = card->contentLayout();
    inner->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (!output) {
        const bool secondary = line.role == QLatin1String("secondary");
        auto* role = new StatusPill(secondary ? QStringLiteral("ثانوي") : QStringLiteral("أساسي"),
                                    secondary ? kOrange : kGreen, {}, card);
        role->setObjectName(QStringLiteral("PrepBatchLineRole"));
        role->setCompact(true);
        top->addWidget(role);
    }
    top->addStretch(1);
    if (removable) {
        view.remove =
            commissarySheet::lineDeleteButton(QStringLiteral("PrepBatchLineDelete"), card);
        view.remove->setEnabled(!isSaving());
        // Captures the position and not the draft. The position stays right because every removal
        // discards this card and builds new ones.
        connect(view.remove, &QAbstractButton::clicked, this, [this, output, index] {
            if (output)
                removeOutput(index);
            else
                removeInput(index);
        });
        top->addWidget(view.remove);
    }
    // A single output has neither a role pill nor a delete button, so its top row would be an
    // empty gap. The row has no parent yet at that point and must be deleted by hand.
    if (!output || removable)
        inner->addLayout(top);
    else
        delete top;

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    auto* itemList = new KitDropdown({}, card);
    view.item = itemList->comboBox();
    view.item->setObjectName(QStringLiteral("PrepBatchLineItem"));
    // Each entry carries the item's index in items_ as its data, because the entries are sorted by
    // category and their position in the combo says nothing about items_.
    for (int i : orderedItems(items_, output ? QStringLiteral("prepared_food")
                                             : QStringLiteral("food_raw")))
        view.item->addItem(items_[i].name, i);
    // Selects the draft's item by id. This and the unit fill below run before the signals are
    // connected, so building a card does not overwrite its draft.
    for (int k = 0; k < view.item->count(); ++k)
        if (items_[view.item->itemData(k).toInt()].id == line.item.id)
            view.item->setCurrentIndex(k);
    view.item->setEnabled(!isSaving());
    pickers->addWidget(labelled(QStringLiteral("الصنف"), itemList, card), 3);
    auto* unitList = new KitDropdown({}, card);
    view.unit = unitList->comboBox();
    view.unit->setObjectName(QStringLiteral("PrepBatchLineUnit"));
    commissarySheet::fillUnitPicker(view.unit, line);
    view.unit->setEnabled(!isSaving());
    pickers->addWidget(labelled(QStringLiteral("الوحدة"), unitList, card), 2);
    inner->addLayout(pickers);

    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    view.quantity = numberField(line.quantityText, card);
    view.quantity->setObjectName(QStringLiteral("PrepBatchLineQuantity"));
    numbers->addWidget(labelled(QStringLiteral("الكمية"), view.quantity, card), 1);
    view.netKg = numberField(line.netKgText, card);
    view.netKg->setObjectName(QStringLiteral("PrepBatchLineNetKg"));
    view.netKg->setPlaceholderText(QStringLiteral("اختياري"));
    numbers->addWidget(labelled(QStringLiteral("وزن كغ"), view.netKg, card), 1);
    inner->addLayout(numbers);

    view.error = textLabel({}, card, false, 12);
    view.error->setObjectName(QStringLiteral("PrepBatchLineError"));
    view.error->setProperty("kitRole", QStringLiteral("fieldError"));
    view.error->setVisible(false);
    inner->addWidget(view.error);

    // The card reaches its line by position: cards are built anew whenever lines change.
    const auto draftOf = [this, output, index]() -> PrepLineDraft& {
        return output ? outputs_[index] : inputs_[index];
    };
    // The handlers keep a copy of the widget pointers, since `view` itself ends with this call.
    const LineCard shown = view;
    connect(view.item, &QComboBox::currentIndexChanged, this, [this, draftOf, shown] {
        const int at = shown.item->currentData().toInt();
        if (at < 0 || at >= items_.size())
            return;
        PrepLineDraft& draft = draftOf();
        // The item is replaced before the unit, as the old unit may not exist for the new item.
        // The picker is refilled from the updated draft, and the unit handler looks names up in
        // draft.item, so this order matters.
        draft.item = items_[at];
        draft.unit = firstUnit(draft.item);
        commissarySheet::fillUnitPicker(shown.unit, draft);
        refreshSummary();
    });
    connect(view.unit, &QComboBox::currentIndexChanged, this, [this, draftOf, shown] {
        // The unit is found by its shown name among the item's own units. If no name matches, for
        // instance while the picker is empty, the draft keeps its unit.
        PrepLineDraft& draft = draftOf();
        for (const CommissaryUnitOption& unit : draft.item.availableUnits())
            if (unit.unitName == shown.unit->currentText())
                draft.unit = unit;
        refreshSummary();
    });
    // Drafts store the raw text, so a half-typed number survives a rebuild. isHidden is asked
    // rather than isVisible because it tells the label's own state even while the sheet is not on
    // screen. Once the numbers are readable the label hides, and new mistakes stay unmarked until
    // the next submit.
    const auto edited = [this, draftOf, shown] {
        PrepLineDraft& draft = draftOf();
        draft.quantityText = shown.quantity->text();
        draft.netKgText = shown.netKg->text();
        // A line marked at the last press follows what is typed now.
        if (!shown.error->isHidden()) {
            setFieldError(shown.quantity, draft.quantityInvalid());
            setFieldError(shown.netKg, draft.netKgInvalid());
            shown.error->setVisible(draft.hasInvalidNumber());
        }
        refreshSummary();
    };
    connect(view.quantity, &QLineEdit::textChanged, this, edited);
    connect(view.netKg, &QLineEdit::textChanged, this, edited);
    // Qt does not show a child by itself when it is created after its parent became visible.
    // During the constructor the sheet is not visible yet and the cards appear together with it.
    if (isVisible())
        card->show();
    return view;
}

// Lines without an estimate add nothing, so the figures cover just the lines whose weight can be
// worked out. With 10 kg in and 7.5 kg out, the waste is 2.50 kg and the yield 75.0%.
QString CommissaryPrepBatchModal::summaryText() const {
    double in = 0;
    double out = 0;
    for (const PrepLineDraft& line : inputs_)
        in += line.estimatedWeightKg().value_or(0);
    for (const PrepLineDraft& line : outputs_)
        out += line.estimatedWeightKg().value_or(0);
    // Requires both totals to be positive, which also protects the division by `in` below.
    // Otherwise a general sentence replaces the figures.
    if (!(in > 0 && out > 0))
        return QStringLiteral("سيتم خصم المدخلات وإضافة المخرجات وتوزيع التكلفة تلقائياً.");
    // Output can outweigh input, for example when water is added: 5 kg in and 6 kg out gives a
    // waste of 0.00 and a yield of 120.0%.
    const double waste = std::max(in - out, 0.0);
    using commissarySheet::ltr;
    return QStringLiteral("المدخلات: ") + ltr(two(in)) + QStringLiteral(" كغ · الناتج الصافي: ") +
           ltr(two(out)) + QStringLiteral(" كغ · الهدر: ") + ltr(two(waste)) +
           QStringLiteral(" كغ · التصافي: ") +
           ltr(QString::number(out / in * 100, 'f', 1) + QLatin1Char('%'));
}

void CommissaryPrepBatchModal::refreshSummary() {
    summary_->setText(summaryText());
}

// Reaches only cards that exist now. Cards built later take their state from isSaving in
// buildLineCard, so the two places have to agree.
void CommissaryPrepBatchModal::enableEntries(bool enabled) {
    location_->setEnabled(enabled);
    if (template_)
        template_->setEnabled(enabled);
    addPrimary_->setEnabled(enabled);
    addSecondary_->setEnabled(enabled);
    addOutput_->setEnabled(enabled);
    for (const QList<LineCard>* cards : {&inputCards_, &outputCards_}) {
        for (const LineCard& card : *cards) {
            card.item->setEnabled(enabled);
            card.unit->setEnabled(enabled);
            // The only line on a side has no delete button, and its pointer is null.
            if (card.remove)
                card.remove->setEnabled(enabled);
        }
    }
}

// Sets and clears marks alike, so a repeated call removes those of corrected lines. A visible
// error label also switches on the live checking in the card's edit handler.
void CommissaryPrepBatchModal::showLineErrors() {
    const auto mark = [](const QList<PrepLineDraft>& lines, const QList<LineCard>& cards) {
        for (int i = 0; i < lines.size() && i < cards.size(); ++i) {
            setFieldError(cards[i].quantity, lines[i].quantityInvalid());
            setFieldError(cards[i].netKg, lines[i].netKgInvalid());
            cards[i].error->setText(QStringLiteral("أدخل رقماً صالحاً."));
            cards[i].error->setVisible(lines[i].hasInvalidNumber());
        }
    };
    mark(inputs_, inputCards_);
    mark(outputs_, outputCards_);
}

// Quantities are sent in the chosen unit with its multiplier beside them and are not converted
// here: 3 of a unit with multiplier 12 is sent as quantity 3 and multiplier 12.
Json CommissaryPrepBatchModal::payload() const {
    const auto lineJson = [](const PrepLineDraft& line, bool withRole) {
        Json entry = Json::object();
        entry["item_id"] = line.item.id;
        if (withRole)
            entry["role"] = line.role.toStdString();
        entry["unit_name"] = line.unit.unitName.toStdString();
        entry["multiplier_to_base"] = line.unit.multiplierToBase;
        entry["quantity"] = line.quantity();
        // The weight is optional, and the key is left out when the text gives no number.
        if (const std::optional<double> net = parsePrepNumber(line.netKgText))
            entry["net_weight_kg"] = *net;
        return entry;
    };
    Json body = Json::object();
    body["location_id"] = locationId_;
    if (templateId_)
        body["template_id"] = *templateId_;
    const QString notes = notes_->text().trimmed();
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    Json inputs = Json::array();
    // Lines whose quantity is not above zero are dropped without a message, so an added but unused
    // line does no harm. handleSubmit has already stopped numbers that cannot be read.
    for (const PrepLineDraft& line : inputs_)
        if (line.quantity() > 0)
            inputs.push_back(lineJson(line, true));
    Json outputs = Json::array();
    for (const PrepLineDraft& line : outputs_)
        if (line.quantity() > 0)
            outputs.push_back(lineJson(line, false));
    body["inputs"] = std::move(inputs);
    body["outputs"] = std::move(outputs);
    return body;
}

// Checks run in a fixed order: a save in progress, unreadable numbers, then missing quantities.
// The payload is built after the last check, from the drafts as they are at that moment.
QCoro::Task<> CommissaryPrepBatchModal::handleSubmit() {
    if (isSaving())
        co_return;
    // A number typed in a form that cannot be read would silently shrink the batch: the line
    // says so and nothing is sent.
    showLineErrors();
    const auto invalid = [](const QList<PrepLineDraft>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const PrepLineDraft& line) { return line.hasInvalidNumber(); });
    };
    if (invalid(inputs_) || invalid(outputs_)) {
        // Clears an earlier message of the sheet, so that just the marks on the lines remain.
        setError(std::nullopt);
        // The first field in error takes the focus.
        for (const auto& [lines, cards] :
             {std::pair{&inputs_, &inputCards_}, std::pair{&outputs_, &outputCards_}}) {
            // Inputs are searched before outputs, top to bottom, and within a line the quantity
            // comes before the weight. The co_return leaves both loops at the first hit.
            for (int i = 0; i < lines->size() && i < cards->size(); ++i) {
                if ((*lines)[i].quantityInvalid() || (*lines)[i].netKgInvalid()) {
                    QLineEdit* field =
                        (*lines)[i].quantityInvalid() ? (*cards)[i].quantity : (*cards)[i].netKg;
                    field->setFocus(Qt::OtherFocusReason);
                    co_return;
                }
            }
        }
        // Still needed after the loops: an invalid line must stop the submit even if no field took
        // the focus.
        co_return;
    }
    const auto counted = [](const QList<PrepLineDraft>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const PrepLineDraft& line) { return line.quantity() > 0; });
    };
    // One positive quantity is enough on each side, and other lines may be left at zero. Three
    // inputs with amounts but no counted output are refused.
    if (!counted(inputs_) || !counted(outputs_)) {
        setError(QStringLiteral("أدخل كمية صحيحة لمادة خام واحدة وصنف مجهز واحد على الأقل."));
        co_return;
    }
    // The launcher closes the sheet once the batch was recorded or queued.
    co_await send(payload(), QStringLiteral("تعذر حفظ وجبة التجهيز: "), false);
}
