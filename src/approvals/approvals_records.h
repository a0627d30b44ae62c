#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <optional>

// The records of the approvals answers. Each key is read with its type checked: absent or
// null takes the default, any other JSON type fails the whole answer with a TypeError.

// An attendance request, or the location review of a punch. Also what the team board and the
// staff detail receive for their reviews.
struct ApprovalAttendanceItem {
    qint64 id = 0;
    QString userName = QStringLiteral("—");
    qint64 shiftId = 0;
    std::optional<QString> workDate;
    std::optional<QString> branchName;
    std::optional<qint64> branchRadiusM;
    std::optional<bool> deviceEnrolled;
    std::optional<QString> deviceName;
    std::optional<QString> action;
    std::optional<QString> occurredAt;
    std::optional<QString> locationStatus;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> locationAccuracy;
    std::optional<qint64> locationDistanceM;
    std::optional<bool> outsideRadius;
    QString kind;
    QString kindLabel;
    QString reason = QStringLiteral("—");

    static ApprovalAttendanceItem fromJson(const Json& json);
    bool operator==(const ApprovalAttendanceItem&) const = default;
};

// A request of an employee to change the profile.
struct ApprovalProfileItem {
    qint64 id = 0;
    QString userName = QStringLiteral("—");
    std::optional<QString> phone;
    bool hasPortrait = false;
    bool hasIdFront = false;
    bool hasIdBack = false;
    bool isSelf = false;

    static ApprovalProfileItem fromJson(const Json& json);
};

// An attendance device of an employee.
struct ApprovalDeviceItem {
    qint64 id = 0;
    QString name = QStringLiteral("—");
    QString userName = QStringLiteral("—");
    QString status = QStringLiteral("pending");
    bool unlinkRequested = false;
    std::optional<QString> unlinkReason;

    bool isApproved() const { return status == QLatin1String("approved"); }
    bool isRevoked() const { return status == QLatin1String("revoked"); }

    static ApprovalDeviceItem fromJson(const Json& json);
};

// The pending approvals of a store, or one page of its attendance reviews.
struct ApprovalsData {
    QList<ApprovalDeviceItem> devices;
    QList<ApprovalProfileItem> profileRequests;
    QList<ApprovalAttendanceItem> attendanceRequests;
    qint64 pendingDevices = 0;
    qint64 pendingProfiles = 0;
    qint64 pendingAttendance = 0;
    bool hasMore = false;

    // A value that is not an object fails with a TypeError.
    static ApprovalsData fromJson(const Json& json);
};
