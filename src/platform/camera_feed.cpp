#include "platform/camera_feed.h"

// The desktop builds have no camera image stream: the phone builds bring their own layer.
std::shared_ptr<CameraLayer> platformCameraLayer() {
    return nullptr;
}
