#pragma once

#include <QWidget>

class LinearProgress;
class QLabel;

// The station's clock: the time, the date, and the countdown to the next proof with a bar
// that fills during each 15-second window. Fixed dark colours.
class StationClockCard : public QWidget {
    Q_OBJECT
public:
    StationClockCard(const QString& timeText, const QString& dateText, int secondsLeft,
                     bool isArabic, bool large, QWidget* parent = nullptr);

    void setValues(const QString& timeText, const QString& dateText, int secondsLeft, bool isArabic,
                   bool large);

    int secondsLeft() const { return secondsLeft_; }
    bool isLarge() const { return large_; }
    // (15 − secondsLeft) / 15.
    qreal progress() const;

    QLabel* timeLabel() const { return time_; }
    // The time as shown, as plain text (the label holds it marked up: digits and mark are
    // drawn in different fonts).
    QString timeText() const { return shownTime_; }
    QLabel* dateLabel() const { return date_; }
    QLabel* refreshLabel() const { return refresh_; }
    QLabel* countdownLabel() const { return countdown_; }
    LinearProgress* progressBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int secondsLeft_ = 15;
    bool large_ = false;
    QString shownTime_;
    QLabel* time_;
    QLabel* date_;
    LinearProgress* bar_;
    QLabel* refresh_;
    QLabel* countdown_;
};
