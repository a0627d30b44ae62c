#pragma once

#include <QProxyStyle>

// Fusion with focus rings that follow the kit's shapes: a rounded ring along the edge of a
// rounded push button (Fusion draws a small square one around its text) and a ring around a
// check box's or radio button's indicator (Fusion boxes the label). As with Fusion the rings
// show only after the focus moved by keyboard. Every drop-down, spin box and slider it
// polishes takes the mouse wheel only while it has the focus (takeWheelOnlyWithFocus).
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
};
