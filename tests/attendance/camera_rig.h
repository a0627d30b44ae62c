#pragma once

#include "attendance/camera_pixels.h"
#include "optical_scene.h"
#include "platform/camera_feed.h"

#include <QImage>
#include <QLabel>
#include <QStringList>
#include <functional>
#include <memory>

// The camera layer of the scan and capture pages' tests: a
// scripted rig that records what is done to it and hands frames to the stream, and painted
// station codes as camera frames.

// What the test camera layer does and what was done to it.
struct CameraRig {
    QList<CameraDescription> cameras{{QStringLiteral("back-0"), CameraFacing::Back}};
    double minZoom = 1;
    double maxZoom = 1;
    // Raised by initialize(), when set.
    std::function<void()> initializeFailure;

    QStringList opened;
    QList<CameraResolutionPreset> presets; // of every controller made
    int disposed = 0;
    QList<double> zooms;
    std::function<void(const CameraImage&)> stream;
    // The stream handler of the last camera, kept after its stop: a platform may still hand
    // over a frame that was in flight.
    std::function<void(const CameraImage&)> lastStream;
    // The controller whose stream runs: a page closed before the next opened stops its own
    // camera, which may happen after the next page's camera has started.
    const void* streamOwner = nullptr;

    bool streaming() const { return bool(stream); }
};

class RigController : public CameraController {
public:
    RigController(std::shared_ptr<CameraRig> rig, QString name)
        : rig_(std::move(rig))
        , name_(std::move(name)) {}
    QCoro::Task<> initialize() override {
        rig_->opened << name_;
        if (rig_->initializeFailure)
            rig_->initializeFailure();
        co_return;
    }
    double minZoomLevel() override { return rig_->minZoom; }
    double maxZoomLevel() override { return rig_->maxZoom; }
    void setZoomLevel(double zoom) override { rig_->zooms << zoom; }
    void setAutoFocus() override {}
    void startImageStream(std::function<void(const CameraImage&)> onImage) override {
        rig_->streamOwner = this;
        rig_->stream = onImage;
        rig_->lastStream = std::move(onImage);
    }
    QWidget* createPreview(QWidget* parent) override {
        auto* preview = new QLabel(QStringLiteral("camera"), parent);
        preview->setObjectName(QStringLiteral("RigPreview"));
        return preview;
    }
    QCoro::Task<> dispose() override {
        ++rig_->disposed;
        if (rig_->streamOwner == this) {
            rig_->stream = nullptr;
            rig_->streamOwner = nullptr;
        }
        co_return;
    }

private:
    std::shared_ptr<CameraRig> rig_;
    QString name_;
};

class RigLayer : public CameraLayer {
public:
    explicit RigLayer(std::shared_ptr<CameraRig> rig)
        : rig_(std::move(rig)) {}
    // Copies: QCoro 0.8 moves from an lvalue given to co_return.
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        co_return QList<CameraDescription>(rig_->cameras);
    }
    std::unique_ptr<CameraController> controllerFor(const CameraDescription& camera,
                                                    CameraResolutionPreset preset) override {
        rig_->presets << preset;
        return std::make_unique<RigController>(rig_, camera.name);
    }

private:
    std::shared_ptr<CameraRig> rig_;
};

// A picture as the camera stream hands it over: one BGRA plane without a pixel stride.
inline CameraImage imageOf(const QImage& picture,
                           const QString& format = QStringLiteral("bgra8888")) {
    CameraPixels pixels = optical_scene::bgra(picture);
    CameraImage image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.formatGroup = format;
    CameraImagePlane plane;
    plane.bytes = std::move(pixels.planes.front().bytes);
    plane.bytesPerRow = pixels.planes.front().bytesPerRow;
    image.planes.push_back(std::move(plane));
    return image;
}

inline CameraImage ringFrame(const QString& token) {
    QImage scene = optical_scene::scene(QSize(1280, 720));
    optical_scene::place(scene, optical_scene::ring(token, 440), QPointF(420, 140));
    return imageOf(scene);
}

inline CameraImage qrFrame(const QString& text) {
    QImage scene = optical_scene::scene(QSize(1280, 720));
    optical_scene::place(scene,
                         optical_scene::code(text, barcode::Kind::QrCode, QSize(41 * 8, 41 * 8)),
                         QPointF(600, 150));
    return imageOf(scene);
}
