/*
 * Shows a quantity between a minus and a plus button and reports requested changes through a
 * callback. A press or a typed answer leaves the stored value alone: the new number goes to
 * onChanged_ with the record's id, and the display moves once setValue is called. Everything that
 * depends on the value or the theme is redrawn in refresh, which ends by renewing the accessible
 * names. Typing goes through a dialog awaited in a coroutine, so the widget or its record may
 * change before the answer arrives.
 */
#include "commissary/quantity_stepper.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "shared/async.h"
#include "shared/whole_numbers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Whole values show without a decimal point and others are rounded to one decimal for display: 3
// gives "3", 2.27 gives "2.3".
QString commissaryQuantityText(double value) {
    if (value == std::round(value))
        return wholeNumbers::text(value);
    return QString::number(value, 'f', 1);
}

QuantityStepper::QuantityStepper(double value, Changed onChanged, double min, double step,
                                 QString unit, QString label, QColor color, QWidget* parent)
    : QWidget(parent)
    , value_(value)
    , onChanged_(std::move(onChanged))
    , min_(min)
    , step_(step)
    , unit_(std::move(unit))
    , label_(std::move(label))
    , color_(std::move(color)) {
    setObjectName(QStringLiteral("QuantityStepper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption_ = new QLabel(label_, this);
    caption_->setProperty("kitRole", QStringLiteral("caption"));
    caption_->setTextFormat(Qt::PlainText);
    column->addWidget(caption_);

    auto* box = new GlassCard(this, GlassSurface::Regular);
    box->setRadius(12);
    box->setPadding(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    box->contentLayout()->addLayout(row);
    minus_ = new QToolButton(box);
    minus_->setObjectName(QStringLiteral("QuantityStepperMinus"));
    minus_->setAutoRaise(true);
    minus_->setIconSize(QSize(18, 18));
    connect(minus_, &QToolButton::clicked, this, &QuantityStepper::decrement);
    valueButton_ = new QPushButton(box);
    valueButton_->setObjectName(QStringLiteral("QuantityStepperValue"));
    valueButton_->setFlat(true);
    valueButton_->setCursor(Qt::PointingHandCursor);
    // A click handler cannot await the coroutine, so the task is handed to fireAndForget, labelled
    // with the widget and the action.
    connect(valueButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(editValue(), "QuantityStepper", "edit"); });
    plus_ = new QToolButton(box);
    plus_->setObjectName(QStringLiteral("QuantityStepperPlus"));
    plus_->setAutoRaise(true);
    plus_->setIconSize(QSize(18, 18));
    connect(plus_, &QToolButton::clicked, this, &QuantityStepper::increment);
    row->addWidget(minus_);
    row->addWidget(new GlassDivider(box));
    row->addWidget(valueButton_, 1);
    row->addWidget(new GlassDivider(box));
    row->addWidget(plus_);
    column->addWidget(box);
    // Needs the caption and all three buttons in place, since it sets icons, text and names on
    // them.
    refresh();
}

// Does not call onChanged_, so an owner can call this from inside the callback without starting a
// loop.
void QuantityStepper::setValue(double value) {
    value_ = value;
    refresh();
}

void QuantityStepper::setUnitAndLabel(const QString& unit, const QString& label) {
    unit_ = unit;
    if (label_ != label) {
        label_ = label;
        caption_->setText(label_);
    }
    // The label is part of each accessible name, so the names are rebuilt along with it.
    nameButtons();
}

void QuantityStepper::setRecordName(const QString& name) {
    recordName_ = name;
    nameButtons();
}

void QuantityStepper::decrement() {
    // Written as a negated comparison so that a NaN value also stops here.
    if (!(value_ > min_))
        return;
    const double next = value_ - step_;
    // A step that would pass the minimum lands on it: with value 1.5, step 1 and minimum 1, the
    // result 0.5 is reported as 1.
    if (onChanged_)
        onChanged_(record_, next < min_ ? min_ : next);
}

// There is no upper limit here; the sum is reported as it is.
void QuantityStepper::increment() {
    if (onChanged_)
        onChanged_(record_, value_ + step_);
}

QCoro::Task<> QuantityStepper::editValue() {
    const QPointer<QuantityStepper> self(this);
    // Taken now: the answer belongs to the record the dialog is asked for.
    const qint64 record = record_;
    // Copied before the wait like the record, so the answer is judged by the minimum in force when
    // the dialog opened.
    const double min = min_;
    TextInputOptions options;
    options.title = label_;
    options.label = QStringLiteral("الكمية المطلوبة");
    options.suffix = unit_;
    options.initialText = commissaryQuantityText(value_);
    options.submitText = QStringLiteral("تأكيد");
    options.cancelText = QStringLiteral("إلغاء");
    options.leftToRight = true;
    const std::optional<QString> answer = co_await TextInputDialog::ask(this, std::move(options));
    // The widget can be destroyed while the dialog is open, so self is checked before any member
    // is touched. A missing answer ends the edit with no callback.
    if (!self || !answer)
        co_return;
    bool ok = false;
    const double typed = answer->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(typed) || typed < min)
        co_return;
    if (self->onChanged_)
        self->onChanged_(record, typed);
}

// The icons are made in a fixed colour, so a new palette or style needs them built again.
void QuantityStepper::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    QWidget::changeEvent(event);
}

void QuantityStepper::refresh() {
    const KaveloraTheme& theme = themeFor(this);
    // At the minimum, minus is disabled with a greyed icon and the value takes the theme's plain
    // text colour instead of the accent.
    const bool above = value_ > min_;
    minus_->setEnabled(above);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    minus_->setIcon(kitIcon(QStringLiteral("remove"), above ? color_ : disabled));
    plus_->setIcon(kitIcon(QStringLiteral("add"), color_));
    // A negative count keeps its sign before the digits in the right-to-left box.
    valueButton_->setText(leftToRightRun(commissaryQuantityText(value_), Qt::RightToLeft));
    setTextColor(valueButton_, above ? color_ : theme.onSurface);
    QFont font = valueButton_->font();
    font.setBold(true);
    valueButton_->setFont(font);

    // Comes last because the value button's name is read from the text set above.
    nameButtons();
}

void QuantityStepper::nameButtons() {
    // Only texts the control shows: its caption, the sign or the value, and the record's name.
    const auto name = [this](const QString& what) {
        QStringList parts;
        // Empty parts are skipped so no separator is left hanging: label "A", value "3" and no
        // record name give "A · 3".
        for (const QString& part : {label_, what, recordName_})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(" · "));
    };
    minus_->setAccessibleName(name(QStringLiteral("−")));
    plus_->setAccessibleName(name(QStringLiteral("+")));
    valueButton_->setAccessibleName(name(valueButton_->text()));
}
