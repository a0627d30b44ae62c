#include "platform/location.h"

#include "platform/qt_location_layer.h"

#include <optional>

namespace {

std::function<std::shared_ptr<LocationLayer>()>& factoryOverride() {
    static std::function<std::shared_ptr<LocationLayer>()> factory;
    return factory;
}

} // namespace

std::shared_ptr<LocationLayer> platformLocationLayer() {
    if (const auto& factory = factoryOverride())
        return factory();
    // Asking the desktop's service is slow, so it is asked once per run.
    static const std::shared_ptr<LocationLayer> layer = QtLocationLayer::createDefault();
    return layer;
}

void setPlatformLocationLayerFactory(std::function<std::shared_ptr<LocationLayer>()> factory) {
    factoryOverride() = std::move(factory);
}
