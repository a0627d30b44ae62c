#pragma once

#include "attendance/outbox_scope.h"
#include "shared/json.h"

#include <QString>
#include <optional>

// The service's view of the enrolled device, checked against the owner it was asked for.
struct AttendanceDeviceStatus {
    qint64 id = 0;
    QString name;
    QString status; // "pending", "approved" or "revoked"
    bool unlinkRequested = false;
    std::optional<QString> unlinkReason;

    // FormatError "Device identity mismatch." for an answer of another store or user, a
    // malformed one, or one with another status; TypeError for an "unlink_reason" that is
    // neither text nor null.
    static AttendanceDeviceStatus parse(const Json& value, const AttendanceOutboxScope& scope);
};
