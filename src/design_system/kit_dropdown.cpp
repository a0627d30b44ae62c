#include "design_system/kit_dropdown.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_text_field.h"
#include "design_system/kit_wheel_guard.h"
#include "design_system/reading_alignment.h"

#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// A box that paints its text in its own direction. QComboBox draws the closed box's text in
// the application's direction while its open list takes the box's: on a right-to-left screen
// of an English app (the Arabic commissary) the text read left to right from the left end,
// against the arrow, while the list below read it the other way. Here both read in the
// box's direction and the text starts at its leading edge.
class KitComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setLayoutDirection(layoutDirection());
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

KitDropdown::KitDropdown(const QString& label, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themeFor(this).fieldLabelGap);
    label_ = new QLabel(this);
    label_->setProperty("kitRole", QStringLiteral("fieldLabel"));
    label_->setTextFormat(Qt::PlainText);
    alignToReading(label_);
    box_ = new KitComboBox(this);
    // Long names are cut rather than widening the form.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(8);
    takeWheelOnlyWithFocus(box_);
    label_->setBuddy(box_);
    footer_ = new QLabel(this);
    footer_->setProperty("kitRole", QStringLiteral("fieldError"));
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->hide();
    column->addWidget(label_);
    column->addWidget(box_);
    column->addWidget(footer_);
    setFocusProxy(box_);
    setLabel(label);
    connect(box_, &QComboBox::activated, this,
            [this](int index) { Q_EMIT activated(box_->itemData(index)); });
}

void KitDropdown::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
    box_->setAccessibleName(label);
}

void KitDropdown::setHint(const QString& hint) {
    box_->setPlaceholderText(hint);
}

void KitDropdown::clear() {
    box_->clear();
}

void KitDropdown::addEntry(const QString& text, const QVariant& value, const QColor& color) {
    box_->addItem(text, value);
    if (color.isValid())
        box_->setItemData(box_->count() - 1, color, Qt::ForegroundRole);
}

int KitDropdown::count() const {
    return box_->count();
}

QString KitDropdown::entryText(int index) const {
    return box_->itemText(index);
}

QVariant KitDropdown::entryValue(int index) const {
    return box_->itemData(index);
}

void KitDropdown::setCurrentValue(const QVariant& value) {
    box_->setCurrentIndex(value.isValid() ? box_->findData(value) : -1);
}

void KitDropdown::setCurrentIndex(int index) {
    box_->setCurrentIndex(index);
}

int KitDropdown::currentIndex() const {
    return box_->currentIndex();
}

QVariant KitDropdown::currentValue() const {
    return box_->currentIndex() < 0 ? QVariant() : box_->currentData();
}

void KitDropdown::setErrorText(const QString& error) {
    footer_->setText(error);
    footer_->setVisible(!error.isEmpty());
    setFieldError(box_, !error.isEmpty());
}

QString KitDropdown::errorText() const {
    return footer_->text();
}

void KitDropdown::activate(int index) {
    if (index < 0 || index >= box_->count() || !box_->isEnabled())
        return;
    box_->setCurrentIndex(index);
    Q_EMIT box_->activated(index);
}
