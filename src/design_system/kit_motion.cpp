/*
 * Plays the kit's entry animations and window cross-fades, and skips them when motion is reduced.
 * Both entry calls go through one helper, which puts a drawing effect on the widget, drives it
 * from 0 to 1 and takes it off at the end. The cross-fade works the other way round: it pictures
 * the shown windows, runs the change, then fades the old pictures out on top. The reduced-motion
 * answer is read when an animation is asked for, so a later change of it does not stop one that is
 * running.
 */
#include "design_system/kit_motion.h"

#include "platform/reduced_motion.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// Empty means no override. It is returned by reference so that the setter writes the same value
// the getter reads.
std::optional<bool>& reducedOverride() {
    static std::optional<bool> value;
    return value;
}

// Draws its widget faded and shifted; 0 is the start of the entry, 1 the widget in place.
class FadeSlideEffect : public QGraphicsEffect {
public:
    FadeSlideEffect(double offsetFraction, QObject* parent)
        : QGraphicsEffect(parent)
        , offset_(offsetFraction) {}

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint origin;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin,
                                            QGraphicsEffect::PadToEffectiveBoundingRect);
        // The shift shrinks to nothing as progress reaches 1: with an offset of -0.2 and a height
        // of 100 it is -20 at progress 0, -10 at 0.5 and 0 at 1.
        const double dy = (1.0 - progress_) * offset_ * boundingRect().height();
        painter->save();
        // Multiplied, not set, so an opacity already on the painter still counts: 0.5 there and
        // progress 0.5 draw at 0.25.
        painter->setOpacity(painter->opacity() * progress_);
        painter->drawPixmap(QPointF(origin) + QPointF(0, dy), pixmap);
        painter->restore();
    }

private:
    double offset_;
    // Starts at 0, so a widget waiting for its delay is drawn fully transparent.
    double progress_ = 0;
};

// The old picture of a window laid over it while the new one settles underneath.
class FadingSnapshot : public QWidget {
public:
    FadingSnapshot(QWidget* window, QPixmap picture)
        : QWidget(window)
        , picture_(std::move(picture)) {
        // Clicks go through to the live controls underneath while the picture fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        raise();
        show();
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

void animate(QWidget* widget, std::chrono::milliseconds duration, double offsetFraction,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    if (!widget)
        return;
    // Without motion the delay is dropped too: the widget is shown at once and gets no effect.
    if (KitMotion::reducedMotion() || duration.count() <= 0) {
        widget->show();
        return;
    }
    auto* effect = new FadeSlideEffect(offsetFraction, widget);
    // The widget takes ownership of the effect and deletes one it had before.
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(widget);
    // The effect is the connection's context, so the lambda is no longer called once the effect is
    // deleted.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& v) { effect->setProgress(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [target] {
        // Effects cost a pixmap per paint; drop it once the widget stands in place.
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    // Shown only after the effect is in place; otherwise the widget could be painted once at full
    // opacity before the fade.
    widget->show();
    if (delay.count() <= 0) {
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    // Hidden by the effect until its turn comes; the timer goes with the animation.
    QTimer::singleShot(delay, animation,
                       [animation] { animation->start(QAbstractAnimation::DeleteWhenStopped); });
}

} // namespace

bool KitMotion::reducedMotion() {
    // Tests whether an override exists, not its value: an override of false turns motion on even
    // where the system asks for less.
    if (reducedOverride())
        return *reducedOverride();
    return platformPrefersReducedMotion();
}

void KitMotion::setReducedMotion(std::optional<bool> reduced) {
    // Taken before the override is written, to compare the effective answers. Overriding with true
    // where the system already says true announces nothing.
    const bool before = reducedMotion();
    reducedOverride() = reduced;
    if (reducedMotion() != before)
        notifyReducedMotionChanged();
}

KitMotionNotifier* KitMotion::motionNotifier() {
    // Parented to nothing and never deleted: listeners may outlive any one window.
    static auto* notifier = new KitMotionNotifier;
    return notifier;
}

void KitMotion::notifyReducedMotionChanged() {
    Q_EMIT motionNotifier()->reducedMotionChanged();
}

void KitMotion::fadeSlideIn(QWidget* widget, std::chrono::milliseconds duration,
                            double offsetFraction, std::chrono::milliseconds delay) {
    animate(widget, duration, offsetFraction, delay);
}

void KitMotion::fadeIn(QWidget* widget, std::chrono::milliseconds duration) {
    // With offset 0 the shift stays 0 and only the opacity changes.
    animate(widget, duration, 0.0);
}

void KitMotion::crossFadeWindows(const std::function<void()>& change,
                                 std::chrono::milliseconds duration) {
    if (reducedMotion() || duration.count() <= 0) {
        change();
        return;
    }
    QList<FadingSnapshot*> snapshots;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->size().isEmpty())
            continue;
        // The picture is grabbed before its overlay exists and before the change runs, so it holds
        // the old look. As a child of the window, the overlay is deleted with it.
        snapshots << new FadingSnapshot(window, window->grab());
    }
    change();
    for (FadingSnapshot* snapshot : snapshots) {
        // The change may have added or raised widgets in the window; the old picture has to be on
        // top again to cover them.
        snapshot->raise();
        auto* animation = new QVariantAnimation(snapshot);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setDuration(int(duration.count()));
        animation->setEasingCurve(QEasingCurve::Linear);
        QObject::connect(animation, &QVariantAnimation::valueChanged, snapshot,
                         [snapshot](const QVariant& v) { snapshot->setOpacity(v.toDouble()); });
        // The overlay removes itself once it is fully transparent.
        QObject::connect(animation, &QVariantAnimation::finished, snapshot, &QObject::deleteLater);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}
