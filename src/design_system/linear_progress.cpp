/*
 * Draws a thin bar that fills to a known fraction or, while the value is unknown, runs a segment
 * across in a loop. An endless animation writes a phase from 0 to 1 and asks for a repaint;
 * painting reads that phase only while no value is set. Setting a value, showing and hiding each
 * start or stop the animation, so it does not tick for a hidden or filled bar.
 */
#include "design_system/linear_progress.h"

#include "design_system/kavelora_theme.h"

#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

LinearProgress::LinearProgress(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1500);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
}

void LinearProgress::setValue(std::optional<qreal> value) {
    if (value)
        value = qBound<qreal>(0.0, *value, 1.0);
    value_ = value;
    // On a hidden bar an unknown value starts nothing here; showEvent starts the animation later.
    if (value_)
        animation_->stop();
    else if (isVisible())
        animation_->start();
    update();
}

void LinearProgress::setColor(const QColor& color) {
    color_ = color;
    update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = color_.isValid() ? followTheme(color_, this) : themeFor(this).primary;
    const qreal radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(KaveloraTheme::withOpacity(c, 0.18));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    QRectF bar;
    if (value_) {
        bar = QRectF(0, 0, width() * *value_, height());
    } else {
        const qreal segment = width() * 0.35;
        // At width 100 the segment is 35 wide and x runs from -35 to 100, so each loop begins and
        // ends out of sight.
        const qreal x = -segment + (width() + segment) * phase_;
        bar = QRectF(x, 0, segment, height()).intersected(QRectF(rect()));
    }
    if (bar.width() <= 0)
        return;
    // Mirrored for right-to-left layouts, where the bar fills and runs from the right.
    bar = QStyle::visualRect(layoutDirection(), rect(), bar.toAlignedRect());
    painter.setBrush(c);
    painter.drawRoundedRect(bar, radius, radius);
}

void LinearProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!value_)
        animation_->start();
}

void LinearProgress::hideEvent(QHideEvent* event) {
    animation_->stop();
    QWidget::hideEvent(event);
}
