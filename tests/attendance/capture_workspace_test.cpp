/*
 * Drives a capture workspace from opening to closing, with a scripted position source, clocks set
 * by hand and a real SQLite outbox. The fixture enrols a device in secure storage. Opening a
 * workspace then gives a recorder, which samples the time, waits for a position, signs the punch
 * and stores it as an outbox row. The tests hold or withhold the position to stop a capture
 * midway, and add a database trigger to make the store step fail. Enrolment has to come before
 * opening, and the tests that open a workspace close it before they end.
 */
#include "attendance/capture/capture_workspace.h"
#include "attendance/device/device_storage.h"
#include "outbox_fixture.h"
#include "outbox_test_support.h"
#include "platform/preferences.h"
#include "scripted_location.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/ui_wait.h"

#include <gtest/gtest.h>

using namespace outboxTest;
using namespace std::chrono_literals;

namespace {

// Error comes first so that callers name it and leave T to be deduced. The task is moved in and
// run for up to ten seconds; the text of the raised Error is returned, or "<not raised>" when
// nothing was thrown, which is what the EXPECT_NE checks below compare with.
template <class Error, class T> QString failureOf(QCoro::Task<T> task) {
    return errorOf<Error>([&] { runTask(std::move(task), 10s); });
}

} // namespace

class CaptureWorkspaceTest : public OutboxFixture {
protected:
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::shared_ptr<ScriptedLocation> location = std::make_shared<ScriptedLocation>();
    // Both times live behind shared pointers, so a test moves a clock by writing through the
    // pointer while a capture is suspended.
    std::shared_ptr<UtcInstant> wall = std::make_shared<UtcInstant>(at(kT0));
    std::shared_ptr<qint64> monotonic = std::make_shared<qint64>(0);
    // The lambdas copy the two pointers when this member is built, so wall and monotonic must stay
    // declared above it.
    ProcessCaptureClock processClock{{[w = wall] { return *w; }, [m = monotonic] { return *m; }}};
    const AttendanceOutboxScope owner = scope();

    void SetUp() override { location->fix = baghdadFix(); }

    StorageOptions storage() const { return StorageOptions{secure, preferences}; }
    AttendanceDeviceStorage devices() const {
        return AttendanceDeviceStorage(owner, storage(), options().environment);
    }
    // The inner task ends first: prepare() makes the record without a service id, and bind() then
    // adds the id. A record that is only prepared does not count as enrolled.
    void enrol(qint64 id = 41) { runTask(devices().bind(runTask(devices().prepare()), id)); }
    // Options are built anew for each call, but location and clock are the fixture's own. Two
    // workspaces opened in one test therefore share the same position script and the same time.
    QCoro::Task<std::shared_ptr<CaptureWorkspace>> opening() {
        CaptureWorkspaceOptions o;
        o.location = location;
        o.positionLimits = {50ms, 100ms};
        // A plain pointer to a fixture member, so a workspace must not be used after the fixture
        // is gone.
        o.clock = &processClock;
        return CaptureWorkspace::open(owner, storage(), options(), std::move(o));
    }
    std::shared_ptr<CaptureWorkspace> openWorkspace() { return runTask(opening()); }
    static OpticalProofEnvelope proof() { return envelopeOf(Punch{}); }
    // Counts in the table itself rather than through a workspace, so it also works once the
    // workspace has closed its outbox.
    int rows() { return sql(QStringLiteral("SELECT COUNT(*) FROM attendance_outbox")).toInt(); }
    // The trigger aborts inserts into this table and leaves reads working, so rows() can still be
    // used while storing fails. It stays in the database until allowInserts() drops it.
    void failInserts() {
        sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON attendance_outbox "
                           "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    }
    // Needs an earlier failInserts(): SQLite reports an error when the trigger to drop does not
    // exist.
    void allowInserts() { sql(QStringLiteral("DROP TRIGGER refuse")); }
};

TEST_F(CaptureWorkspaceTest, NoBoundDeviceOpensNothing) {
    // No record at all, then a prepared record without a service id.
    EXPECT_EQ(failureOf<DeviceEnrollmentRequired>(opening()),
              QStringLiteral("An enrolled attendance device is required."));
    runTask(devices().prepare());
    EXPECT_EQ(failureOf<DeviceEnrollmentRequired>(opening()),
              QStringLiteral("An enrolled attendance device is required."));
    // Refusal must come before any side effect: neither the outbox key nor the database file
    // exists afterwards.
    EXPECT_FALSE(secure->read(outboxKeyName(owner))) << "no outbox key may be made";
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(CaptureWorkspaceTest, RecordSignsAndStoresAtTheClockSampleTime) {
    enrol();
    const auto workspace = openWorkspace();
    *monotonic = 2'500;
    // The position takes fourteen seconds; the punch keeps the time sampled before it.
    location->holdFix = true;
    // Started but not awaited here, so the test can change the clocks while the recorder waits for
    // its position.
    QCoro::Task<AttendanceOperation> recording =
        workspace->recorder()->record(QStringLiteral("in"), proof());
    // The clocks may move only after the fix is held. Moved earlier, they could be sampled with
    // the new values and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return location->fixHeld(); }));
    *wall += 14s;
    *monotonic += 14'000;
    location->releaseFix();
    const AttendanceOperation op = runTask(std::move(recording));

    EXPECT_EQ(op.occurredAt, canonicalUtc(at(kT0)));
    EXPECT_TRUE(op.hasDeviceEvidence());
    const Json payload = Json::parse(op.devicePayload->toStdString());
    // Sampling after the position would give 2,500 + 14,000 = 16,500 here, and an occurredAt
    // fourteen seconds later.
    EXPECT_EQ(payload["clock"]["elapsed_ms"], 2'500);
    EXPECT_EQ(payload["device_id"], 41);
    EXPECT_EQ(payload["location"]["status"], "available");
    // Degrees times ten million as a whole number: 33.3152 becomes 333,152,000.
    EXPECT_EQ(payload["location"]["latitude_e7"], 333'152'000);
    const OutboxListing listing = workspace->outbox()->listOperations();
    ASSERT_EQ(listing.operations.size(), 1);
    EXPECT_EQ(listing.operations.front(), op);
    EXPECT_FALSE(workspace->recorder()->draft());
    runTask(workspace->close());
}

TEST_F(CaptureWorkspaceTest, OneStepAtATime) {
    enrol();
    const auto workspace = openWorkspace();
    const auto recorder = workspace->recorder();
    // With no draft, retry() has its own message, different from the busy one checked below.
    EXPECT_EQ(failureOf<StateError>(recorder->retry()), QStringLiteral("No draft to save."));

    location->holdFix = true;
    QCoro::Task<AttendanceOperation> first = recorder->record(QStringLiteral("in"), proof());
    ASSERT_TRUE(waitUntil([&] { return location->fixHeld(); }));
    // Refused at once, not queued behind the first.
    QCoro::Task<AttendanceOperation> second = recorder->record(QStringLiteral("out"), proof());
    // Ready without any event loop turn, which shows that the refusal is made inside the call
    // itself.
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(failureOf<StateError>(std::move(second)),
              QStringLiteral("Capture is unavailable or busy."));
    EXPECT_EQ(failureOf<StateError>(recorder->retry()),
              QStringLiteral("Capture is unavailable or busy."));
    location->releaseFix();
    // The two refused calls leave the running capture untouched: it still ends as "in" and gives
    // the single row.
    EXPECT_EQ(runTask(std::move(first)).action, QStringLiteral("in"));
    EXPECT_EQ(rows(), 1);
    runTask(workspace->close());
}

TEST_F(CaptureWorkspaceTest, CancelDuringThePositionStoresNothingAndTheNextRecordWorks) {
    enrol();
    const auto workspace = openWorkspace();
    const auto recorder = workspace->recorder();
    // Waiting on the stream: the cancel answers at once.
    location->fix.reset();
    QCoro::Task<AttendanceOperation> waiting = recorder->record(QStringLiteral("in"), proof());
    ASSERT_TRUE(waitUntil([&] { return location->streaming(); }));
    recorder->cancel();
    EXPECT_EQ(failureOf<CaptureCancelled>(std::move(waiting)),
              QStringLiteral("Capture cancelled."));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(recorder->draft());

    // Waiting for the current fix: noticed when the fix returns.
    location->fix = baghdadFix();
    location->holdFix = true;
    QCoro::Task<AttendanceOperation> held = recorder->record(QStringLiteral("in"), proof());
    ASSERT_TRUE(waitUntil([&] { return location->fixHeld(); }));
    // The order matters: the cancel is noted while the fix is still held, and the capture sees it
    // once releaseFix() lets it go on.
    recorder->cancel();
    location->releaseFix();
    EXPECT_EQ(failureOf<CaptureCancelled>(std::move(held)), QStringLiteral("Capture cancelled."));
    EXPECT_EQ(rows(), 0);

    // Without this the next record would wait for a release that never comes.
    location->holdFix = false;
    EXPECT_EQ(runTask(recorder->record(QStringLiteral("out"), proof())).action,
              QStringLiteral("out"));
    EXPECT_EQ(rows(), 1);
    runTask(workspace->close());
}

TEST_F(CaptureWorkspaceTest, AFailedStoreKeepsTheDraftForRetry) {
    enrol();
    const auto workspace = openWorkspace();
    const auto recorder = workspace->recorder();
    failInserts();
    EXPECT_NE(failureOf<AppError>(recorder->record(QStringLiteral("in"), proof())),
              QStringLiteral("<not raised>"));
    // A copy, so the later comparisons still have the first draft after retry() has cleared the
    // recorder's own.
    const std::optional<AttendanceOperation> draft = recorder->draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(rows(), 0);

    // A new punch would need the draft's place, so it is refused until the old one is stored.
    EXPECT_EQ(failureOf<StateError>(recorder->record(QStringLiteral("out"), proof())),
              QStringLiteral("Save the existing draft first."));
    // Still failing: the draft stays.
    EXPECT_NE(failureOf<AppError>(recorder->retry()), QStringLiteral("<not raised>"));
    EXPECT_EQ(recorder->draft(), draft);

    allowInserts();
    const AttendanceOperation stored = runTask(recorder->retry());
    // The same id, payload and signature show that retry() stores the draft as it was signed and
    // does not sign a new punch.
    EXPECT_EQ(stored.id, draft->id);
    EXPECT_EQ(stored.devicePayload, draft->devicePayload);
    EXPECT_EQ(stored.deviceSignature, draft->deviceSignature);
    EXPECT_FALSE(recorder->draft());
    EXPECT_EQ(rows(), 1);
    // Recording works again.
    runTask(recorder->record(QStringLiteral("out"), proof()));
    EXPECT_EQ(rows(), 2);
    runTask(workspace->close());
}

TEST_F(CaptureWorkspaceTest, ARetryAfterAStoreThatDidLandAddsNoRow) {
    enrol();
    const auto workspace = openWorkspace();
    const auto recorder = workspace->recorder();
    failInserts();
    // The failure is only a means to get a draft; the test above checks the error and the draft.
    EXPECT_ANY_THROW(runTask(recorder->record(QStringLiteral("in"), proof())));
    allowInserts();
    // The row landed after all (another handle stores the very same operation).
    const auto other = open();
    // Stored through a second handle while the recorder still holds its draft, as if the first
    // store had succeeded but reported an error.
    other->enqueue(*recorder->draft());
    other->close();
    EXPECT_EQ(rows(), 1);
    const AttendanceOperation stored = runTask(recorder->retry());
    // The retry finds the same operation already stored and counts that as success, so the row
    // count stays at one.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(workspace->outbox()->listOperations().operations.front(), stored);
    runTask(workspace->close());
}

TEST_F(CaptureWorkspaceTest, CloseEndsTheWaitingCaptureThenClosesTheDatabaseOnce) {
    enrol();
    const auto workspace = openWorkspace();
    const auto recorder = workspace->recorder();
    location->fix.reset();
    QCoro::Task<AttendanceOperation> waiting = recorder->record(QStringLiteral("in"), proof());
    ASSERT_TRUE(waitUntil([&] { return location->streaming(); }));
    runTask(workspace->close());
    EXPECT_TRUE(workspace->isClosed());
    EXPECT_FALSE(workspace->outbox()->isOpen());
    // The capture was ended by close(), so its error is already waiting when the task is read
    // here.
    EXPECT_EQ(failureOf<CaptureCancelled>(std::move(waiting)),
              QStringLiteral("Capture cancelled."));
    EXPECT_EQ(location->streamsCancelled, 1);
    // A second close does nothing; the recorder stays closed.
    runTask(workspace->close());
    EXPECT_EQ(failureOf<StateError>(recorder->record(QStringLiteral("in"), proof())),
              QStringLiteral("Capture is unavailable or busy."));
    EXPECT_EQ(failureOf<StateError>(recorder->retry()),
              QStringLiteral("Capture is unavailable or busy."));
    EXPECT_EQ(rows(), 0);
}

TEST_F(CaptureWorkspaceTest, TwoWorkspacesOnOneDatabaseSeeEachOthersPunches) {
    enrol();
    const auto a = openWorkspace();
    const auto b = openWorkspace();
    runTask(a->recorder()->record(QStringLiteral("in"), proof()));
    runTask(b->recorder()->record(QStringLiteral("out"), proof()));
    // The row written through b is seen by a, so the listing comes from the shared database and
    // not from a list kept by each workspace.
    EXPECT_EQ(a->outbox()->listOperations().operations.size(), 2);
    runTask(a->close());
    // Closing a must leave b's connection usable.
    EXPECT_EQ(b->outbox()->listOperations().operations.size(), 2);
    runTask(b->close());
}

TEST_F(CaptureWorkspaceTest, ADamagedDeviceRecordOpensNothing) {
    // Readable JSON, but the scope is a number where a stored record has text, and there is no
    // secret. It is reported as damage, not as a missing enrolment.
    secure->write(AttendanceDeviceStorage::recordKey(owner), QStringLiteral("{\"scope\":1}"));
    EXPECT_EQ(failureOf<FormatError>(opening()),
              QStringLiteral("Invalid stored attendance device."));
    EXPECT_FALSE(QFile::exists(path()));
}
