#pragma once

#include <QString>
#include <QTime>
#include <QWidget>

class KitTextField;
class QLabel;

// A clock time as the forms write it: two-digit hour and minute, "09:05".
QString clockText(QTime time);
// The hour and minute of a clock text ("9:30", "09:30:00"); 9 and 0 for parts that are
// missing or no number, 09:00 when they make no time of day.
QTime timeOfClockText(const QString& text);
// One or two hour digits, a colon and two minute digits.
bool isClockText(const QString& text);

// One picked value of a form (a time or a date): a read-only field with its label and prefix
// icon and a caption under it; a click, Space or Enter asks for a new value while it is
// enabled.
class TimeField : public QWidget {
    Q_OBJECT
public:
    TimeField(const QString& label, const QString& iconName, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString caption() const;
    void setCaption(const QString& caption);
    // The label the field shows, which also titles its picker.
    QString labelText() const;
    KitTextField* field() const { return field_; }

Q_SIGNALS:
    void tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KitTextField* field_;
    QLabel* caption_;
};

// A start and an end time side by side, as the manual punch and schedule forms ask for them.
// A tap opens the time picker titled with the field's label; the chosen time is written as
// HH:MM and `picked` follows. Taps are ignored while busy, on a disabled field and once the
// form around it is closing.
class TimeRangeFields : public QWidget {
    Q_OBJECT
public:
    struct Part {
        QString label;
        QString icon;
        QString text;
        QString objectName;
    };
    TimeRangeFields(const Part& start, const Part& end, QWidget* parent = nullptr,
                    int spacing = 12);

    TimeField* startField() const { return start_; }
    TimeField* endField() const { return end_; }
    void setBusy(bool busy) { busy_ = busy; }
    void pick(TimeField* field);
    // Both captions as 12-hour times (Arabic markers only in Arabic).
    void showTimesInCaptions();

Q_SIGNALS:
    void picked();

private:
    TimeField* start_;
    TimeField* end_;
    bool busy_ = false;
};
