/*
 * Opens a device camera, passes its frames on as copied pixels and keeps its zoom within range. A
 * start picks the camera by the stored index, initialises it, sets zoom and focus, and only then
 * begins streaming; a stop takes the controller away and disposes of it. The index outlives both,
 * so a camera change takes effect at the next start.
 */
#include "attendance/optical_camera_feed.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

CameraPixels cameraPixelsFromImage(const CameraImage& image) {
    CameraPixels pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.format = image.formatGroup;
    const int fallbackStride = image.formatGroup == QLatin1String("bgra8888") ? 4 : 1;
    pixels.planes.reserve(image.planes.size());
    for (const CameraImagePlane& plane : image.planes) {
        PixelPlane copy;
        copy.bytes = plane.bytes;
        copy.bytesPerRow = plane.bytesPerRow;
        copy.bytesPerPixel = plane.bytesPerPixel.value_or(fallbackStride);
        pixels.planes.push_back(std::move(copy));
    }
    return pixels;
}

NativeOpticalCameraFeed::NativeOpticalCameraFeed(std::shared_ptr<CameraLayer> layer)
    : layer_(std::move(layer)) {}

QCoro::Task<> NativeOpticalCameraFeed::start(FrameHandler onFrame) {
    if (!layer_)
        throw CameraFailure(QStringLiteral("UnsupportedPlatform"),
                            QStringLiteral("Mobile camera required."));
    const QList<CameraDescription> all = co_await layer_->availableCameras();
    if (all.isEmpty())
        throw CameraFailure(QStringLiteral("NoCamera"), QStringLiteral("No camera available."));
    QList<CameraDescription> back;
    for (const CameraDescription& camera : all)
        if (camera.facing == CameraFacing::Back)
            back.append(camera);
    cameras_ = back.isEmpty() ? all : back;
    // The index is kept from earlier starts, so it may lie past the end of a list that has become
    // shorter.
    if (selectedIndex_ >= cameras_.size())
        selectedIndex_ = 0;

    controller_ = layer_->controllerFor(cameras_[selectedIndex_], CameraResolutionPreset::High);
    initialised_ = false;
    CameraController* controller = controller_.get();
    // If this throws, the controller stays held while isOpen is false, and stop still disposes of
    // it.
    co_await controller->initialize();
    initialised_ = true;

    try {
        const double low = controller->minZoomLevel();
        const double high = controller->maxZoomLevel();
        // std::clamp needs low <= high. A range of 0.5..8 gives a zoom of 1, one of 2..8 gives 2.
        if (!std::isfinite(low) || !std::isfinite(high) || low > high)
            throw CameraFailure(QStringLiteral("CameraFailure"), QStringLiteral("Bad zoom range."));
        minZoom_ = low;
        maxZoom_ = high;
        zoom_ = std::clamp(1.0, low, high);
        controller->setZoomLevel(zoom_);
    } catch (const std::exception&) {
        // A standard exception here does not end the start; the range 1..1 pins later setZoom
        // calls to 1.
        minZoom_ = maxZoom_ = zoom_ = 1;
    }
    try {
        controller->setAutoFocus();
    } catch (const std::exception&) {
        // Fixed focus still reads a code held at arm's length.
    }
    controller->startImageStream([onFrame = std::move(onFrame)](const CameraImage& image) {
        if (onFrame)
            onFrame(cameraPixelsFromImage(image));
    });
}

QCoro::Task<> NativeOpticalCameraFeed::stop() {
    // Moved out before the await, so isOpen is false while the camera closes, and the controller
    // lives until dispose has ended.
    std::unique_ptr<CameraController> controller = std::move(controller_);
    initialised_ = false;
    if (controller)
        co_await controller->dispose();
}

void NativeOpticalCameraFeed::setZoom(double zoom) {
    if (!isOpen())
        return;
    zoom_ = std::clamp(zoom, minZoom_, maxZoom_);
    controller_->setZoomLevel(zoom_);
}

void NativeOpticalCameraFeed::selectNextRearCamera() {
    if (cameras_.size() > 1)
        selectedIndex_ = (selectedIndex_ + 1) % int(cameras_.size());
}

QWidget* NativeOpticalCameraFeed::createPreview(QWidget* parent) const {
    if (isOpen())
        if (QWidget* preview = controller_->createPreview(parent))
            return preview;
    return new QWidget(parent);
}
