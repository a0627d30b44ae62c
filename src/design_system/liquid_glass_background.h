#pragma once

#include <QGradientStops>
#include <QWidget>

class QPainter;

// The backdrop behind every glass page frame: a vertical gradient from the top centre to the
// bottom centre over a plain base colour, dark or light after the theme it is shown in.
class LiquidGlassBackground : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassBackground(QWidget* parent = nullptr);

    static QColor baseColor(bool dark);
    static QGradientStops gradientStops(bool dark);
    // Also used by frames that paint the backdrop themselves instead of holding this widget.
    static void paint(QPainter& painter, const QRectF& rect, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
};
