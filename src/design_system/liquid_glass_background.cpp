/*
 * Paints a vertical gradient over a flat base colour, with one set of colours for dark and one for
 * light. The static paint does the drawing for paintEvent as well as for callers with a painter of
 * their own, so both look the same.
 */
#include "design_system/liquid_glass_background.h"

#include "design_system/kavelora_theme.h"

#include <QLinearGradient>
#include <QPainter>

LiquidGlassBackground::LiquidGlassBackground(QWidget* parent)
    : QWidget(parent) {
    // Qt then skips clearing the ground first, which needs paint to cover the whole rect with
    // opaque colours, as it does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor LiquidGlassBackground::baseColor(bool dark) {
    return QColor::fromRgba(dark ? 0xFF090C10 : 0xFFF6F8FA);
}

QGradientStops LiquidGlassBackground::gradientStops(bool dark) {
    if (dark)
        return {{0.0, QColor::fromRgba(0xFF0D1117)},
                {0.5, QColor::fromRgba(0xFF090C10)},
                {1.0, QColor::fromRgba(0xFF06080C)}};
    return {{0.0, QColor::fromRgba(0xFFF8FAFC)},
            {0.5, QColor::fromRgba(0xFFEFF2F6)},
            {1.0, QColor::fromRgba(0xFFE8ECF2)}};
}

void LiquidGlassBackground::paint(QPainter& painter, const QRectF& rect, bool dark) {
    painter.fillRect(rect, baseColor(dark));
    QLinearGradient gradient(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
    gradient.setSpread(QGradient::PadSpread);
    gradient.setStops(gradientStops(dark));
    painter.fillRect(rect, gradient);
}

void LiquidGlassBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), themeFor(this).dark());
}
