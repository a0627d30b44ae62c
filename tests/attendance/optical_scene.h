#pragma once

#include "attendance/camera_pixels.h"
#include "platform/barcode.h"
#include "station/station_code_display.h"
#include "station/tuvani_station_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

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

// ---- A camera's view of a station screen ---------------------------------------------------
// Everything is drawn from the engine's raw output, so a seed gives the same pictures with
// any standard library.

// Uniform in [low, high).
inline double uniform(std::mt19937& random, double low, double high) {
    return low + (high - low) * (double(random()) / 4294967296.0);
}

// A separable Gaussian blur, edges repeated: a camera slightly out of focus.
inline QImage blurred(const QImage& source, double sigma) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int radius = int(std::ceil(3 * sigma));
    std::vector<int> kernel(std::size_t(2 * radius + 1));
    int total = 0;
    for (int k = -radius; k <= radius; ++k) {
        kernel[std::size_t(k + radius)] =
            int(std::lround(64 * std::exp(-k * k / (2 * sigma * sigma))));
        total += kernel[std::size_t(k + radius)];
    }
    const int w = image.width(), h = image.height();
    const std::size_t rowValues = std::size_t(w) * 3;
    std::vector<int> across(rowValues * std::size_t(h));
    std::vector<int> padded(std::size_t(w + 2 * radius) * 3);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = -radius; x < w + radius; ++x) {
            const QRgb p = line[std::clamp(x, 0, w - 1)];
            int* at = &padded[std::size_t(x + radius) * 3];
            at[0] = qRed(p), at[1] = qGreen(p), at[2] = qBlue(p);
        }
        int* out = &across[rowValues * std::size_t(y)];
        std::fill(out, out + rowValues, 0);
        for (int k = 0; k <= 2 * radius; ++k) {
            const int* in = &padded[std::size_t(k) * 3];
            const int weight = kernel[std::size_t(k)];
            for (std::size_t i = 0; i < rowValues; ++i)
                out[i] += weight * in[i];
        }
    }
    QImage result(image.size(), QImage::Format_ARGB32);
    const int norm = total * total;
    std::vector<int> sum(rowValues);
    for (int y = 0; y < h; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int k = -radius; k <= radius; ++k) {
            const int* in = &across[rowValues * std::size_t(std::clamp(y + k, 0, h - 1))];
            const int weight = kernel[std::size_t(k + radius)];
            for (std::size_t i = 0; i < rowValues; ++i)
                sum[i] += weight * in[i];
        }
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int* s = &sum[std::size_t(x) * 3];
            line[x] =
                qRgb((s[0] + norm / 2) / norm, (s[1] + norm / 2) / norm, (s[2] + norm / 2) / norm);
        }
    }
    return result;
}

// Sensor noise of about the given deviation on every channel: each sample is the sum of the
// four bytes of one draw (deviation 147.8 about 510), a close enough bell curve.
inline QImage noisy(const QImage& source, double deviation, std::mt19937& random) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::array<int, 1021> offsets;
    for (int bytes = 0; bytes <= 1020; ++bytes)
        offsets[std::size_t(bytes)] = int(std::lround(deviation / 147.8 * (bytes - 510)));
    const auto noise = [&](int value) {
        const std::uint32_t draw = random();
        const unsigned bytes =
            (draw & 0xFF) + ((draw >> 8) & 0xFF) + ((draw >> 16) & 0xFF) + (draw >> 24);
        return std::clamp(value + offsets[bytes], 0, 255);
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(noise(qRed(line[x])), noise(qGreen(line[x])), noise(qBlue(line[x])));
    }
    return image;
}

// Saved as JPEG at `quality` and loaded again.
inline QImage throughJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality))
        return QImage();
    return QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_ARGB32);
}

// How a screen shows up in a photo: black glows, white is not quite white.
inline QImage asLitScreen(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto level = [](int v) { return 36 + v * 190 / 255; };
            line[x] = qRgb(level(qRed(line[x])), level(qGreen(line[x])), level(qBlue(line[x])));
        }
    }
    return image;
}

// What the camera does to a picture, each drawn uniformly from its range per shot.
struct Camera {
    double maxDegrees = 3;       // turned either way by up to this
    double skew = 0.015;         // corners pulled apart by up to this share of the width
    double blur[2] = {0.2, 0.4}; // Gaussian deviation, pixels
    double noise[2] = {2, 4};    // per channel, levels
    int jpegQuality[2] = {70, 86};
};

// A photo of `picture` on the grey scene, `width` pixels wide and its centre near the
// frame's, through `camera`.
inline QImage cameraShot(const QImage& picture, QSize frame, double width, std::mt19937& random,
                         const Camera& camera = {}) {
    const double height = width * picture.height() / picture.width();
    const double turn =
        uniform(random, -camera.maxDegrees, camera.maxDegrees) * std::numbers::pi / 180;
    QPolygonF quad;
    for (const QPointF corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)}) {
        const double x =
            corner.x() * width / 2 + uniform(random, -camera.skew, camera.skew) * width;
        const double y =
            corner.y() * height / 2 + uniform(random, -camera.skew, camera.skew) * width;
        quad << QPointF(x * std::cos(turn) - y * std::sin(turn),
                        x * std::sin(turn) + y * std::cos(turn));
    }
    // Roughly in the middle of the view, as a phone is held up to a screen, and all in it.
    const QRectF bounds = quad.boundingRect();
    const auto shift = [&](double side, double low, double high) {
        const double centre = side * uniform(random, 0.42, 0.58);
        return std::clamp(centre, -low, std::max(-low, side - high));
    };
    quad.translate(shift(frame.width(), bounds.left(), bounds.right()),
                   shift(frame.height(), bounds.top(), bounds.bottom()));

    // Drawn at twice the size and averaged down, the way a sensor pixel gathers the light
    // of its whole area, so module edges fall between pixels as they do in a real photo.
    constexpr int kFine = 2;
    QImage fine = scene(frame * kFine);
    place(fine, asLitScreen(picture), QTransform::fromScale(kFine, kFine).map(quad));
    QImage photo = fine.scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    photo = blurred(photo, uniform(random, camera.blur[0], camera.blur[1]));
    photo = noisy(photo, uniform(random, camera.noise[0], camera.noise[1]), random);
    return throughJpeg(photo,
                       int(uniform(random, camera.jpegQuality[0], camera.jpegQuality[1] + 1)));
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
