#pragma once

#include <QColor>
#include <QWidget>

// One kit icon as a widget, optionally in a rounded or round box. Repaints itself when the
// layout direction or the theme changes, so directional icons stay mirrored correctly.
class KitIconView : public QWidget {
    Q_OBJECT
public:
    explicit KitIconView(const QString& iconName = {}, int iconSize = 20,
                         QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return name_; }
    // An invalid colour follows the theme's text colour.
    void setColor(const QColor& color);
    QColor color() const;
    void setIconSize(int size);
    int iconSize() const { return size_; }
    // A box behind the icon: `boxSize` 0 draws none; `radius` < 0 makes it round.
    void setBox(int boxSize, const QColor& fill, qreal radius = 12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString name_;
    QColor color_;
    int size_;
    int boxSize_ = 0;
    QColor boxFill_;
    qreal boxRadius_ = 12;
};
