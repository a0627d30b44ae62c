/*
 * Takes one attendance punch at a time from clock sample to stored row. The work runs in static
 * coroutines that share the State through a shared_ptr, so a waiting step can outlive the recorder
 * object. InFlight fills the inFlight slot while a step runs, which makes a second step fail and
 * gives close something to wait for. A cancel raises generation, and a capture that finds a
 * different number after its wait gives up before signing.
 */
#include "attendance/capture/local_capture_recorder.h"

#include "shared/one_shot_promise.h"

#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>

namespace {

StateError busy() {
    return StateError(QStringLiteral("Capture is unavailable or busy."));
}

// Marks the step in flight for its whole run, on every path out.
class InFlight {
public:
    // Keeps a reference to the slot, so the State that owns it must outlive this object; the
    // coroutines see to that by holding the State as a parameter.
    explicit InFlight(std::shared_ptr<OneShotPromise<bool>>& slot)
        : slot_(slot)
        , mine_(std::make_shared<OneShotPromise<bool>>()) {
        slot_ = mine_;
    }
    ~InFlight() {
        // The slot is emptied before the promise settles, so a waiter that resumes already finds
        // the recorder idle.
        if (slot_ == mine_)
            slot_.reset();
        mine_->settle(true);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::shared_ptr<OneShotPromise<bool>>& slot_;
    std::shared_ptr<OneShotPromise<bool>> mine_;
};

} // namespace

struct LocalCaptureRecorder::State {
    State(LocalAttendanceDevice device, std::shared_ptr<CapturePositionSource> source,
          std::shared_ptr<SqliteAttendanceOutbox> box, ProcessCaptureClock* processClock)
        : outbox(std::move(box))
        , positionSource(std::move(source))
        , signer(outbox->scope(), std::move(device))
        , clock(processClock ? processClock : &ProcessCaptureClock::shared()) {}

    // Must stay declared before signer, whose initializer reads the scope through this member
    // after the constructor's parameter has been moved from.
    std::shared_ptr<SqliteAttendanceOutbox> outbox;
    std::shared_ptr<CapturePositionSource> positionSource;
    DeviceCaptureSigner signer;
    ProcessCaptureClock* clock;
    std::optional<AttendanceOperation> draft;
    std::shared_ptr<OneShotPromise<bool>> inFlight;
    bool closed = false;
    quint64 generation = 0;
};

LocalCaptureRecorder::LocalCaptureRecorder(LocalAttendanceDevice device,
                                           std::shared_ptr<CapturePositionSource> positionSource,
                                           std::shared_ptr<SqliteAttendanceOutbox> outbox,
                                           ProcessCaptureClock* clock) {
    if (!outbox || !positionSource)
        throw ArgumentError(QStringLiteral("An outbox and a position source are required."));
    state_ = std::make_shared<State>(std::move(device), std::move(positionSource),
                                     std::move(outbox), clock);
}

LocalCaptureRecorder::~LocalCaptureRecorder() {
    // A capture still waiting for its position holds the State itself; these changes make it end
    // with CaptureCancelled instead of signing.
    state_->closed = true;
    ++state_->generation;
    state_->positionSource->cancel();
}

std::optional<AttendanceOperation> LocalCaptureRecorder::draft() const {
    return state_->draft;
}

bool LocalCaptureRecorder::isBusy() const {
    return state_->inFlight != nullptr;
}

QCoro::Task<AttendanceOperation> LocalCaptureRecorder::record(QString action,
                                                              OpticalProofEnvelope envelope) {
    return runCapture(state_, std::move(action), std::move(envelope));
}

QCoro::Task<AttendanceOperation> LocalCaptureRecorder::retry() {
    return runRetry(state_);
}

QCoro::Task<AttendanceOperation> LocalCaptureRecorder::runCapture(std::shared_ptr<State> state,
                                                                  QString action,
                                                                  OpticalProofEnvelope envelope) {
    // Checked before the first suspension: a second step is refused at once, not queued.
    if (state->closed || state->inFlight)
        throw busy();
    const InFlight mark(state->inFlight);
    if (state->draft)
        throw StateError(QStringLiteral("Save the existing draft first."));
    // Remembered before the wait: if it is 4 here and a cancel makes it 5 while locate runs, the
    // comparison below throws and no draft is made.
    const quint64 generation = state->generation;
    const CaptureClockSample sample = state->clock->sample();
    const CaptureLocation location = co_await state->positionSource->locate();
    if (state->closed || state->generation != generation)
        throw CaptureCancelled();
    const QString id = newCaptureId();
    // Nothing suspends between the check above and the store, so a cancel on this thread cannot
    // fall between them. If sign throws, the draft stays empty and there is nothing to retry.
    state->draft = state->signer.sign(action, sample.clock, id, location, sample.now, envelope);
    co_return storeDraft(*state);
}

QCoro::Task<AttendanceOperation> LocalCaptureRecorder::runRetry(std::shared_ptr<State> state) {
    if (state->closed || state->inFlight)
        throw busy();
    const InFlight mark(state->inFlight);
    co_return storeDraft(*state);
}

AttendanceOperation LocalCaptureRecorder::storeDraft(State& state) {
    if (!state.draft)
        throw StateError(QStringLiteral("No draft to save."));
    // Kept on failure: only a successful store clears it.
    state.outbox->enqueue(*state.draft);
    const AttendanceOperation stored = *state.draft;
    state.draft.reset();
    return stored;
}

void LocalCaptureRecorder::cancel() {
    ++state_->generation;
    state_->positionSource->cancel();
}

QCoro::Task<> LocalCaptureRecorder::close() {
    // The coroutine works on its own copy of the pointer, so the wait below does not depend on the
    // recorder object.
    const std::shared_ptr<State> state = state_;
    state->closed = true;
    ++state->generation;
    state->positionSource->cancel();
    if (const std::shared_ptr<OneShotPromise<bool>> running = state->inFlight)
        co_await running->future();
}
