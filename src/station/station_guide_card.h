#pragma once

#include <QWidget>

class QLabel;

// What the user does at the station: point the phone's camera at the code. Fixed dark colours.
class StationGuideCard : public QWidget {
    Q_OBJECT
public:
    explicit StationGuideCard(bool isArabic, QWidget* parent = nullptr);

    void setArabic(bool isArabic);

    QLabel* lineLabel() const { return line_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_;
    QLabel* line_;
    QLabel* detail_;
};
