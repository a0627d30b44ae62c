/*
 * Runs the daily stock count of one location: each item shows its book stock, the user corrects
 * the counted and wasted amounts, and a form covering every item is submitted. DailyAuditState
 * keeps the typed values in maps keyed by item id and is shared by the tab and its cards, so a
 * count outlives the card it was typed in. A value travels from a stepper into the state, then a
 * callback tells the tab, which updates the card and the summary. Only what was entered is stored;
 * an item without an entry counts as its book stock. New dashboard data must pass through
 * takeDashboard before widgets read the state, since it settles the location and drops counts
 * whose book stock has moved.
 */
#include "commissary/daily_audit_tab_view.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/quantity_stepper.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/sideways_row.h"
#include "design_system/snack_bar_host.h"
#include "shared/async.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
const QColor kBlue = QColor::fromRgba(0xFF3B82F6);
const QColor kAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kPurple = QColor::fromRgba(0xFF8B5CF6);

// `value` is the key kept in the state and sent in the form, `label` the UTF-8 text of the
// dropdown, so the wording can change without touching the request.
struct Shift {
    const char* value;
    const char* label;
};
// The rows appear in the dropdown in this order. "full_day" has to stay among them, because
// setShift and startAfresh fall back to it.
const Shift kShifts[] = {
    {"full_day", "إغلاق اليوم"},
    {"evening", "مسائي"},
    {"morning", "صباحي"},
};

using commissarySheet::textLabel;

void setIcon(QLabel* label, const QString& name, const QColor& color, int size) {
    label->setPixmap(
        kitIconPixmap(name, color, size, label->layoutDirection(), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

// Counted minus book: 8 counted against 10 in the books gives -2, a shortage. An item with no
// count gives exactly 0, as both sides are then the same book stock.
double differenceOf(const CommissaryItem& item, const DailyAuditState& state) {
    return auditCountedQuantity(item, state) - auditBookStock(item, state);
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

using commissarySheet::amount;
using commissarySheet::ltr;

// A unit may be Latin ("kg") or Arabic.
QString unitRun(const QString& unit) {
    return isolatedRun(unit, Qt::RightToLeft);
}

} // namespace

// The location and shift are left alone. `revision` goes up once for the three maps together, even
// if they were already empty.
void DailyAuditState::clearCounts() {
    countedQuantities.clear();
    wasteQuantities.clear();
    varianceReasons.clear();
    ++revision;
}

void DailyAuditState::setCounted(qint64 itemId, double value) {
    // Stored even when it equals the book stock: the entry marks the item as counted, which
    // takeDashboard looks for when the stock moves.
    countedQuantities[itemId] = value;
    ++revision;
}

void DailyAuditState::setWaste(qint64 itemId, double value) {
    wasteQuantities[itemId] = value;
    ++revision;
}

void DailyAuditState::setReason(qint64 itemId, const QString& reason) {
    // Reasons are kept trimmed and a blank one is kept as no entry, so the form can tell "no
    // reason" by the missing key alone. A space typed after a word trims to the stored text and
    // returns without raising `revision`; so does a blank where nothing was stored.
    const QString trimmed = reason.trimmed();
    if (trimmed == varianceReasons.value(itemId))
        return;
    if (trimmed.isEmpty())
        varianceReasons.remove(itemId);
    else
        varianceReasons[itemId] = trimmed;
    ++revision;
}

void DailyAuditState::setShift(const QString& shift) {
    // An empty key, which is also what a QVariant without a value converts to, means the full day.
    const QString chosen = shift.isEmpty() ? QStringLiteral("full_day") : shift;
    if (chosen == selectedShift)
        return;
    selectedShift = chosen;
    ++revision;
}

void DailyAuditState::setLocation(qint64 id) {
    if (locationId == id)
        return;
    // Counts were made against the old location's stock, so they must not carry over. clearCounts
    // also raises `revision` on behalf of the new location.
    clearCounts();
    locationId = id;
}

void DailyAuditState::startAfresh() {
    locationId.reset();
    selectedShift = QStringLiteral("full_day");
    clearCounts();
    // With no remembered stocks, the comparison in takeDashboard has nothing to hold against the
    // next dashboard.
    bookStocks.clear();
}

void DailyAuditState::takeDashboard(const QList<CommissaryLocation>& locations,
                                    const QList<CommissaryItem>& items) {
    // A state for which isSent() holds starts a new audit before anything else, so the steps below
    // choose a location as they do on first use.
    if (isSent())
        startAfresh();
    if (locationId) {
        bool held = false;
        for (const CommissaryLocation& l : locations)
            held = held || l.id == *locationId;
        // The chosen location is missing from the new list, so the counts made against its stock
        // go with it.
        if (!held) {
            locationId.reset();
            clearCounts();
        }
    }
    // With an empty list the id stays unset, which keeps the submit button disabled and makes
    // submit() return early.
    if (!locationId && !locations.isEmpty())
        locationId = locations.first().id;
    // A count typed against another book stock: a dispatch or receipt came in between.
    for (const CommissaryItem& item : items) {
        const auto before = bookStocks.constFind(item.id);
        // The check needs both a remembered stock and a count. Waste or a reason entered for an
        // uncounted item is therefore kept.
        if (before == bookStocks.constEnd() || !countedQuantities.contains(item.id))
            continue;
        // Say 8 was counted against a stock of 10, a shortage of 2. If the books now say 7, the
        // same 8 would turn into a surplus of 1 that nobody saw, so the entry is dropped. The
        // tolerance keeps floating-point noise from passing for a stock movement.
        if (std::abs(*before - auditBookStock(item, *this)) < 1e-9)
            continue;
        countedQuantities.remove(item.id);
        wasteQuantities.remove(item.id);
        varianceReasons.remove(item.id);
        ++revision;
    }
    // Comes last, because the loop above compares against the previous stocks.
    noteBookStocks(items);
}

// auditBookStock reads the location from the state, so this has to run again after each change of
// location. Clearing first also forgets items that are no longer listed.
void DailyAuditState::noteBookStocks(const QList<CommissaryItem>& items) {
    bookStocks.clear();
    for (const CommissaryItem& item : items)
        bookStocks[item.id] = auditBookStock(item, *this);
}

AuditStatus auditStatusOf(double difference) {
    // Binary rounding leaves traces such as 0.1 + 0.2 - 0.3, which is about 5.6e-17 and not 0.
    // Under the tolerance 0.0005 is a match, while 0.002 is a surplus and -0.002 a shortage.
    if (difference == 0 || std::abs(difference) < 0.001)
        return AuditStatus::Match;
    return difference > 0 ? AuditStatus::Surplus : AuditStatus::Shortage;
}

double auditBookStock(const CommissaryItem& item, const DailyAuditState& state) {
    return item.baseStockAt(state.locationId);
}

double auditCountedQuantity(const CommissaryItem& item, const DailyAuditState& state) {
    // A stored 0 and a missing entry differ: 0 means that nothing was found on the shelf, a
    // missing entry means the book stock. Reading the map with a default of 0 would turn every
    // untouched item into a shortage.
    const auto it = state.countedQuantities.constFind(item.id);
    return it == state.countedQuantities.constEnd() ? auditBookStock(item, state) : *it;
}

QString AuditSummary::differenceLabel() const {
    // The tile's figure joins both kinds, so once there are surpluses the caption splits it: 2
    // shortages and 3 surpluses show as 2 and +3. ltr keeps the plus in front of its digit within
    // the Arabic text.
    if (surpluses < 1)
        return QStringLiteral("فوارق وعجز");
    return QStringLiteral("فوارق (") + ltr(shortages) + QStringLiteral(" نقص / ") +
           ltr(QStringLiteral("+") + QString::number(surpluses)) + QStringLiteral(")");
}

AuditSummary auditSummary(const QList<CommissaryItem>& items, const DailyAuditState& state) {
    AuditSummary summary;
    for (const CommissaryItem& item : items) {
        switch (auditStatusOf(differenceOf(item, state))) {
        case AuditStatus::Match:
            ++summary.matches;
            break;
        case AuditStatus::Surplus:
            ++summary.surpluses;
            break;
        case AuditStatus::Shortage:
            ++summary.shortages;
            break;
        }
        // Waste is added up beside the difference and not taken out of it, so it does not change
        // an item's status. The total is a bare number: 1.5 of one item and 2 of another give 3.5,
        // whatever their units.
        summary.waste += state.wasteQuantities.value(item.id, 0);
    }
    return summary;
}

QString auditCategoryLabel(const QString& category) {
    if (category == QLatin1String("food_raw"))
        return QStringLiteral("لحوم ومواد خام");
    if (category == QLatin1String("prepared_food"))
        return QStringLiteral("تجهيز وصوصات");
    if (category == QLatin1String("packaging"))
        return QStringLiteral("مطبوعات وتغليف");
    return QStringLiteral("أخرى");
}

// Looks only at the item's name and category, not at its count, so entering a value cannot make a
// card drop out of the list being worked on.
bool auditItemPasses(const CommissaryItem& item, const QString& categoryFilter,
                     const QString& search) {
    if (categoryFilter != QLatin1String("all") && categoryFilter != item.category)
        return false;
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return item.name.toLower().contains(needle) ||
           auditCategoryLabel(item.category).contains(needle);
}

Json buildDailyAuditForm(const QList<CommissaryItem>& items, const DailyAuditState& state,
                         QDate auditDate) {
    Json lines = Json::array();
    // Every item handed in gets a line, touched or not: one without entries is sent with its book
    // stock as the closing count and 0 as waste.
    for (const CommissaryItem& item : items) {
        Json line = Json::object();
        line["item_id"] = item.id;
        line["actual_closing_base"] = auditCountedQuantity(item, state);
        line["waste_recorded_base"] = state.wasteQuantities.value(item.id, 0.0);
        // A missing reason is sent as null, not as an empty string. A reason typed earlier is
        // still sent after the item has come to match, because the card only hides the field and
        // leaves the entry in place.
        const auto reason = state.varianceReasons.constFind(item.id);
        if (reason == state.varianceReasons.constEnd())
            line["variance_reason"] = nullptr;
        else
            line["variance_reason"] = reason->toStdString();
        lines.push_back(std::move(line));
    }
    Json form = Json::object();
    // submit() returns before building a form when no location is set, so the 0 matters only to
    // other callers.
    form["location_id"] = state.locationId.value_or(0);
    form["audit_date"] = auditDate.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    form["shift"] = state.selectedShift.toStdString();
    form["items"] = std::move(lines);
    return form;
}

// Builds an empty card; it shows an item only after bind(), which can be called again with another
// one. The handlers therefore use item_ as it is when the event comes, or the id passed to them,
// and capture no item of their own.
AuditItemCard::AuditItemCard(std::shared_ptr<DailyAuditState> state,
                             std::function<void(qint64)> onChanged, QWidget* parent)
    : QFrame(parent)
    , state_(std::move(state))
    , onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("AuditItemCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = textLabel({}, this, true, 15);
    names->addWidget(name_);
    meta_ = textLabel({}, this, false, 12);
    meta_->setProperty("kitRole", QStringLiteral("muted"));
    names->addWidget(meta_);
    head->addLayout(names, 1);
    match_ = new KitButton(QStringLiteral("مطابقة"), ButtonVariant::Outlined, {}, this);
    match_->setObjectName(QStringLiteral("AuditItemMatch"));
    connect(match_, &QPushButton::clicked, this, [this] {
        // Writes the book stock as a real count and does not remove the entry, so the item still
        // counts as checked. Waste and reason stay as they were.
        state_->setCounted(item_.id, auditBookStock(item_, *state_));
        onChanged_(item_.id);
    });
    head->addWidget(match_, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* bookRow = new QHBoxLayout;
    bookRow->addWidget(textLabel(QStringLiteral("المسجل دفترياً بالنظام:"), this, false, 13));
    book_ = textLabel({}, this, true, 13);
    book_->setObjectName(QStringLiteral("AuditItemBook"));
    bookRow->addWidget(book_);
    bookRow->addStretch(1);
    column->addLayout(bookRow);

    // A value names its own item: a typed one arrives for the item it was asked for, whatever
    // the card shows by then.
    auto* steppers = new QHBoxLayout;
    steppers->setSpacing(10);
    counted_ = new QuantityStepper(
        0,
        [this](qint64 itemId, double value) {
            state_->setCounted(itemId, value);
            onChanged_(itemId);
        },
        0, 1, {}, {}, themeFor(this).primary, this);
    counted_->setObjectName(QStringLiteral("AuditItemCount"));
    steppers->addWidget(counted_, 1);
    waste_ = new QuantityStepper(
        0,
        [this](qint64 itemId, double value) {
            state_->setWaste(itemId, value);
            onChanged_(itemId);
        },
        0, 1, {}, {}, kAmber, this);
    waste_->setObjectName(QStringLiteral("AuditItemWaste"));
    steppers->addWidget(waste_, 1);
    column->addLayout(steppers);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusIcon_ = new QLabel(this);
    statusRow->addWidget(statusIcon_);
    statusText_ = textLabel({}, this, true, 13);
    statusText_->setObjectName(QStringLiteral("AuditItemStatus"));
    statusText_->setWordWrap(true);
    statusRow->addWidget(statusText_, 1);
    column->addLayout(statusRow);

    // onChanged_ is not called for a reason, as neither the status nor the summary depends on it.
    reason_ = new KitTextField(QStringLiteral("سبب الفارق أو العجز (اختياري)"), this);
    reason_->setObjectName(QStringLiteral("AuditItemReason"));
    // Stored as typed, without redrawing the card under the cursor.
    connect(reason_, &KitTextField::textChanged, this,
            [this](const QString& text) { state_->setReason(item_.id, text); });
    column->addWidget(reason_);
    // A card stretched to the height of a taller one beside it keeps its controls at the top:
    // the neighbour's reason field never moves them under the pointer.
    column->addStretch(1);
}

void AuditItemCard::bind(const CommissaryItem& item) {
    // The empty name catches a card that was never bound, whose default id could happen to equal
    // the new one.
    const bool other = item.id != item_.id || item_.name.isEmpty();
    item_ = item;
    // The steppers get the new id before refresh() hands them the values, so a value and the id
    // reported with it belong to the same item.
    counted_->setRecord(item_.id);
    waste_->setRecord(item_.id);
    name_->setText(item_.name);
    meta_->setText(auditCategoryLabel(item_.category) + QStringLiteral(" • الوحدة: ") +
                   unitRun(item_.baseUnit));
    counted_->setUnitAndLabel(item_.baseUnit, QStringLiteral("العد الفعلي (") +
                                                  unitRun(item_.baseUnit) + QStringLiteral(")"));
    waste_->setUnitAndLabel(item_.baseUnit, QStringLiteral("الهدر / التالف (") +
                                                unitRun(item_.baseUnit) + QStringLiteral(")"));
    // A screen reader says which item each control of the card is for.
    const QString& record = item_.name;
    counted_->setRecordName(record);
    waste_->setRecordName(record);
    match_->setAccessibleName(match_->text() + QStringLiteral(" · ") + record);
    reason_->lineEdit()->setAccessibleName(QStringLiteral("سبب الفارق أو العجز (اختياري) · ") +
                                           record);
    // The stored reason is trimmed: a field that differs only by the spaces being typed
    // keeps its text and cursor.
    const QString reason = state_->varianceReasons.value(item_.id);
    if (other || reason_->text().trimmed() != reason) {
        // Loading the text from the state is not an edit; blocked signals keep it from going back
        // through setReason.
        const QSignalBlocker blocker(reason_);
        reason_->setText(reason);
    }
    refresh();
}

AuditStatus AuditItemCard::status() const {
    return auditStatusOf(differenceOf(item_, *state_));
}

// Works out everything shown from item_ and the shared state, so it can run after any change.
// item_ must have been bound first.
void AuditItemCard::refresh() {
    const double bookStock = auditBookStock(item_, *state_);
    const double difference = differenceOf(item_, *state_);
    book_->setText(amount(commissaryQuantityText(bookStock), item_.baseUnit));
    counted_->setValue(auditCountedQuantity(item_, *state_));
    waste_->setValue(state_->wasteQuantities.value(item_.id, 0));
    const AuditStatus now = status();
    QColor color;
    QString icon;
    switch (now) {
    case AuditStatus::Match:
        color = kGreen;
        icon = QStringLiteral("check_circle");
        statusText_->setText(QStringLiteral("مطابق تماماً للرصيد الدفتري ✓"));
        break;
    case AuditStatus::Surplus:
        color = kBlue;
        icon = QStringLiteral("info");
        // QString::number writes a sign only for negatives, so the plus is added here: 12.5
        // counted against 10 shows as +2.5. The rounding to one decimal is for display only, the
        // status having been decided on the full value.
        statusText_->setText(QStringLiteral("زيادة غير مسجلة: ") +
                             amount(QStringLiteral("+") + oneDecimal(difference), item_.baseUnit));
        break;
    case AuditStatus::Shortage:
        color = kRed;
        icon = QStringLiteral("error");
        // The difference is negative in this case and brings its own minus sign.
        statusText_->setText(QStringLiteral("عجز مسجل: ") +
                             amount(oneDecimal(difference), item_.baseUnit));
        break;
    }
    // Each status has its own icon, so the icon's name stands for the whole look and the pixmap
    // and text colour are redone only when the status changes. If two statuses shared an icon, the
    // second would keep the colour of the first.
    if (icon != shownIcon_) {
        shownIcon_ = icon;
        setIcon(statusIcon_, icon, color, 18);
        setTextColor(statusText_, color);
    }
    const bool differs = now != AuditStatus::Match;
    reason_->setVisible(differs);
    setProperty("hasDifference", differs);
    const KaveloraTheme& theme = themeFor(this);
    // Any difference gets the red frame, a surplus too; the colour of the status line tells the
    // two apart.
    const QColor frame = differs ? kRed : theme.cardBorder;
    const QColor fill =
        differs ? QColor::fromRgba(theme.dark() ? 0xFF2E2028 : 0xFFFFF1F2) : theme.card;
    // The selector names the class so that the frame is not drawn around the labels and fields
    // inside. HexArgb keeps the alpha of a translucent theme colour, which the plain name() would
    // lose.
    const QString sheet = QStringLiteral("AuditItemCard { background: %1; border: 1px solid %2; "
                                         "border-radius: 16px; }")
                              .arg(fill.name(QColor::HexArgb), frame.name(QColor::HexArgb));
    // A new sheet restyles every child: only when the frame changes.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

// A state passed in by the caller lets a half-finished count survive this tab being destroyed and
// built again. Without one the tab makes its own, which lasts only as long as the tab and its
// cards hold it.
DailyAuditTabView::DailyAuditTabView(std::optional<CommissaryDashboardData> dashboard,
                                     SubmitHandler onSubmit, std::shared_ptr<DailyAuditState> state,
                                     CommissaryClock clock, QWidget* parent)
    : QWidget(parent)
    , dashboard_(std::move(dashboard))
    , onSubmit_(std::move(onSubmit))
    , state_(state ? std::move(state) : std::make_shared<DailyAuditState>())
    , clock_(std::move(clock)) {
    setObjectName(QStringLiteral("CommissaryAuditTab"));
    // From here on dashboard_ holds a value, so the other methods dereference it without a test.
    if (!dashboard_)
        dashboard_ = CommissaryDashboardData{};
    const QList<CommissaryLocation>& locations = dashboard_->locations;
    // Has to run before the widgets are made: the dropdowns, the summary and the submit button all
    // read the location and shift that it settles.
    state_->takeDashboard(locations, dashboard_->items);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One scrolling column: the controls above the cards scroll with them, and only the
    // cards of the items on screen are built.
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("AuditScroll"));
    // The tab's own name, as its tab shows it.
    list_->setAccessibleName(QStringLiteral("الجرد اليومي"));
    list_->setContentMargins(QMargins(0, 4, 0, 16));
    list_->setSpacing(12, 12);
    outer->addWidget(list_);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Location and shift.
    auto* head = new GlassCard(body);
    QVBoxLayout* headColumn = head->contentLayout();
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(textLabel(QStringLiteral("بيانات موقع الجرد"), head, true, 15), 1);
    matchAll_ = new KitButton(QStringLiteral("مطابقة الكل دفترياً"), ButtonVariant::Text, {}, head);
    matchAll_->setObjectName(QStringLiteral("AuditMatchAll"));
    matchAll_->setEnabled(!dashboard_->items.isEmpty());
    connect(matchAll_, &QPushButton::clicked, this, &DailyAuditTabView::matchAllWithSystem);
    headRow->addWidget(matchAll_);
    headColumn->addLayout(headRow);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(10);
    location_ = new KitDropdown(QStringLiteral("الفرع أو المستودع"), head);
    location_->setObjectName(QStringLiteral("AuditLocation"));
    for (const CommissaryLocation& l : locations)
        location_->addEntry(l.displayName(), QVariant::fromValue(l.id));
    if (state_->locationId)
        location_->setCurrentValue(QVariant::fromValue(*state_->locationId));
    connect(location_, &KitDropdown::activated, this, [this](const QVariant& value) {
        if (!value.isValid())
            return;
        chooseLocation(value.toLongLong());
    });
    choices->addWidget(location_, 1);
    shift_ = new KitDropdown(QStringLiteral("الشفت / الوردية"), head);
    shift_->setObjectName(QStringLiteral("AuditShift"));
    for (const Shift& s : kShifts)
        shift_->addEntry(QString::fromUtf8(s.label), QString::fromLatin1(s.value));
    shift_->setCurrentValue(state_->selectedShift);
    connect(shift_, &KitDropdown::activated, this,
            [this](const QVariant& value) { chooseShift(value.toString()); });
    choices->addWidget(shift_, 1);
    headColumn->addLayout(choices);
    column->addWidget(head);

    // Summary tiles over every item.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Hands back the value label, and the caption only where a pointer is given: just the
    // differences tile does so, because renderSummary rewrites its caption. The "0" stands until
    // the constructor ends with renderSummary.
    const auto tile = [&](const QString& label, const QColor& color, QLabel** value,
                          QLabel** caption) {
        auto* card = new GlassCard(body);
        card->setTint(KaveloraTheme::withOpacity(color, 0.08));
        QVBoxLayout* c = card->contentLayout();
        *value = textLabel(QStringLiteral("0"), card, true, 22);
        (*value)->setAlignment(Qt::AlignCenter);
        setTextColor(*value, color);
        c->addWidget(*value);
        QLabel* l = textLabel(label, card, false, 12);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        c->addWidget(l);
        if (caption)
            *caption = l;
        tiles->addWidget(card, 1);
    };
    tile(QStringLiteral("مطابق تماماً"), kGreen, &matchValue_, nullptr);
    tile(QStringLiteral("فوارق وعجز"), kRed, &differenceValue_, &differenceLabel_);
    tile(QStringLiteral("إجمالي الهدر"), kAmber, &wasteValue_, nullptr);
    matchValue_->setObjectName(QStringLiteral("AuditMatches"));
    differenceValue_->setObjectName(QStringLiteral("AuditDifferences"));
    differenceLabel_->setObjectName(QStringLiteral("AuditDifferencesLabel"));
    wasteValue_->setObjectName(QStringLiteral("AuditWaste"));
    // The tile keeps its amber tint; the figure takes the amber that reads on it.
    setTextColor(wasteValue_, themeFor(this).warningText);
    column->addLayout(tiles);

    search_ = new KitTextField({}, body);
    search_->setObjectName(QStringLiteral("AuditSearch"));
    search_->setHint(QStringLiteral("بحث في قائمة الجرد باسم المادة..."));
    search_->setLeadingIcon(QStringLiteral("search"));
    search_->lineEdit()->setClearButtonEnabled(true);
    connect(search_, &KitTextField::textChanged, this, &DailyAuditTabView::setSearchQuery);
    column->addWidget(search_);

    auto* chipRow = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    // The keys are compared with an item's category as they stand. An item of any other category
    // appears only under "all", whose count is the whole dashboard and does not follow the search.
    const QList<QPair<QString, QString>> filters = {
        {QStringLiteral("all"),
         QStringLiteral("الكل (") + ltr(dashboard_->items.size()) + QStringLiteral(")")},
        {QStringLiteral("food_raw"), auditCategoryLabel(QStringLiteral("food_raw"))},
        {QStringLiteral("prepared_food"), auditCategoryLabel(QStringLiteral("prepared_food"))},
        {QStringLiteral("packaging"), auditCategoryLabel(QStringLiteral("packaging"))},
    };
    for (const auto& [key, label] : filters) {
        auto* chip = new ChoiceChip(label, {}, chipRow);
        chip->setObjectName(QStringLiteral("AuditFilter_") + key);
        chip->setBoldWhenChecked(true);
        // Before C++20 a lambda cannot capture a structured binding, and the copy also lives on
        // after the local list of filters is gone.
        const QString value = key;
        connect(chip, &QAbstractButton::clicked, this, [this, value] { setCategoryFilter(value); });
        chipLayout->addWidget(chip);
        chips_.append({key, chip});
    }
    chipLayout->addStretch(1);
    column->addWidget(sidewaysRow(chipRow, body, 6));

    list_->setHeader(body);

    footer_ = new QWidget;
    footer_->setAutoFillBackground(false);
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    submit_ = new KitButton(QStringLiteral("اعتماد وحفظ الجرد اليومي"), ButtonVariant::Filled, {},
                            footer_);
    submit_->setObjectName(QStringLiteral("AuditSubmit"));
    submit_->setStyleSheet(
        QStringLiteral("KitButton { background-color: %1; color: white; border: "
                       "none; border-radius: 14px; padding: 12px; }"
                       "KitButton:disabled { background-color: %2; }")
            .arg(kPurple.name(), KaveloraTheme::withOpacity(kPurple, 0.45).name(QColor::HexArgb)));
    // submit() is a coroutine and a click handler cannot await it, so the task is handed to
    // fireAndForget.
    connect(submit_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "DailyAuditTabView", "submit"); });
    footerColumn->addWidget(submit_);
    list_->setFooter(footer_);

    // Three layers: items_ holds all the records, shown_ filters them, and list_ displays what
    // shown_ lets through. The item id is the key, so changed() and card() can find an item
    // without knowing its row.
    items_ = new KitRecordModel<CommissaryItem>(
        [](const CommissaryItem& item) { return QVariant::fromValue(item.id); }, this);
    items_->setRecords(
        QVector<CommissaryItem>(dashboard_->items.cbegin(), dashboard_->items.cend()));
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(items_);
    // `row` counts in items_, the source model. The predicate reads the category and search text
    // when it runs, so changing either field has no effect until refilter() is called.
    shown_->setPredicate([this](int row) {
        return auditItemPasses(items_->at(row), categoryFilter_, searchQuery_);
    });
    // The card factory holds the tab weakly and shares ownership of the state. A card's callback
    // that comes after the tab is gone finds self null and does nothing, while the state it wrote
    // to is still alive.
    const QPointer<DailyAuditTabView> self(this);
    list_->setCards(
        [self, state = state_](QWidget* parent) -> QWidget* {
            return new AuditItemCard(
                state,
                [self](qint64 id) {
                    if (self)
                        self->changed(id);
                },
                parent);
        },
        [this](QWidget* card, const QModelIndex& index) {
            // The list's index belongs to the filtered model, so it is taken back to a row of
            // items_ first. The cast holds because the factory above makes nothing but
            // AuditItemCards.
            static_cast<AuditItemCard*>(card)->bind(items_->at(kitSourceRow(index)));
        });
    desktop_ = CommissaryResponsive::isDesktop(this);
    list_->setColumnRule([this](int) { return desktop_ ? 2 : 1; });
    list_->setModel(shown_);

    renderChips();
    refilter();
    renderSummary();
    renderSubmit();
}

QList<AuditItemCard*> DailyAuditTabView::cards() const {
    QList<AuditItemCard*> cards;
    for (QWidget* card : list_->cards())
        cards.append(static_cast<AuditItemCard*>(card));
    return cards;
}

AuditItemCard* DailyAuditTabView::card(qint64 itemId) const {
    return static_cast<AuditItemCard*>(list_->cardForKey(QVariant::fromValue(itemId)));
}

void DailyAuditTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor asked before the tab was on screen, so the question is put again on show.
    // Comparing with desktop_ saves a new layout when the answer is the same.
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        relayout();
}

void DailyAuditTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        relayout();
}

void DailyAuditTabView::relayout() {
    // The column rule reads desktop_ and not the width it is given, so the flag must be set before
    // the list lays itself out.
    desktop_ = CommissaryResponsive::isDesktop(this);
    list_->relayoutNow();
}

void DailyAuditTabView::refilter() {
    // Comes first, because the footer's gap below depends on the row count after filtering.
    shown_->refilter();
    // With no card between them the controls and the button keep their gap.
    footer_->layout()->setContentsMargins(0, shown_->rowCount() > 0 ? 0 : 12, 0, 0);
    list_->relayoutNow();
}

// The item record holds no counts, so the update edits nothing; it is there to have the row
// treated as changed and its card bound again with the values now in the state. The value must
// already be stored when this is called.
void DailyAuditTabView::changed(qint64 itemId) {
    // Shown at once: the summary and the card answer the same tap.
    items_->update(items_->rowOfKey(kitKeyText(QVariant::fromValue(itemId))),
                   [](CommissaryItem&) {});
    list_->relayoutNow();
    renderSummary();
}

void DailyAuditTabView::renderSummary() {
    // Taken from the dashboard and not from shown_, which is why refilter() has no need to redraw
    // the summary.
    const AuditSummary summary = auditSummary(dashboard_->items, *state_);
    matchValue_->setText(QString::number(summary.matches));
    differenceValue_->setText(QString::number(summary.differences()));
    differenceLabel_->setText(summary.differenceLabel());
    wasteValue_->setText(commissaryQuantityText(summary.waste));
}

// Depends on submitting_ and the location, so it is called after a change of either: by
// chooseLocation and at both ends of submit().
void DailyAuditTabView::renderSubmit() {
    submit_->setBusy(submitting_);
    submit_->setText(submitting_ ? QString() : QStringLiteral("اعتماد وحفظ الجرد اليومي"));
    submit_->setEnabled(!submitting_ && state_->locationId.has_value());
}

void DailyAuditTabView::renderChips() {
    for (const auto& [key, chip] : chips_) {
        chip->setCheckable(true);
        chip->setChecked(key == categoryFilter_);
    }
}

void DailyAuditTabView::chooseLocation(std::optional<qint64> locationId) {
    if (!locationId)
        return;
    // The order matters: setLocation drops the counts of the old location, then noteBookStocks
    // remembers the stocks of the new one, which it reads through the state. Choosing the current
    // location again keeps its counts and only redraws.
    state_->setLocation(*locationId);
    state_->noteBookStocks(dashboard_->items);
    location_->setCurrentValue(QVariant::fromValue(*locationId));
    // Every item's book stock depends on the location, so all the rows count as changed, not just
    // those with an entry.
    items_->updateAll([](CommissaryItem&) { return true; });
    list_->relayoutNow();
    renderSummary();
    renderSubmit();
}

void DailyAuditTabView::chooseShift(const QString& shift) {
    state_->setShift(shift);
    // Shown from the state and not from the argument, since setShift replaces an empty key.
    shift_->setCurrentValue(state_->selectedShift);
}

void DailyAuditTabView::setSearchQuery(const QString& text) {
    // Ends the loop between field and method: setText below emits textChanged, which comes back
    // here with a text that is already stored. That is why searchQuery_ is set before the field.
    if (text == searchQuery_)
        return;
    searchQuery_ = text;
    if (search_->text() != text)
        search_->setText(text);
    refilter();
}

void DailyAuditTabView::setCategoryFilter(const QString& key) {
    categoryFilter_ = key;
    // A click can toggle a checkable chip by itself, so every chip is set again from the key,
    // which leaves only the chosen one checked.
    renderChips();
    refilter();
}

void DailyAuditTabView::setCounted(qint64 itemId, double value) {
    // Stored first and announced second, as the steppers in a card do, because changed() reads the
    // state back.
    state_->setCounted(itemId, value);
    changed(itemId);
}

void DailyAuditTabView::setWaste(qint64 itemId, double value) {
    state_->setWaste(itemId, value);
    changed(itemId);
}

void DailyAuditTabView::matchAllWithSystem() {
    // Goes over the whole dashboard, so items hidden by the search or the category are matched
    // too. Counts already typed are overwritten, while waste and reasons stay.
    for (const CommissaryItem& item : dashboard_->items)
        state_->setCounted(item.id, auditBookStock(item, *state_));
    // One update covers all the rows; calling changed() for each item would lay out the list and
    // redo the summary every time.
    items_->updateAll([](CommissaryItem&) { return true; });
    list_->relayoutNow();
    renderSummary();
    showSnackBar(this, QStringLiteral("تمت مطابقة كافة الأرصدة مع المخزون الدفتري المسجل ✓"),
                 SnackBarDuration::Medium);
}

QCoro::Task<> DailyAuditTabView::submit() {
    // submitting_ stops a second call while the first still waits, whichever way it was started;
    // the button being disabled covers presses only.
    if (submitting_ || !state_->locationId || !onSubmit_)
        co_return;
    const QPointer<DailyAuditTabView> self(this);
    submitting_ = true;
    renderSubmit();
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    // The date is the local calendar day: 22:30 UTC on the 1st is 01:30 on the 2nd at UTC+3, so
    // the form carries the 2nd. The form is built before the wait, so edits made while the request
    // runs are not part of it.
    Json form = buildDailyAuditForm(dashboard_->items, *state_, now.toLocalTime().date());
    // Copied into the coroutine's own frame, because onSubmit_ goes with the tab, and a handler
    // destroyed during the wait would lose whatever it captured.
    const SubmitHandler handler = onSubmit_;
    co_await handler(std::move(form));
    // The tab can be destroyed during the wait, so after it members are touched only through self,
    // once it is known not to be null.
    if (!self)
        co_return;
    self->submitting_ = false;
    self->renderSubmit();
    // Emitted last, so a listener finds the button ready again and may even delete the tab. It
    // says that the handler has finished, not that the audit was accepted.
    Q_EMIT self->submitEnded();
}
