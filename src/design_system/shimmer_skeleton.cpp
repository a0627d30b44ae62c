/*
 * Paints grey placeholder blocks with one highlight moving over all of them. The host owns the
 * looping animation and, at each tick, stores the phase and updates the blocks below it. Each
 * block then climbs its parents to the nearest host, reads the phase and paints its own slice of
 * the band. A block with no host, or with one that is not sweeping, stops after its flat base.
 */
#include "design_system/shimmer_skeleton.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

ShimmerSkeleton::ShimmerSkeleton(QWidget* parent)
    : QWidget(parent) {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kSweepMs);
    animation_->setLoopCount(-1);
    // The blocks are looked up again at each tick, so those added or removed while the sweep runs
    // need no registration.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        // Repaint only the blocks; the rest of the page has nothing that moves.
        for (SkeletonBlock* block : findChildren<SkeletonBlock*>())
            block->update();
    });
}

bool ShimmerSkeleton::isSweeping() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ShimmerSkeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reduced motion is read on showing only; a change made while the page is up counts from the
    // next show.
    if (!KitMotion::reducedMotion())
        animation_->start();
}

void ShimmerSkeleton::hideEvent(QHideEvent* event) {
    animation_->stop();
    QWidget::hideEvent(event);
}

SkeletonBlock::SkeletonBlock(int height, qreal radius, QWidget* parent)
    : QWidget(parent)
    , radius_(radius) {
    setFixedHeight(height);
    // Width equal to height gives a square, which painting rounds by half its height into a
    // circle.
    if (radius < 0) {
        setFixedWidth(height);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void SkeletonBlock::setBlockWidth(int width) {
    if (width > 0) {
        setFixedWidth(width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // setFixedWidth pinned both limits, so both are released here; the policy alone would
        // leave the block at its old width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    const qreal r = radius_ < 0 ? height() / 2.0 : radius_;
    const QColor base = KaveloraTheme::withOpacity(theme.onSurface, theme.dark() ? 0.09 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(base);
    painter.drawRoundedRect(QRectF(rect()), r, r);

    const ShimmerSkeleton* host = nullptr;
    for (QWidget* w = parentWidget(); w && !host; w = w->parentWidget())
        host = qobject_cast<const ShimmerSkeleton*>(w);
    if (!host || !host->isSweeping())
        return;
    // The band is placed in the host's coordinates so it runs across every block at once.
    const qreal band = qMax(120.0, host->width() * 0.35);
    // The centre starts and ends a full band outside the host, so the restart is unseen. For a
    // host 400 wide the band is 140 and x runs from -140 to 540; right to left mirrors that to 540
    // down to -140.
    qreal x = -band + (host->width() + 2 * band) * host->phase();
    if (layoutDirection() == Qt::RightToLeft)
        x = host->width() - x;
    // Moves the centre into this block's coordinates: with x at 250, a block starting at 100 draws
    // it at 150. Nested blocks line up because mapTo adds up all the parents between.
    const qreal localX = x - mapTo(host, QPoint(0, 0)).x();
    QLinearGradient g(localX - band / 2, 0, localX + band / 2, 0);
    const QColor shine = KaveloraTheme::withOpacity(QColor(Qt::white), theme.dark() ? 0.08 : 0.55);
    g.setColorAt(0.0, Qt::transparent);
    g.setColorAt(0.5, shine);
    g.setColorAt(1.0, Qt::transparent);
    painter.setBrush(g);
    // Beyond its end stops the gradient stays transparent, so the base shows there, and the same
    // rounded shape keeps the shine inside the corners.
    painter.drawRoundedRect(QRectF(rect()), r, r);
}
