/*
 * Composes a stock dispatch: a route of source, destination and optional vehicle, a card per item
 * with its quantity, and a JSON payload handed to the submit callback. An edit on a card is stored
 * in that item's Line, and the card is then bound again from the Line. figuresOf() derives the
 * fridge and raw stock numbers from the Line, the item, the conversion rules and the current
 * source. Both the cards and submit() read those figures, so what is shown and what is checked
 * come from one calculation. Changing the source changes the figures of every item, so it must be
 * followed by refreshAll().
 */
#include "commissary/new_dispatch_modal.h"

#include "commissary/commissary_sheet_parts.h"
#include "commissary/prep_line_draft.h"
#include "commissary/quantity_stepper.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace commissarySheet;

namespace {

// How far a declared draw may miss the figures (typing 7.9995 for 8 is 8).
constexpr double kTolerance = 0.001;

// Any mode other than "kg" and "carton" falls through to the piece label, so an unknown or empty
// mode reads as pieces.
QString rawUnitLabel(const QString& mode) {
    if (mode == QLatin1String("kg"))
        return QStringLiteral("كغ خام");
    if (mode == QLatin1String("carton"))
        return QStringLiteral("كارتون خام");
    return QStringLiteral("قطعة خام");
}

// The comparison is exact and case-sensitive; a location with an unlisted type simply does not
// match.
bool isType(const CommissaryLocation& location, std::initializer_list<const char*> types) {
    for (const char* type : types)
        if (location.type == QLatin1String(type))
            return true;
    return false;
}

// Keeps the order of the input list. The constructor relies on that when it takes the first match
// as the default source or destination.
QList<CommissaryLocation> ofTypes(const QList<CommissaryLocation>& all,
                                  std::initializer_list<const char*> types) {
    QList<CommissaryLocation> chosen;
    for (const CommissaryLocation& location : all)
        if (isType(location, types))
            chosen.append(location);
    return chosen;
}

// The colour is a bare "r,g,b" triple rather than a colour name, because it is placed inside both
// rgba() and rgb(); arg() fills both %1 markers from the one argument.
QLabel* chipLabel(const QString& colour, QWidget* parent) {
    auto* chip = new QLabel(parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("background: rgba(%1,0.15); color: rgb(%1); "
                                       "border-radius: 8px; padding: 2px 8px;")
                            .arg(colour));
    return chip;
}

} // namespace

// Also fills the from-fridge field when the "available" button is pressed, so its text has to be
// something parseCommissaryNumber() can read back.
QString fmtNum(double value) {
    // One short number text for the commissary's sheets and tabs.
    return trimmedDecimalText(value, 2);
}

// One item's card, reused for whichever item scrolls into its place; what it shows comes
// from the item's line and every edit goes back to it.
class NewDispatchModal::Card : public CommissaryItemCard {
public:
    using CommissaryItemCard::CommissaryItemCard;

    QLabel* brand = nullptr;
    QLabel* quantityChip = nullptr;
    QLabel* subtitle = nullptr;
    // Icon, caption and figure of the stock row share one colour, chosen in bindCard() from the
    // stock at the source.
    QLabel* stockIcon = nullptr;
    QLabel* stockCaption = nullptr;
    QPushButton* add10 = nullptr;
    QPushButton* add20 = nullptr;
    // Shown for a prepared item with a quantity above 0; it holds the rule, fridge, raw and extras
    // parts below.
    QWidget* custody = nullptr;
    // Shown when the item has more than one conversion rule, as a single rule leaves nothing to
    // choose.
    QWidget* ruleBox = nullptr;
    KitDropdown* ruleList = nullptr;
    QComboBox* rule = nullptr;
    // Shown when the source's fridge holds some of the item, the same condition under which
    // submit() demands a declared draw.
    QWidget* fridgeBox = nullptr;
    QLineEdit* fromFridge = nullptr;
    QPushButton* available = nullptr;
    QPushButton* zero = nullptr;
    // Shown while the declared draw falls short of the expected one, which is when submit()
    // requires a reason.
    QWidget* reasonBox = nullptr;
    QLineEdit* reason = nullptr;
    QLabel* raw = nullptr;
    QPushButton* fold = nullptr;
    QWidget* extras = nullptr;
    QLineEdit* surplus = nullptr;
    QLineEdit* cartons = nullptr;
    // Kept apart from its box because the caption names the unit, which changes with the item and
    // its rule.
    QLabel* surplusCaption = nullptr;
    QLabel* surplusError = nullptr;
    QLabel* cartonsError = nullptr;
};

// What the sheet works out for one item from the current state.
struct NewDispatchModal::Figures {
    // Stock at the source in the purchase unit; `fridge` below is the base-unit stock at the same
    // place.
    double stock = 0;
    double fridge = 0;
    std::optional<CommissaryRawReadings> readings;
    double quantity = 0;
    QList<CommissaryConversionRule> rules;
    std::optional<CommissaryConversionRule> rule;
    // True with a rule or for the category "prepared_food", so an item can be prepared and still
    // have no rule and no raw deduction.
    bool prepared = false;
    // The unit the quantity is counted in: the base unit under a rule, else the purchase unit.
    QString unit;
    std::optional<double> declared; // the from-fridge text, when it reads as a number
    // The declared draw as used in the sums. It stays 0 while the fridge is empty, even if a
    // declared text is present.
    double drawn = 0;
    double fresh = 0;
    // The amount that has to be made from raw: what the fridge did not supply plus any surplus put
    // back into it.
    double rawBasis = 0;
    double rawToDeduct = 0;
    // The most the fridge could give to this dispatch: the smaller of its stock and the quantity.
    double expectedDraw = 0;
    bool shortfall = false;
};

// The default route is settled before the drop-downs are built, because each one selects its entry
// from the ids set here.
NewDispatchModal::NewDispatchModal(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
                                   QList<CommissaryConversionRule> conversionRules, Submit onSubmit,
                                   QWidget* parent)
    : CommissaryItemSheet(std::move(items),
                          {QStringLiteral("NewDispatch"),
                           QStringLiteral("بحث في المواد المراد شحنها..."), false, true},
                          parent)
    , locations_(std::move(locations))
    , rules_(std::move(conversionRules))
    , onSubmit_(std::move(onSubmit)) {
    // The defaults may name one location twice; submit refuses that until one is changed.
    QList<CommissaryLocation> sources = ofTypes(locations_, {"commissary", "warehouse"});
    // With no location of a source type, every location is offered, so the list is empty only if
    // no locations were given.
    if (sources.isEmpty())
        sources = locations_;
    QList<CommissaryLocation> destinations = ofTypes(locations_, {"branch", "warehouse"});
    // Guards first() and at(), which must not be called on an empty list.
    if (!locations_.isEmpty()) {
        const QList<CommissaryLocation> firstSource =
            ofTypes(locations_, {"commissary", "warehouse"});
        // Takes the first match in list order. With warehouse 2 before branch 5 and no commissary,
        // the source is 2 and the destination is 2 as well, since a warehouse counts for both.
        sourceId_ = firstSource.isEmpty() ? locations_.first().id : firstSource.first().id;
        if (!destinations.isEmpty())
            destId_ = destinations.first().id;
        else
            destId_ = locations_.size() >= 2 ? locations_.at(1).id : locations_.first().id;
    }
    // Done after the default is picked, because the choice above must still see that no location
    // had a destination type.
    if (destinations.isEmpty())
        destinations = locations_;
    const QList<CommissaryLocation> vehicles = ofTypes(locations_, {"vehicle"});

    QVBoxLayout* lines = beginSheet(QStringLiteral("truck"), themeFor(this).primary,
                                    QStringLiteral("إصدار إذن شحن مواد وبكجات"));
    QWidget* body = lines->parentWidget();

    // The sheet's own captions stand above the kit's drop-downs, as above its other fields.
    const auto choice = [body](const QString& name, const QList<CommissaryLocation>& list,
                               qint64 selected) {
        auto* dropdown = new KitDropdown({}, body);
        dropdown->comboBox()->setObjectName(name);
        for (const CommissaryLocation& location : list)
            dropdown->addEntry(location.displayName(), location.id);
        // findData() gives -1 for an id that is not in the list; the first entry is then selected
        // instead.
        const int at = dropdown->comboBox()->findData(selected);
        dropdown->setCurrentIndex(at >= 0 ? at : 0);
        return dropdown;
    };
    KitDropdown* sourceList = choice(QStringLiteral("NewDispatchSource"), sources, sourceId_);
    KitDropdown* destList = choice(QStringLiteral("NewDispatchDestination"), destinations, destId_);
    source_ = sourceList->comboBox();
    dest_ = destList->comboBox();
    auto* vehicleList = new KitDropdown({}, body);
    vehicle_ = vehicleList->comboBox();
    vehicle_->setObjectName(QStringLiteral("NewDispatchVehicle"));
    // The invalid QVariant marks "no vehicle". It must stay the first entry, as setVehicle()
    // selects index 0 for an empty id.
    vehicleList->addEntry(QStringLiteral("تسليم مباشر بدون وسيط"), QVariant());
    for (const CommissaryLocation& location : vehicles)
        vehicleList->addEntry(location.displayName(), location.id);
    // activated fires for a choice by the user and not for setCurrentIndex(), so the setters can
    // move the selection without calling themselves again.
    connect(source_, &QComboBox::activated, this,
            [this](int index) { setSource(source_->itemData(index).toLongLong()); });
    connect(dest_, &QComboBox::activated, this,
            [this](int index) { setDestination(dest_->itemData(index).toLongLong()); });
    connect(vehicle_, &QComboBox::activated, this, [this](int index) {
        const QVariant data = vehicle_->itemData(index);
        setVehicle(data.isValid() ? std::optional<qint64>(data.toLongLong()) : std::nullopt);
    });
    // The route in two columns: source beside destination, the vehicle under them.
    auto* route = new QGridLayout;
    route->setHorizontalSpacing(10);
    route->setVerticalSpacing(8);
    route->addWidget(captioned(QStringLiteral("موقع التجهيز (المصدر)"), sourceList, body), 0, 0);
    route->addWidget(captioned(QStringLiteral("المطعم والفرع المستلم (الوجهة)"), destList, body), 0,
                     1);
    route->addWidget(captioned(QStringLiteral("سيارة النقل (اختياري)"), vehicleList, body), 1, 0, 1,
                     2);
    route->setColumnStretch(0, 1);
    route->setColumnStretch(1, 1);
    lines->addLayout(route);

    addItemFilter(lines);
    lines->addWidget(title(QStringLiteral("اختيار المواد والكميات المشحونة:"), 14, body));
    addNotes(QStringLiteral("ملاحظات إذن الشحن"));

    showLines(lines_, &NewDispatchModal::createCard, &NewDispatchModal::bindCard);
    addSummary(QStringLiteral("Summary"), QStringLiteral("إصدار إذن الشحن والترحيل"),
               QStringLiteral("truck"), false);

    // Comes last because it binds the cards and fills the totals from the route, the lines and the
    // summary set up above.
    refreshAll();
}

// Defined here, where the nested Card and Figures are complete types.
NewDispatchModal::~NewDispatchModal() = default;

// Keeps the order of the rules as given, which makes the first one the default in activeRuleFor().
QList<CommissaryConversionRule> NewDispatchModal::rulesFor(qint64 itemId) const {
    QList<CommissaryConversionRule> list;
    for (const CommissaryConversionRule& rule : rules_)
        if (rule.preparedItemId == itemId)
            list.append(rule);
    return list;
}

// Gives the rule picked on the card if it still belongs to this item, else the item's first rule,
// and none when the item has no rules. A stored id that matches nothing therefore falls back
// quietly.
std::optional<CommissaryConversionRule> NewDispatchModal::activeRuleFor(qint64 itemId) const {
    const QList<CommissaryConversionRule> list = rulesFor(itemId);
    if (list.isEmpty())
        return std::nullopt;
    const Line* line = lines_->lineOf(itemId);
    if (line && line->rule)
        for (const CommissaryConversionRule& rule : list)
            if (rule.id == *line->rule)
                return rule;
    return list.first();
}

// Changes nothing and works from the current state on each call. Example: fridge 8, quantity 10,
// declared 7, surplus 2 and a rule of 1 raw for 4 prepared give fresh 3, raw basis 5 and raw to
// deduct 1 / 4 * 5 = 1.25. The expected draw is min(8, 10) = 8, so declaring 7 is a shortfall.
NewDispatchModal::Figures NewDispatchModal::figuresOf(const CommissaryItem& item) const {
    Figures f;
    f.stock = item.stockAt(sourceId_);
    f.fridge = item.baseStockAt(sourceId_);
    f.readings = item.readingsAt(sourceId_);
    const Line* line = lines_->lineOf(item.id);
    f.quantity = line ? line->quantity : 0;
    f.rules = rulesFor(item.id);
    f.rule = activeRuleFor(item.id);
    f.prepared = f.rule || item.category == QLatin1String("prepared_food");
    f.unit = f.rule ? item.baseUnit : item.purchaseUnit;
    if (line) {
        f.declared = parseCommissaryNumber(line->fromFridge);
        // The text stays in the line when the source changes, so a draw typed for one source must
        // not count at another whose fridge is empty.
        if (f.fridge > 0 && f.declared)
            f.drawn = *f.declared;
    }
    // Floored at 0 because the declared draw may exceed the quantity while the user is still
    // typing; submit() refuses such a line.
    f.fresh = std::max(0.0, f.quantity - f.drawn);
    const std::optional<double> surplus =
        line ? parseCommissaryNumber(line->surplus) : std::nullopt;
    // A blank, unreadable, zero or negative surplus adds nothing here; the card and submit()
    // report the bad ones themselves.
    f.rawBasis = f.fresh + (surplus && *surplus > 0 ? *surplus : 0.0);
    // The check on preparedQty prevents a division by zero; such a rule leaves the deduction at 0.
    if (f.rule && f.rule->preparedQty > 0)
        f.rawToDeduct = f.rule->rawQty / f.rule->preparedQty * f.rawBasis;
    f.expectedDraw = std::min(f.fridge, f.quantity);
    // A blank or unreadable declaration is not a shortfall, so no reason is asked for until a
    // number stands there. With 8 expected, 7.9995 passes because 8.0005 is not below 8, while 7.9
    // counts as short.
    f.shortfall = f.prepared && f.quantity > 0 && f.fridge > 0 && f.declared &&
                  *f.declared + kTolerance < f.expectedDraw;
    return f;
}

// Builds the widgets and connections once, with no item data. Cards are reused for other items, so
// the handlers read c->id when they run; storing an id here would send edits to the wrong item
// after scrolling.
NewDispatchModal::Card* NewDispatchModal::createCard(QWidget* parent) {
    auto* c = new Card(parent, GlassSurface::Regular);
    QVBoxLayout* inner = startCard(c);
    QWidget* owner = c;
    // Every edit names the item the card shows now, never the one it was made for.
    const auto editing = [this] { return !list()->isBinding(); };

    auto* top = new QHBoxLayout;
    c->name = title({}, 15, owner);
    c->name->setObjectName(QStringLiteral("NewDispatchItemName"));
    top->addWidget(c->name, 1);
    c->brand = chipLabel(QStringLiteral("100,116,139"), owner);
    top->addWidget(c->brand);
    c->quantityChip = chipLabel(QStringLiteral("16,185,129"), owner);
    c->quantityChip->setObjectName(QStringLiteral("NewDispatchQuantityChip"));
    top->addWidget(c->quantityChip);
    inner->addLayout(top);

    c->subtitle = caption({}, owner);
    c->subtitle->setObjectName(QStringLiteral("NewDispatchSubtitle"));
    inner->addWidget(c->subtitle);

    auto* stockRow = new QHBoxLayout;
    stockRow->setSpacing(6);
    c->stockIcon = new QLabel(owner);
    stockRow->addWidget(c->stockIcon);
    c->stockCaption = new QLabel(owner);
    c->stockCaption->setTextFormat(Qt::PlainText);
    stockRow->addWidget(c->stockCaption);
    c->stock = new QLabel(owner);
    c->stock->setObjectName(QStringLiteral("NewDispatchStock"));
    c->stock->setTextFormat(Qt::PlainText);
    QFont bold = c->stock->font();
    bold.setBold(true);
    c->stock->setFont(bold);
    stockRow->addWidget(c->stock, 1);
    inner->addLayout(stockRow);

    c->stepperRow = new QHBoxLayout;
    c->stepperRow->setSpacing(8);
    // "+10" keeps its sign first: a button draws its label in the application's direction,
    // whatever its own, so the sign needs the run's marks.
    c->add10 = tag(ltr(QStringLiteral("+10")), QStringLiteral("37,99,235"), owner);
    c->add10->setObjectName(QStringLiteral("NewDispatchAdd10"));
    c->add20 = tag(ltr(QStringLiteral("+20")), QStringLiteral("37,99,235"), owner);
    c->add20->setObjectName(QStringLiteral("NewDispatchAdd20"));
    // Adds to the quantity held at the moment of the click, so repeated taps accumulate: 5 becomes
    // 15, then 25.
    connect(c->add10, &QPushButton::clicked, this,
            [this, c] { setQuantity(c->id, quantity(c->id) + 10); });
    connect(c->add20, &QPushButton::clicked, this,
            [this, c] { setQuantity(c->id, quantity(c->id) + 20); });
    c->stepperRow->addStretch(1);
    c->stepperRow->addWidget(c->add10, 0, Qt::AlignBottom);
    c->stepperRow->addWidget(c->add20, 0, Qt::AlignBottom);
    inner->addLayout(c->stepperRow);

    // The custody panel: which rule, what came from the fridge, what the raw side gives.
    c->custody = new QWidget(owner);
    c->custody->setObjectName(QStringLiteral("NewDispatchCustody"));
    auto* custody = new QVBoxLayout(c->custody);
    custody->setContentsMargins(0, 4, 0, 0);
    custody->setSpacing(6);
    c->ruleList = new KitDropdown({}, c->custody);
    c->rule = c->ruleList->comboBox();
    c->rule->setObjectName(QStringLiteral("NewDispatchRule"));
    connect(c->rule, &QComboBox::activated, this, [this, c, editing](int index) {
        if (editing())
            chooseRule(c->id, c->rule->itemData(index).toLongLong());
    });
    c->ruleBox = captioned(QStringLiteral("شركة الدجاج / الخام المقطّع"), c->ruleList, c->custody);
    custody->addWidget(c->ruleBox);

    c->fridgeBox = new QWidget(c->custody);
    auto* fridge = new QVBoxLayout(c->fridgeBox);
    fridge->setContentsMargins(0, 0, 0, 0);
    fridge->setSpacing(6);
    fridge->addWidget(
        title(QStringLiteral("✋ تأكيد إلزامي: كم سحبت من الثلاجة لهذه الشحنة؟"), 13, c->fridgeBox));
    auto* fridgeRow = new QHBoxLayout;
    c->fromFridge = numberField({}, c->fridgeBox);
    c->fromFridge->setObjectName(QStringLiteral("NewDispatchFromFridge"));
    c->fromFridge->setPlaceholderText(QStringLiteral("اكتب العدد الفعلي..."));
    fridgeRow->addWidget(c->fromFridge, 1);
    c->available = tag({}, QStringLiteral("16,185,129"), c->fridgeBox);
    c->available->setObjectName(QStringLiteral("NewDispatchAvailable"));
    c->zero = tag(QStringLiteral("0"), QStringLiteral("100,116,139"), c->fridgeBox);
    c->zero->setObjectName(QStringLiteral("NewDispatchZero"));
    fridgeRow->addWidget(c->available);
    fridgeRow->addWidget(c->zero);
    fridge->addLayout(fridgeRow);
    // A typed text goes to the item's line at once; the card is then bound from it.
    const auto typed = [this, c, editing](QString Line::*field) {
        return [this, c, editing, field](const QString& text) {
            if (!editing())
                return;
            // Any message from an earlier submit is dropped at the first edit, since it may no
            // longer apply.
            setError({});
            // The callback borrows the text by reference, so it is good only while this handler
            // runs.
            lines_->edit(c->id, [&](Line& line) { line.*field = text; });
        };
    };
    connect(c->fromFridge, &QLineEdit::textChanged, this, typed(&Line::fromFridge));
    // Works out the draw at the click and sets it as text, so it takes the same textChanged path
    // as typing. With quantity 5 and fridge 8 it fills in 5.
    connect(c->available, &QPushButton::clicked, this, [this, c] {
        if (const CommissaryItem* it = itemOf(c->id))
            c->fromFridge->setText(fmtNum(figuresOf(*it).expectedDraw));
    });
    // An explicit 0 differs from a blank field: it is a declared draw that needs a reason, whereas
    // blank is refused as undeclared.
    connect(c->zero, &QPushButton::clicked, this,
            [c] { c->fromFridge->setText(QStringLiteral("0")); });
    c->reason = new QLineEdit(c->fridgeBox);
    c->reason->setObjectName(QStringLiteral("NewDispatchReason"));
    c->reason->setPlaceholderText(QStringLiteral("مثلاً: محجوز لفرع آخر / فاسد..."));
    connect(c->reason, &QLineEdit::textChanged, this, typed(&Line::reason));
    c->reasonBox = captioned(QStringLiteral("سبب عدم السحب الكامل من الثلاجة (يصل للإدارة)"),
                             c->reason, c->fridgeBox);
    fridge->addWidget(c->reasonBox);
    custody->addWidget(c->fridgeBox);

    c->raw = new QLabel(c->custody);
    c->raw->setObjectName(QStringLiteral("NewDispatchRawLine"));
    c->raw->setTextFormat(Qt::PlainText);
    c->raw->setWordWrap(true);
    alignToReading(c->raw);
    custody->addWidget(c->raw);

    c->fold = new QPushButton(c->custody);
    c->fold->setObjectName(QStringLiteral("NewDispatchFold"));
    c->fold->setFlat(true);
    c->fold->setCursor(Qt::PointingHandCursor);
    c->fold->setStyleSheet(QStringLiteral("QPushButton { text-align: right; color: #2563EB; "
                                          "border: none; padding: 2px; }"));
    // An item without a line counts as folded, so the first press unfolds it.
    connect(c->fold, &QPushButton::clicked, this, [this, c] {
        const Line* line = lines_->lineOf(c->id);
        setExtrasUnfolded(c->id, !(line && line->unfolded));
    });
    custody->addWidget(c->fold);

    c->extras = new QWidget(c->custody);
    auto* extras = new QHBoxLayout(c->extras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(10);
    c->surplus = numberField(QStringLiteral("0"), c->extras);
    c->surplus->setObjectName(QStringLiteral("NewDispatchSurplus"));
    c->surplusError = errorLine(c->extras);
    c->surplusError->setObjectName(QStringLiteral("NewDispatchSurplusError"));
    c->cartons = numberField({}, c->extras);
    c->cartons->setObjectName(QStringLiteral("NewDispatchCartons"));
    c->cartons->setPlaceholderText(QStringLiteral("تلقائي"));
    c->cartonsError = errorLine(c->extras);
    c->cartonsError->setObjectName(QStringLiteral("NewDispatchCartonsError"));
    // The raw line follows every keystroke of the surplus, so the figure shown is the one sent.
    connect(c->surplus, &QLineEdit::textChanged, this, typed(&Line::surplus));
    connect(c->cartons, &QLineEdit::textChanged, this, typed(&Line::cartons));
    // The caption starts empty because it carries the item's unit, which is not known until the
    // card is bound.
    QWidget* surplusBox = captioned(QString(), c->surplus, c->extras, c->surplusError);
    // Depends on the caption being the first QLabel found in the box, ahead of the error line. If
    // captioned() changed that order, bindCard() would write the caption into the wrong label.
    c->surplusCaption = surplusBox->findChildren<QLabel*>().first();
    extras->addWidget(surplusBox, 1);
    extras->addWidget(
        captioned(QStringLiteral("كراتين خام مفتوحة"), c->cartons, c->extras, c->cartonsError), 1);
    custody->addWidget(c->extras);
    inner->addWidget(c->custody);
    return c;
}

// Runs for each change to the item's line as well as when a card gets another item, so it must
// give the same result when repeated. A line whose item is unknown leaves the card as it was.
void NewDispatchModal::bindCard(Card* c, const Line& line) {
    const CommissaryItem* item = itemOf(line.id);
    if (!c || !item)
        return;
    const qint64 itemId = line.id;
    // Refilling the rule list on every bind would reset its selection while the user works, so it
    // is confined to a change of item.
    if (bindItem(c, *item)) {
        // What belongs to the item itself, set once per item the card shows.
        c->brand->setText(item->brandName.value_or(QString()));
        c->brand->setVisible(item->brandName && !item->brandName->isEmpty());
        c->ruleList->clear();
        for (const CommissaryConversionRule& rule : rulesFor(itemId)) {
            QString label = rule.rawItemName;
            if (rule.rawBrandName && !rule.rawBrandName->isEmpty())
                label += QStringLiteral(" (") + *rule.rawBrandName + QStringLiteral(")");
            c->ruleList->addEntry(label, rule.id);
        }
    }
    const auto setText = [](QLineEdit* field, const QString& text) {
        // This runs after each keystroke, and setText() would move the cursor to the end; an
        // unchanged field is therefore left alone.
        if (field->text() != text)
            field->setText(text);
    };
    setText(c->fromFridge, line.fromFridge);
    setText(c->reason, line.reason);
    setText(c->surplus, line.surplus);
    setText(c->cartons, line.cartons);

    // Reads the line stored in lines_, not the `line` argument, so an edit has to be stored before
    // its card is bound.
    const Figures f = figuresOf(*item);
    const KaveloraTheme& theme = themeFor(this);
    const bool chosen = f.quantity > 0;
    c->setSurface(chosen ? GlassSurface::Tinted : GlassSurface::Regular);
    c->setTint(QColor::fromRgba(0xFF10B981));
    c->quantityChip->setVisible(chosen);
    c->quantityChip->setText(amount(fmtNum(f.quantity), f.unit));
    // With a rule the subtitle states its ratio, such as 1 raw carton = 4 prepared units;
    // otherwise it gives the shipping unit and how many base units it holds.
    if (f.rule) {
        c->subtitle->setText(
            QStringLiteral("تجهيز ← يخصم من ") + isolatedRun(f.rule->rawItemName, Qt::RightToLeft) +
            QStringLiteral(" (") +
            amount(fmtNum(f.rule->rawQty), rawUnitLabel(f.rule->rawUnitMode)) +
            QStringLiteral(" = ") +
            amount(fmtNum(f.rule->preparedQty), f.rule->preparedUnitLabel()) + QLatin1Char(')'));
    } else {
        c->subtitle->setText(
            commissaryCategoryLabel(item->category) + QStringLiteral(" • وحدة الشحن: ") +
            isolatedRun(item->purchaseUnit, Qt::RightToLeft) + QStringLiteral(" (") +
            amount(fmtNum(item->conversionFactor), item->baseUnit) + QLatin1Char(')'));
    }

    c->stockCaption->setText(f.prepared ? QStringLiteral("المتوفر بالثلاجة:")
                                        : QStringLiteral("المتوفر بالمستودع:"));
    const QString iconName = f.prepared    ? QStringLiteral("kitchen")
                             : f.stock > 0 ? QStringLiteral("check_circle")
                                           : QStringLiteral("info");
    // The colour follows the purchase-unit stock for prepared items too, although their caption
    // and icon speak of the fridge.
    const QColor stockColour = f.stock > 0 ? theme.primary : theme.error;
    c->stockIcon->setPixmap(
        kitIconPixmap(iconName, stockColour, 16, Qt::RightToLeft, devicePixelRatioF()));
    setTextColor(c->stock, stockColour);
    setTextColor(c->stockCaption, stockColour);
    // Readings without pieces or weight would show cartons alone, so the stock and its base-unit
    // amount are shown instead.
    if (!f.readings || (!f.readings->pieces && !f.readings->weightKg)) {
        c->stock->setText(
            inReadingDirection(amount(fmtNum(f.stock), item->purchaseUnit) + QStringLiteral(" (") +
                                   amount(fmtNum(f.fridge), item->baseUnit) + QLatin1Char(')'),
                               Qt::RightToLeft));
    } else {
        // Cartons always lead; pieces and weight follow only where the readings have them.
        QStringList parts{amount(fmtNum(f.readings->cartons), item->purchaseUnit)};
        if (f.readings->pieces)
            parts.append(ltr(fmtNum(*f.readings->pieces)) + QStringLiteral(" قطعة"));
        if (f.readings->weightKg)
            parts.append(ltr(fmtNum(*f.readings->weightKg)) + QStringLiteral(" كغ"));
        c->stock->setText(joinedLine(parts, Qt::RightToLeft));
    }

    // The step and unit follow the rule: half a kilogram for one by weight.
    const double step = f.rule && f.rule->preparedUnitMode == QLatin1String("kg") ? 0.5 : 1.0;
    const QString stepperLabel = QStringLiteral("الكمية المرسلة للفرع (") +
                                 isolatedRun(f.unit, Qt::RightToLeft) + QLatin1Char(')');
    bindStepper(c, f.quantity, step, f.unit, stepperLabel, theme.primary, 0, 2);

    // With quantity 0 the panel is hidden, but its texts stay in the line and return when a
    // quantity is set again.
    const bool custody = chosen && f.prepared;
    c->custody->setVisible(custody);
    c->ruleBox->setVisible(f.rules.size() > 1);
    if (f.rule) {
        const int at = c->rule->findData(f.rule->id);
        // Shows the active rule, including the default one, without storing it: setCurrentIndex()
        // does not fire activated, so chooseRule() is not called.
        if (at >= 0 && c->rule->currentIndex() != at)
            c->rule->setCurrentIndex(at);
    }
    c->fridgeBox->setVisible(f.fridge > 0);
    c->fromFridge->setPlaceholderText(QStringLiteral("اكتب العدد الفعلي..."));
    // Shows the same amount that pressing the button fills in, which is capped by the quantity and
    // so can be less than the fridge holds.
    c->available->setText(QStringLiteral("المتاح (") + ltr(fmtNum(f.expectedDraw)) +
                          QLatin1Char(')'));
    c->reasonBox->setVisible(f.shortfall);
    c->raw->setVisible(f.rule.has_value());
    if (f.rule) {
        // A basis of 0 means the fridge covers the whole quantity and no surplus was made:
        // quantity 5 with 5 drawn needs no raw, while a surplus of 2 raises the basis to 2.
        if (f.rawBasis > 0)
            c->raw->setText(QStringLiteral("يُخصم آلياً من ") +
                            isolatedRun(f.rule->rawItemName, Qt::RightToLeft) +
                            QStringLiteral(": ") +
                            amount(fmtNum(f.rawToDeduct), rawUnitLabel(f.rule->rawUnitMode)));
        else
            c->raw->setText(QStringLiteral("كامل الشحنة من الثلاجة (لن يُخصم خام من المخزن ✓)"));
    }
    c->fold->setText(
        line.unfolded
            ? QStringLiteral("▾ إخفاء خيارات الفائض والكراتين المفتوحة")
            : QStringLiteral(
                  "❄️ بقي فائض بالثلاجة / فتحت كراتين زيادة؟ "
                  "(اضغط للتسجيل)"));
    // Folding only hides the two fields. Their texts still count in the figures and are still
    // checked and sent by submit().
    c->extras->setVisible(line.unfolded);
    c->surplusCaption->setText(QStringLiteral("فائض رجع للثلاجة (") + f.unit + QLatin1Char(')'));

    // A text that is not a number of 0 or more is said at once rather than dropped.
    const auto check = [](QLineEdit* field, QLabel* error) {
        const QString text = field->text().trimmed();
        // Applies the same test as submit(): blank and "0" pass, "-1" and "abc" are marked.
        const bool bad =
            !text.isEmpty() && !(parseCommissaryNumber(text) && *parseCommissaryNumber(text) >= 0);
        setFieldError(field, bad);
        showError(error, bad ? commissaryInvalidNumberText() : QString());
    };
    check(c->surplus, c->surplusError);
    check(c->cartons, c->cartonsError);
}

// Needed after anything that all items depend on has changed; an edit to a single item goes
// through lines_->edit() instead.
void NewDispatchModal::refreshAll() {
    // Figures follow the source: every line's card is bound again.
    lines_->updateAll([](Line&) { return true; });
    refreshFilter();
    refreshTotals();
}

void NewDispatchModal::refreshTotals() {
    int count = 0;
    double total = 0;
    // Summed in item order, as the figures always were.
    QList<qint64> chosen = order_;
    // Rounding in a floating-point sum depends on the order of the terms, so sorting the ids gives
    // the same total whichever item was chosen first.
    std::sort(chosen.begin(), chosen.end());
    for (const qint64 id : chosen) {
        const double qty = quantity(id);
        if (qty > 0)
            ++count;
        // Adds the bare numbers whatever their units: 2.5 kg of one item and 3 cartons of another
        // show as 5.5.
        total += qty;
    }
    countLabel()->setText(QStringLiteral("المواد المحددة: ") + ltr(count) + QStringLiteral(" صنف"));
    totalLabel()->setText(QStringLiteral("إجمالي الكميات: ") + ltr(fmtNum(total)) +
                          QStringLiteral(" وحدة"));
    showError(errorLabel(), error_);
    // The same two conditions open submit(), which tests them again because it can be called
    // without the button.
    submitButton()->setEnabled(!order_.isEmpty() && !sending_);
}

// The id is stored before the refresh, since figuresOf() reads the stock at sourceId_. An id that
// is not in the list is still kept, and the drop-down then stays where it was.
void NewDispatchModal::setSource(qint64 id) {
    sourceId_ = id;
    const int at = source_->findData(id);
    if (at >= 0)
        source_->setCurrentIndex(at);
    refreshAll();
}

// A destination equal to the source is accepted here; submit() is where it is refused.
void NewDispatchModal::setDestination(qint64 id) {
    destId_ = id;
    const int at = dest_->findData(id);
    if (at >= 0)
        dest_->setCurrentIndex(at);
    refreshAll();
}

// An empty id selects entry 0, the direct delivery. No refresh follows because no figure depends
// on the vehicle.
void NewDispatchModal::setVehicle(std::optional<qint64> id) {
    vehicleId_ = id;
    const int at = id ? vehicle_->findData(*id) : 0;
    if (at >= 0)
        vehicle_->setCurrentIndex(at);
}

// Stores the id without checking it; activeRuleFor() looks it up among the item's rules each time
// it is used.
void NewDispatchModal::chooseRule(qint64 itemId, qint64 ruleId) {
    lines_->edit(itemId, [ruleId](Line& line) { line.rule = ruleId; });
}

void NewDispatchModal::setExtrasUnfolded(qint64 itemId, bool unfolded) {
    lines_->edit(itemId, [unfolded](Line& line) { line.unfolded = unfolded; });
}

// Checks the lines in the order of order_ and stops at the first problem with a message naming the
// item. The callback runs after every line has passed, so a partly valid dispatch is not handed
// over.
void NewDispatchModal::submit() {
    if (sending_ || order_.isEmpty())
        return;
    if (sourceId_ == destId_) {
        setError(QStringLiteral("المصدر والوجهة نفس الموقع. اختر وجهة أخرى."));
        return;
    }
    Json lines = Json::array();
    for (const qint64 id : order_) {
        const Line* entry = lines_->lineOf(id);
        const double qty = entry ? entry->quantity : 0;
        const CommissaryItem* item = itemOf(id);
        // Written as !(qty > 0) so that NaN is skipped along with 0 and negatives. A missing line
        // gives quantity 0 and also ends here, which is why `entry` can be dereferenced below.
        if (!(qty > 0) || !item)
            continue;
        const Figures f = figuresOf(*item);
        const QString name = item->name;
        std::optional<double> fromFridge;
        QString bypassReason;
        // Matches the visibility of the fridge box, so a declaration is demanded just when its
        // field is on the card.
        if (f.prepared && f.fridge > 0) {
            if (!f.declared) {
                setError(QStringLiteral("يرجى تأكيد الكمية المسحوبة من الثلاجة لصنف «") + name +
                         QStringLiteral("»."));
                return;
            }
            const double declared = *f.declared;
            // The upper limit allows the tolerance: with 8 in the fridge, 8.0005 passes and 8.01
            // is refused.
            if (declared < 0 || declared > f.fridge + kTolerance) {
                setError(QStringLiteral("المسحوب من الثلاجة لصنف «") + name +
                         QStringLiteral("» يتجاوز المتوفر (") + ltr(fmtNum(f.fridge)) +
                         QStringLiteral(")."));
                return;
            }
            // A separate limit, because the fridge may hold more than is sent: with 8 in stock and
            // 5 sent, 6 passes the check above and fails here.
            if (declared > qty + kTolerance) {
                setError(QStringLiteral("المسحوب من الثلاجة لصنف «") + name +
                         QStringLiteral("» أكبر من الكمية المرسلة."));
                return;
            }
            // The reason is read only for a short draw, so a text left over from an earlier
            // shortfall is not sent once the draw is full.
            if (declared + kTolerance < f.expectedDraw) {
                bypassReason = entry->reason.trimmed();
                if (bypassReason.isEmpty()) {
                    setError(QStringLiteral("اكتب سبب عدم السحب الكامل من الثلاجة لصنف «") + name +
                             QStringLiteral("»."));
                    return;
                }
            }
            // Stays unset for an item that is not prepared or whose fridge is empty, and the key
            // is then left out of the payload.
            fromFridge = declared;
        }
        // Surplus and opened cartons: blank sends nothing; other text must be a number.
        std::optional<double> surplus;
        std::optional<double> cartons;
        // Pairs each text with the variable that receives its number, so both fields go through
        // identical checks.
        for (auto [field, value] :
             {std::pair{&entry->surplus, &surplus}, {&entry->cartons, &cartons}}) {
            const QString text = field->trimmed();
            // An item that is not prepared has no visible extras, so any text left in them is
            // ignored rather than reported.
            if (text.isEmpty() || !f.prepared)
                continue;
            const std::optional<double> number = parseCommissaryNumber(text);
            if (!number || *number < 0) {
                setError(commissaryInvalidNumberText() + QStringLiteral(" «") + name +
                         QStringLiteral("»"));
                return;
            }
            // Zero is valid input but is left out of the payload, just as a blank field is.
            if (*number > 0)
                *value = *number;
        }
        Json line = Json::object();
        line["item_id"] = id;
        line["dispatched_qty"] = qty;
        // Under a rule the quantity is already counted in base units, hence the base unit's name
        // and a multiplier of 1. Without a rule no unit keys are sent and the quantity is in the
        // purchase unit.
        if (f.rule) {
            line["conversion_rule_id"] = f.rule->id;
            line["unit_name"] = item->baseUnit.toStdString();
            line["multiplier_to_base"] = 1.0;
        }
        if (fromFridge)
            line["from_fridge_qty"] = *fromFridge;
        if (surplus)
            line["surplus_to_fridge_qty"] = *surplus;
        if (cartons)
            line["opened_raw_cartons"] = *cartons;
        if (!bypassReason.isEmpty())
            line["fridge_bypass_reason"] = bypassReason.toStdString();
        lines.push_back(std::move(line));
    }
    // Every check has passed, so a message from a previous attempt is cleared before the payload
    // goes out.
    setError({});
    Json payload = Json::object();
    payload["source_location_id"] = sourceId_;
    // Direct delivery is sent as an explicit null, so the key is present either way. Both branches
    // are wrapped in Json because the conditional needs a common type.
    payload["transit_location_id"] = vehicleId_ ? Json(*vehicleId_) : Json(nullptr);
    payload["dest_location_id"] = destId_;
    payload["dispatch_notes"] = notesField()->text().trimmed().toStdString();
    payload["items"] = std::move(lines);
    // An empty callback would throw when called, so without one the payload is simply dropped.
    if (onSubmit_)
        onSubmit_(std::move(payload));
}
