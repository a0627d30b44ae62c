#pragma once

#include "attendance/capture/capture_location.h"
#include "platform/location.h"

#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

class QWidget;

struct CapturePositionLimits {
    // The current fix at high accuracy, then the position stream as the fallback.
    std::chrono::milliseconds currentFix = std::chrono::seconds(6);
    std::chrono::milliseconds stream = std::chrono::seconds(8);
};

// One attempt at the device's position for a punch. Always answers a location, available or
// missing with the reason; a later attempt or a cancel ends the one in progress, which then
// answers missing "unavailable".
class CapturePositionSource {
public:
    explicit CapturePositionSource(std::shared_ptr<LocationLayer> layer = platformLocationLayer(),
                                   CapturePositionLimits limits = {});
    ~CapturePositionSource();
    CapturePositionSource(const CapturePositionSource&) = delete;
    CapturePositionSource& operator=(const CapturePositionSource&) = delete;

    // Never fails. Without a location facility: missing "unavailable" at once.
    QCoro::Task<CaptureLocation> locate();
    // Ends the attempt in progress and closes its stream. An attempt waiting for the current
    // fix notices when the fix returns.
    void cancel();

    // Before a punch: true when the service is on and the permission granted. Otherwise the
    // dialog that leads the user to the settings (on the screen of `context`, while it is
    // shown) and false. Without a location facility: true, no dialog. The platform's failures
    // pass to the caller.
    static QCoro::Task<bool>
    ensureLocationReady(QWidget* context,
                        std::shared_ptr<LocationLayer> layer = platformLocationLayer());

    // A fix as evidence: missing "unavailable" unless its accuracy is reported and latitude,
    // longitude and accuracy are finite and in range (accuracy at most 50 km).
    static CaptureLocation fromFix(const LocationFix& fix);

private:
    struct State;
    static QCoro::Task<CaptureLocation> attempt(std::shared_ptr<State> state);
    static void cancelState(State& state);

    std::shared_ptr<State> state_;
};
