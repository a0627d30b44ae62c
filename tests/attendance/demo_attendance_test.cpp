// The demo service's attendance routes, driven by the app's own device record, signer, outbox
// and sync service, as `make demo` runs them.
#include "attendance/attendance_sync_service.h"
#include "attendance/capture/device_capture_signer.h"
#include "attendance/capture/process_capture_clock.h"
#include "auth/mobile_auth_api.h"
#include "outbox_fixture.h"
#include "support/demo_attendance.h"
#include "support/demo_attendance_device.h"
#include "support/fake_service.h"

#include <gtest/gtest.h>

using namespace outboxTest;

namespace {

std::string str(const QString& text) {
    return text.toStdString();
}

// Sixty-four characters, and the one token that the lookup in SetUp() accepts.
const std::string kStaffToken(64, 's');

// Joins the outbox fixture to the demo service. The ids in owner, device and session() are the
// demo's own constants, so a punch signed here matches the device that the service knows.
class DemoAttendanceTest : public OutboxFixture {
protected:
    FakeService service;
    // Reads service.origin(), so service must be declared above it. The session uses the same
    // origin, store and user, so stored punches and the sync run belong to one scope.
    const AttendanceOutboxScope owner{service.origin(), demo::kStaffCafeId, demo::kStaffUserId};
    const LocalAttendanceDevice device{QString::fromLatin1(demo::kDeviceSecret), demo::kDeviceId};

    void SetUp() override {
        installDemoAttendance(
            service, [](const std::string& token) -> std::optional<DemoAttendanceUser> {
                if (token == kStaffToken)
                    return DemoAttendanceUser{demo::kStaffUserId, demo::kStaffCafeId};
                // A token without a user ends as an empty status answer, which the last check of
                // the registration test relies on.
                return std::nullopt;
            });
    }
    MobileSession session() const {
        MobileSession s;
        s.token = QString::fromStdString(kStaffToken);
        s.userId = demo::kStaffUserId;
        s.cafeId = demo::kStaffCafeId;
        s.origin = service.origin();
        return s;
    }
    // Signs with whichever device is passed in. The signer does not compare the key with the
    // service, so a punch under a wrong key can be made here and is refused only on upload.
    AttendanceOperation signedPunch(const LocalAttendanceDevice& by, const char* action = "in") {
        const DeviceCaptureSigner signer(owner, by);
        const UtcInstant at = *clock.current;
        // The time slot is whole fifteen-second steps: 45,000 to 59,999 ms all give 3. It comes
        // from the same instant as the punch, so the two agree.
        const OpticalProofEnvelope envelope(2, 1, 1, 1, unixMillis(at) / 15'000, 0,
                                            QString(32, QLatin1Char('5')));
        return signer.sign(QString::fromLatin1(action),
                           ProcessCaptureClock::shared().sample().clock, newCaptureId(),
                           CaptureLocation::missing(QStringLiteral("denied")), at, envelope);
    }
    // Looking up an id that is not in the map gives a default operation instead of an error, so a
    // lost punch shows as a failed value check.
    QMap<QString, AttendanceOperation> byId(SqliteAttendanceOutbox& outbox) {
        QMap<QString, AttendanceOperation> out;
        for (const AttendanceOperation& op : outbox.listOperations().operations)
            out.insert(op.id, op);
        return out;
    }
};

TEST_F(DemoAttendanceTest, StoredPunchesGoUpAndEveryThirdIsHeldForReview) {
    const auto outbox = open(owner);
    QStringList ids;
    // The order of storing is the order of upload, so the third punch gets the service's third
    // receipt number.
    for (int i = 0; i < 3; ++i) {
        const AttendanceOperation op = signedPunch(device);
        outbox->enqueue(op);
        ids << op.id;
    }
    // The lambda copies the pointer to the fixture's clock, so sync and signing read the same
    // time.
    AttendanceSyncService sync(outbox,
                               AttendanceSyncOptions{[c = clock.current] { return *c; }, {}});
    EXPECT_EQ(runTask(sync.syncPending(true, session(), service.origin())), 3);
    auto ops = byId(*outbox);
    // A settled punch has the plain receipt; one held for review carries the prefix "review:"
    // until a later status query removes it.
    EXPECT_EQ(str(ops[ids[0]].receiptId.value_or(QString())), "demo-receipt-1");
    EXPECT_EQ(str(ops[ids[2]].receiptId.value_or(QString())), "review:demo-receipt-3");

    // The run's own status query left it held; the next run's query settles it.
    EXPECT_EQ(runTask(sync.syncPending(true, session(), service.origin())), 0);
    // That run uploaded nothing, hence its count of 0, yet it still changed the stored receipt.
    EXPECT_EQ(str(byId(*outbox)[ids[2]].receiptId.value_or(QString())), "demo-receipt-3");
}

TEST_F(DemoAttendanceTest, ASignatureUnderAnotherKeyIsRefused) {
    const auto outbox = open(owner);
    // The same device id, signed with a key the service does not hold for it.
    const LocalAttendanceDevice impostor{QString(64, QLatin1Char('a')), demo::kDeviceId};
    const AttendanceOperation op = signedPunch(impostor);
    outbox->enqueue(op);
    AttendanceSyncService sync(outbox,
                               AttendanceSyncOptions{[c = clock.current] { return *c; }, {}});
    EXPECT_EQ(runTask(sync.syncPending(true, session(), service.origin())), 0);
    EXPECT_EQ(sync.lastError(), QStringLiteral("Device signature mismatch."));
    // The refusal is kept on the row as well as in lastError(), and the punch stays in the outbox.
    EXPECT_EQ(byId(*outbox)[op.id].status, AttendanceSyncStatus::failed);
}

TEST_F(DemoAttendanceTest, RegistrationIsApprovedOnTheNextStatusQuery) {
    const MobileAuthApi api(service.origin());
    const QString token = QString::fromStdString(kStaffToken);
    // The demo's own device is approved from the start, so this query needs no registration first.
    const auto known =
        runTask(api.fetchDeviceStatus(QString::fromLatin1(demo::kDeviceSecret), token));
    ASSERT_TRUE(known);
    EXPECT_EQ((*known)["id"], demo::kDeviceId);
    EXPECT_EQ((*known)["status"], "approved");

    const QString secret(64, QLatin1Char('b'));
    const auto unknown = runTask(api.fetchDeviceStatus(secret, token));
    ASSERT_TRUE(unknown);
    // An unknown key still gets an answer, one that says it is not enrolled. Only an unknown token
    // gives no answer at all.
    EXPECT_EQ((*unknown)["enrolled"], false);
    const Json registered =
        runTask(api.registerAttendanceDevice(QStringLiteral("Till"), secret, session()));
    EXPECT_EQ(registered["status"], "pending");
    EXPECT_EQ(registered["user_id"], demo::kStaffUserId);
    // The query itself moves the device from pending to approved; no separate approval call is
    // made.
    const auto next = runTask(api.fetchDeviceStatus(secret, token));
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["status"], "approved");
    // The id stays the same through approval, so a record bound at registration remains right.
    EXPECT_EQ((*next)["id"], registered["id"]);

    // The unlink call names no key, but the request shows up on the device just registered for
    // this user.
    const Json unlink = runTask(api.requestDeviceUnlink(QStringLiteral("New phone"), session()));
    EXPECT_TRUE(unlink.is_object());
    const auto after = runTask(api.fetchDeviceStatus(secret, token));
    EXPECT_EQ((*after)["unlink_requested"], true);
    EXPECT_EQ((*after)["unlink_reason"], "New phone");
    EXPECT_FALSE(runTask(api.fetchDeviceStatus(secret, QStringLiteral("other"))));
}

} // namespace
