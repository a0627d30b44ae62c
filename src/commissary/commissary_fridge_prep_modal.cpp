/*
 * Lets a kitchen record goods prepared ahead and stored in its fridge, showing how much raw stock
 * the chosen rule will use. The constructor builds the form, and its signal handlers keep the
 * chosen location and rule ids in step with the pickers. A change of rule or quantity leads to
 * redraw(), which rebuilds the caption and the estimate from the active rule. submit() checks the
 * typed numbers, builds the request from the same ids and hands it to the base sheet's send(). The
 * estimate is for display only: the request carries the prepared quantity, not the computed draw.
 */
#include "commissary/commissary_fridge_prep_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/prep_line_draft.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "shared/async.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A mode other than "kg" and "carton", an empty one included, gets the wording for pieces.
QString rawUnitWord(const QString& mode) {
    if (mode == QLatin1String("kg"))
        return QStringLiteral("كغ خام");
    if (mode == QLatin1String("carton"))
        return QStringLiteral("كارتون خام");
    return QStringLiteral("قطعة خام");
}

} // namespace

CommissaryFridgePrepModal::CommissaryFridgePrepModal(QList<CommissaryLocation> locations,
                                                     QList<CommissaryConversionRule> rules,
                                                     Submit onSubmit, QWidget* parent)
    : CommissaryEntrySheet(QStringLiteral("CommissaryFridgePrepModal"), std::move(onSubmit), parent)
    , locations_(std::move(locations))
    , rules_(std::move(rules)) {
    // Both ids get their starting values before the form is built, as the location picker takes
    // locationId_ as its selection and the closing redraw() looks up ruleId_.
    locationId_ = commissarySheet::firstKitchenId(locations_);
    if (!rules_.isEmpty())
        ruleId_ = rules_.first().id;

    QVBoxLayout* column = this->column();
    addHead(QStringLiteral("FridgePrep"), QStringLiteral("حفظ تجهيز مسبق بالثلاجة (عهدة لبكرة)"),
            QStringLiteral("kitchen"));
    column->addWidget(commissarySheet::divider(this));

    // submit() reads locationId_ and not the combo box, so this callback has to store the choice.
    // It needs no redraw(), as neither the caption nor the estimate depends on the location.
    KitDropdown* locationList = commissarySheet::locationPicker(
        locations_, locationId_, QStringLiteral("FridgePrepLocation"), this,
        [this](qint64 id) { locationId_ = id; });
    location_ = locationList->comboBox();
    column->addWidget(
        commissarySheet::captioned(QStringLiteral("بيت التجهيز / الثلاجة"), locationList, this));

    auto* ruleList = new KitDropdown({}, this);
    rule_ = ruleList->comboBox();
    rule_->setObjectName(QStringLiteral("FridgePrepRule"));
    rule_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rule_->setMinimumContentsLength(10);
    // Rules are added in the order of rules_, so a combo box index is also an index into rules_.
    // The handler below relies on that; sorting or filtering the box would break it.
    for (const CommissaryConversionRule& rule : rules_)
        rule_->addItem(rule.preparedItemName + QStringLiteral(" (من ") + rule.rawItemName +
                           QStringLiteral(")"),
                       rule.id);
    // Connected only after the box is filled: adding the first item moves the current index from
    // -1 to 0, and the handler would then call redraw() before the caption, quantity field and
    // estimate label exist.
    connect(rule_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected; ruleId_ then keeps its last value.
        if (index >= 0 && index < rules_.size())
            ruleId_ = rules_[index].id;
        redraw();
    });
    column->addWidget(
        commissarySheet::captioned(QStringLiteral("المعادلة / الصنف المجهّز"), ruleList, this));

    // Created empty because its text names the active rule's unit; redraw() fills it in.
    quantityCaption_ = commissarySheet::caption({}, this);
    preparedQty_ = commissarySheet::numberField(QStringLiteral("80"), this);
    preparedQty_->setObjectName(QStringLiteral("FridgePrepQuantity"));
    connect(preparedQty_, &QLineEdit::textChanged, this, [this] { redraw(); });
    column->addWidget(commissarySheet::captioned(quantityCaption_, preparedQty_, this));
    // No redraw() is tied to this field, as the opened cartons do not enter the estimate. They are
    // read only in submit().
    opened_ = commissarySheet::numberField({}, this);
    opened_->setObjectName(QStringLiteral("FridgePrepOpenedCartons"));
    column->addWidget(commissarySheet::captioned(
        QStringLiteral("كراتين خام مفتوحة فعلياً (اختياري - لكشف أي عجز)"), opened_, this));

    estimate_ = new QLabel(this);
    estimate_->setObjectName(QStringLiteral("FridgePrepEstimate"));
    estimate_->setTextFormat(Qt::PlainText);
    estimate_->setWordWrap(true);
    estimate_->setContentsMargins(10, 8, 10, 8);
    estimate_->setStyleSheet(QStringLiteral("QLabel { background: rgba(33,150,243,0.10); "
                                            "border: 1px solid rgba(33,150,243,0.35); "
                                            "border-radius: 10px; }"));
    alignToReading(estimate_);
    column->addWidget(estimate_);

    // A click handler cannot await the coroutine, so the task is handed to fireAndForget().
    addFooter(QStringLiteral("FridgePrep"), QStringLiteral("حفظ في رصيد الثلاجة"),
              QStringLiteral("kitchen"),
              [this] { fireAndForget(submit(), "CommissaryFridgePrepModal", "submit"); });
    column->addStretch(1);
    // Runs last because it reads the quantity field and writes to the caption and the estimate
    // label.
    redraw();
}

// Looks the rule up by ruleId_, falls back to the first rule when the id matches none, and to a
// default-constructed rule when the list is empty, so callers need no null check.
CommissaryConversionRule CommissaryFridgePrepModal::activeRule() const {
    const auto it =
        std::find_if(rules_.begin(), rules_.end(),
                     [this](const CommissaryConversionRule& r) { return r.id == ruleId_; });
    if (it != rules_.end())
        return *it;
    return rules_.isEmpty() ? CommissaryConversionRule{} : rules_.first();
}

QString CommissaryFridgePrepModal::estimateText() const {
    const CommissaryConversionRule rule = activeRule();
    const double q = parsePrepNumber(preparedQty_->text()).value_or(0);
    // The rule's ratio scaled to the typed quantity: with rawQty 2 and preparedQty 50, typing 80
    // gives 80 * (2 / 50) = 3.2, shown as "3.20". Empty or unreadable text counts as 0, and a rule
    // without a positive preparedQty shows 0 instead of dividing by zero.
    const double draw = rule.preparedQty > 0 ? q * (rule.rawQty / rule.preparedQty) : 0;
    return QStringLiteral("سيُخصم من الخام تلقائياً: ") +
           commissarySheet::ltr(QString::number(draw, 'f', 2)) + QStringLiteral(" ") +
           rawUnitWord(rule.rawUnitMode) + QStringLiteral(" وتُضاف الكمية بعُهدة الثلاجة.");
}

void CommissaryFridgePrepModal::redraw() {
    quantityCaption_->setText(QStringLiteral("الكمية المحفوظة بالثلاجة (") +
                              activeRule().preparedUnitLabel() + QStringLiteral(")"));
    estimate_->setText(estimateText());
}

void CommissaryFridgePrepModal::enableEntries(bool enabled) {
    location_->setEnabled(enabled);
    rule_->setEnabled(enabled);
}

QCoro::Task<> CommissaryFridgePrepModal::submit() {
    // A second press while a save is running ends here, so the same preparation is not sent twice.
    if (isSaving())
        co_return;
    // Empty and unreadable text both become 0 and so get the same message as a zero or negative
    // quantity.
    const double q = parsePrepNumber(preparedQty_->text()).value_or(0);
    if (q <= 0) {
        setError(QStringLiteral("أدخل الكمية المجهزة المحفوظة بالثلاجة."));
        co_return;
    }
    // Cartons typed in a form that cannot be read would silently hide a shortage check.
    if (markUnreadable(opened_)) {
        setError(commissaryInvalidNumberText());
        co_return;
    }
    const std::optional<double> opened = parsePrepNumber(opened_->text());
    Json body = Json::object();
    body["location_id"] = locationId_;
    body["conversion_rule_id"] = ruleId_;
    body["prepared_qty"] = q;
    // The key is present only for a count above 0; an empty field, 0 or a negative number leaves
    // it out of the request.
    if (opened && *opened > 0)
        body["opened_raw_cartons"] = *opened;

    co_await send(std::move(body), QStringLiteral("تعذر الحفظ بالثلاجة: "));
}
