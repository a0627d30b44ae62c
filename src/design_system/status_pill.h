#pragma once

#include <QColor>
#include <QWidget>

// A rounded pill that names a state: icon and text in the state's colour on a tint of it
// with a border. Compact pills are the small evidence badges (icon 12, text 11).
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(const QString& text = {}, const QColor& color = {},
                        const QString& iconName = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // An invalid colour follows the theme's primary colour.
    void setColor(const QColor& color);
    QColor color() const;
    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }
    void setOpacities(qreal fill, qreal border);
    void setCompact(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;
    int iconSize() const { return compact_ ? 12 : 14; }

    QString text_;
    QColor color_;
    QString iconName_;
    qreal fillOpacity_ = 0.16;
    qreal borderOpacity_ = 0.35;
    bool compact_ = false;
};
