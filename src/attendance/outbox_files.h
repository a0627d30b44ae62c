#pragma once

#include "attendance/outbox_environment.h"
#include "attendance/outbox_scope.h"
#include "attendance/sqlite_attendance_outbox.h"
#include "platform/storage_options.h"

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

inline constexpr const char* kOutboxFileName = "attendance-outbox-v1.sqlite";
inline constexpr const char* kOutboxKeyPrefix = "kavelora.outbox.key.v1.";

struct OutboxOpenOptions {
    QString folder; // empty: the application-support folder
    OutboxEnvironment environment;
};

QString outboxDatabasePath(const QString& folder = {});
QString outboxKeyName(const AttendanceOutboxScope& scope);

// The one way to open a scope's outbox: its own database handle on the shared file, and the
// scope's key from secure storage, made on first use. Openings are serialised process-wide
// so two of them never make two keys. Failures close the handle: StateError "Unsupported
// outbox database version.", "Outbox key is missing. Existing operations were preserved."
// (rows exist but the key is gone; nothing is touched), "Outbox key was not persisted.",
// FormatError "Invalid outbox key." or the Base64 decoder's error, secure storage's and
// SQLite's errors.
QCoro::Task<std::shared_ptr<SqliteAttendanceOutbox>>
openAttendanceOutbox(AttendanceOutboxScope scope, StorageOptions storage,
                     OutboxOpenOptions options = {});

// The same steps without the process-wide lock, for a caller that owns the process (tools
// and the crash tests' child processes).
std::shared_ptr<SqliteAttendanceOutbox>
openAttendanceOutboxUnlocked(const AttendanceOutboxScope& scope, SecureStorage& secure,
                             const OutboxOpenOptions& options);
