#pragma once

#include "station/tuvani_station_painter.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;

// The ring code's own layer: repainting it for every animation frame redraws nothing else.
class StationRingView : public QWidget {
    Q_OBJECT
public:
    explicit StationRingView(QWidget* parent = nullptr);

    void setPainter(const TuvaniStationPainter& painter);
    const TuvaniStationPainter& ringPainter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TuvaniStationPainter painter_;
};

// The framed ring code: a dark rounded panel, the ring painter clipped to a rounded square
// and the product logo in a round badge in its middle. The decoration turns with a 12-second
// orbit unless the user asked for reduced motion.
class StationOpticalCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelRadius = 32;
    static constexpr int kMargin = 16;
    static constexpr int kRingRadius = 22;
    static constexpr int kOrbitMilliseconds = 12'000;

    StationOpticalCard(const QString& ringToken, const QString& logoAsset, qreal size,
                       QWidget* parent = nullptr);
    ~StationOpticalCard() override;

    void setRingToken(const QString& ringToken);
    void setCardSize(qreal size);
    QString ringToken() const { return painter_.ringToken(); }
    qreal cardSize() const { return size_; }

    // Badge diameter for a card of `size`: 0.14 × size held within 48 … 78.
    static int badgeDiameter(qreal size);

    StationRingView* ringView() const { return ring_; }
    QWidget* badge() const { return badge_; }
    // The logo, or none when the asset could not be loaded and the fingerprint shows.
    QLabel* logoLabel() const { return logo_; }
    QLabel* fallbackIcon() const { return fallback_; }
    // Made at first show.
    QVariantAnimation* orbit() const { return orbit_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followMotionSetting();
    void placeChildren();

    TuvaniStationPainter painter_;
    qreal size_;
    StationRingView* ring_;
    QWidget* badge_;
    QLabel* logo_ = nullptr;
    QLabel* fallback_ = nullptr;
    QPixmap logoPixmap_;
    QPointer<QVariantAnimation> orbit_;
};
