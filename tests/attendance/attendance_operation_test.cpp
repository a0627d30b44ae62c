/*
 * Checks the two value types beneath the outbox: the scope, which turns an owner into a digest,
 * and the operation, which is written to and read from JSON. The scope tests compare ids or error
 * texts. The operation tests start from signedOperation(), whose device evidence matches its
 * fields, and change a copy of it, so that a failure points at the changed field. The tests share
 * no state and may run in any order.
 */
#include "attendance/attendance_operation.h"
#include "attendance/outbox_scope.h"
#include "outbox_test_support.h"
#include "shared/errors.h"
#include "support/error_of.h"

#include <QCryptographicHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace outboxTest;

namespace {

// Gives the keys in the order the object iterates them. The order tests need that to be insertion
// order; a sorted object would put "action" first.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

} // namespace

TEST(OutboxScope, IdIsTheDigestOfTheCompactOwnerArray) {
    // The id is the hex SHA-256 of exactly this text: origin, cafe, user, without spaces. Another
    // spacing or order would give every owner a new id.
    const QByteArray text = R"(["https://store.example.com",12,34])";
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    // Host case, the default port 443 and a trailing slash are normalised before hashing, so four
    // spellings of one store give one id.
    for (const char* origin : {"https://store.example.com", "https://STORE.Example.com",
                               "https://store.example.com:443", "https://store.example.com/"}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(scope(12, 34, origin).id(), expected);
    }
    // A port that is not the default stays in the hashed text, and the loopback address is
    // accepted over plain http.
    const QByteArray withPort = R"(["http://127.0.0.1:8080",1,2])";
    EXPECT_EQ(scope(1, 2, "http://127.0.0.1:8080").id(),
              QString::fromLatin1(
                  QCryptographicHash::hash(withPort, QCryptographicHash::Sha256).toHex()));

    // The set drops duplicates, so a size of 5 proves that all five ids differ. The pair 12, 34
    // against 34, 12 shows that position counts.
    QSet<QString> ids{scope(12, 34).id(), scope(12, 35).id(), scope(13, 34).id(),
                      scope(34, 12).id(), scope(12, 34, "https://other.example.com").id()};
    EXPECT_EQ(ids.size(), 5);
}

TEST(OutboxScope, RefusesBadOwnersOriginFirst) {
    const QString owner = QStringLiteral("Invalid outbox owner.");
    const QString origin = QStringLiteral("A secure store origin is required.");
    struct Row {
        const char* origin;
        qint64 cafe, user;
        QString message;
    } rows[] = {
        {"https://store.example.com", 12, 0, owner},
        {"https://store.example.com", 0, 34, owner},
        {"https://store.example.com", -1, 34, owner},
        {"http://store.example.com", 12, 34, origin},
        {"http://store.example.com", 12, 0, origin},
        {"https://store.example.com/api", 12, 34, origin},
    };
    // The row with both an http origin and user 0 expects the origin message, which fixes the
    // order of the two checks.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.origin);
        EXPECT_EQ(errorOf<ArgumentError>([&] { scope(row.cafe, row.user, row.origin); }),
                  row.message);
    }
}

TEST(AttendanceOperation, JsonKeyOrders) {
    const AttendanceOperation op = signedOperation();
    EXPECT_EQ(keysOf(op.captureJson()),
              QStringList({"id", "user_id", "cafe_id", "station_id", "branch_id", "key_id",
                           "window_id", "sequence", "action", "occurred_at", "signature",
                           "device_payload", "device_signature"}));

    // Absent evidence leaves both keys out instead of writing null: 13 keys less 2 are 11.
    AttendanceOperation legacy = op;
    legacy.devicePayload.reset();
    legacy.deviceSignature.reset();
    EXPECT_EQ(keysOf(legacy.captureJson()).size(), 11);

    const Json confirmed =
        op.copyWith(AttendanceSyncStatus::confirmed, 2, QStringLiteral("R-1")).toJson();
    // The sync fields come after the capture keys, so the capture part reads the same in both
    // forms.
    const QStringList keys = keysOf(confirmed);
    EXPECT_EQ(keys.mid(keys.size() - 3), QStringList({"status", "retry_count", "receipt_id"}));
    EXPECT_EQ(confirmed["status"], "confirmed");
    EXPECT_EQ(confirmed["retry_count"], 2);
    EXPECT_EQ(confirmed["receipt_id"], "R-1");
    EXPECT_EQ(keysOf(op.toJson()).last(), QStringLiteral("retry_count")); // no receipt yet
}

TEST(AttendanceOperation, FromJsonRoundTripAndDefaults) {
    const AttendanceOperation op =
        signedOperation().copyWith(AttendanceSyncStatus::failed, 3, QStringLiteral("R"));
    EXPECT_EQ(AttendanceOperation::fromJson(op.toJson()), op);

    // A bare capture has no status or retry_count, which then read as pending and 0. An explicit
    // null for an optional field counts as absent.
    Json bare = signedOperation().captureJson();
    bare["receipt_id"] = nullptr;
    bare["device_payload"] = nullptr;
    const auto read = AttendanceOperation::fromJson(bare);
    EXPECT_EQ(read.status, AttendanceSyncStatus::pending);
    EXPECT_EQ(read.retryCount, 0);
    EXPECT_FALSE(read.receiptId.has_value());
    EXPECT_FALSE(read.devicePayload.has_value());
}

TEST(AttendanceOperation, FromJsonTypeFailures) {
    // Each row spoils one key of readable JSON. Values are not converted: 12.0 is a floating-point
    // number, "34" is text, and 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit
    // integer.
    const Json good = signedOperation().toJson();
    struct Row {
        const char* key;
        Json value;
        bool remove = false;
    } typeRows[] = {
        {"id", nullptr, true}, {"id", 5},
        {"user_id", "34"},     {"cafe_id", 12.0},
        {"sequence", nullptr}, {"window_id", 18446744073709551615ull},
        {"signature", 1},      {"retry_count", "0"},
        {"device_payload", 1}, {"receipt_id", false},
        {"status", 1},
    };
    for (const auto& row : typeRows) {
        SCOPED_TRACE(row.key);
        Json changed = good;
        if (row.remove)
            changed.erase(row.key);
        else
            changed[row.key] = row.value;
        EXPECT_THROW(AttendanceOperation::fromJson(changed), TypeError);
    }
    // "queued" has the right type but is no known status, hence ArgumentError where the rows above
    // expect TypeError.
    Json unknownStatus = good;
    unknownStatus["status"] = "queued";
    EXPECT_THROW(AttendanceOperation::fromJson(unknownStatus), ArgumentError);
    EXPECT_THROW(AttendanceOperation::fromJson(Json::array()), TypeError);
}

TEST(AttendanceOperation, CopyWithNeverClearsAReceipt) {
    const AttendanceOperation op =
        signedOperation().copyWith(AttendanceSyncStatus::sending, 4, QStringLiteral("R-9"));
    // Arguments left out keep the old values, so changing only the status carries over the count 4
    // and the receipt "R-9".
    const AttendanceOperation confirmed = op.copyWith(AttendanceSyncStatus::confirmed);
    EXPECT_EQ(confirmed.receiptId, QStringLiteral("R-9"));
    EXPECT_EQ(confirmed.retryCount, 4);
    EXPECT_EQ(confirmed.status, AttendanceSyncStatus::confirmed);
    EXPECT_EQ(confirmed.devicePayload, op.devicePayload);
}

TEST(AttendanceOperation, SyncStatusNamesByPosition) {
    const char* names[] = {"pending", "sending", "confirmed", "failed"};
    for (int i = 0; i < 4; ++i) {
        // The cast from the index ties each name to its enum position, so reordering the enum
        // breaks this test.
        const auto status = AttendanceSyncStatus(i);
        EXPECT_EQ(syncStatusName(status), QString::fromLatin1(names[i]));
        EXPECT_EQ(syncStatusFromName(QString::fromLatin1(names[i])), status);
    }
    EXPECT_THROW(syncStatusFromName(QStringLiteral("Pending")), ArgumentError);
}

TEST(AttendanceOperation, DeviceEvidence) {
    const QString mismatch = QStringLiteral("Device evidence does not match the operation.");
    EXPECT_TRUE(signedOperation().hasDeviceEvidence());

    AttendanceOperation legacy = signedOperation();
    legacy.devicePayload.reset();
    legacy.deviceSignature.reset();
    EXPECT_FALSE(legacy.hasDeviceEvidence());

    // Both halves missing means a legacy operation and gives false. One half alone is an error, as
    // is a field that no longer agrees with the signed payload.
    AttendanceOperation payloadOnly = signedOperation();
    payloadOnly.deviceSignature.reset();
    AttendanceOperation signatureOnly = signedOperation();
    signatureOnly.devicePayload.reset();
    AttendanceOperation otherTime = signedOperation();
    otherTime.occurredAt = QStringLiteral("2024-05-01T08:00:00.124Z");
    AttendanceOperation otherStation = signedOperation();
    otherStation.stationId = 8;
    AttendanceOperation otherUser = signedOperation();
    otherUser.userId = 35;
    for (const auto* op : {&payloadOnly, &signatureOnly, &otherTime, &otherStation, &otherUser})
        EXPECT_EQ(errorOf<FormatError>([&] { op->hasDeviceEvidence(); }), mismatch);

    // Here the signature itself has the wrong form, so the error names the envelope and not a
    // mismatch.
    AttendanceOperation malformed = signedOperation();
    malformed.deviceSignature = QString(64, QLatin1Char('D'));
    EXPECT_EQ(errorOf<FormatError>([&] { malformed.hasDeviceEvidence(); }),
              QStringLiteral("Invalid device capture envelope."));
}
