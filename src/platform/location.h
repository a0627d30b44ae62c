#pragma once

#include "shared/errors.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// The platform's location facility: whether the location service is on, the permission and
// its request, one current fix, a position stream, and the settings pages that lead the user
// to switch the service on or grant the permission.

// UnableToDetermine: the platform cannot tell (yet) what the user decided.
enum class LocationPermission { Denied, DeniedForever, WhileInUse, Always, UnableToDetermine };

enum class LocationAccuracy { High, Medium };

struct LocationFix {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    double accuracy = 0;  // metres, horizontal
    bool accuracyReported = false;
    QDateTime timestamp;
    // The platform marks the position as simulated.
    bool mocked = false;
};

// Why the facility failed, where it says.
enum class LocationFailureKind { PermissionDenied, ServiceDisabled, Timeout, Other };

class LocationError : public AppError {
public:
    LocationError(LocationFailureKind kind, const QString& message)
        : AppError(message)
        , kind_(kind) {}
    LocationFailureKind kind() const { return kind_; }

private:
    LocationFailureKind kind_;
};

// An open position stream; cancelling it stops every callback.
class LocationSubscription {
public:
    virtual ~LocationSubscription() = default;
    virtual void cancel() = 0;
};

struct LocationStreamHandlers {
    std::function<void(const LocationFix&)> onPosition;
    std::function<void(const LocationError&)> onError;
    std::function<void()> onDone;
};

class LocationLayer {
public:
    virtual ~LocationLayer() = default;
    virtual QCoro::Task<bool> isServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One fix at high accuracy; raises (TimeoutError or LocationError) when none comes within
    // `timeLimit` or the platform fails.
    virtual QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) = 0;
    // Positions as they come, at most `interval` apart; the handlers run on the UI thread
    // until the subscription is cancelled.
    virtual std::unique_ptr<LocationSubscription>
    positionStream(LocationAccuracy accuracy, std::chrono::milliseconds interval,
                   LocationStreamHandlers handlers) = 0;
    // False when this platform has no such page to open.
    virtual QCoro::Task<bool> openLocationSettings() = 0;
    virtual QCoro::Task<bool> openAppSettings() = 0;
};

// The location facility of this platform, or none: made at first use and kept for the run.
std::shared_ptr<LocationLayer> platformLocationLayer();

// Replaces what platformLocationLayer answers (tests run without the desktop's facility
// unless they ask for it). An empty factory restores the platform's own.
void setPlatformLocationLayerFactory(std::function<std::shared_ptr<LocationLayer>()> factory);
