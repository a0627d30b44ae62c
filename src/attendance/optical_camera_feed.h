#pragma once

#include "attendance/camera_pixels.h"
#include "platform/camera_feed.h"

#include <QList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QWidget;

// A camera image as the readers take it: the planes copied, a missing pixel stride resolved
// to 4 for a BGRA image and 1 otherwise.
CameraPixels cameraPixelsFromImage(const CameraImage& image);

// The scan screen's camera: the back-facing cameras (all of them when none faces back), the
// one selected, its zoom range and its stream of frames. Without a camera facility on this
// platform every start fails with "UnsupportedPlatform". Not thread-safe; the screen runs its
// starts and stops one after another.
class NativeOpticalCameraFeed {
public:
    using FrameHandler = std::function<void(CameraPixels frame)>;

    explicit NativeOpticalCameraFeed(std::shared_ptr<CameraLayer> layer = platformCameraLayer());

    // Opens the selected camera and hands every frame to `onFrame`. Raises CameraFailure
    // ("UnsupportedPlatform", "NoCamera", or the camera's own code).
    QCoro::Task<> start(FrameHandler onFrame);
    // Closes the camera if one is open.
    QCoro::Task<> stop();
    // Only while the camera is open and initialised; clamped to its range.
    void setZoom(double zoom);
    void selectNextRearCamera();

    int rearCameraCount() const { return int(cameras_.size()); }
    int selectedIndex() const { return selectedIndex_; }
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }
    double zoom() const { return zoom_; }
    bool isOpen() const { return controller_ && initialised_; }
    // The live preview while open, else an empty box; owned by `parent`.
    QWidget* createPreview(QWidget* parent) const;

private:
    std::shared_ptr<CameraLayer> layer_;
    std::unique_ptr<CameraController> controller_;
    bool initialised_ = false;
    QList<CameraDescription> cameras_;
    int selectedIndex_ = 0;
    double minZoom_ = 1;
    double maxZoom_ = 1;
    double zoom_ = 1;
};
