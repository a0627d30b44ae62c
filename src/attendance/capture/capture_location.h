#pragma once

#include "attendance/capture/capture_formats.h"
#include "shared/json.h"

#include <QString>

// Where a punch was taken: either a fix (E7 degrees, accuracy in millimetres, the fix's
// time, whether the platform reported it as simulated) or the reason there is none.
class CaptureLocation {
public:
    // ArgumentError "Invalid location evidence." outside the ranges.
    static CaptureLocation available(qint64 latitudeE7, qint64 longitudeE7, qint64 accuracyMm,
                                     UtcInstant capturedAt, bool mocked);
    // One of "denied", "disabled", "unavailable", "timeout"; else ArgumentError
    // "Invalid missing-location state.".
    static CaptureLocation missing(const QString& status);

    bool isAvailable() const { return status_ == QLatin1String("available"); }
    const QString& status() const { return status_; }
    qint64 latitudeE7() const { return latitudeE7_; }
    qint64 longitudeE7() const { return longitudeE7_; }
    qint64 accuracyMm() const { return accuracyMm_; }
    UtcInstant capturedAt() const { return capturedAt_; }
    bool mocked() const { return mocked_; }

    Json toJson() const;
    static CaptureLocation fromJson(const Json& object);

    bool operator==(const CaptureLocation&) const = default;

private:
    CaptureLocation() = default;

    QString status_;
    qint64 latitudeE7_ = 0;
    qint64 longitudeE7_ = 0;
    qint64 accuracyMm_ = 0;
    UtcInstant capturedAt_{};
    bool mocked_ = false;
};
