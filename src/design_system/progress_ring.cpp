/*
 * Paints a faint full circle and a stronger arc over it, both worked out from a single phase. An
 * endless animation takes that phase from 0 to 1 every 1.4 seconds and asks for a repaint at each
 * tick. Showing the widget starts the animation and hiding it stops the ticks.
 */
#include "design_system/progress_ring.h"

#include "design_system/kavelora_theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

ProgressRing::ProgressRing(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1400);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
}

void ProgressRing::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ProgressRing::setStrokeWidth(qreal width) {
    stroke_ = width;
    update();
}

void ProgressRing::setDiameter(int diameter) {
    diameter_ = diameter;
    updateGeometry();
    update();
}

bool ProgressRing::isSpinning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = color_.isValid() ? followTheme(color_, this) : themeFor(this).primary;
    // Half the pen lies outside the ellipse's line, so the box gives up one stroke: at 32 px and a
    // stroke of 3 the side is 29 and the outer edge just fits.
    const qreal side = qMin(width(), height()) - stroke_;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(KaveloraTheme::withOpacity(c, 0.15), stroke_));
    painter.drawEllipse(r);
    QPen pen(c, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The arc grows and shrinks while the whole ring turns.
    const qreal span = 40 + 230 * (0.5 - 0.5 * std::cos(phase_ * 2 * M_PI));
    // Two whole clockwise turns per loop, so phase 1 meets phase 0 without a jump. At phase 0.5
    // the start is -270, the top again, and the span is at its widest, 270.
    const qreal start = 90 - phase_ * 720;
    // drawArc counts in sixteenths of a degree, and a negative span runs clockwise.
    painter.drawArc(r, int(start * 16), int(-span * 16));
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    animation_->start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    animation_->stop();
    QWidget::hideEvent(event);
}
