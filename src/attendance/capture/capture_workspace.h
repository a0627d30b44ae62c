#pragma once

#include "attendance/attendance_sync_service.h"
#include "attendance/capture/capture_position_source.h"
#include "attendance/capture/local_capture_recorder.h"
#include "attendance/outbox_files.h"
#include "attendance/outbox_scope.h"
#include "attendance/sqlite_attendance_outbox.h"
#include "platform/storage_options.h"
#include "shared/errors.h"

#include <memory>
#include <qcoro/qcorotask.h>

// The scope has no bound attendance device: nothing can be signed, so nothing is opened.
class DeviceEnrollmentRequired : public AppError {
public:
    DeviceEnrollmentRequired()
        : AppError(QStringLiteral("An enrolled attendance device is required.")) {}
};

// What the capture parts are built with besides the scope and the stores.
struct CaptureWorkspaceOptions {
    std::shared_ptr<LocationLayer> location = platformLocationLayer();
    CapturePositionLimits positionLimits;
    AttendanceSyncOptions sync;
    ProcessCaptureClock* clock = nullptr; // empty: the process clock
};

// The one way into a user's outbox: the enrolled device, the opened outbox, the recorder and
// the sync service on it. Whoever opens it owns it and closes it.
class CaptureWorkspace {
public:
    // DeviceEnrollmentRequired when the scope has no bound device (no outbox key is made);
    // the device record's, the outbox's and the recorder's failures pass through, and the
    // outbox is closed again when a later step fails.
    static QCoro::Task<std::shared_ptr<CaptureWorkspace>>
    open(AttendanceOutboxScope scope, StorageOptions storage, OutboxOpenOptions outboxOptions = {},
         CaptureWorkspaceOptions options = {});

    ~CaptureWorkspace();
    CaptureWorkspace(const CaptureWorkspace&) = delete;
    CaptureWorkspace& operator=(const CaptureWorkspace&) = delete;

    const std::shared_ptr<SqliteAttendanceOutbox>& outbox() const { return outbox_; }
    const std::shared_ptr<LocalCaptureRecorder>& recorder() const { return recorder_; }
    const std::shared_ptr<AttendanceSyncService>& syncService() const { return syncService_; }

    // Stops the recorder (waiting for its step in flight), then closes the database handle.
    // Only the first call acts.
    QCoro::Task<> close();
    bool isClosed() const { return closed_; }

private:
    CaptureWorkspace(std::shared_ptr<SqliteAttendanceOutbox> outbox,
                     std::shared_ptr<LocalCaptureRecorder> recorder,
                     std::shared_ptr<AttendanceSyncService> syncService);

    std::shared_ptr<SqliteAttendanceOutbox> outbox_;
    std::shared_ptr<LocalCaptureRecorder> recorder_;
    std::shared_ptr<AttendanceSyncService> syncService_;
    bool closed_ = false;
};
