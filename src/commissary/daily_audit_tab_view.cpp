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
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "shared/async.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
const QColor kBlue = QColor::fromRgba(0xFF3B82F6);
const QColor kAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kPurple = QColor::fromRgba(0xFF8B5CF6);

struct Shift {
    const char* value;
    const char* label;
};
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

double differenceOf(const CommissaryItem& item, const DailyAuditState& state) {
    return auditCountedQuantity(item, state) - auditBookStock(item, state);
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

} // namespace

void DailyAuditState::clearCounts() {
    countedQuantities.clear();
    wasteQuantities.clear();
    varianceReasons.clear();
}

AuditStatus auditStatusOf(double difference) {
    if (difference == 0 || std::abs(difference) < 0.001)
        return AuditStatus::Match;
    return difference > 0 ? AuditStatus::Surplus : AuditStatus::Shortage;
}

double auditBookStock(const CommissaryItem& item, const DailyAuditState& state) {
    return item.baseStockAt(state.locationId);
}

double auditCountedQuantity(const CommissaryItem& item, const DailyAuditState& state) {
    const auto it = state.countedQuantities.constFind(item.id);
    return it == state.countedQuantities.constEnd() ? auditBookStock(item, state) : *it;
}

QString AuditSummary::differenceLabel() const {
    if (surpluses < 1)
        return QStringLiteral("فوارق وعجز");
    return QStringLiteral("فوارق (") + QString::number(shortages) + QStringLiteral(" نقص / +") +
           QString::number(surpluses) + QStringLiteral(")");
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
    for (const CommissaryItem& item : items) {
        Json line = Json::object();
        line["item_id"] = item.id;
        line["actual_closing_base"] = auditCountedQuantity(item, state);
        line["waste_recorded_base"] = state.wasteQuantities.value(item.id, 0.0);
        const auto reason = state.varianceReasons.constFind(item.id);
        if (reason == state.varianceReasons.constEnd())
            line["variance_reason"] = nullptr;
        else
            line["variance_reason"] = reason->toStdString();
        lines.push_back(std::move(line));
    }
    Json form = Json::object();
    form["location_id"] = state.locationId.value_or(0);
    form["audit_date"] = auditDate.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    form["shift"] = state.selectedShift.toStdString();
    form["items"] = std::move(lines);
    return form;
}

AuditItemCard::AuditItemCard(CommissaryItem item, std::shared_ptr<DailyAuditState> state,
                             std::function<void()> onChanged, QWidget* parent)
    : QFrame(parent)
    , item_(std::move(item))
    , state_(std::move(state))
    , onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("AuditItemCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(textLabel(item_.name, this, true, 15));
    auto* meta = textLabel(auditCategoryLabel(item_.category) + QStringLiteral(" • الوحدة: ") +
                               item_.baseUnit,
                           this, false, 12);
    meta->setProperty("kitRole", QStringLiteral("muted"));
    names->addWidget(meta);
    head->addLayout(names, 1);
    match_ = new KitButton(QStringLiteral("مطابقة"), ButtonVariant::Outlined, {}, this);
    match_->setObjectName(QStringLiteral("AuditItemMatch"));
    connect(match_, &QPushButton::clicked, this, [this] {
        state_->countedQuantities[item_.id] = auditBookStock(item_, *state_);
        onChanged_();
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

    auto* steppers = new QHBoxLayout;
    steppers->setSpacing(10);
    const qint64 id = item_.id;
    counted_ = new QuantityStepper(
        0,
        [this, id](double value) {
            state_->countedQuantities[id] = value;
            onChanged_();
        },
        0, 1, item_.baseUnit,
        QStringLiteral("العد الفعلي (") + item_.baseUnit + QStringLiteral(")"),
        themeFor(this).primary, this);
    counted_->setObjectName(QStringLiteral("AuditItemCount"));
    steppers->addWidget(counted_, 1);
    waste_ = new QuantityStepper(
        0,
        [this, id](double value) {
            state_->wasteQuantities[id] = value;
            onChanged_();
        },
        0, 1, item_.baseUnit,
        QStringLiteral("الهدر / التالف (") + item_.baseUnit + QStringLiteral(")"), kAmber, this);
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

    reason_ = new KitTextField(QStringLiteral("سبب الفارق أو العجز (اختياري)"), this);
    reason_->setObjectName(QStringLiteral("AuditItemReason"));
    reason_->setText(state_->varianceReasons.value(id));
    // Stored as typed, without redrawing the card under the cursor.
    connect(reason_, &KitTextField::textChanged, this, [this, id](const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            state_->varianceReasons.remove(id);
        else
            state_->varianceReasons[id] = trimmed;
    });
    column->addWidget(reason_);
    refresh();
}

AuditStatus AuditItemCard::status() const {
    return auditStatusOf(differenceOf(item_, *state_));
}

void AuditItemCard::refresh() {
    const double bookStock = auditBookStock(item_, *state_);
    const double difference = differenceOf(item_, *state_);
    book_->setText(commissaryQuantityText(bookStock) + QStringLiteral(" ") + item_.baseUnit);
    counted_->setValue(auditCountedQuantity(item_, *state_));
    waste_->setValue(state_->wasteQuantities.value(item_.id, 0));
    const AuditStatus now = status();
    QColor color;
    switch (now) {
    case AuditStatus::Match:
        color = kGreen;
        setIcon(statusIcon_, QStringLiteral("check_circle"), color, 18);
        statusText_->setText(QStringLiteral("مطابق تماماً للرصيد الدفتري ✓"));
        break;
    case AuditStatus::Surplus:
        color = kBlue;
        setIcon(statusIcon_, QStringLiteral("info"), color, 18);
        statusText_->setText(QStringLiteral("زيادة غير مسجلة: +") + oneDecimal(difference) +
                             QStringLiteral(" ") + item_.baseUnit);
        break;
    case AuditStatus::Shortage:
        color = kRed;
        setIcon(statusIcon_, QStringLiteral("error"), color, 18);
        statusText_->setText(QStringLiteral("عجز مسجل: ") + oneDecimal(difference) +
                             QStringLiteral(" ") + item_.baseUnit);
        break;
    }
    setTextColor(statusText_, color);
    const bool differs = now != AuditStatus::Match;
    reason_->setVisible(differs);
    setProperty("hasDifference", differs);
    const KaveloraTheme& theme = themeFor(this);
    const QColor frame = differs ? kRed : theme.cardBorder;
    const QColor fill =
        differs ? QColor::fromRgba(theme.dark() ? 0xFF2E2028 : 0xFFFFF1F2) : theme.card;
    setStyleSheet(QStringLiteral("AuditItemCard { background: %1; border: 1px solid %2; "
                                 "border-radius: 16px; }")
                      .arg(fill.name(QColor::HexArgb), frame.name(QColor::HexArgb)));
}

DailyAuditTabView::DailyAuditTabView(std::optional<CommissaryDashboardData> dashboard,
                                     SubmitHandler onSubmit, std::shared_ptr<DailyAuditState> state,
                                     CommissaryClock clock, QWidget* parent)
    : QWidget(parent)
    , dashboard_(std::move(dashboard))
    , onSubmit_(std::move(onSubmit))
    , state_(state ? std::move(state) : std::make_shared<DailyAuditState>())
    , clock_(std::move(clock)) {
    setObjectName(QStringLiteral("CommissaryAuditTab"));
    if (!dashboard_)
        dashboard_ = CommissaryDashboardData{};
    const QList<CommissaryLocation>& locations = dashboard_->locations;
    // A count kept from before belongs to its location: gone with it from the dashboard.
    if (state_->locationId) {
        bool held = false;
        for (const CommissaryLocation& l : locations)
            held = held || l.id == *state_->locationId;
        if (!held) {
            state_->locationId.reset();
            state_->clearCounts();
        }
    }
    if (!state_->locationId && !locations.isEmpty())
        state_->locationId = locations.first().id;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("AuditScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 16);
    column->setSpacing(12);
    scroll->setWidget(body);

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
    column->addLayout(tiles);

    search_ = new KitTextField({}, body);
    search_->setObjectName(QStringLiteral("AuditSearch"));
    search_->setHint(QStringLiteral("بحث في قائمة الجرد باسم المادة..."));
    search_->setLeadingIcon(QStringLiteral("search"));
    search_->lineEdit()->setClearButtonEnabled(true);
    connect(search_, &KitTextField::textChanged, this, &DailyAuditTabView::setSearchQuery);
    column->addWidget(search_);

    auto* chipScroll = new QScrollArea(body);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setAttribute(Qt::WA_TranslucentBackground);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    const QList<QPair<QString, QString>> filters = {
        {QStringLiteral("all"), QStringLiteral("الكل (") +
                                    QString::number(dashboard_->items.size()) +
                                    QStringLiteral(")")},
        {QStringLiteral("food_raw"), auditCategoryLabel(QStringLiteral("food_raw"))},
        {QStringLiteral("prepared_food"), auditCategoryLabel(QStringLiteral("prepared_food"))},
        {QStringLiteral("packaging"), auditCategoryLabel(QStringLiteral("packaging"))},
    };
    for (const auto& [key, label] : filters) {
        auto* chip = new ChoiceChip(label, {}, chipRow);
        chip->setObjectName(QStringLiteral("AuditFilter_") + key);
        chip->setBoldWhenChecked(true);
        const QString value = key;
        connect(chip, &QAbstractButton::clicked, this, [this, value] { setCategoryFilter(value); });
        chipLayout->addWidget(chip);
        chips_.append({key, chip});
    }
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow);
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 6);
    column->addWidget(chipScroll);

    cardsHost_ = new QWidget(body);
    cardsHost_->setAutoFillBackground(false);
    cardsGrid_ = new QGridLayout(cardsHost_);
    cardsGrid_->setContentsMargins(0, 0, 0, 0);
    cardsGrid_->setSpacing(12);
    column->addWidget(cardsHost_);

    submit_ =
        new KitButton(QStringLiteral("اعتماد وحفظ الجرد اليومي"), ButtonVariant::Filled, {}, body);
    submit_->setObjectName(QStringLiteral("AuditSubmit"));
    submit_->setStyleSheet(
        QStringLiteral("KitButton { background-color: %1; color: white; border: "
                       "none; border-radius: 14px; padding: 12px; }"
                       "KitButton:disabled { background-color: %2; }")
            .arg(kPurple.name(), KaveloraTheme::withOpacity(kPurple, 0.45).name(QColor::HexArgb)));
    connect(submit_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "DailyAuditTabView", "submit"); });
    column->addWidget(submit_);
    column->addStretch(1);

    renderChips();
    rebuildCards();
    renderSummary();
    renderSubmit();
}

AuditItemCard* DailyAuditTabView::card(qint64 itemId) const {
    for (AuditItemCard* c : cards_)
        if (c->item().id == itemId)
            return c;
    return nullptr;
}

void DailyAuditTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuildCards();
}

void DailyAuditTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuildCards();
}

void DailyAuditTabView::rebuildCards() {
    desktop_ = CommissaryResponsive::isDesktop(this);
    for (AuditItemCard* c : cards_) {
        cardsGrid_->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    cards_.clear();
    const QPointer<DailyAuditTabView> self(this);
    int n = 0;
    for (const CommissaryItem& item : dashboard_->items) {
        if (!auditItemPasses(item, categoryFilter_, searchQuery_))
            continue;
        const qint64 id = item.id;
        auto* c = new AuditItemCard(
            item, state_,
            [self, id] {
                if (self)
                    self->changed(id);
            },
            cardsHost_);
        if (desktop_)
            cardsGrid_->addWidget(c, n / 2, n % 2);
        else
            cardsGrid_->addWidget(c, n, 0);
        c->show();
        cards_.append(c);
        ++n;
    }
    for (int col = 0; col < 2; ++col)
        cardsGrid_->setColumnStretch(col, desktop_ && col < 2 ? 1 : 0);
}

void DailyAuditTabView::changed(qint64 itemId) {
    if (AuditItemCard* c = card(itemId))
        c->refresh();
    renderSummary();
}

void DailyAuditTabView::renderSummary() {
    const AuditSummary summary = auditSummary(dashboard_->items, *state_);
    matchValue_->setText(QString::number(summary.matches));
    differenceValue_->setText(QString::number(summary.differences()));
    differenceLabel_->setText(summary.differenceLabel());
    wasteValue_->setText(commissaryQuantityText(summary.waste));
}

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
    if (state_->locationId != locationId)
        state_->clearCounts();
    state_->locationId = locationId;
    location_->setCurrentValue(QVariant::fromValue(*locationId));
    rebuildCards();
    renderSummary();
    renderSubmit();
}

void DailyAuditTabView::chooseShift(const QString& shift) {
    state_->selectedShift = shift.isEmpty() ? QStringLiteral("full_day") : shift;
    shift_->setCurrentValue(state_->selectedShift);
}

void DailyAuditTabView::setSearchQuery(const QString& text) {
    if (text == searchQuery_)
        return;
    searchQuery_ = text;
    if (search_->text() != text)
        search_->setText(text);
    rebuildCards();
}

void DailyAuditTabView::setCategoryFilter(const QString& key) {
    categoryFilter_ = key;
    renderChips();
    rebuildCards();
}

void DailyAuditTabView::setCounted(qint64 itemId, double value) {
    state_->countedQuantities[itemId] = value;
    changed(itemId);
}

void DailyAuditTabView::setWaste(qint64 itemId, double value) {
    state_->wasteQuantities[itemId] = value;
    changed(itemId);
}

void DailyAuditTabView::matchAllWithSystem() {
    for (const CommissaryItem& item : dashboard_->items)
        state_->countedQuantities[item.id] = auditBookStock(item, *state_);
    for (AuditItemCard* c : cards_)
        c->refresh();
    renderSummary();
    showSnackBar(this, QStringLiteral("تمت مطابقة كافة الأرصدة مع المخزون الدفتري المسجل ✓"),
                 SnackBarDuration::Medium);
}

QCoro::Task<> DailyAuditTabView::submit() {
    if (submitting_ || !state_->locationId || !onSubmit_)
        co_return;
    const QPointer<DailyAuditTabView> self(this);
    submitting_ = true;
    renderSubmit();
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    Json form = buildDailyAuditForm(dashboard_->items, *state_, now.toLocalTime().date());
    const SubmitHandler handler = onSubmit_;
    co_await handler(std::move(form));
    if (!self)
        co_return;
    self->submitting_ = false;
    self->renderSubmit();
    Q_EMIT self->submitEnded();
}
