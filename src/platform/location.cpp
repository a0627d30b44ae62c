#include "platform/location.h"

// The desktop builds register no location facility.
std::shared_ptr<LocationLayer> platformLocationLayer() {
    return nullptr;
}
