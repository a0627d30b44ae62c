#pragma once

#include <QProxyStyle>

// Fusion with focus rings that follow the kit's shapes: a rounded ring along the edge of a
// rounded push button (Fusion draws a small square one around its text) and a ring around a
// check box's or radio button's indicator (Fusion boxes the label). As with Fusion the rings
// show only after the focus moved by keyboard. Every drop-down, spin box and slider it
// polishes keeps the mouse wheel for the page (takeWheelOnlyWithFocus): a closed drop-down
// always, a spin box or slider until it has the focus.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // A drop-down opens a list under (or over) the box that shows every entry the screen has
    // room for, never Fusion's menu laid over the box, which a box near the window's edge
    // cuts down to an entry or two behind scroll arrows; and as long as its entries and the
    // screen's room allow, never stopped at Qt's 10 rows or a form's own number.
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
};
