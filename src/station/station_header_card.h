#pragma once

#include <QWidget>

class QLabel;

// The station's identity: logo, station number, branch and an always-on status badge. Fixed
// dark colours whatever the appearance; texts chosen by the Arabic flag alone.
class StationHeaderCard : public QWidget {
    Q_OBJECT
public:
    StationHeaderCard(qint64 stationId, qint64 branchId, bool isArabic, QWidget* parent = nullptr);

    void setArabic(bool isArabic);

    QLabel* titleLabel() const { return title_; }
    QLabel* branchLabel() const { return branch_; }
    QLabel* badgeLabel() const { return badge_; }
    QLabel* logoLabel() const { return logo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 stationId_;
    qint64 branchId_;
    QLabel* logo_;
    QLabel* title_;
    QLabel* branch_;
    QLabel* badge_;
};
