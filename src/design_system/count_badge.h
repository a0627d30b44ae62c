#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "design_system/kavelora_theme.h"

class QPainter;

// The text of a numeric badge: nothing for 0 or less, the number up to 99, "99+" above.
QString countBadgeText(int count);

// Paints the badge for `count` centred on `centre`; returns where it went (empty when the
// count shows no badge).
QRectF paintCountBadge(QPainter& painter, const QPointF& centre, int count, const QFont& font,
                       const QColor& fill = QColor::fromRgba(KitColors::amber),
                       const QColor& text = Qt::white);

// The same badge as a small widget, hidden while the count shows none.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count = 0, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    QString text() const { return countBadgeText(count_); }
    void setColors(const QColor& fill, const QColor& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
    QColor fill_ = QColor::fromRgba(KitColors::amber);
    QColor text_ = Qt::white;
};
