#pragma once

#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QWidget>

// The station cards' own dark look, the same in the light and the dark appearance.
namespace stationCard {

inline constexpr QRgb kFill = 0xFF0F1620;
inline constexpr QRgb kBorder = 0xFF1E2A38;
inline constexpr QRgb kText = 0xFFE2E8F0;
inline constexpr QRgb kMuted = 0xFF94A3B8;
inline constexpr QRgb kGreen = 0xFF22C55E;

inline void paintPanel(QWidget* widget) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kBorder), 1.0));
    painter.setBrush(QColor::fromRgba(kFill));
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// A label whose colour no style sheet or appearance change replaces.
inline QLabel* label(QWidget* parent, QRgb colour, int pointSize, bool bold = false) {
    auto* l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: #%1; background: transparent;")
                         .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    QFont font = l->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    l->setFont(font);
    return l;
}

} // namespace stationCard
