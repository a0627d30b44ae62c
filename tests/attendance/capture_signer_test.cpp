/*
 * Covers the writing side of a capture. A signer made from a scope and a bound device turns an
 * action, clock, id, location, instant and proof into an operation that holds the payload text and
 * a MAC over it, and that operation must then pass through the outbox unchanged. Expected payloads
 * and MACs are built here by other means, so that the signer is not checked against itself. The
 * remaining tests cover the process clock, mostly with hand-driven time sources, and the ids given
 * to new captures.
 */
#include "attendance/capture/device_capture.h"
#include "attendance/capture/device_capture_signer.h"
#include "attendance/capture/process_capture_clock.h"
#include "outbox_fixture.h"
#include "outbox_test_support.h"
#include "shared/errors.h"
#include "support/error_of.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <openssl/hmac.h>

using namespace outboxTest;

namespace {

// 64 lower-case hex digits, which is 32 bytes. It contains letters, so toUpper() in the refusal
// test really changes it.
const QString kSecret =
    QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// The defaults describe an enrolled device; a test overrides just the part it wants to break. An
// empty id means the device is not bound.
LocalAttendanceDevice boundDevice(QString secret = kSecret, std::optional<qint64> id = 41) {
    return LocalAttendanceDevice{std::move(secret), id};
}

CaptureClock sampleClock() {
    // Started one minute before kT0 with 1,234 ms elapsed, which does not add up to the capture
    // times used below. The signer records the clock as given and does not reconcile the two.
    return CaptureClock(QString(32, QLatin1Char('a')), 1234, at(kT0 - 60'000));
}

OpticalProofEnvelope proof() {
    // The numbers all differ, so a value that lands in the wrong field of the operation shows up
    // in the checks.
    return OpticalProofEnvelope(2, 7, 3, 5, 114'303'360, 9, kProofSignature);
}

CaptureLocation baghdad() {
    return CaptureLocation::available(333'152'000, 443'661'000, 12'500, at(kT0 - 1000), false);
}

// The MAC computed here straight from OpenSSL, not through the app's wrappers.
QString opensslMac(const QString& secretHex, const QByteArray& message) {
    // The key is the 32 decoded bytes, not the 64 characters of hex text, which would give a
    // different MAC.
    const QByteArray key = QByteArray::fromHex(secretHex.toLatin1());
    unsigned char out[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), out,
         &length);
    // toHex() writes lower-case digits, the form the capture reader demands: 32 bytes become 64
    // digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(out), int(length)).toHex());
}

} // namespace

class CaptureSignerTest : public OutboxFixture {};

TEST_F(CaptureSignerTest, SignsTheTenKeyPayloadUnderTheLabelAndTheOutboxTakesIt) {
    const DeviceCaptureSigner signer(scope(), boundDevice());
    // 123'000 microseconds are whole milliseconds, so the payload shows ".123" and not six digits.
    const UtcInstant occurred = at(kT0) + std::chrono::microseconds(123'000);
    const AttendanceOperation op =
        signer.sign(QStringLiteral("in"), sampleClock(), QStringLiteral("op-signed"), baghdad(),
                    occurred, proof());

    // Compared as text, because the MAC covers exact bytes: another key order or added space would
    // change the signature. The three values go in with one arg() call, which does not search
    // inserted text for further markers.
    const QString expectedPayload =
        QStringLiteral(
            "{\"v\":1,\"id\":\"op-signed\",\"cafe_id\":12,\"user_id\":34,\"device_id\":41,"
            "\"proof\":\"%1\",\"action\":\"in\",\"occurred_at\":\"2024-05-01T08:00:00.123Z\","
            "\"clock\":{\"session_id\":\"%2\",\"elapsed_ms\":1234,"
            "\"wall_started_at\":\"2024-05-01T07:59:00.000Z\"},"
            "\"location\":%3}")
            .arg(proof().toHex(), QString(32, QLatin1Char('a')),
                 QString::fromStdString(baghdad().toJson().dump()));
    // ASSERT stops the test here, since the next lines dereference the optional.
    ASSERT_TRUE(op.devicePayload);
    EXPECT_EQ(*op.devicePayload, expectedPayload);
    const QByteArray label("kavelora-device-capture-mac-1\n");
    ASSERT_EQ(label.size(), 30);
    // The label, newline included, comes before the UTF-8 payload in the MAC input, so a MAC over
    // the bare payload under the same key would not match.
    EXPECT_EQ(op.deviceSignature, opensslMac(kSecret, label + expectedPayload.toUtf8()));
    EXPECT_EQ(op.deviceSignature->size(), 64);

    EXPECT_EQ(op.id, QStringLiteral("op-signed"));
    EXPECT_EQ(op.cafeId, 12);
    EXPECT_EQ(op.userId, 34);
    // Station, branch, key, window and sequence are not passed to sign() separately; they come out
    // of the proof envelope.
    EXPECT_EQ(op.stationId, 7);
    EXPECT_EQ(op.branchId, 3);
    EXPECT_EQ(op.keyId, 5);
    EXPECT_EQ(op.windowId, 114'303'360);
    EXPECT_EQ(op.sequence, 9);
    EXPECT_EQ(op.signature, kProofSignature);
    EXPECT_EQ(op.status, AttendanceSyncStatus::pending);
    EXPECT_EQ(op.retryCount, 0);
    EXPECT_FALSE(op.receiptId);

    const auto outbox = open();
    // Full equality after a write and a read shows that the outbox accepts the signed operation
    // and loses none of its compared fields.
    outbox->enqueue(op);
    const OutboxListing listing = outbox->listOperations();
    ASSERT_EQ(listing.operations.size(), 1);
    EXPECT_EQ(listing.operations.front(), op);
}

TEST_F(CaptureSignerTest, OccurredAtHasMicrosecondsOnlyWhenTheInstantHasThem) {
    const DeviceCaptureSigner signer(scope(), boundDevice());
    struct Case {
        UtcInstant instant;
        int length;
    };
    // "2024-05-01T08:00:00.000Z" has 24 characters; six fraction digits make it 27. Five
    // microseconds must keep their leading zeros, as ".000005".
    for (const Case& c : {Case{at(kT0), 24}, Case{at(kT0) + std::chrono::microseconds(5), 27},
                          Case{at(kT0) + std::chrono::microseconds(123'456), 27}}) {
        const AttendanceOperation op =
            signer.sign(QStringLiteral("out"), sampleClock(), QStringLiteral("op"), baghdad(),
                        c.instant, proof());
        EXPECT_EQ(op.occurredAt.size(), c.length) << op.occurredAt.toStdString();
        EXPECT_TRUE(op.hasDeviceEvidence());
    }
}

TEST_F(CaptureSignerTest, SameInputsGiveTheSamePayloadAndSignature) {
    const DeviceCaptureSigner a(scope(), boundDevice());
    const DeviceCaptureSigner b(scope(), boundDevice());
    // Everything that varies is an argument, so equal results from two signers mean that no random
    // value or current time gets into the payload.
    const auto sign = [&](const DeviceCaptureSigner& s) {
        return s.sign(QStringLiteral("in"), sampleClock(), QStringLiteral("op-x"),
                      CaptureLocation::missing(QStringLiteral("timeout")), at(kT0), proof());
    };
    const AttendanceOperation first = sign(a);
    const AttendanceOperation second = sign(b);
    EXPECT_EQ(first.devicePayload, second.devicePayload);
    EXPECT_EQ(first.deviceSignature, second.deviceSignature);
    // Another key gives another signature over the same payload.
    const DeviceCaptureSigner other(scope(), boundDevice(QString(64, QLatin1Char('f'))));
    // The key affects the MAC alone and leaves no trace in the payload.
    EXPECT_EQ(sign(other).devicePayload, first.devicePayload);
    EXPECT_NE(sign(other).deviceSignature, first.deviceSignature);
}

TEST_F(CaptureSignerTest, RefusesDevicesWithoutAnEnrolledKey) {
    // The constructor refuses these, so no signer exists without a usable key. The short secret
    // keeps 62 digits, still whole bytes, so it fails on length and not on an odd digit.
    const struct {
        const char* name;
        LocalAttendanceDevice device;
    } cases[] = {
        {"unbound", boundDevice(kSecret, std::nullopt)},
        {"id zero", boundDevice(kSecret, 0)},
        {"upper-case secret", boundDevice(kSecret.toUpper(), 41)},
        {"short secret", boundDevice(kSecret.left(62), 41)},
        {"empty secret", boundDevice(QString(), 41)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf<ArgumentError>([&] { DeviceCaptureSigner(scope(), c.device); }),
                  QStringLiteral("An enrolled device key is required."))
            << c.name;
}

TEST_F(CaptureSignerTest, PayloadRulesOfTheCaptureReaderPassThrough) {
    const DeviceCaptureSigner signer(scope(), boundDevice());
    // The action is not checked in advance by the caller; the message is the one
    // DeviceCapture::parse gives for a bad action.
    EXPECT_EQ(errorOf<FormatError>([&] {
                  signer.sign(QStringLiteral("break"), sampleClock(), QStringLiteral("op"),
                              baghdad(), at(kT0), proof());
              }),
              QStringLiteral("Invalid capture identity."));
    // An id long enough to push the payload past 4,096 bytes.
    EXPECT_NE(errorOf<FormatError>([&] {
                  // The text compared below is what errorOf returns when nothing is thrown, so any
                  // FormatError will do here and the test does not fix which rule refuses the id.
                  signer.sign(QStringLiteral("in"), sampleClock(), QString(4100, QLatin1Char('a')),
                              baghdad(), at(kT0), proof());
              }),
              QStringLiteral("<not raised>"));
}

TEST(ProcessCaptureClockTest, SamplesOfOneRunShareTheSessionAndCountElapsedTime) {
    // The sources share these values through pointers, so the test can move time after the clock
    // has been built.
    auto wall = std::make_shared<UtcInstant>(at(kT0));
    auto mono = std::make_shared<qint64>(5'000);
    ProcessCaptureClock clock({[wall] { return *wall; }, [mono] { return *mono; }});
    const CaptureClockSample first = clock.sample();
    *wall += std::chrono::milliseconds(1'000);
    *mono += 1'000;
    const CaptureClockSample second = clock.sample();
    EXPECT_EQ(first.clock.sessionId(), second.clock.sessionId());
    EXPECT_EQ(first.clock.wallStartedAt(), at(kT0));
    EXPECT_EQ(second.clock.wallStartedAt(), at(kT0));
    // Elapsed time is measured from the monotonic reading at the start, not from zero: 5,000 -
    // 5,000 is 0, then 6,000 - 5,000 is 1,000.
    EXPECT_EQ(first.clock.elapsedMs(), 0);
    EXPECT_EQ(second.clock.elapsedMs(), 1'000);
    EXPECT_EQ(second.now, at(kT0 + 1'000));
    // The wall clock moved back does not move the monotonic sample.
    *wall -= std::chrono::hours(5);
    *mono += 10;
    // 6,010 - 5,000, with no effect from the five hours taken off the wall clock.
    EXPECT_EQ(clock.sample().clock.elapsedMs(), 1'010);

    // The session id is a version-4 UUID without its hyphens.
    const QString id = first.clock.sessionId();
    // The length must hold before single characters are indexed. Without hyphens the version digit
    // is at 12 and the variant digit at 16.
    ASSERT_EQ(id.size(), 32);
    EXPECT_EQ(id[12], QLatin1Char('4'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(id[16]));
    // A second clock on the same time sources still gets its own session id, so the id does not
    // derive from the readings.
    EXPECT_NE(ProcessCaptureClock({[wall] { return *wall; }, [mono] { return *mono; }}).sessionId(),
              id);
}

TEST(ProcessCaptureClockTest, TheSharedClockRunsOnRealTime) {
    ProcessCaptureClock& clock = ProcessCaptureClock::shared();
    EXPECT_EQ(&clock, &ProcessCaptureClock::shared());
    const CaptureClockSample first = clock.sample();
    QElapsedTimer waited;
    waited.start();
    QThread::msleep(1'000);
    const CaptureClockSample second = clock.sample();
    EXPECT_EQ(first.clock.sessionId(), second.clock.sessionId());
    EXPECT_EQ(first.clock.wallStartedAt(), second.clock.wallStartedAt());
    const qint64 elapsed = second.clock.elapsedMs() - first.clock.elapsedMs();
    // At least the second slept; a loaded machine may add to it, never take away.
    EXPECT_GE(elapsed, 1'000);
    // Both sides count whole milliseconds, and cutting off fractions can make their difference one
    // larger, hence the extra 1.
    EXPECT_LE(elapsed, waited.elapsed() + 1);
}

TEST(NewCaptureIdTest, ThousandIdsAreDistinctVersionFourUuids) {
    QSet<QString> seen;
    for (int i = 0; i < 1'000; ++i) {
        const QString id = newCaptureId();
        // ASSERT, because the checks below index into the id. With hyphens the version digit moves
        // to 14 and the variant digit to 19.
        ASSERT_EQ(id.size(), 36);
        EXPECT_TRUE(isOperationId(id));
        EXPECT_EQ(id[14], QLatin1Char('4')) << id.toStdString();
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
        for (int dash : {8, 13, 18, 23})
            EXPECT_EQ(id[dash], QLatin1Char('-'));
        EXPECT_EQ(id, id.toLower());
        seen.insert(id);
    }
    // A set keeps one copy of equal ids, so any repeat would leave fewer than 1,000.
    EXPECT_EQ(seen.size(), 1'000);
}
