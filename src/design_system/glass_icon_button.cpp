/*
 * Paints a round icon button by hand and keeps its screen-reader name equal to its tooltip. The
 * setters store a value and request a repaint; paintEvent then works out shape, colours and icon
 * afresh from those fields, the theme and the widget's current state. Hover and keyboard-focus
 * flags are set by the event handlers and read only while painting.
 */
#include "design_system/glass_icon_button.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace {

// A tooltip change reaches a widget's event filters, not its changeEvent(): the name a screen
// reader says follows the tooltip, also one given after the button was made.
class ToolTipNamer : public QObject {
public:
    using QObject::QObject;

protected:
    // The type check makes the cast sound. The event is only observed: the base filter returns
    // false, so the button still receives it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType()) {
            auto* button = static_cast<QWidget*>(watched);
            button->setAccessibleName(button->toolTip());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

GlassIconButton::GlassIconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent)
    , iconName_(iconName) {
    // Installed before setToolTip() so that the first tooltip already passes through the filter.
    // The button is its parent and deletes it.
    installEventFilter(new ToolTipNamer(this));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the focus away from where the user was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlassIconButton::setIconName(const QString& name) {
    iconName_ = name;
    update();
}

void GlassIconButton::setIconColor(const QColor& color) {
    iconColor_ = color;
    update();
}

void GlassIconButton::setDiameter(int diameter) {
    diameter_ = diameter;
    // The size policy is fixed, so a layout gives the button a new size only once it is told that
    // sizeHint() has changed.
    updateGeometry();
    update();
}

void GlassIconButton::setIconPixelSize(int size) {
    iconSize_ = size;
    update();
}

void GlassIconButton::setFlat(bool flat) {
    flat_ = flat;
    update();
}

QSize GlassIconButton::sizeHint() const {
    return {diameter_, diameter_};
}

void GlassIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    const int side = qMin(width(), height());
    // The largest centred circle: a 60 x 40 widget gives side 40 and a disc at x 10, y 0.
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (!flat_)
        GlassCard::paintSurface(painter, disc, theme, GlassSurface::Regular, {}, side / 2.0);
    // isDown() also covers a press with the Space key, when no pointer is over the button.
    if (isEnabled() && (hovered_ || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KaveloraTheme::withOpacity(theme.onSurface, isDown() ? 0.12 : 0.06));
        painter.drawEllipse(disc);
    }
    if (keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(theme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen straddles its path, so an inset of 1 keeps the ring's outer edge on the
        // disc's edge.
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    QColor color = iconColor_.isValid() ? followTheme(iconColor_, theme) : theme.onSurface;
    if (!isEnabled())
        color = KaveloraTheme::withOpacity(color, 0.38);
    const QPixmap pm =
        kitIconPixmap(iconName_, color, iconSize_, layoutDirection(), devicePixelRatioF());
    const QPointF topLeft(disc.center().x() - iconSize_ / 2.0, disc.center().y() - iconSize_ / 2.0);
    painter.drawPixmap(topLeft, pm);
}

void GlassIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GlassIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Enabled state, palette and layout direction are read while painting, so a repaint is enough to
// follow a change of them.
void GlassIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    update();
}

void GlassIconButton::focusInEvent(QFocusEvent* event) {
    // The ring is for keyboard users; a click or window activation shows none.
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void GlassIconButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}
