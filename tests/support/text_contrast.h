#pragma once

// How well the texts of a screen read as painted: the contrast of a text's pixels against what
// they are painted on, read from a picture of the real screen (relative luminance and contrast
// ratio as the web's accessibility guidelines define them). A text should reach 4.5:1, large
// text (24 px, or 18.67 px bold) 3:1.
#include <QAbstractButton>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace contrast {

// Colours that carry a meaning of their own (statuses, accents, the shipment badge's greys,
// the amber notes): a text in one of them, or on one, is shown as given.
inline const QList<QRgb> kMeaningColours = {
    0xFF00E640, 0xFF0284C7, 0xFF06B6D4, 0xFF10B981, 0xFF1565C0, 0xFF2196F3, 0xFF2277FF, 0xFF2563EB,
    0xFF2E2028, 0xFF2E7D32, 0xFF34D399, 0xFF388E3C, 0xFF3B82F6, 0xFF424242, 0xFF4CAF50, 0xFF4E342E,
    0xFF536C78, 0xFF60A5FA, 0xFF6366F1, 0xFF64748B, 0xFF6B7280, 0xFF71848B, 0xFF8B5CF6, 0xFF94A3B8,
    0xFF9E9E9E, 0xFFA78BFA, 0xFFBDBDBD, 0xFFC62828, 0xFFD97706, 0xFFDC2626, 0xFFE020FF, 0xFFE65100,
    0xFFEC4899, 0xFFEF4444, 0xFFF0FDF4, 0xFFF44336, 0xFFF59E0B, 0xFFF87171, 0xFFF97316, 0xFFFE8903,
    0xFFFF2222, 0xFFFF5555, 0xFFFF6B6B, 0xFFFF6F00, 0xFFFFA000, 0xFFFFC107, 0xFFFFD54F, 0xFFFFF1F2};

inline double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double ratio(QRgb a, QRgb b) {
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

inline bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct Reading {
    QRgb text = 0;
    QRgb background = 0;
    double ratio = 1;
};

// In `box` of `picture`: the background is the colour most of its pixels have, the text the
// pixel that stands out from it most (a stem of a glyph, drawn at full strength). None when
// nothing stands out.
inline std::optional<Reading> read(const QImage& picture, const QRect& box) {
    const QRect area = box.intersected(picture.rect());
    if (area.width() < 2 || area.height() < 2)
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            reading.background = it.key();
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = ratio(it.key(), reading.background);
        if (r > reading.ratio) {
            reading.ratio = r;
            reading.text = it.key();
        }
    }
    if (reading.ratio <= 1.05)
        return std::nullopt;
    return reading;
}

inline bool isLarge(const QFont& font) {
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (pixels >= 18 && font.weight() >= QFont::DemiBold);
}

struct ShownText {
    QWidget* widget = nullptr;
    QString text;
    QRect box; // in the coordinates of the picture's widget
    bool large = false;
};

// The enabled labels and buttons of `root` that show a text, with the part of them where it is
// drawn (inside their padding and rounded corners) and that is in view.
inline QList<ShownText> shownTexts(QWidget* root) {
    QList<ShownText> out;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A disabled control is not asked to be read.
        if (!widget->isVisibleTo(root) || !widget->isVisible() || !widget->isEnabled())
            continue;
        QString text;
        QRect box;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            box = label->contentsRect();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            box = button->rect().adjusted(6, 4, -6, -4);
        }
        if (text.trimmed().isEmpty())
            continue;
        const QRect shown = widget->visibleRegion().boundingRect().intersected(box);
        if (shown.isEmpty())
            continue;
        // Under an overlay (a sheet, a dialog's backdrop) the text is not what is seen there.
        const QWidget* top = root->childAt(widget->mapTo(root, shown.center()));
        if (top != widget && !widget->isAncestorOf(top))
            continue;
        out.append({widget, text, shown.translated(widget->mapTo(root, QPoint())),
                    isLarge(widget->font())});
    }
    return out;
}

// The texts of `picture` (a grab of `root` at a device pixel ratio of 1) that do not reach
// their contrast, one line each; texts whose colour or ground is one of `given` (colours that
// carry a meaning of their own, kept as they are) are left out.
inline QStringList unreadable(QWidget* root, const QImage& picture, const QList<QRgb>& given) {
    QStringList out;
    const auto isGiven = [&](QRgb c) {
        return std::any_of(given.cbegin(), given.cend(), [&](QRgb g) { return near(c, g); });
    };
    for (const ShownText& shown : shownTexts(root)) {
        const std::optional<Reading> reading = read(picture, shown.box);
        if (!reading || isGiven(reading->text) || isGiven(reading->background))
            continue;
        const double needed = shown.large ? 3.0 : 4.5;
        if (reading->ratio + 0.005 < needed)
            out << QStringLiteral("\"%1\" (%2): %3:1, #%4 on #%5")
                       .arg(shown.text.left(40), shown.widget->objectName())
                       .arg(reading->ratio, 0, 'f', 2)
                       .arg(reading->text & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(reading->background & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace contrast
