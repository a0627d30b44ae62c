#include "attendance/attendance_sync_service.h"

#include "auth/mobile_auth_failure.h"
#include "auth/store_origin.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <vector>

using namespace std::chrono;

namespace {

// Every caller forces: operations due within the next day are taken.
constexpr seconds kForceAhead{86'400};
// Refusals the service will give again for the same punch.
constexpr hours kRefusedHold{2};
// A punch that can never be sent as it is stays aside until someone deletes it.
constexpr days kSetAside{3'650};

const QString kLegacy = QStringLiteral("Legacy operation needs device evidence.");

// A claim that failed in this run, marked failed once the run is over.
struct HeldFailure {
    AttendanceClaim claim;
    UtcInstant base;
};

// What one failed upload means for the punch and for the run.
struct Verdict {
    UtcInstant base;
    bool stopRun = false;
};

bool isRefusedForGood(int status) {
    return status == 400 || status == 404 || status == 409 || status == 422;
}

bool concernsTheWholeService(int status) {
    return status == 401 || status == 403 || status >= 500;
}

} // namespace

struct AttendanceSyncState {
    // One run and everyone who waits for it.
    struct Run {
        Run() {
            promise.start();
            future = promise.future();
        }
        QPromise<void> promise;
        QFuture<void> future;
        int count = 0;
        std::exception_ptr error;
    };

    AttendanceSyncState(std::shared_ptr<SqliteAttendanceOutbox> box,
                        const AttendanceSyncOptions& options)
        : outbox(std::move(box))
        , upload(outbox->scope().origin(), options.limits)
        , statusQuery(outbox->scope().origin(), options.limits)
        , clock(options.now) {}

    UtcInstant now() const { return clock ? clock() : utcNow(); }

    std::shared_ptr<SqliteAttendanceOutbox> outbox;
    AttendanceUpload upload;
    AttendanceUpload statusQuery;
    std::function<UtcInstant()> clock;
    std::optional<QString> lastError;
    std::shared_ptr<Run> inFlight;
};

namespace {

using State = std::shared_ptr<AttendanceSyncState>;

QCoro::Task<int> uploadDue(State state, QString token, bool force) {
    SqliteAttendanceOutbox& outbox = *state->outbox;
    const UtcInstant clock = force ? state->now() + kForceAhead : state->now();
    QSet<QString> tried;
    std::vector<HeldFailure> held;
    int count = 0;
    std::exception_ptr failure;

    try {
        for (int step = 0; step < AttendanceSyncService::kMaxClaimsPerRun; ++step) {
            std::optional<AttendanceClaim> claim = outbox.claimNext(clock);
            if (!claim)
                break;
            const QString id = claim->operation.id;
            if (tried.contains(id)) {
                // A long run outlived the lease of a punch that already failed in it: keep
                // holding it under the new lease. It is not tried a second time.
                for (HeldFailure& failed : held)
                    if (failed.claim.operation.id == id)
                        failed.claim = *claim;
                continue;
            }
            tried.insert(id);
            const AttendanceClaim current = std::move(*claim);

            // Without matching evidence the punch can never be sent as it is.
            std::optional<QString> unsendable;
            try {
                if (!current.operation.hasDeviceEvidence())
                    unsendable = kLegacy;
            } catch (const FormatError& error) {
                unsendable = error.message();
            }
            if (unsendable) {
                state->lastError = unsendable;
                held.push_back({current, state->now() + kSetAside});
                continue;
            }

            std::optional<QString> receipt;
            std::optional<Verdict> verdict;
            try {
                AttendanceOperation operation = current.operation;
                QString answer = co_await state->upload.send(std::move(operation), token);
                if (answer.trimmed().isEmpty() || answer.size() > 256)
                    throw FormatError(QStringLiteral("Missing receipt."));
                receipt = std::move(answer);
            } catch (const MobileAuthFailure& refusal) {
                if (refusal.serverMessage() && !refusal.serverMessage()->isEmpty())
                    state->lastError = refusal.serverMessage();
                const int status = refusal.statusCode();
                if (isRefusedForGood(status))
                    verdict = Verdict{state->now() + kRefusedHold};
                else
                    verdict = Verdict{state->now(), concernsTheWholeService(status)};
            } catch (const SocketError&) {
                verdict = Verdict{state->now(), true};
            } catch (const TimeoutError&) {
                verdict = Verdict{state->now(), true};
            } catch (const TypeError&) {
                // Only the answer's "state" can be of the wrong type here: a malformed
                // acknowledgement like any other, not a reason to stop every later punch.
                verdict = Verdict{state->now()};
            } catch (const ArgumentError&) {
                throw; // our own fault (range errors included): the run ends
            } catch (const StateError&) {
                throw;
            } catch (const std::exception&) {
                // Oversized, malformed or mismatched answers and anything else of this punch.
                verdict = Verdict{state->now()};
            }

            if (verdict) {
                held.push_back({current, verdict->base});
                if (verdict->stopRun)
                    break;
                continue;
            }
            if (outbox.markConfirmed(current, *receipt))
                ++count;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Marked only now: released earlier, the forced clock would hand them back to this run.
    // Every one is tried; the first failure is the one reported.
    for (const HeldFailure& failed : held) {
        try {
            outbox.markFailed(failed.claim, failed.base);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return count;
}

// Settles punches held for review. Best effort: any failure leaves them for the next run.
QCoro::Task<> reconcilePendingReviews(State state, QString token) {
    try {
        QStringList ids;
        for (const AttendanceOperation& op : state->outbox->listOperations().operations)
            if (op.status == AttendanceSyncStatus::confirmed && isReviewReceipt(op.receiptId))
                ids.append(op.id);
        if (ids.isEmpty())
            co_return;
        const QMap<QString, QString> statuses =
            co_await state->statusQuery.fetchOutboxStatuses(ids, token);
        for (auto it = statuses.constBegin(); it != statuses.constEnd(); ++it) {
            if (it.value() == QLatin1String("accepted"))
                state->outbox->resolveReviewStatus(it.key(), true);
            else if (it.value() == QLatin1String("rejected"))
                state->outbox->resolveReviewStatus(it.key(), false);
        }
    } catch (...) {
    }
}

QCoro::Task<> drive(State state, std::shared_ptr<AttendanceSyncState::Run> run, QString token,
                    bool force) {
    try {
        run->count = co_await uploadDue(state, token, force);
        co_await reconcilePendingReviews(state, token);
    } catch (...) {
        run->error = std::current_exception();
    }
    if (state->inFlight == run)
        state->inFlight.reset();
    run->promise.finish();
}

} // namespace

AttendanceSyncService::AttendanceSyncService(std::shared_ptr<SqliteAttendanceOutbox> outbox,
                                             AttendanceSyncOptions options) {
    if (!outbox)
        throw ArgumentError(QStringLiteral("An outbox is required."));
    validateStoreOrigin(outbox->scope().origin());
    state_ = std::make_shared<AttendanceSyncState>(std::move(outbox), options);
}

std::optional<QString> AttendanceSyncService::lastError() const {
    return state_->lastError;
}

QCoro::Task<int> AttendanceSyncService::syncPending(bool force, MobileSession session,
                                                    QUrl origin) {
    const State state = state_;
    const QUrl validated = validateStoreOrigin(origin);
    const AttendanceOutboxScope& scope = state->outbox->scope();
    if (validated != scope.origin() || session.cafeId != scope.cafeId() ||
        session.userId != scope.userId() || session.token.isEmpty())
        throw ArgumentError(QStringLiteral("The session must own this outbox."));

    state->lastError.reset();
    std::shared_ptr<AttendanceSyncState::Run> run = state->inFlight;
    if (!run) {
        run = std::make_shared<AttendanceSyncState::Run>();
        state->inFlight = run;
        fireAndForget(drive(state, run, session.token, force), "AttendanceSyncService", "run");
    }
    co_await run->future;
    if (run->error)
        std::rethrow_exception(run->error);
    co_return run->count;
}
