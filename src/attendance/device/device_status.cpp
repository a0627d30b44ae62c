/*
 * Turns the service's JSON answer about a device into a checked status for one store and user. It
 * first tests that the needed members exist with usable types, then their values against the
 * scope, and only then reads the unlink fields. An answer is accepted whole or refused by
 * exception, so the caller gets no half-filled status.
 */
#include "attendance/device/device_status.h"

#include "attendance/capture/capture_formats.h"
#include "shared/errors.h"

AttendanceDeviceStatus AttendanceDeviceStatus::parse(const Json& value,
                                                     const AttendanceOutboxScope& scope) {
    const auto mismatch = [] { return FormatError(QStringLiteral("Device identity mismatch.")); };
    if (!value.is_object())
        throw mismatch();
    // Gives a pointer into value, or null for an absent member, so absence is tested without an
    // exception.
    const auto member = [&](const char* key) -> const Json* {
        const auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    const Json* id = member("id");
    const Json* cafeId = member("cafe_id");
    const Json* userId = member("user_id");
    const Json* name = member("name");
    const Json* status = member("status");
    if (!id || !cafeId || !userId || !name || !status || !name->is_string() || !status->is_string())
        throw mismatch();
    const auto idValue = jsonInt64(*id);
    const auto cafeValue = jsonInt64(*cafeId);
    const auto userValue = jsonInt64(*userId);
    if (!idValue || !cafeValue || !userValue)
        throw mismatch();

    AttendanceDeviceStatus out;
    out.id = *idValue;
    out.name = QString::fromStdString(name->get<std::string>());
    out.status = QString::fromStdString(status->get<std::string>());
    // The name is trimmed only for the blank test and kept as sent. With a scope of store 3 and
    // user 7, an answer for store 3 and user 8 is refused.
    if (out.id <= 0 || *cafeValue != scope.cafeId() || *userValue != scope.userId() ||
        out.name.trimmed().isEmpty() || out.name.size() > 100 ||
        (out.status != QLatin1String("pending") && out.status != QLatin1String("approved") &&
         out.status != QLatin1String("revoked")))
        throw mismatch();

    out.unlinkRequested = json::isTrue(value, "unlink_requested");
    // Absent and null both leave the reason unset.
    if (const Json* reason = member("unlink_reason"); reason && !reason->is_null()) {
        if (!reason->is_string())
            throw TypeError(
                QStringLiteral("Device status field \"unlink_reason\" must be a text."));
        out.unlinkReason = QString::fromStdString(reason->get<std::string>());
    }
    return out;
}
