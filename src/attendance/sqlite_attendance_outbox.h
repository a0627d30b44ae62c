#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/outbox_cipher.h"
#include "attendance/outbox_environment.h"
#include "attendance/outbox_schema.h"
#include "attendance/outbox_scope.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// An operation taken by an upload run, held under a lease until confirmed or failed.
struct AttendanceClaim {
    AttendanceOperation operation; // status sending, with the row's retry count and receipt
    QString leaseToken;
    QString scopeId;
};

// A row of the scope that could not be read back (damaged bytes, another key, another
// owner). It is kept as it is: only the user's deleteOperation removes it.
struct DamagedOutboxRow {
    QString id;
    AttendanceSyncStatus status = AttendanceSyncStatus::pending;
    qint64 retryCount = 0;
    QString error;
};

struct OutboxListing {
    QList<AttendanceOperation> operations; // insertion order
    QList<DamagedOutboxRow> damaged;       // insertion order
};

// The encrypted outbox of one scope on one database handle. Every method runs its SQL
// synchronously on the calling thread and never waits in between, so a transaction never
// spans an asynchronous step. Nothing is cached: each listing decrypts every row again.
class SqliteAttendanceOutbox {
public:
    static constexpr qint64 kLeaseMs = 120'000;

    // ArgumentError "Cipher scope mismatch." when the cipher belongs to another scope; then
    // runs initializeOutbox on the handle again.
    SqliteAttendanceOutbox(SqliteDatabase database, AttendanceOutboxScope scope,
                           OutboxCipher cipher, OutboxEnvironment environment = {});
    ~SqliteAttendanceOutbox();
    SqliteAttendanceOutbox(const SqliteAttendanceOutbox&) = delete;
    SqliteAttendanceOutbox& operator=(const SqliteAttendanceOutbox&) = delete;

    const AttendanceOutboxScope& scope() const { return scope_; }

    // Stores a new, signed, pending operation once. The same operation again is a no-op;
    // other data under a stored id raises StateError "Operation identifiers cannot be reused
    // with different data.". A bad operation raises ArgumentError "Invalid immutable
    // attendance operation." (or the evidence check's FormatError); nothing is stored.
    void enqueue(const AttendanceOperation& operation);

    // Takes the first row, in insertion order, that is not confirmed, is due by `clock`
    // (not_before at most clock) and carries no running lease, under a new 120-second
    // lease. A forced run passes a clock a day ahead; the lease is still measured on, and
    // runs from, the real current time so a claim never looks alive for a day. Rows that
    // cannot be decrypted are passed over (listOperations reports them) instead of blocking
    // every later row.
    std::optional<AttendanceClaim> claimNext(UtcInstant clock);

    // True when the claimed row, still under this claim's lease, became confirmed.
    // ArgumentError "A server receipt is required." for a blank or over-long receipt.
    bool markConfirmed(const AttendanceClaim& claim, const QString& receipt);

    // True when the claimed row, still under this claim's lease, became failed with
    // not_before = base + backoff(retry count).
    bool markFailed(const AttendanceClaim& claim, UtcInstant base);

    // Settles a confirmed row held for review: approved drops the "review:" prefix,
    // rejected writes "rejected:" before the bare receipt; an empty bare receipt is replaced
    // by the operation id. Rows that are not held for review are left alone.
    void resolveReviewStatus(const QString& operationId, bool approved);

    // Ends leases that ran out (in real time), then reads every row of the scope. A row that
    // cannot be read goes to `damaged` instead of failing the whole listing.
    OutboxListing listOperations();

    // Removes an unconfirmed row (readable or damaged); a confirmed or missing one stays.
    void deleteOperation(const QString& operationId);
    // The user's cancel: removes an unconfirmed row (readable or damaged) unless an upload run
    // holds it under a running lease, since the service may be recording it right then. True
    // when the row was removed.
    bool cancelOperation(const QString& operationId);

    // Closes the database handle; later calls raise StateError.
    void close();
    bool isOpen() const { return database_.isOpen(); }

    // Seconds of backoff after a failure at this retry count: 5 * 2^min(n, 8), at most 900.
    static qint64 backoffSeconds(qint64 retryCount);

private:
    AttendanceOperation decodeRow(const QString& id, const QByteArray& payload) const;
    void validate(const AttendanceOperation& operation) const;

    struct Statements;
    Statements& statements();

    SqliteDatabase database_;
    std::unique_ptr<Statements> statements_; // prepared once per handle
    AttendanceOutboxScope scope_;
    OutboxCipher cipher_;
    OutboxEnvironment environment_;
};
