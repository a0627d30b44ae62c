#pragma once

#include <QWidget>

class QVariantAnimation;

// A placeholder page while content loads: grey blocks (SkeletonBlock) anywhere inside it,
// with one highlight sweeping across all of them every two seconds in the reading
// direction. With reduced motion the blocks stand still.
class ShimmerSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerSkeleton(QWidget* parent = nullptr);

    static constexpr int kSweepMs = 2000;
    // 0..1 across the sweep.
    qreal phase() const { return phase_; }
    bool isSweeping() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal phase_ = 0;
    QVariantAnimation* animation_;
};

class SkeletonBlock : public QWidget {
    Q_OBJECT
public:
    // A negative radius makes the block round (avatars).
    explicit SkeletonBlock(int height = 16, qreal radius = 8, QWidget* parent = nullptr);
    // Fixed width; 0 lets the layout stretch it.
    void setBlockWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
};
