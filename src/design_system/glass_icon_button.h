#pragma once

#include <QAbstractButton>
#include <QColor>

// A round glass button with one kit icon and a tooltip. Directional icons follow the
// button's layout direction.
class GlassIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GlassIconButton(const QString& iconName, const QString& toolTip = {},
                             QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }
    // An invalid colour follows the theme's text colour.
    void setIconColor(const QColor& color);
    void setDiameter(int diameter);
    int diameter() const { return diameter_; }
    void setIconPixelSize(int size);
    int iconPixelSize() const { return iconSize_; }
    // Flat: no glass disc until hovered (for buttons inside cards).
    void setFlat(bool flat);
    bool isFlat() const { return flat_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString iconName_;
    QColor iconColor_;
    int diameter_ = 40;
    int iconSize_ = 20;
    bool flat_ = false;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};
