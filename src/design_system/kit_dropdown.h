#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QLabel;

// A labelled drop-down of the theme: the label above the themed box and an error line
// under it, like KitTextField. Entries carry a value; an entry may have a colour of its own
// (a destructive choice in the error colour).
class KitDropdown : public QWidget {
    Q_OBJECT
public:
    explicit KitDropdown(const QString& label = {}, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return box_; }
    QLabel* labelWidget() const { return label_; }
    void setLabel(const QString& label);
    // What the box shows while no entry is chosen.
    void setHint(const QString& hint);

    void clear();
    void addEntry(const QString& text, const QVariant& value, const QColor& color = {});
    int count() const;
    QString entryText(int index) const;
    QVariant entryValue(int index) const;
    // The entry whose value equals `value`; none selected when no entry has it.
    void setCurrentValue(const QVariant& value);
    void setCurrentIndex(int index);
    int currentIndex() const;
    QVariant currentValue() const;

    // Empty clears the error.
    void setErrorText(const QString& error);
    QString errorText() const;

    // The entry the user (or a test, through activate) chose.
    void activate(int index);

Q_SIGNALS:
    void activated(const QVariant& value);

private:
    QLabel* label_;
    QComboBox* box_;
    QLabel* footer_;
};
