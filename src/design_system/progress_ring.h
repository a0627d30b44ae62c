#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The circular progress indicator: a turning arc while shown. It only runs while visible.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 32, QWidget* parent = nullptr);

    // An invalid colour follows the theme's primary colour.
    void setColor(const QColor& color);
    void setStrokeWidth(qreal width);
    qreal strokeWidth() const { return stroke_; }
    void setDiameter(int diameter);
    int diameter() const { return diameter_; }
    bool isSpinning() const;

    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    qreal stroke_ = 3;
    int diameter_;
    qreal phase_ = 0;
    QVariantAnimation* animation_;
};
