/*
 * Paints a pill straight onto the widget from a text, an optional icon and one colour, without
 * child widgets. sizeHint() and paintEvent() each work out padding, gap and icon size, so a change
 * in one has to be repeated in the other or the text no longer fits. Setters that alter the
 * measurements call updateGeometry() as well as update(), while those for colour and opacity just
 * repaint.
 */
#include "design_system/status_pill.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

StatusPill::StatusPill(const QString& text, const QColor& color, const QString& iconName,
                       QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , color_(color)
    , iconName_(iconName) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void StatusPill::setColor(const QColor& color) {
    color_ = color;
    update();
}

// Resolved at each call and not stored, so an unset colour gives the primary colour of the theme
// in force when the pill is painted.
QColor StatusPill::color() const {
    return color_.isValid() ? followTheme(color_, this) : themeFor(this).primary;
}

void StatusPill::setIconName(const QString& name) {
    iconName_ = name;
    updateGeometry();
    update();
}

void StatusPill::setOpacities(qreal fill, qreal border) {
    fillOpacity_ = fill;
    borderOpacity_ = border;
    update();
}

// Compact mode brings its own opacities; call setOpacities() afterwards to use others.
void StatusPill::setCompact(bool compact) {
    compact_ = compact;
    if (compact)
        setOpacities(0.14, 0.30);
    updateGeometry();
    update();
}

QFont StatusPill::textFont() const {
    QFont f = font();
    f.setPixelSize(compact_ ? 11 : 12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// With a 14 px icon, 40 px of text and a font height of 15, the normal pill is 2 * 10 + 14 + 4 +
// 40 = 78 wide and 15 + 10 = 25 high.
QSize StatusPill::sizeHint() const {
    const QFontMetrics fm(textFont());
    const int padH = compact_ ? 8 : 10;
    const int gap = iconName_.isEmpty() || text_.isEmpty() ? 0 : 4;
    const int icon = iconName_.isEmpty() ? 0 : iconSize();
    const int height = qMax(icon, fm.height()) + (compact_ ? 6 : 10);
    return {padH * 2 + icon + gap + fm.horizontalAdvance(text_), height};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    // The half-pixel inset puts the 1 px border on whole pixels inside the widget. A radius of
    // half the height makes the ends semicircles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(KaveloraTheme::withOpacity(c, borderOpacity_), 1));
    painter.setBrush(KaveloraTheme::withOpacity(c, fillOpacity_));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const int padH = compact_ ? 8 : 10;
    const int icon = iconName_.isEmpty() ? 0 : iconSize();
    const int gap = icon && !text_.isEmpty() ? 4 : 0;
    // Lay out logically from the leading edge, then mirror for right-to-left.
    const QRect iconLogical(padH, (height() - icon) / 2, icon, icon);
    const QRect textLogical(padH + icon + gap, 0, width() - 2 * padH - icon - gap, height());
    if (icon) {
        // In a pill 78 wide, the icon at x = 10 moves to x = 54 when mirrored.
        const QRect ir = QStyle::visualRect(layoutDirection(), rect(), iconLogical);
        painter.drawPixmap(ir.topLeft(), kitIconPixmap(iconName_, c, icon, layoutDirection(),
                                                       devicePixelRatioF()));
    }
    painter.setFont(textFont());
    painter.setPen(c);
    const QRect tr = QStyle::visualRect(layoutDirection(), rect(), textLogical);
    painter.drawText(tr, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, text_);
}

void StatusPill::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    update();
}
