#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class QPushButton;

// The commissary's quantity text: a whole value as an integer (3), any other rounded to one
// decimal (2.5).
QString commissaryQuantityText(double value);

// A quantity field: − and + buttons around the value, which opens a typing dialog when
// tapped. It keeps no quantity of its own: every change goes to `onChanged` with the record it
// is for, and the owner shows the new value with setValue.
class QuantityStepper : public QWidget {
    Q_OBJECT
public:
    // (the record, the new quantity). A typed quantity names the record the dialog was opened
    // for, even when a list has given the control another record by the time it is answered.
    using Changed = std::function<void(qint64 record, double value)>;

    QuantityStepper(double value, Changed onChanged, double min, double step, QString unit,
                    QString label, QColor color, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    // The record the control shows (0 until set).
    void setRecord(qint64 record) { record_ = record; }
    qint64 record() const { return record_; }
    // Another quantity's unit and caption, for a control reused by a list's next record.
    void setUnitAndLabel(const QString& unit, const QString& label);
    void setStep(double step) { step_ = step; }
    double step() const { return step_; }
    // The name of the record the quantity belongs to (an item's name), said with the caption
    // in the names that a screen reader gives the buttons.
    void setRecordName(const QString& name);

    // What the buttons and the dialog do.
    void decrement();
    void increment();
    // Asks for a quantity; a number not below the minimum goes to `onChanged`, anything else
    // (a cancel, text that is not a number, a value below the minimum) changes nothing.
    QCoro::Task<> editValue();

    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QPushButton* valueButton() const { return valueButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void nameButtons();

    double value_;
    qint64 record_ = 0;
    Changed onChanged_;
    double min_;
    double step_;
    QString unit_;
    QString label_;
    QString recordName_;
    QColor color_;
    QLabel* caption_;
    QToolButton* minus_;
    QToolButton* plus_;
    QPushButton* valueButton_;
};
