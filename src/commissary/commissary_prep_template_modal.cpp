/*
 * Collects a prep template in a sheet and sends it as one JSON body. The line drafts in lines_ are
 * the state; the cards in cards_ are editors over them, in the same order, and every edit is
 * written back to the draft at the card's index. Adding or removing a line changes lines_ first
 * and then rebuilds all the cards. Submitting reads the name and minimum yield from their fields
 * and the rest from lines_, and hands the body to the base sheet's send only when every check has
 * passed.
 */
#include "commissary/commissary_prep_template_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "shared/async.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using commissarySheet::discard;

// There is no test for "input_primary": it takes the last label, and so would any role not named
// here.
QString roleLabel(const QString& role) {
    if (role == QLatin1String("output"))
        return QStringLiteral("ناتج");
    if (role == QLatin1String("input_secondary"))
        return QStringLiteral("ثانوي");
    return QStringLiteral("أساسي");
}

} // namespace

CommissaryPrepTemplateModal::CommissaryPrepTemplateModal(QList<CommissaryItem> items,
                                                         Submit onSubmit, QWidget* parent)
    : CommissaryEntrySheet(QStringLiteral("CommissaryPrepTemplateModal"), std::move(onSubmit),
                           parent) {
    // The item dropdowns are filled from this filtered list in order, and their index is used to
    // look items up in it, so its order must not change while cards exist.
    items_ = prepLineItems(items);
    // The sheet starts with one input and one output, the least that submit accepts. With no
    // usable items it starts with no lines, since defaultLine draws on items_.
    if (!items_.isEmpty()) {
        lines_.append(defaultLine(QStringLiteral("input_primary")));
        lines_.append(defaultLine(QStringLiteral("output")));
    }

    QVBoxLayout* column = this->column();
    addHead(QStringLiteral("PrepTemplate"), QStringLiteral("إنشاء قالب تحضير افتراضي (لأي صنف)"));

    QVBoxLayout* form = nullptr;
    QScrollArea* scroll =
        commissarySheet::scrolledBody(this, QStringLiteral("PrepTemplateScroll"), &form);
    // The parent for the fields, the add buttons and the line cards, so it has to be set before
    // any of them is made.
    body_ = form->parentWidget();

    name_ = new QLineEdit(body_);
    name_->setObjectName(QStringLiteral("PrepTemplateName"));
    form->addWidget(commissarySheet::captioned(
        QStringLiteral("اسم القالب (مثال: تقطيع 10 كغ دجاج)"), name_, body_));
    minYield_ = commissarySheet::numberField({}, body_);
    minYield_->setObjectName(QStringLiteral("PrepTemplateMinYield"));
    form->addWidget(commissarySheet::captioned(
        QStringLiteral("الحد الأدنى لنسبة التصافي للتنبيه % (اختياري)"), minYield_, body_));

    auto* adds = new QHBoxLayout;
    adds->setSpacing(8);
    // The outer lambda may capture by reference because it runs only inside the constructor. The
    // click handler outlives it and therefore copies the role.
    const auto addButton = [&](const QString& text, const char* name, const QString& role) {
        auto* button = new KitButton(text, ButtonVariant::Tonal, QStringLiteral("add"), body_);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, [this, role] { addRow(role); });
        adds->addWidget(button);
        return button;
    };
    addPrimary_ = addButton(QStringLiteral("خام أساسي"), "PrepTemplateAddPrimary",
                            QStringLiteral("input_primary"));
    addSecondary_ = addButton(QStringLiteral("تتبيلة/ثانوي"), "PrepTemplateAddSecondary",
                              QStringLiteral("input_secondary"));
    addOutput_ =
        addButton(QStringLiteral("ناتج مجهز"), "PrepTemplateAddOutput", QStringLiteral("output"));
    adds->addStretch(1);
    form->addLayout(adds);

    // Cards get a layout of their own, so rebuilt ones always land between the add buttons and the
    // closing stretch.
    lineList_ = new QVBoxLayout;
    lineList_->setSpacing(8);
    form->addLayout(lineList_);
    form->addStretch(1);
    column->addWidget(scroll, 1);

    addFooter(QStringLiteral("PrepTemplate"), QStringLiteral("حفظ القالب"), QStringLiteral("check"),
              [this] { fireAndForget(submit(), "CommissaryPrepTemplateModal", "submit"); });

    // Comes last because it needs body_ and lineList_ to exist.
    rebuildLines();
}

// Both input roles start from "food_raw"; only an output starts from "prepared_food".
PrepLineDraft CommissaryPrepTemplateModal::defaultLine(const QString& role) const {
    const QString category = role == QLatin1String("output") ? QStringLiteral("prepared_food")
                                                             : QStringLiteral("food_raw");
    return PrepLineDraft::firstOf(items_, category, role);
}

void CommissaryPrepTemplateModal::addRow(const QString& role) {
    if (isSaving() || items_.isEmpty())
        return;
    lines_.append(defaultLine(role));
    rebuildLines();
}

// Two lines always remain, but the floor is on the count, not the roles: taking the output out of
// input, output, input leaves two inputs, which submit then turns away.
void CommissaryPrepTemplateModal::removeRow(int index) {
    if (lines_.size() <= 2 || index < 0 || index >= lines_.size())
        return;
    lines_.removeAt(index);
    rebuildLines();
}

void CommissaryPrepTemplateModal::rebuildLines() {
    for (const LineCard& card : cards_)
        discard(card.card);
    cards_.clear();
    for (int i = 0; i < lines_.size(); ++i) {
        cards_.append(buildCard(i, body_));
        lineList_->addWidget(cards_.last().card);
    }
}

// Fills the fields from the draft before connecting their signals, so the initial values are not
// taken for edits.
CommissaryPrepTemplateModal::LineCard CommissaryPrepTemplateModal::buildCard(int index,
                                                                             QWidget* parent) {
    const PrepLineDraft& line = lines_[index];
    LineCard view;
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("PrepTemplateLine"));
    card->setPadding(12);
    view.card = card;
    QVBoxLayout* inner = card->contentLayout();
    inner->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    view.role = new QLabel(roleLabel(line.role), card);
    view.role->setObjectName(QStringLiteral("PrepTemplateLineRole"));
    QFont bold = view.role->font();
    bold.setBold(true);
    view.role->setFont(bold);
    top->addWidget(view.role);
    auto* itemList = new KitDropdown({}, card);
    view.item = itemList->comboBox();
    view.item->setObjectName(QStringLiteral("PrepTemplateLineItem"));
    for (const CommissaryItem& item : items_)
        view.item->addItem(item.name, item.id);
    // The first item with the draft's id is selected, even if a later one shares it.
    for (int k = 0; k < items_.size(); ++k)
        if (items_[k].id == line.item.id) {
            view.item->setCurrentIndex(k);
            break;
        }
    top->addWidget(itemList, 1);
    // With two lines or fewer there is no delete button and view.remove stays null.
    if (lines_.size() > 2) {
        view.remove =
            commissarySheet::lineDeleteButton(QStringLiteral("PrepTemplateLineDelete"), card);
        connect(view.remove, &QAbstractButton::clicked, this, [this, index] { removeRow(index); });
        top->addWidget(view.remove);
    }
    inner->addLayout(top);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    auto* unitList = new KitDropdown({}, card);
    view.unit = unitList->comboBox();
    view.unit->setObjectName(QStringLiteral("PrepTemplateLineUnit"));
    commissarySheet::fillUnitPicker(view.unit, line);
    second->addWidget(commissarySheet::captioned(QStringLiteral("الوحدة"), unitList, card), 2);
    view.ratio = commissarySheet::numberField(line.quantityText, card);
    view.ratio->setObjectName(QStringLiteral("PrepTemplateLineRatio"));
    second->addWidget(commissarySheet::captioned(QStringLiteral("النسبة"), view.ratio, card), 1);
    view.netKg = commissarySheet::numberField(line.netKgText, card);
    view.netKg->setObjectName(QStringLiteral("PrepTemplateLineNetKg"));
    second->addWidget(commissarySheet::captioned(QStringLiteral("وزن كغ"), view.netKg, card), 1);
    inner->addLayout(second);

    // Cards are built anew whenever lines change, so the position stays right.
    const LineCard shown = view;
    // A new item brings its own units, so the draft's unit is reset and the picker refilled; the
    // quantity and weight texts are kept.
    connect(view.item, &QComboBox::currentIndexChanged, this, [this, index, shown] {
        const int at = shown.item->currentIndex();
        if (at < 0 || at >= items_.size())
            return;
        PrepLineDraft& draft = lines_[index];
        draft.item = items_[at];
        draft.unit = firstUnit(draft.item);
        commissarySheet::fillUnitPicker(shown.unit, draft);
    });
    // The unit is found by its shown name. Without a match the draft keeps its unit; if names
    // repeat, the last match wins.
    connect(view.unit, &QComboBox::currentIndexChanged, this, [this, index, shown] {
        PrepLineDraft& draft = lines_[index];
        for (const CommissaryUnitOption& unit : draft.item.availableUnits())
            if (unit.unitName == shown.unit->currentText())
                draft.unit = unit;
    });
    // The raw text is stored, so unfinished input survives a rebuild and is judged only in submit.
    connect(view.ratio, &QLineEdit::textChanged, this,
            [this, index](const QString& text) { lines_[index].quantityText = text; });
    connect(view.netKg, &QLineEdit::textChanged, this,
            [this, index](const QString& text) { lines_[index].netKgText = text; });
    // A child created under a visible parent starts hidden, so a card added later is shown here;
    // the first cards appear together with the sheet.
    if (isVisible())
        card->show();
    return view;
}

void CommissaryPrepTemplateModal::enableEntries(bool enabled) {
    addPrimary_->setEnabled(enabled);
    addSecondary_->setEnabled(enabled);
    addOutput_->setEnabled(enabled);
}

// Checks run in order: name, readable numbers, then roles. Each failure returns before the body is
// built.
QCoro::Task<> CommissaryPrepTemplateModal::submit() {
    if (isSaving())
        co_return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("يرجى كتابة اسم القالب."));
        co_return;
    }
    // A number that cannot be read would silently drop a line or a setting: nothing is sent.
    bool invalid = markUnreadable(minYield_);
    // Goes through all lines without stopping at the first bad one, so every unreadable field is
    // marked at once and corrected ones are cleared.
    for (int i = 0; i < lines_.size() && i < cards_.size(); ++i) {
        setFieldError(cards_[i].ratio, lines_[i].quantityInvalid());
        setFieldError(cards_[i].netKg, lines_[i].netKgInvalid());
        invalid = invalid || lines_[i].hasInvalidNumber();
    }
    if (invalid) {
        setError(commissaryInvalidNumberText());
        co_return;
    }
    // Lines without a positive quantity are left out: quantities 10, 0 and 4 give two entries. The
    // role checks below use this list, so an output with quantity 0 does not count as one.
    QList<PrepLineDraft> valid;
    for (const PrepLineDraft& line : lines_)
        if (line.quantity() > 0)
            valid.append(line);
    const bool hasInput = std::any_of(valid.begin(), valid.end(), [](const PrepLineDraft& l) {
        return l.role == QLatin1String("input_primary") ||
               l.role == QLatin1String("input_secondary");
    });
    const bool hasOutput = std::any_of(valid.begin(), valid.end(), [](const PrepLineDraft& l) {
        return l.role == QLatin1String("output");
    });
    if (!hasInput || !hasOutput) {
        setError(QStringLiteral("أضف مدخلاً واحداً ومخرجاً واحداً على الأقل."));
        co_return;
    }
    Json body = Json::object();
    body["name"] = name.toStdString();
    // Without a number the key is omitted, not sent as null or 0; a line's net weight below works
    // the same way.
    if (const std::optional<double> yield = parsePrepNumber(minYield_->text()))
        body["expected_yield_min_pct"] = *yield;
    Json lines = Json::array();
    for (const PrepLineDraft& line : valid) {
        Json entry = Json::object();
        entry["role"] = line.role.toStdString();
        entry["item_id"] = line.item.id;
        entry["unit_name"] = line.unit.unitName.toStdString();
        // The multiplier goes along unapplied: a quantity of 2 with a multiplier of 0.5 is sent as
        // those two values, not as 1.
        entry["multiplier_to_base"] = line.unit.multiplierToBase;
        entry["ratio_qty"] = line.quantity();
        if (const std::optional<double> net = parsePrepNumber(line.netKgText))
            entry["net_weight_kg"] = *net;
        lines.push_back(std::move(entry));
    }
    body["items"] = std::move(lines);

    co_await send(std::move(body), QStringLiteral("تعذر حفظ القالب: "));
}
