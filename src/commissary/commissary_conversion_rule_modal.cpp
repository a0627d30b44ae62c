/*
 * Builds the sheet in which a user ties a raw item to the prepared item it yields, and turns the
 * entries into one JSON payload. The constructor picks a likely pair of items, fills the pickers
 * and only then connects the handlers that copy each choice into the id and unit members. Pressing
 * the footer button runs the submit coroutine, which takes items and units from those members but
 * reads the numbers from the text fields at that moment. Any entry it refuses sets an error and
 * ends the run before the payload is handed to the base class's send.
 */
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

// A rule's number: the trimmed text as a real number, 0 when it is not one.
double ruleNumber(const QString& text) {
    // Zero can stand for unreadable text because submit refuses every quantity that is not above
    // zero, so both cases end in the same message.
    return parsePrepNumber(text).value_or(0);
}

} // namespace

CommissaryConversionRuleModal::CommissaryConversionRuleModal(QList<CommissaryItem> items,
                                                             Submit onSubmit, QWidget* parent)
    : CommissaryEntrySheet(QStringLiteral("CommissaryConversionRuleModal"), std::move(onSubmit),
                           parent)
    , items_(std::move(items)) {
    // With an empty list both ids keep their initial 0, which submit later refuses as an equal
    // pair.
    if (!items_.isEmpty()) {
        const auto raw = std::find_if(items_.begin(), items_.end(), [](const CommissaryItem& i) {
            return i.category == QLatin1String("food_raw");
        });
        // The first raw food in list order wins; without one, the first item of the list stands
        // in, whatever its category.
        rawItemId_ = raw != items_.end() ? raw->id : items_.first().id;
        // The raw id must already be set here, since the search skips that item.
        auto prepared = std::find_if(items_.begin(), items_.end(), [this](const CommissaryItem& i) {
            return i.category == QLatin1String("prepared_food") && i.id != rawItemId_;
        });
        // Falls back to any other item. If the list holds a single item, both ids end up equal and
        // submit refuses the pair until the list offers two.
        if (prepared == items_.end())
            prepared = std::find_if(items_.begin(), items_.end(),
                                    [this](const CommissaryItem& i) { return i.id != rawItemId_; });
        preparedItemId_ = prepared != items_.end() ? prepared->id : items_.first().id;
    }

    QVBoxLayout* column = this->column();
    addHead(QStringLiteral("ConversionRule"),
            QStringLiteral("معادلة تحويل ذكية (ربط التجهيز بالتوريد)"),
            QStringLiteral("auto_fix_high"));
    column->addWidget(commissarySheet::divider(this));

    // The KitDropdown is the widget that goes into the layout, while its inner combo box is kept
    // as the member for reading and selecting.
    auto* rawItemList = new KitDropdown({}, this);
    rawItem_ = rawItemList->comboBox();
    rawItem_->setObjectName(QStringLiteral("ConversionRuleRawItem"));
    auto* preparedItemList = new KitDropdown({}, this);
    preparedItem_ = preparedItemList->comboBox();
    preparedItem_->setObjectName(QStringLiteral("ConversionRulePreparedItem"));
    for (const CommissaryItem& item : items_) {
        const QString brand = item.brandName.value_or(QString());
        // Only the raw label shows the brand, which tells apart the same material from different
        // companies. The id travels as item data, so label text never decides what is sent.
        rawItem_->addItem(brand.isEmpty()
                              ? item.name
                              : item.name + QStringLiteral(" (") + brand + QStringLiteral(")"),
                          item.id);
        preparedItem_->addItem(item.name, item.id);
    }
    for (QComboBox* box : {rawItem_, preparedItem_}) {
        // The width hint then follows the fixed minimum length instead of the longest item name,
        // so a long name does not widen the sheet.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(10);
    }
    // findData gives -1 when nothing matches, as in an empty list, and max turns that into 0.
    // Selecting before the handlers are connected leaves the ids chosen above untouched.
    rawItem_->setCurrentIndex(std::max(0, int(rawItem_->findData(rawItemId_))));
    preparedItem_->setCurrentIndex(std::max(0, int(preparedItem_->findData(preparedItemId_))));
    connect(rawItem_, &QComboBox::currentIndexChanged, this, [this] {
        // A cleared box reports index -1 and has no data, which would read as id 0, so the last id
        // is kept.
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
    // The first entry's code equals the member's initial value, so the two agree before any change
    // signal. Keep them in step when reordering.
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

    column->addWidget(commissarySheet::captioned(
        QStringLiteral("المادة الخام والشركة (مثلاً: دجاج ساديا خام)"), rawItemList, this));
    auto* rawRow = new QHBoxLayout;
    rawRow->addWidget(commissarySheet::captioned(QStringLiteral("الكمية الخام"), rawQty_, this), 1);
    rawRow->addWidget(commissarySheet::captioned(QStringLiteral("وحدة الخام"), rawUnitList, this),
                      2);
    column->addLayout(rawRow);
    column->addWidget(commissarySheet::captioned(
        QStringLiteral("الصنف المجهّز الناتج (مثلاً: كنتاكي / فاهيتا / كرسبي)"), preparedItemList,
        this));
    auto* preparedRow = new QHBoxLayout;
    preparedRow->addWidget(
        commissarySheet::captioned(QStringLiteral("كم يطلع مجهز؟"), preparedQty_, this), 1);
    preparedRow->addWidget(
        commissarySheet::captioned(QStringLiteral("وحدة المجهز"), preparedUnitList, this), 2);
    column->addLayout(preparedRow);
    auto* toleranceRow = new QHBoxLayout;
    toleranceRow->addWidget(tolerance_, 1);
    toleranceRow->addWidget(commissarySheet::caption(QStringLiteral("%"), this));
    auto* toleranceBox = new QWidget(this);
    toleranceBox->setLayout(toleranceRow);
    // A layout set on a widget gets the style's own margins; zero keeps this field flush with the
    // others.
    toleranceRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(commissarySheet::captioned(QStringLiteral("نسبة السماح بالهدر قبل التنبيه %"),
                                                 toleranceBox, this));

    addFooter(QStringLiteral("ConversionRule"), QStringLiteral("اعتماد المعادلة"),
              QStringLiteral("check"),
              [this] { fireAndForget(submit(), "CommissaryConversionRuleModal", "submit"); });
    column->addStretch(1);
}

void CommissaryConversionRuleModal::enableEntries(bool enabled) {
    for (QComboBox* box : {rawItem_, rawUnit_, preparedItem_, preparedUnit_})
        box->setEnabled(enabled);
}

QCoro::Task<> CommissaryConversionRuleModal::submit() {
    // A second press while a save is running ends here, so the rule is not sent twice.
    if (isSaving())
        co_return;
    const double rawQty = ruleNumber(rawQty_->text());
    const double preparedQty = ruleNumber(preparedQty_->text());
    // For example, a blank raw quantity with 8 prepared reads as 0 and 8, and is refused.
    if (rawQty <= 0 || preparedQty <= 0) {
        setError(QStringLiteral("أدخل أرقاماً صحيحة أكبر من صفر للمعادلة."));
        co_return;
    }
    if (rawItemId_ == preparedItemId_) {
        setError(QStringLiteral("اختر مادة خاماً وصنفاً مجهزاً مختلفين."));
        co_return;
    }
    // A tolerance that cannot be read is not quietly replaced by the default: blank is.
    if (markUnreadable(tolerance_)) {
        setError(commissaryInvalidNumberText());
        co_return;
    }
    // Only blank text reaches this point without a value and becomes 5.0 below; a typed 0 is a
    // value and stays 0.
    const std::optional<double> tolerance = parsePrepNumber(tolerance_->text());
    Json body = Json::object();
    body["raw_item_id"] = rawItemId_;
    body["raw_unit_mode"] = rawUnitMode_.toStdString();
    body["raw_qty"] = rawQty;
    body["prepared_item_id"] = preparedItemId_;
    body["prepared_unit_mode"] = preparedUnitMode_.toStdString();
    body["prepared_qty"] = preparedQty;
    body["yield_tolerance_pct"] = tolerance.value_or(5.0);

    // Keep this as the last step: the sheet closes itself after a successful save, so its fields
    // should not be read afterwards.
    co_await send(std::move(body), QStringLiteral("تعذر حفظ المعادلة: "));
}
