#pragma once

#include <QDateTime>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

// The platform's location facility: whether the location service is on, the permission and
// its request, and one current fix. The desktop builds register none, so a punch that needs a
// position finds it unavailable.

enum class LocationPermission { Denied, DeniedForever, WhileInUse, Always };

struct LocationFix {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    double accuracy = 0;  // metres, horizontal
    bool accuracyReported = false;
    QDateTime timestamp;
    // The platform marks the position as simulated.
    bool mocked = false;
};

class LocationLayer {
public:
    virtual ~LocationLayer() = default;
    virtual QCoro::Task<bool> isServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One fix at high accuracy; raises when none comes within `timeLimit` or the platform fails.
    virtual QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) = 0;
};

// The location facility of this platform, or none.
std::shared_ptr<LocationLayer> platformLocationLayer();
