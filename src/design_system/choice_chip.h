#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// A selectable chip (formats, stations, categories, zoom presets). Checkable; a group of
// chips in a QButtonGroup gives one choice. Tapping the selected chip keeps it selected.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text = {}, const QString& iconName = {},
                        QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }
    // The icon's colour while selected; invalid follows the primary colour.
    void setSelectedIconColor(const QColor& color);
    // The chosen chip's label in bold and the others in the regular weight (section
    // selectors); off, every label is semi-bold.
    void setBoldWhenChecked(bool bold);
    bool isBoldWhenChecked() const { return boldWhenChecked_; }
    // The weight the label is painted in now.
    QFont::Weight labelWeight() const;
    // A filter chip: each tap switches it on or off (outside an exclusive group).
    void setToggles(bool toggles) { toggles_ = toggles; }
    bool toggles() const { return toggles_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString iconName_;
    QColor selectedIconColor_;
    bool boldWhenChecked_ = false;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
    bool toggles_ = false;
};
