#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// The thin progress bar: a running segment while the value is unknown, else filled up to
// the value (0..1). Fills from the leading edge.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return value_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override { return {120, 4}; }
    QSize minimumSizeHint() const override { return {16, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<qreal> value_;
    QColor color_;
    qreal phase_ = 0;
    QVariantAnimation* animation_;
};
