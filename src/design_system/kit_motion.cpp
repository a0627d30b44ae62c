#include "design_system/kit_motion.h"

#include "platform/reduced_motion.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

std::optional<bool>& reducedOverride()
{
    static std::optional<bool> value;
    return value;
}

// Draws its widget faded and shifted; 0 is the start of the entry, 1 the widget in place.
class FadeSlideEffect : public QGraphicsEffect {
public:
    FadeSlideEffect(double offsetFraction, QObject* parent) : QGraphicsEffect(parent), offset_(offsetFraction) {}

    void setProgress(double progress)
    {
        progress_ = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint origin;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::PadToEffectiveBoundingRect);
        const double dy = (1.0 - progress_) * offset_ * boundingRect().height();
        painter->save();
        painter->setOpacity(painter->opacity() * progress_);
        painter->drawPixmap(QPointF(origin) + QPointF(0, dy), pixmap);
        painter->restore();
    }

private:
    double offset_;
    double progress_ = 0;
};

void animate(QWidget* widget, std::chrono::milliseconds duration, double offsetFraction)
{
    if (!widget)
        return;
    if (KitMotion::reducedMotion() || duration.count() <= 0) {
        widget->show();
        return;
    }
    auto* effect = new FadeSlideEffect(offsetFraction, widget);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& v) { effect->setProgress(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [target] {
        // Effects cost a pixmap per paint; drop it once the widget stands in place.
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    widget->show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

bool KitMotion::reducedMotion()
{
    if (reducedOverride())
        return *reducedOverride();
    return platformPrefersReducedMotion();
}

void KitMotion::setReducedMotion(std::optional<bool> reduced) { reducedOverride() = reduced; }

void KitMotion::fadeSlideIn(QWidget* widget, std::chrono::milliseconds duration, double offsetFraction)
{
    animate(widget, duration, offsetFraction);
}

void KitMotion::fadeIn(QWidget* widget, std::chrono::milliseconds duration) { animate(widget, duration, 0.0); }
