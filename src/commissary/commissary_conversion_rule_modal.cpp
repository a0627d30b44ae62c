#include "commissary/commissary_conversion_rule_modal.h"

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

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(commissarySheet::caption(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// A rule's number: the trimmed text as a real number, 0 when it is not one.
double ruleNumber(const QString& text) {
    return parsePrepNumber(text).value_or(0);
}

} // namespace

CommissaryConversionRuleModal::CommissaryConversionRuleModal(QList<CommissaryItem> items,
                                                             Submit onSubmit, QWidget* parent)
    : QWidget(parent)
    , items_(std::move(items))
    , onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("CommissaryConversionRuleModal"));
    setLayoutDirection(Qt::RightToLeft);
    if (!items_.isEmpty()) {
        const auto raw = std::find_if(items_.begin(), items_.end(), [](const CommissaryItem& i) {
            return i.category == QLatin1String("food_raw");
        });
        rawItemId_ = raw != items_.end() ? raw->id : items_.first().id;
        auto prepared = std::find_if(items_.begin(), items_.end(), [this](const CommissaryItem& i) {
            return i.category == QLatin1String("prepared_food") && i.id != rawItemId_;
        });
        if (prepared == items_.end())
            prepared = std::find_if(items_.begin(), items_.end(),
                                    [this](const CommissaryItem& i) { return i.id != rawItemId_; });
        preparedItemId_ = prepared != items_.end() ? prepared->id : items_.first().id;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("auto_fix_high"), themeFor(this).primary, 24,
                                  layoutDirection(), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(commissarySheet::title(
                          QStringLiteral("معادلة تحويل ذكية (ربط التجهيز بالتوريد)"), 18, this),
                      1);
    close_ = commissarySheet::closeButton(
        this, QStringLiteral("ConversionRuleClose"), [this] { return saving_; }, {});
    header->addWidget(close_);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* rawItemList = new KitDropdown({}, this);
    rawItem_ = rawItemList->comboBox();
    rawItem_->setObjectName(QStringLiteral("ConversionRuleRawItem"));
    auto* preparedItemList = new KitDropdown({}, this);
    preparedItem_ = preparedItemList->comboBox();
    preparedItem_->setObjectName(QStringLiteral("ConversionRulePreparedItem"));
    for (const CommissaryItem& item : items_) {
        const QString brand = item.brandName.value_or(QString());
        rawItem_->addItem(brand.isEmpty()
                              ? item.name
                              : item.name + QStringLiteral(" (") + brand + QStringLiteral(")"),
                          item.id);
        preparedItem_->addItem(item.name, item.id);
    }
    for (QComboBox* box : {rawItem_, preparedItem_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(10);
    }
    rawItem_->setCurrentIndex(std::max(0, int(rawItem_->findData(rawItemId_))));
    preparedItem_->setCurrentIndex(std::max(0, int(preparedItem_->findData(preparedItemId_))));
    connect(rawItem_, &QComboBox::currentIndexChanged, this, [this] {
        if (rawItem_->currentIndex() >= 0)
            rawItemId_ = rawItem_->currentData().toLongLong();
    });
    connect(preparedItem_, &QComboBox::currentIndexChanged, this, [this] {
        if (preparedItem_->currentIndex() >= 0)
            preparedItemId_ = preparedItem_->currentData().toLongLong();
    });

    auto* rawUnitList = new KitDropdown({}, this);
    rawUnit_ = rawUnitList->comboBox();
    rawUnit_->setObjectName(QStringLiteral("ConversionRuleRawUnit"));
    rawUnit_->addItem(QStringLiteral("قطعة / دجاجة كاملة"), QStringLiteral("piece"));
    rawUnit_->addItem(QStringLiteral("كيلوغرام (كغ)"), QStringLiteral("kg"));
    rawUnit_->addItem(QStringLiteral("كارتون كامل"), QStringLiteral("carton"));
    auto* preparedUnitList = new KitDropdown({}, this);
    preparedUnit_ = preparedUnitList->comboBox();
    preparedUnit_->setObjectName(QStringLiteral("ConversionRulePreparedUnit"));
    preparedUnit_->addItem(QStringLiteral("قطعة / وجبة مجهزة"), QStringLiteral("piece"));
    preparedUnit_->addItem(QStringLiteral("كيلوغرام (كغ) مجهز"), QStringLiteral("kg"));
    connect(rawUnit_, &QComboBox::currentIndexChanged, this, [this] {
        rawUnitMode_ = rawUnit_->currentIndex() >= 0 ? rawUnit_->currentData().toString()
                                                     : QStringLiteral("piece");
    });
    connect(preparedUnit_, &QComboBox::currentIndexChanged, this, [this] {
        preparedUnitMode_ = preparedUnit_->currentIndex() >= 0
                                ? preparedUnit_->currentData().toString()
                                : QStringLiteral("piece");
    });

    rawQty_ = commissarySheet::numberField(QStringLiteral("1"), this);
    rawQty_->setObjectName(QStringLiteral("ConversionRuleRawQty"));
    preparedQty_ = commissarySheet::numberField(QStringLiteral("8"), this);
    preparedQty_->setObjectName(QStringLiteral("ConversionRulePreparedQty"));
    tolerance_ = commissarySheet::numberField(QStringLiteral("5"), this);
    tolerance_->setObjectName(QStringLiteral("ConversionRuleTolerance"));

    column->addWidget(
        labelled(QStringLiteral("المادة الخام والشركة (مثلاً: دجاج ساديا خام)"), rawItemList, this));
    auto* rawRow = new QHBoxLayout;
    rawRow->addWidget(labelled(QStringLiteral("الكمية الخام"), rawQty_, this), 1);
    rawRow->addWidget(labelled(QStringLiteral("وحدة الخام"), rawUnitList, this), 2);
    column->addLayout(rawRow);
    column->addWidget(
        labelled(QStringLiteral("الصنف المجهّز الناتج (مثلاً: كنتاكي / فاهيتا / كرسبي)"),
                 preparedItemList, this));
    auto* preparedRow = new QHBoxLayout;
    preparedRow->addWidget(labelled(QStringLiteral("كم يطلع مجهز؟"), preparedQty_, this), 1);
    preparedRow->addWidget(labelled(QStringLiteral("وحدة المجهز"), preparedUnitList, this), 2);
    column->addLayout(preparedRow);
    auto* toleranceRow = new QHBoxLayout;
    toleranceRow->addWidget(tolerance_, 1);
    toleranceRow->addWidget(commissarySheet::caption(QStringLiteral("%"), this));
    auto* toleranceBox = new QWidget(this);
    toleranceBox->setLayout(toleranceRow);
    toleranceRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        labelled(QStringLiteral("نسبة السماح بالهدر قبل التنبيه %"), toleranceBox, this));

    const commissarySheet::SheetFooter footer = commissarySheet::footer(
        this, column, QStringLiteral("ConversionRule"), QStringLiteral("اعتماد المعادلة"), QStringLiteral("check"),
        [this] { fireAndForget(submit(), "CommissaryConversionRuleModal", "submit"); });
    errorLabel_ = footer.error;
    submit_ = footer.submit;
    column->addStretch(1);
}

void CommissaryConversionRuleModal::setSaving(bool saving) {
    saving_ = saving;
    close_->setEnabled(!saving);
    for (QComboBox* box : {rawItem_, rawUnit_, preparedItem_, preparedUnit_})
        box->setEnabled(!saving);
    submit_->setEnabled(!saving);
    submit_->setText(saving ? QStringLiteral("جاري الحفظ...") : QStringLiteral("اعتماد المعادلة"));
    if (CommissaryModal* modal = CommissaryModal::of(this))
        modal->setDismissible(!saving);
}

void CommissaryConversionRuleModal::setError(std::optional<QString> error) {
    error_ = std::move(error);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<> CommissaryConversionRuleModal::submit() {
    if (saving_)
        co_return;
    const double rawQty = ruleNumber(rawQty_->text());
    const double preparedQty = ruleNumber(preparedQty_->text());
    if (rawQty <= 0 || preparedQty <= 0) {
        setError(QStringLiteral("أدخل أرقاماً صحيحة أكبر من صفر للمعادلة."));
        co_return;
    }
    if (rawItemId_ == preparedItemId_) {
        setError(QStringLiteral("اختر مادة خاماً وصنفاً مجهزاً مختلفين."));
        co_return;
    }
    // A tolerance that cannot be read is not quietly replaced by the default: blank is.
    const QString toleranceText = tolerance_->text().trimmed();
    const std::optional<double> tolerance = parsePrepNumber(toleranceText);
    const bool toleranceInvalid = !toleranceText.isEmpty() && (!tolerance || *tolerance < 0);
    setFieldError(tolerance_, toleranceInvalid);
    if (toleranceInvalid) {
        setError(commissaryInvalidNumberText());
        co_return;
    }
    setSaving(true);
    setError(std::nullopt);
    Json body = Json::object();
    body["raw_item_id"] = rawItemId_;
    body["raw_unit_mode"] = rawUnitMode_.toStdString();
    body["raw_qty"] = rawQty;
    body["prepared_item_id"] = preparedItemId_;
    body["prepared_unit_mode"] = preparedUnitMode_.toStdString();
    body["prepared_qty"] = preparedQty;
    body["yield_tolerance_pct"] = tolerance.value_or(5.0);

    co_await commissarySubmitSheet(
        this, onSubmit_, std::move(body), [this] { commissaryCloseStoredSheet(this); },
        [this](const QString& failure) {
            setSaving(false);
            setError(QStringLiteral("تعذر حفظ المعادلة: ") + failure);
        });
}
