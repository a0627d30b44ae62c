#pragma once

#include "attendance/camera_pixels.h"
#include "platform/barcode.h"
#include "station/station_code_display.h"
#include "station/tuvani_station_painter.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

// Camera-like frames of real station drawings for the reader tests: the station's painters
// draw offscreen, the picture is placed (and warped) in a larger scene and handed over in
// the camera's own layouts.
namespace optical_scene {

// The ring painter at one point of its orbit animation.
inline QImage ring(const QString& token, int side, double phase = 0) {
    QVariantAnimation orbit;
    orbit.setStartValue(0.0);
    orbit.setEndValue(1.0);
    orbit.setDuration(12000);
    orbit.setCurrentTime(int(std::lround(phase * 12000)) % 12000);
    return TuvaniStationPainter(token, &orbit).toImage(QSize(side, side));
}

inline QImage code(const QString& text, barcode::Kind kind, QSize size) {
    return CodePainter(barcode::write(text, kind)).toImage(size);
}

// A mid-grey scene, the way a camera sees the station between its surroundings.
inline QImage scene(QSize size, QColor background = QColor(96, 100, 104)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// Draws `picture` into `target` so that its corners land on the quad's (top left, top right,
// bottom right, bottom left), smoothly resampled.
inline void place(QImage& scene, const QImage& picture, const QPolygonF& quad) {
    QTransform transform;
    const QRectF from(0, 0, picture.width(), picture.height());
    QPolygonF source;
    source << from.topLeft() << from.topRight() << from.bottomRight() << from.bottomLeft();
    if (!QTransform::quadToQuad(source, quad, transform))
        return;
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    painter.drawImage(QPointF(0, 0), picture);
}

inline void place(QImage& scene, const QImage& picture, QPointF topLeft) {
    QPainter painter(&scene);
    painter.drawImage(topLeft, picture);
}

// Grey pixels become their negative while the anchors keep their colours: the exposure
// case where bright dots come out darker than the dark ones.
inline QImage negativeGreys(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            if (std::max({r, g, b}) - std::min({r, g, b}) < 40)
                row[x] = qRgb(255 - r, 255 - g, 255 - b);
        }
    }
    return image;
}

// One BGRA plane with `padding` spare bytes at the end of every row.
inline CameraPixels bgra(const QImage& source, int padding = 0) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    CameraPixels frame{image.width(), image.height(), QStringLiteral("bgra8888"), {}};
    PixelPlane plane;
    plane.bytesPerPixel = 4;
    plane.bytesPerRow = image.width() * 4 + padding;
    plane.bytes.assign(std::size_t(plane.bytesPerRow) * image.height(), 0xEE);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(row)[x];
            std::uint8_t* out = plane.bytes.data() + std::size_t(y) * plane.bytesPerRow + x * 4;
            out[0] = std::uint8_t(qBlue(p));
            out[1] = std::uint8_t(qGreen(p));
            out[2] = std::uint8_t(qRed(p));
            out[3] = 255;
        }
    }
    frame.planes.push_back(std::move(plane));
    return frame;
}

// BT.601 video range 4:2:0, as phone cameras deliver it. Chroma pixel stride 1 gives three
// separate planes (I420); 2 gives the interleaved chroma of most Android cameras, each
// chroma plane cut off one byte after its last sample the way those cameras hand it over.
inline CameraPixels yuv420(const QImage& source, int padding = 0, int chromaStride = 1) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const auto clamp = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };

    PixelPlane y;
    y.bytesPerPixel = 1;
    y.bytesPerRow = w + padding;
    y.bytes.assign(std::size_t(y.bytesPerRow) * h, 0x11);
    for (int row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            y.bytes[std::size_t(row) * y.bytesPerRow + x] =
                std::uint8_t(16 + ((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8));
        }
    }

    const int chromaRow = hw * chromaStride + padding;
    std::vector<std::uint8_t> u(std::size_t(chromaRow) * hh, 0x22), v(u.size(), 0x33);
    for (int row = 0; row < hh; ++row) {
        for (int x = 0; x < hw; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const auto* line = reinterpret_cast<const QRgb*>(
                    image.constScanLine(std::min(2 * row + dy, h - 1)));
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = line[std::min(2 * x + dx, w - 1)];
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            }
            // Sums of four samples: the shift by 10 also takes the average.
            const std::size_t at = std::size_t(row) * chromaRow + std::size_t(x) * chromaStride;
            u[at] = clamp(128 + ((-38 * r - 74 * g + 112 * b + 512) >> 10));
            v[at] = clamp(128 + ((112 * r - 94 * g - 18 * b + 512) >> 10));
        }
    }
    const std::size_t chromaBytes =
        std::size_t(hh - 1) * chromaRow + std::size_t(hw - 1) * chromaStride + 1;
    u.resize(chromaBytes);
    v.resize(chromaBytes);

    CameraPixels frame{w, h, QStringLiteral("yuv420"), {}};
    frame.planes.push_back(std::move(y));
    frame.planes.push_back(PixelPlane{std::move(u), chromaRow, chromaStride});
    frame.planes.push_back(PixelPlane{std::move(v), chromaRow, chromaStride});
    return frame;
}

} // namespace optical_scene
