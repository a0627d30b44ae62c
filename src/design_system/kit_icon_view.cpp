/*
 * Paints one kit icon, on a filled box when one is set, both centred in the widget. The setters
 * store values and ask for a repaint, and for a new layout when a size may have changed. Colours
 * are worked out at each paint, so the view keeps no resolved colour that a theme change could
 * leave stale.
 */
#include "design_system/kit_icon_view.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"

#include <QPainter>

KitIconView::KitIconView(const QString& iconName, int iconSize, QWidget* parent)
    : QWidget(parent)
    , name_(iconName)
    , size_(iconSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitIconView::setIconName(const QString& name) {
    name_ = name;
    update();
}

void KitIconView::setColor(const QColor& color) {
    color_ = color;
    update();
}

QColor KitIconView::color() const {
    return color_.isValid() ? followTheme(color_, this) : themeFor(this).onSurface;
}

void KitIconView::setIconSize(int size) {
    size_ = size;
    updateGeometry();
    update();
}

void KitIconView::setBox(int boxSize, const QColor& fill, qreal radius) {
    boxSize_ = boxSize;
    boxFill_ = fill;
    boxRadius_ = radius;
    updateGeometry();
    update();
}

QSize KitIconView::sizeHint() const {
    const int side = qMax(size_, boxSize_);
    return {side, side};
}

void KitIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (boxSize_ > 0) {
        const QRectF box(centre.x() - boxSize_ / 2.0, centre.y() - boxSize_ / 2.0, boxSize_,
                         boxSize_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(followTheme(boxFill_, this));
        // A negative radius means fully round: a box of 40 gets a radius of 20 and becomes a
        // circle.
        const qreal r = boxRadius_ < 0 ? boxSize_ / 2.0 : boxRadius_;
        painter.drawRoundedRect(box, r, r);
    }
    // Without a name the box alone is painted.
    if (name_.isEmpty())
        return;
    QColor c = color();
    if (!isEnabled())
        c = KaveloraTheme::withOpacity(c, 0.38);
    painter.drawPixmap(QPointF(centre.x() - size_ / 2.0, centre.y() - size_ / 2.0),
                       kitIconPixmap(name_, c, size_, layoutDirection(), devicePixelRatioF()));
}

void KitIconView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette, direction and enabled state are all read while painting, so a repaint is enough to
    // follow them.
    update();
}
