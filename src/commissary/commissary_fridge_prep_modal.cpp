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

QWidget* labelled(QLabel* caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption->setParent(box);
    column->addWidget(caption);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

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
    : QWidget(parent)
    , locations_(std::move(locations))
    , rules_(std::move(rules))
    , onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("CommissaryFridgePrepModal"));
    setLayoutDirection(Qt::RightToLeft);
    const auto kitchen =
        std::find_if(locations_.begin(), locations_.end(), [](const CommissaryLocation& l) {
            return l.type == QLatin1String("commissary");
        });
    if (kitchen != locations_.end())
        locationId_ = kitchen->id;
    else if (!locations_.isEmpty())
        locationId_ = locations_.first().id;
    if (!rules_.isEmpty())
        ruleId_ = rules_.first().id;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("kitchen"), themeFor(this).primary, 24,
                                  layoutDirection(), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(
        commissarySheet::title(QStringLiteral("حفظ تجهيز مسبق بالثلاجة (عهدة لبكرة)"), 18, this),
        1);
    close_ = commissarySheet::closeButton(
        this, QStringLiteral("FridgePrepClose"), [this] { return saving_; }, {});
    header->addWidget(close_);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* locationList = new KitDropdown({}, this);
    location_ = locationList->comboBox();
    location_->setObjectName(QStringLiteral("FridgePrepLocation"));
    for (const CommissaryLocation& location : locations_)
        location_->addItem(location.displayName(), location.id);
    location_->setCurrentIndex(std::max(0, int(location_->findData(locationId_))));
    connect(location_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < locations_.size())
            locationId_ = locations_[index].id;
    });
    column->addWidget(labelled(
        commissarySheet::caption(QStringLiteral("بيت التجهيز / الثلاجة"), this), locationList, this));

    auto* ruleList = new KitDropdown({}, this);
    rule_ = ruleList->comboBox();
    rule_->setObjectName(QStringLiteral("FridgePrepRule"));
    rule_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rule_->setMinimumContentsLength(10);
    for (const CommissaryConversionRule& rule : rules_)
        rule_->addItem(rule.preparedItemName + QStringLiteral(" (من ") + rule.rawItemName +
                           QStringLiteral(")"),
                       rule.id);
    connect(rule_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < rules_.size())
            ruleId_ = rules_[index].id;
        redraw();
    });
    column->addWidget(labelled(
        commissarySheet::caption(QStringLiteral("المعادلة / الصنف المجهّز"), this), ruleList, this));

    quantityCaption_ = commissarySheet::caption({}, this);
    preparedQty_ = commissarySheet::numberField(QStringLiteral("80"), this);
    preparedQty_->setObjectName(QStringLiteral("FridgePrepQuantity"));
    connect(preparedQty_, &QLineEdit::textChanged, this, [this] { redraw(); });
    column->addWidget(labelled(quantityCaption_, preparedQty_, this));
    opened_ = commissarySheet::numberField({}, this);
    opened_->setObjectName(QStringLiteral("FridgePrepOpenedCartons"));
    column->addWidget(
        labelled(commissarySheet::caption(
                     QStringLiteral("كراتين خام مفتوحة فعلياً (اختياري - لكشف أي عجز)"), this),
                 opened_, this));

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

    const commissarySheet::SheetFooter footer = commissarySheet::footer(
        this, column, QStringLiteral("FridgePrep"), QStringLiteral("حفظ في رصيد الثلاجة"), QStringLiteral("kitchen"),
        [this] { fireAndForget(submit(), "CommissaryFridgePrepModal", "submit"); });
    errorLabel_ = footer.error;
    submit_ = footer.submit;
    column->addStretch(1);
    redraw();
}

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
    const double draw = rule.preparedQty > 0 ? q * (rule.rawQty / rule.preparedQty) : 0;
    return QStringLiteral("سيُخصم من الخام تلقائياً: ") + QString::number(draw, 'f', 2) +
           QStringLiteral(" ") + rawUnitWord(rule.rawUnitMode) +
           QStringLiteral(" وتُضاف الكمية بعُهدة الثلاجة.");
}

void CommissaryFridgePrepModal::redraw() {
    quantityCaption_->setText(QStringLiteral("الكمية المحفوظة بالثلاجة (") +
                              activeRule().preparedUnitLabel() + QStringLiteral(")"));
    estimate_->setText(estimateText());
}

void CommissaryFridgePrepModal::setSaving(bool saving) {
    saving_ = saving;
    close_->setEnabled(!saving);
    location_->setEnabled(!saving);
    rule_->setEnabled(!saving);
    submit_->setEnabled(!saving);
    submit_->setText(saving ? QStringLiteral("جاري الحفظ...")
                            : QStringLiteral("حفظ في رصيد الثلاجة"));
    if (CommissaryModal* modal = CommissaryModal::of(this))
        modal->setDismissible(!saving);
}

void CommissaryFridgePrepModal::setError(std::optional<QString> error) {
    error_ = std::move(error);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<> CommissaryFridgePrepModal::submit() {
    if (saving_)
        co_return;
    const double q = parsePrepNumber(preparedQty_->text()).value_or(0);
    if (q <= 0) {
        setError(QStringLiteral("أدخل الكمية المجهزة المحفوظة بالثلاجة."));
        co_return;
    }
    // Cartons typed in a form that cannot be read would silently hide a shortage check.
    const QString openedText = opened_->text().trimmed();
    const std::optional<double> opened = parsePrepNumber(openedText);
    const bool openedInvalid = !openedText.isEmpty() && (!opened || *opened < 0);
    setFieldError(opened_, openedInvalid);
    if (openedInvalid) {
        setError(commissaryInvalidNumberText());
        co_return;
    }
    setSaving(true);
    setError(std::nullopt);
    Json body = Json::object();
    body["location_id"] = locationId_;
    body["conversion_rule_id"] = ruleId_;
    body["prepared_qty"] = q;
    if (opened && *opened > 0)
        body["opened_raw_cartons"] = *opened;

    co_await commissarySubmitSheet(
        this, onSubmit_, std::move(body), [this] { commissaryCloseStoredSheet(this); },
        [this](const QString& failure) {
            setSaving(false);
            setError(QStringLiteral("تعذر الحفظ بالثلاجة: ") + failure);
        });
}
