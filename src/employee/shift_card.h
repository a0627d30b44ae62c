#pragma once

#include <QLabel>
#include <QString>

// The lateness line of a shift: the server's "late_minutes" as it came, never worked out on
// the device. Nothing for 0 or less. Chooses between Arabic and English by `arabic` alone.
class ShiftLateness : public QLabel {
    Q_OBJECT
public:
    ShiftLateness(qint64 minutes, bool arabic, QWidget* parent = nullptr);

    // "متأخر 12 دقيقة" / "12 min late"; empty for 0 or less.
    static QString textFor(qint64 minutes, bool arabic);
    qint64 minutes() const { return minutes_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColor();

    qint64 minutes_;
};
