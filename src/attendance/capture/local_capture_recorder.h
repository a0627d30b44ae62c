#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/capture/capture_position_source.h"
#include "attendance/capture/device_capture_signer.h"
#include "attendance/capture/process_capture_clock.h"
#include "attendance/device/device_storage.h"
#include "attendance/optical_proof.h"
#include "attendance/sqlite_attendance_outbox.h"
#include "shared/errors.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// A capture that was cancelled, or whose recorder closed, while it waited for its position:
// nothing was signed or stored.
class CaptureCancelled : public AppError {
public:
    CaptureCancelled()
        : AppError(QStringLiteral("Capture cancelled.")) {}
};

// Turns a station proof into a stored, signed punch, one at a time: the clock first (its
// wall time is the punch time, however long the position takes), then the position, the
// signature and the outbox. A signed punch that could not be stored is kept as the draft
// until `retry` stores that very operation.
class LocalCaptureRecorder {
public:
    // ArgumentError "An enrolled device key is required." for an unbound device. `clock`
    // empty: the process clock.
    LocalCaptureRecorder(LocalAttendanceDevice device,
                         std::shared_ptr<CapturePositionSource> positionSource,
                         std::shared_ptr<SqliteAttendanceOutbox> outbox,
                         ProcessCaptureClock* clock = nullptr);
    ~LocalCaptureRecorder();
    LocalCaptureRecorder(const LocalCaptureRecorder&) = delete;
    LocalCaptureRecorder& operator=(const LocalCaptureRecorder&) = delete;

    // The stored operation. StateError "Capture is unavailable or busy." while another step
    // runs or after close, "Save the existing draft first." while a draft is kept;
    // CaptureCancelled; the signer's and the outbox's failures.
    QCoro::Task<AttendanceOperation> record(QString action, OpticalProofEnvelope envelope);
    // Stores the kept draft. StateError "No draft to save." without one.
    QCoro::Task<AttendanceOperation> retry();
    // Ends a capture that waits for its position (it fails with CaptureCancelled).
    void cancel();
    // After close every step fails "Capture is unavailable or busy."; waits for the step in
    // flight.
    QCoro::Task<> close();

    // The signed punch kept after a failed store, until a retry stores it.
    std::optional<AttendanceOperation> draft() const;
    bool isBusy() const;

private:
    struct State;
    static QCoro::Task<AttendanceOperation> runCapture(std::shared_ptr<State> state, QString action,
                                                       OpticalProofEnvelope envelope);
    static QCoro::Task<AttendanceOperation> runRetry(std::shared_ptr<State> state);
    static AttendanceOperation storeDraft(State& state);

    std::shared_ptr<State> state_;
};
