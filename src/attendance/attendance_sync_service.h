#pragma once

#include "attendance/attendance_upload.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/sqlite_attendance_outbox.h"
#include "auth/mobile_auth_api.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct AttendanceSyncState;

struct AttendanceSyncOptions {
    std::function<UtcInstant()> now; // empty: the system clock
    AttendanceUploadLimits limits;
};

// Empties one outbox: claims due punches one at a time, posts each, keeps the receipt or
// schedules a later try, and then asks the service about punches it holds for review.
//
// Within one run every due punch is tried at most once, and a punch that fails never keeps
// the ones after it from going up: only failures that concern the whole service (401, 403,
// 5xx, no connection, a time-out) stop the run. A failed punch is held under its lease until
// the run ends and only then marked failed, once, so the forced clock cannot hand it back to
// the same run.
class AttendanceSyncService {
public:
    // The scope's origin passes validateStoreOrigin; both web calls are bound to it.
    explicit AttendanceSyncService(std::shared_ptr<SqliteAttendanceOutbox> outbox,
                                   AttendanceSyncOptions options = {});

    // The number of punches confirmed by the run. ArgumentError from the origin check, or
    // "The session must own this outbox.", before anything is sent. A call during a run
    // joins it and gets its result. Fails otherwise only for faults of this program or the
    // outbox itself (argument and state errors, the database's errors).
    QCoro::Task<int> syncPending(bool force, MobileSession session, QUrl origin);

    // The last user-facing error of the current call; cleared by every accepted call.
    std::optional<QString> lastError() const;

    static constexpr int kMaxClaimsPerRun = 50;

private:
    std::shared_ptr<AttendanceSyncState>
        state_; // shared with a run in flight, which may outlive us
};
