/*
 * Assembles what a user needs for capturing and sending punches around one opened outbox, and
 * takes it down in order. open() loads the device record first, then opens the outbox and hands it
 * to both the recorder and the sync service. close() stops the recorder before it closes the
 * outbox they share.
 */
#include "attendance/capture/capture_workspace.h"

#include "attendance/device/device_storage.h"

QCoro::Task<std::shared_ptr<CaptureWorkspace>>
CaptureWorkspace::open(AttendanceOutboxScope scope, StorageOptions storage,
                       OutboxOpenOptions outboxOptions, CaptureWorkspaceOptions options) {
    const AttendanceDeviceStorage devices(scope, storage, outboxOptions.environment);
    const std::optional<LocalAttendanceDevice> device = co_await devices.load();
    if (!device || !device->id)
        throw DeviceEnrollmentRequired();

    const std::shared_ptr<SqliteAttendanceOutbox> outbox =
        co_await openAttendanceOutbox(scope, storage, outboxOptions);
    try {
        auto position =
            std::make_shared<CapturePositionSource>(options.location, options.positionLimits);
        auto recorder = std::make_shared<LocalCaptureRecorder>(*device, std::move(position), outbox,
                                                               options.clock);
        auto sync = std::make_shared<AttendanceSyncService>(outbox, options.sync);
        // The constructor is private, so std::make_shared cannot call it and a plain new is
        // needed.
        co_return std::shared_ptr<CaptureWorkspace>(
            new CaptureWorkspace(outbox, std::move(recorder), std::move(sync)));
    } catch (...) {
        // No workspace exists yet to close the outbox, so the handle is closed here before the
        // error passes on.
        outbox->close();
        throw;
    }
}

CaptureWorkspace::CaptureWorkspace(std::shared_ptr<SqliteAttendanceOutbox> outbox,
                                   std::shared_ptr<LocalCaptureRecorder> recorder,
                                   std::shared_ptr<AttendanceSyncService> syncService)
    : outbox_(std::move(outbox))
    , recorder_(std::move(recorder))
    , syncService_(std::move(syncService)) {}

CaptureWorkspace::~CaptureWorkspace() {
    // An owner that never closed still leaves no capture running on a closed handle.
    if (!closed_)
        recorder_->cancel();
}

QCoro::Task<> CaptureWorkspace::close() {
    if (closed_)
        co_return;
    // Set before the await, so a second call made during the wait returns at once; it does not
    // wait for the first to finish.
    closed_ = true;
    // Kept alive for the whole close even if the owner drops the workspace meanwhile.
    const std::shared_ptr<LocalCaptureRecorder> recorder = recorder_;
    const std::shared_ptr<SqliteAttendanceOutbox> outbox = outbox_;
    co_await recorder->close();
    outbox->close();
}
