#pragma once

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>

class QPainter;

// Draws one ring frame of a station: the token's 112 payload bits as dots on four rings,
// the four coloured corner anchors the camera side locks on to, guide circles and the
// turning decoration. The anchor and dot geometry is the code itself; the phone's reader
// samples exactly these radii and angles.
class TuvaniStationPainter {
public:
    // `animation` runs 0 → 1 over one orbit period; without one the decoration stands at 0.
    TuvaniStationPainter(QString ringToken, const QVariantAnimation* animation = nullptr);

    // Fills the whole area; the code is a square of the shorter side, centred. A token that
    // is not 24 lowercase hex digits leaves the data dots out (the rest is still drawn).
    void paint(QPainter& painter, const QSizeF& size) const;

    // Whether a painter replacing `old` must repaint; every tick of the animation repaints
    // as well.
    bool shouldRepaint(const TuvaniStationPainter& old) const;

    // The same drawing into an offscreen image of that size.
    QImage toImage(const QSize& size) const;

    const QString& ringToken() const { return ringToken_; }

private:
    double animationValue() const;

    QString ringToken_;
    QPointer<const QVariantAnimation> animation_;
};
