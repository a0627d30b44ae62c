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

// Colours the product gives one element whatever they read like: the element (the object
// name of the label or button that shows the text, or its kit role) and the colours of its
// text or its ground, each exactly; a colour with opacity is matched against the element's
// own text colour. Such a text is shown as given; any other colour has to read.
struct Given {
    const char* element;
    QList<QRgb> colours;
};

inline const QList<Given> kGivenColours = {
    // The kit's field labels: black at 54 % in the light appearance (137 of 255, as the style
    // sheet takes it), white at 60 % in the dark.
    {"fieldLabel", {0x89000000, 0x99FFFFFF}},
    // The staff screens' colours of meaning (statuses, a clock-in, a clock-out, counters).
    {"ShiftClockIn", {0xFF10B981}},
    {"PermissionStatus", {0xFF6366F1, 0xFF10B981, 0xFFF59E0B, 0xFFEF4444, 0xFF6B7280}},
    {"TeamAttendanceLooseHeading", {0xFFF59E0B}},
    {"StaffAttendanceCounter", {0xFF6366F1, 0xFF10B981, 0xFFF59E0B, 0xFFEF4444}},
    {"StaffAttendanceIn", {0xFF10B981}},
    {"StaffAttendanceOut", {0xFF6366F1, 0xFFF59E0B}},
    {"StaffRequestTag",
     {0xFF10B981, 0xFFF59E0B, 0xFFEF4444, 0xFF6366F1, 0xFF3B82F6, 0xFF6B7280, 0xFF8B5CF6}},
    {"StaffScheduleBadge", {0xFF10B981, 0xFFEF4444}},
    {"StaffSchedulesUnscheduledHeading", {0xFFF59E0B}},
    // Shipments: the counters' numbers in their tiles' colours, the status badge's text
    // colours, the route's numbered stops, the lock chip and the hand-over buttons.
    {"ShipmentsCounterNumber", {0xFFFFC107, 0xFF3B82F6, 0xFF10B981, 0xFFEF4444, 0xFF8B5CF6}},
    {"ManifestBadge", {0xFFFFA000, 0xFF60A5FA, 0xFFF87171, 0xFF34D399, 0xFFBDBDBD}},
    {"ManifestStopNumber", {0xFFFFC107, 0xFF3B82F6, 0xFF10B981}},
    {"ManifestLockText", {0xFF10B981}},
    {"ManifestPickupButton", {0xFFFFA000}},
    {"ManifestReceiveButton", {0xFF10B981}},
    // The daily count's matching items; the analytics' metric titles and type rows.
    {"AuditMatches", {0xFF10B981}},
    {"MetricTitle", {0xFF0284C7, 0xFFD97706, 0xFF10B981}},
    {"TypeProgressCount", {0xFF10B981, 0xFF0284C7, 0xFFF59E0B}},
};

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
// pixel that stands out from it most (a stem of a glyph, drawn at full strength); a ratio of 1
// and no text colour when every pixel is the background's. None for a box under 2 × 2.
inline std::optional<Reading> measure(const QImage& picture, const QRect& box) {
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
    reading.text = reading.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = ratio(it.key(), reading.background);
        if (r > reading.ratio) {
            reading.ratio = r;
            reading.text = it.key();
        }
    }
    return reading;
}

// Nothing stands out within 1.05:1: no glyph was painted there, or one in the colour of its
// ground; what the text was meant to be painted in tells them apart (see `unreadable`).
inline constexpr double kNothingPainted = 1.05;

// `measure`, none when nothing stands out.
inline std::optional<Reading> read(const QImage& picture, const QRect& box) {
    std::optional<Reading> reading = measure(picture, box);
    if (reading && reading->ratio <= kNothingPainted)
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

// The colour `widget` paints its text in, by its palette (a style sheet's colour lands there
// too), laid over `ground` when it is not opaque.
inline QRgb ownTextColour(const QWidget* widget, QRgb ground) {
    const QColor own = widget->palette().color(widget->foregroundRole());
    const double a = own.alphaF();
    const auto over = [a](int top, int below) {
        return int(std::lround(top * a + below * (1 - a)));
    };
    return qRgb(over(own.red(), qRed(ground)), over(own.green(), qGreen(ground)),
                over(own.blue(), qBlue(ground)));
}

inline QString describe(const ShownText& shown, const Reading& reading, const char* what) {
    return QStringLiteral("\"%1\" (%2): %3:1, #%4 on #%5%6")
        .arg(shown.text.left(40), shown.widget->objectName())
        .arg(reading.ratio, 0, 'f', 2)
        .arg(reading.text & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .arg(reading.background & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .arg(QLatin1String(what));
}

// The texts of `picture` (a grab of `root` at a device pixel ratio of 1) that do not reach
// their contrast, one line each. A text whose element keeps a colour of `given` (its text or
// its ground, exactly) is left out. Where nothing stands out, a text whose own colour is its
// ground's fails; any other painted no glyph there (and so is not read).
inline QStringList unreadable(QWidget* root, const QImage& picture, const QList<Given>& given) {
    QStringList out;
    for (const ShownText& shown : shownTexts(root)) {
        const std::optional<Reading> reading = measure(picture, shown.box);
        if (!reading)
            continue;
        if (reading->ratio <= kNothingPainted) {
            const QRgb own = ownTextColour(shown.widget, reading->background);
            if (ratio(own, reading->background) <= kNothingPainted)
                out << describe(shown, {own, reading->background, ratio(own, reading->background)},
                                " (the text is in the colour of its ground)");
            continue;
        }
        const QString name = shown.widget->objectName();
        const QString role = shown.widget->property("kitRole").toString();
        const QRgb own = shown.widget->palette().color(shown.widget->foregroundRole()).rgba();
        const bool kept = std::any_of(given.cbegin(), given.cend(), [&](const Given& g) {
            const QLatin1String element(g.element);
            return (name == element || role == element) &&
                   (g.colours.contains(reading->text) || g.colours.contains(reading->background) ||
                    (qAlpha(own) < 255 && g.colours.contains(own)));
        });
        if (kept)
            continue;
        const double needed = shown.large ? 3.0 : 4.5;
        if (reading->ratio + 0.005 < needed)
            out << describe(shown, *reading, "");
    }
    return out;
}

} // namespace contrast
