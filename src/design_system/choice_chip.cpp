#include "design_system/choice_chip.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>

ChoiceChip::ChoiceChip(const QString& text, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent)
    , iconName_(iconName) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChoiceChip::setIconName(const QString& name) {
    iconName_ = name;
    updateGeometry();
    update();
}

void ChoiceChip::setSelectedIconColor(const QColor& color) {
    selectedIconColor_ = color;
    update();
}

void ChoiceChip::setBoldWhenChecked(bool bold) {
    boldWhenChecked_ = bold;
    updateGeometry();
    update();
}

QFont::Weight ChoiceChip::labelWeight() const {
    if (!boldWhenChecked_)
        return QFont::DemiBold;
    return isChecked() ? QFont::Bold : QFont::Normal;
}

QSize ChoiceChip::sizeHint() const {
    QFont f = font();
    // The widest weight it may take, so choosing another chip never shifts the row.
    f.setWeight(boldWhenChecked_ ? QFont::Bold : QFont::DemiBold);
    const QFontMetrics fm(f);
    const int icon = iconName_.isEmpty() ? 0 : 18 + 6;
    return {14 * 2 + icon + fm.horizontalAdvance(text()), qMax(34, fm.height() + 14)};
}

void ChoiceChip::nextCheckState() {
    // A chip is chosen, not toggled: tapping the chosen one keeps it chosen. An exclusive
    // group does that itself and unchecks the previous chip through this call.
    if (group() || toggles_ || !isChecked())
        QAbstractButton::nextCheckState();
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The label reads in the chip's direction, not the application's: an Arabic label with a
    // count on a right-to-left screen of an English app read "(20) الكل".
    painter.setLayoutDirection(layoutDirection());
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    const bool selected = isChecked();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = selected ? KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.28 : 0.14)
                           : KaveloraTheme::withOpacity(theme.card, theme.dark() ? 0.74 : 0.80);
    if (hovered_ && isEnabled() && !selected)
        fill = KaveloraTheme::withOpacity(theme.primary, 0.06);
    const QColor border =
        selected ? KaveloraTheme::withOpacity(theme.primary, 0.55)
                 : KaveloraTheme::withOpacity(theme.onSurface, theme.dark() ? 0.14 : 0.12);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(theme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }

    // On the dark tint the primary itself reads at 4:1; a lighter tone of it reaches 4.5:1.
    QColor textColor =
        selected ? (theme.dark() ? theme.primary.lighter(125) : theme.primary) : theme.onSurface;
    if (!isEnabled())
        textColor = KaveloraTheme::withOpacity(theme.onSurface, 0.38);
    const int icon = iconName_.isEmpty() ? 0 : 18;
    const int gap = icon ? 6 : 0;
    if (icon) {
        QColor iconColor = selected
                               ? (selectedIconColor_.isValid() ? selectedIconColor_ : theme.primary)
                               : KaveloraTheme::withOpacity(theme.onSurface, 0.7);
        if (!isEnabled())
            iconColor = textColor;
        const QRect ir = QStyle::visualRect(layoutDirection(), rect(),
                                            QRect(14, (height() - icon) / 2, icon, icon));
        painter.drawPixmap(ir.topLeft(), kitIconPixmap(iconName_, iconColor, icon,
                                                       layoutDirection(), devicePixelRatioF()));
    }
    QFont f = font();
    f.setWeight(labelWeight());
    painter.setFont(f);
    painter.setPen(textColor);
    const QRect tr = QStyle::visualRect(
        layoutDirection(), rect(), QRect(14 + icon + gap, 0, width() - 28 - icon - gap, height()));
    painter.drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void ChoiceChip::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChoiceChip::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChoiceChip::focusInEvent(QFocusEvent* event) {
    // The ring is for keyboard users; a click or window activation shows none.
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ChoiceChip::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}
