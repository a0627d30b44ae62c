#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/capture/capture_clock.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_location.h"
#include "attendance/device/device_storage.h"
#include "attendance/optical_proof.h"
#include "attendance/outbox_scope.h"

#include <QString>

// Turns one station proof, one clock sample and one position into a signed offline punch.
// The device's MAC runs over `kDeviceCaptureMacLabel` followed by the payload text; the
// service checks it with the same label.
class DeviceCaptureSigner {
public:
    // 30 ASCII characters, the last a line feed; marks this payload format. Never change it
    // without the service: every stored punch signed under it would be refused.
    static constexpr char kDeviceCaptureMacLabel[] = "kavelora-device-capture-mac-1\n";

    // ArgumentError "An enrolled device key is required." unless the device is bound (id
    // above 0) and its secret is 64 lowercase hex digits.
    DeviceCaptureSigner(AttendanceOutboxScope scope, LocalAttendanceDevice device);

    // The signed, pending operation. The envelope's errors, the capture reader's FormatError,
    // or FormatError "Device capture missing." when the evidence does not state the punch.
    AttendanceOperation sign(const QString& action, const CaptureClock& clock, const QString& id,
                             const CaptureLocation& location, UtcInstant occurredAt,
                             const OpticalProofEnvelope& envelope) const;

    const AttendanceOutboxScope& scope() const { return scope_; }

private:
    AttendanceOutboxScope scope_;
    LocalAttendanceDevice device_;
};

static_assert(sizeof(DeviceCaptureSigner::kDeviceCaptureMacLabel) - 1 == 30);
