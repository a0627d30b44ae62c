#pragma once

#include "design_system/kavelora_theme.h"

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTextLayout>
#include <QWidget>
#include <functional>

// Helpers of the design-system tests: theme switching, offscreen rendering and where the
// rendered pictures go.
namespace kittest {

inline void applyTheme(ThemeMode mode, const QString& language) {
    applyKaveloraTheme(qApp, mode, language);
}

// Shows the widget offscreen at `size`, lets layouts and polish settle, and renders it.
inline QImage render(QWidget* widget, QSize size = {}) {
    if (size.isValid())
        widget->resize(size);
    else
        widget->adjustSize();
    widget->show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Glyphs of `text` in `font` that no installed font can draw (glyph 0: an empty box).
inline int missingGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 index : run.glyphIndexes())
            missing += index == 0 ? 1 : 0;
    return missing;
}

inline QString outputDir(const QString& sub) {
    QString base = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/kavelora-test-output");
    const QString dir = base + QLatin1Char('/') + sub;
    QDir().mkpath(dir);
    return dir;
}

// Fraction of pixels that differ by more than `tolerance` in any channel.
inline double differingFraction(const QImage& a, const QImage& b, int tolerance = 24) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance || qAbs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++differing;
        }
    return double(differing) / (a.width() * a.height());
}

inline int opaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                ++n;
    return n;
}

// Horizontal centre of mass of the pixels that differ from `background`: where a glyph or
// an element sits inside a rendered strip.
inline double inkCentreX(const QImage& image, QColor background, int tolerance = 40) {
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - background.red()) + qAbs(qGreen(p) - background.green()) +
                    qAbs(qBlue(p) - background.blue()) >
                tolerance) {
                sum += x;
                ++n;
            }
        }
    return n ? sum / n : -1;
}

// Horizontal extent of the pixels that `inside` accepts; empty when there are none.
struct Extent {
    int left = -1;
    int right = -1;
    bool isEmpty() const { return left < 0; }
};

inline Extent extentOf(const QImage& image, const std::function<bool(QRgb)>& inside) {
    Extent e;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (inside(image.pixel(x, y))) {
                if (e.left < 0)
                    e.left = x;
                e.right = x;
                break;
            }
    return e;
}

// The label is grabbed over what lies behind it, so its text is what differs from the colour
// most of the picture has.
inline Extent textExtentOf(QLabel* label) {
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    return extentOf(image, [background](QRgb p) {
        return qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) +
                   qAbs(qBlue(p) - qBlue(background)) >
               120;
    });
}

} // namespace kittest
