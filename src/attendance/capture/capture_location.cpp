/*
 * Builds, writes and reads back the location evidence of a punch. The two factories, available and
 * missing, are the gate: fromJson checks the shape of the object and then hands its values to one
 * of them, so stored evidence meets the same limits as fresh evidence. toJson writes exactly the
 * fields that fromJson asks for.
 */
#include "attendance/capture/capture_location.h"

#include "shared/errors.h"

CaptureLocation CaptureLocation::available(qint64 latitudeE7, qint64 longitudeE7, qint64 accuracyMm,
                                           UtcInstant capturedAt, bool mocked) {
    // The limits are inclusive: 90 and 180 degrees times ten million, and 50 km in millimetres.
    if (latitudeE7 < -900'000'000 || latitudeE7 > 900'000'000 || longitudeE7 < -1'800'000'000 ||
        longitudeE7 > 1'800'000'000 || accuracyMm < 0 || accuracyMm > 50'000'000)
        throw ArgumentError(QStringLiteral("Invalid location evidence."));
    CaptureLocation location;
    location.status_ = QStringLiteral("available");
    location.latitudeE7_ = latitudeE7;
    location.longitudeE7_ = longitudeE7;
    location.accuracyMm_ = accuracyMm;
    location.capturedAt_ = capturedAt;
    location.mocked_ = mocked;
    return location;
}

CaptureLocation CaptureLocation::missing(const QString& status) {
    // "available" is refused too, so no object can claim a fix while its coordinates are still the
    // zero defaults.
    if (status != QLatin1String("denied") && status != QLatin1String("disabled") &&
        status != QLatin1String("unavailable") && status != QLatin1String("timeout"))
        throw ArgumentError(QStringLiteral("Invalid missing-location state."));
    CaptureLocation location;
    location.status_ = status;
    return location;
}

Json CaptureLocation::toJson() const {
    Json out = Json::object();
    out["status"] = status_.toStdString();
    if (isAvailable()) {
        out["latitude_e7"] = latitudeE7_;
        out["longitude_e7"] = longitudeE7_;
        out["accuracy_mm"] = accuracyMm_;
        out["captured_at"] = canonicalUtc(capturedAt_).toStdString();
        out["mocked"] = mocked_;
    }
    return out;
}

CaptureLocation CaptureLocation::fromJson(const Json& object) {
    // find is kept for objects; any other value falls through to captureKeys below, which throws
    // FormatError.
    const auto status = object.is_object() ? object.find("status") : object.end();
    if (object.is_object() && status != object.end() && status->is_string() &&
        status->get<std::string>() == "available") {
        // Has to come before the lookups, since operator[] on a const object needs the key to
        // exist.
        captureKeys(object, {"status", "latitude_e7", "longitude_e7", "accuracy_mm", "captured_at",
                             "mocked"});
        const auto latitude = jsonInt64(object["latitude_e7"]);
        const auto longitude = jsonInt64(object["longitude_e7"]);
        const auto accuracy = jsonInt64(object["accuracy_mm"]);
        if (!latitude || !longitude || !accuracy || !object["mocked"].is_boolean())
            throw FormatError(QStringLiteral("Invalid location fields."));
        const UtcInstant capturedAt = captureUtc(object["captured_at"]);
        // Values out of range surface as the factory's ArgumentError, not as FormatError.
        return available(*latitude, *longitude, *accuracy, capturedAt,
                         object["mocked"].get<bool>());
    }
    captureKeys(object, {"status"});
    if (!object["status"].is_string())
        throw FormatError(QStringLiteral("Invalid location fields."));
    return missing(QString::fromStdString(object["status"].get<std::string>()));
}
