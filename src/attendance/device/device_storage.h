#pragma once

#include "attendance/outbox_environment.h"
#include "attendance/outbox_scope.h"
#include "platform/storage_options.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// The enrolled attendance device of one outbox owner: the secret that signs offline punches
// (64 lowercase hex digits) and the service's device id once bound.
struct LocalAttendanceDevice {
    QString secret;
    std::optional<qint64> id;

    bool operator==(const LocalAttendanceDevice&) const = default;
};

// The device record of one scope, kept in secure storage under
// "kavelora.attendance.device.v1." + scope id as {"scope","secret","id"}. Every operation of
// every instance runs under one process-wide lock, so two prepares make one secret.
//
// A failed read of secure storage is a failure, never "no record": otherwise a passing fault
// would have prepare write a new secret over the enrolled one. A copy left in the plain
// preferences by earlier versions is moved into secure storage when it is found, and the
// plain copy deleted, so the secret does not stay in the clear.
class AttendanceDeviceStorage {
public:
    AttendanceDeviceStorage(AttendanceOutboxScope scope, StorageOptions storage,
                            OutboxEnvironment environment = {});

    static QString recordKey(const AttendanceOutboxScope& scope);

    // None when there is no record; FormatError "Invalid stored attendance device." for a
    // damaged one, of another scope, with a malformed secret or a non-positive id.
    QCoro::Task<std::optional<LocalAttendanceDevice>> load() const;
    // The stored device, or a new one with a fresh secret and no id. StateError "Device key
    // was not persisted." when the written record does not read back.
    QCoro::Task<LocalAttendanceDevice> prepare() const;
    // ArgumentError "Invalid device identity." for an id below 1; StateError "Device identity
    // mismatch. The stored key was preserved." for another secret or another bound id.
    QCoro::Task<> bind(LocalAttendanceDevice device, qint64 id) const;
    // Removes the record and any plain copy; failures are ignored.
    QCoro::Task<> clear() const;

private:
    AttendanceOutboxScope scope_;
    StorageOptions storage_;
    OutboxEnvironment environment_;
};
