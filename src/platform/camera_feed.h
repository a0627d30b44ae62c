#pragma once

#include "shared/errors.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QWidget;

// The platform's camera image stream: the cameras with their facing, one opened camera with
// its zoom range, automatic focus, a stream of raw images and a live preview. Only the phone
// builds have one; the desktop builds register none, and the scan screen shows its
// unsupported-platform state.

enum class CameraFacing { Back, Front, External };

struct CameraDescription {
    QString name;
    CameraFacing facing = CameraFacing::Back;
};

// One plane of a stream image as the camera hands it over.
struct CameraImagePlane {
    std::vector<std::uint8_t> bytes;
    int bytesPerRow = 0;
    // None when the camera does not report a pixel stride.
    std::optional<int> bytesPerPixel;
};

// One image of the stream: its size, the camera's name for its format group ("bgra8888",
// "yuv420", or whatever else the camera delivers) and its planes in the camera's order.
struct CameraImage {
    int width = 0;
    int height = 0;
    QString formatGroup;
    std::vector<CameraImagePlane> planes;
};

// A failure of the camera facility: the platform's code ("CameraAccessDenied",
// "NoCamera", ...) and its description as the text.
class CameraFailure : public AppError {
public:
    CameraFailure(QString code, const QString& description)
        : AppError(description)
        , code_(std::move(code)) {}
    const QString& code() const { return code_; }
    QString description() const { return message(); }

private:
    QString code_;
};

// How many pixels a controller asks the camera for: the scan screen reads codes at the high
// preset; a permission probe only opens the camera and takes the lowest.
enum class CameraResolutionPreset { Low, High };

// One camera, opened at its resolution preset without audio, asking for YUV 4:2:0.
// Every call may raise CameraFailure.
class CameraController {
public:
    virtual ~CameraController() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual double minZoomLevel() = 0;
    virtual double maxZoomLevel() = 0;
    virtual void setZoomLevel(double zoom) = 0;
    virtual void setAutoFocus() = 0;
    // Images arrive on the UI thread, one call each, until the controller is disposed.
    virtual void startImageStream(std::function<void(const CameraImage&)> onImage) = 0;
    // The live preview of an initialised camera, owned by `parent`.
    virtual QWidget* createPreview(QWidget* parent) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class CameraLayer {
public:
    virtual ~CameraLayer() = default;
    virtual QCoro::Task<QList<CameraDescription>> availableCameras() = 0;
    virtual std::unique_ptr<CameraController> controllerFor(const CameraDescription& camera,
                                                            CameraResolutionPreset preset) = 0;
};

// The camera facility of this platform, or none.
std::shared_ptr<CameraLayer> platformCameraLayer();
