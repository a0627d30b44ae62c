/*
 * Keeps one scope's offline punches as encrypted SQLite rows and tracks how far each has come on
 * its way to the server. An operation enters through enqueue; claimNext leases the first due row
 * that decodes under a random token, and markConfirmed or markFailed settles it only while that
 * token still stands in the row. Status, retries and receipt live in plain columns, so progress
 * never requires sealing the punch again. Confirmed rows are not deleted here; only their receipt
 * can still change, when a review is decided.
 */
#include "attendance/sqlite_attendance_outbox.h"

#include "attendance/capture/device_capture.h"
#include "shared/codecs.h"
#include "shared/errors.h"

#include <algorithm>

// The statements are prepared once and reused, so each use starts with reset() before binding.
// Lease conditions take now and now + kLeaseMs as a pair: with now at 1000000 and a lease of
// 120000 ms, an end of 1060000 is running, while 1000000 and 1120001 both count as ended.
struct SqliteAttendanceOutbox::Statements {
    explicit Statements(sqlite3* db)
        : findFingerprint(db,
                          "SELECT fingerprint FROM attendance_outbox WHERE scope = ?1 AND id = ?2")
        // A new id, the common case, costs one statement; only a taken id is looked up.
        , insert(db, "INSERT INTO attendance_outbox (scope, id, payload, fingerprint) "
                     "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (scope, id) DO NOTHING")
        // Through the index of unconfirmed rows: it is ordered by rowid within a scope, so a
        // claim neither sorts nor steps over the confirmed rows that pile up in front.
        , dueRows(db, "SELECT rowid, id, payload, retries, receipt FROM attendance_outbox "
                      "WHERE scope = ?1 AND status <> 'confirmed' AND not_before <= ?2 "
                      "AND (lease_until <= ?3 OR lease_until > ?4) ORDER BY rowid")
        , takeLease(db, "UPDATE attendance_outbox SET status = 'sending', lease = ?1, "
                        "lease_until = ?2 WHERE rowid = ?3")
        , confirm(db, "UPDATE attendance_outbox SET status = 'confirmed', receipt = ?1, "
                      "lease = NULL, lease_until = 0 WHERE scope = ?2 AND id = ?3 AND lease = ?4 "
                      "AND status = 'sending'")
        , fail(db, "UPDATE attendance_outbox SET status = 'failed', retries = retries + 1, "
                   "lease = NULL, lease_until = 0, not_before = ?1 WHERE scope = ?2 AND id = ?3 "
                   "AND lease = ?4 AND status = 'sending'")
        // A lease runs while it ends after now and no later than now + 120 s (see dueRows).
        , cancel(db, "DELETE FROM attendance_outbox WHERE scope = ?1 AND id = ?2 "
                     "AND status <> 'confirmed' AND NOT (status = 'sending' AND lease_until > ?3 "
                     "AND lease_until <= ?4)")
        , confirmedReceipt(db, "SELECT receipt FROM attendance_outbox WHERE scope = ?1 AND id = ?2 "
                               "AND status = 'confirmed'")
        , rewriteReceipt(db, "UPDATE attendance_outbox SET receipt = ?1 WHERE scope = ?2 "
                             "AND id = ?3 AND status = 'confirmed'")
        // SQLite does not infer "<> 'confirmed'" from "= 'sending'"; stated, it lets the
        // release read the index of unconfirmed rows.
        , releaseLeases(db, "UPDATE attendance_outbox SET status = 'failed', lease = NULL, "
                            "lease_until = 0 WHERE scope = ?1 AND status <> 'confirmed' "
                            "AND status = 'sending' AND (lease_until <= ?2 OR lease_until > ?3)")
        // The listing wants every row, confirmed ones too, in rowid order straight from the
        // table: through the (scope, id) key SQLite would sort them, payloads included.
        , allRows(db, "SELECT id, payload, status, retries, receipt FROM attendance_outbox "
                      "NOT INDEXED WHERE scope = ?1 ORDER BY rowid")
        , remove(db, "DELETE FROM attendance_outbox WHERE scope = ?1 AND id = ?2 "
                     "AND status <> 'confirmed'")
        , transaction(db) {}

    SqliteStatement findFingerprint;
    SqliteStatement insert;
    SqliteStatement dueRows;
    SqliteStatement takeLease;
    SqliteStatement confirm;
    SqliteStatement fail;
    SqliteStatement cancel;
    SqliteStatement confirmedReceipt;
    SqliteStatement rewriteReceipt;
    SqliteStatement releaseLeases;
    SqliteStatement allRows;
    SqliteStatement remove;
    SqliteTransactionStatements transaction;
};

namespace {

const QString kInvalidOperation = QStringLiteral("Invalid immutable attendance operation.");

bool isLowerHex(const QString& text, qsizetype digits) {
    return codecs::isHex(text, digits);
}

// A statement that leaves its cursor open would keep a read snapshot alive; every query is
// reset on the way out, also when decoding throws.
struct ResetOnExit {
    SqliteStatement& statement;
    ~ResetOnExit() { statement.reset(); }
};

} // namespace

SqliteAttendanceOutbox::SqliteAttendanceOutbox(SqliteDatabase database, AttendanceOutboxScope scope,
                                               OutboxCipher cipher, OutboxEnvironment environment)
    : database_(std::move(database))
    , scope_(std::move(scope))
    , cipher_(std::move(cipher))
    , environment_(std::move(environment)) {
    // The scope id is part of the associated data, so a cipher for another scope could open none
    // of this scope's rows.
    if (cipher_.scopeId() != scope_.id())
        throw ArgumentError(QStringLiteral("Cipher scope mismatch."));
    // The table must exist before the statements are built, because SQLite resolves table and
    // column names when it prepares them.
    initializeOutbox(database_);
    statements_ = std::make_unique<Statements>(database_.handle());
}

SqliteAttendanceOutbox::~SqliteAttendanceOutbox() {
    close();
}

// Statements go first: SQLite does not fully close a connection that still has prepared
// statements. The destructor runs this again after an explicit close, so both steps must bear a
// second call.
void SqliteAttendanceOutbox::close() {
    statements_.reset();
    database_.close();
}

SqliteAttendanceOutbox::Statements& SqliteAttendanceOutbox::statements() {
    if (!statements_)
        throw StateError(QStringLiteral("The attendance outbox is closed."));
    return *statements_;
}

// The wait doubles from 5 s: count 0 gives 5, 1 gives 10, 7 gives 640, and 8 would give 1280 but
// is capped at 900. Clamping the count first also keeps the shift in range for negative or very
// large values.
qint64 SqliteAttendanceOutbox::backoffSeconds(qint64 retryCount) {
    const qint64 n = std::clamp<qint64>(retryCount, 0, 8);
    return std::min<qint64>(5 * (qint64(1) << n), 900);
}

void SqliteAttendanceOutbox::validate(const AttendanceOperation& op) const {
    const bool valid = op.cafeId == scope_.cafeId() && op.userId == scope_.userId() &&
                       isOperationId(op.id) &&
                       (op.action == QLatin1String("in") || op.action == QLatin1String("out")) &&
                       op.stationId > 0 && op.branchId > 0 && op.keyId >= 1 && op.keyId <= 65535 &&
                       op.windowId >= 0 && op.sequence >= 0 && isLowerHex(op.signature, 32) &&
                       parseIsoInstant(op.occurredAt).has_value();
    if (!valid)
        throw ArgumentError(kInvalidOperation);
    if (!op.hasDeviceEvidence())
        throw ArgumentError(kInvalidOperation);
    // The insert names only four columns, so a new row starts as pending with no retries and no
    // receipt. An operation that already carries progress would silently lose it, and is refused
    // instead.
    if (op.status != AttendanceSyncStatus::pending || op.retryCount != 0 || op.receiptId)
        throw ArgumentError(kInvalidOperation);
}

// Validation and sealing come before the transaction, so a refused operation or a failed sealing
// never touches the database.
void SqliteAttendanceOutbox::enqueue(const AttendanceOperation& operation) {
    validate(operation);
    const SealedOperation sealed = cipher_.seal(operation);

    Statements& sql = statements();
    SqliteTransaction transaction(sql.transaction);
    {
        ResetOnExit guard{sql.insert};
        sql.insert.reset()
            .bind(1, scope_.id())
            .bind(2, operation.id)
            .bindBlob(3, sealed.payload)
            .bind(4, sealed.fingerprint)
            .run();
    }
    // ON CONFLICT DO NOTHING reports zero changed rows when the id exists in this scope.
    if (database_.changes() == 0) {
        // The id is taken: the same operation again is a no-op, other data is refused. The
        // stored row is left as it was either way.
        ResetOnExit guard{sql.findFingerprint};
        sql.findFingerprint.reset().bind(1, scope_.id()).bind(2, operation.id);
        // The payloads cannot be compared, since a fresh nonce makes two sealings of the same
        // operation differ; the plaintext hash stays equal.
        if (!sql.findFingerprint.step() || sql.findFingerprint.text(0) != sealed.fingerprint)
            throw StateError(
                QStringLiteral("Operation identifiers cannot be reused with different data."));
    }
    transaction.commit();
}

// Repeats the identity check on the decrypted content, because the id and owner inside the JSON
// are separate from the ones the row is looked up by. Callers must then set status, retries and
// receipt from the row's columns.
AttendanceOperation SqliteAttendanceOutbox::decodeRow(const QString& id,
                                                      const QByteArray& payload) const {
    AttendanceOperation op = cipher_.open(payload, id);
    if (op.id != id || op.cafeId != scope_.cafeId() || op.userId != scope_.userId())
        throw StateError(QStringLiteral("Encrypted operation owner mismatch."));
    return op;
}

// Two clocks are at work: the caller's clock decides whether a backoff has passed, while leases
// are measured on the environment's clock. A row still marked sending can be claimed again once
// its lease has ended; the new token replaces the old one, so the earlier holder can no longer
// settle it.
std::optional<AttendanceClaim> SqliteAttendanceOutbox::claimNext(UtcInstant clock) {
    const qint64 due = unixMillis(clock);
    const qint64 now = unixMillis(environment_.currentTime());
    // 24 random bytes become 32 characters of text.
    const QString token = codecs::encodeBase64(
        environment_.random(24), codecs::Base64Alphabet::UrlSafe, codecs::Base64Padding::Omitted);

    Statements& sql = statements();
    SqliteTransaction transaction(sql.transaction);
    std::optional<AttendanceClaim> claim;
    qint64 rowId = 0;
    {
        ResetOnExit guard{sql.dueRows};
        // A lease can never end later than now + 120 s; one that does was written under a
        // shifted clock (or the clock went back) and is treated as ended.
        sql.dueRows.reset().bind(1, scope_.id()).bind(2, due).bind(3, now).bind(4, now + kLeaseMs);
        // Rows come in insertion order and the first one that decodes wins. If the first due row
        // is damaged and the second is sound, the second is claimed, so one bad row does not hold
        // up the rest.
        while (sql.dueRows.step()) {
            const QString id = sql.dueRows.text(1);
            try {
                AttendanceOperation op = decodeRow(id, sql.dueRows.blob(2));
                op.status = AttendanceSyncStatus::sending;
                op.retryCount = sql.dueRows.integer(3);
                op.receiptId = sql.dueRows.optionalText(4);
                // The row id and the claim are set last, after everything that reads or decodes
                // the row, so a row that fails leaves no half-made claim behind.
                rowId = sql.dueRows.integer(0);
                claim = AttendanceClaim{std::move(op), token, scope_.id()};
                break;
            } catch (const AppError&) {
                // Damaged rows stay as they are; the listing shows them to the user.
            }
        }
    }
    if (!claim) {
        transaction.commit();
        return std::nullopt;
    }
    {
        // The row was selected in this same transaction, so its rowid is enough and the due
        // conditions need not be repeated. The select's cursor is already reset by now.
        ResetOnExit guard{sql.takeLease};
        sql.takeLease.reset().bind(1, token).bind(2, now + kLeaseMs).bind(3, rowId).run();
    }
    transaction.commit();
    return claim;
}

// The end of the lease is not checked here. A late confirmation still counts as long as nobody has
// claimed the row again, released its lease through a listing, or deleted it; otherwise the result
// is false and the row is untouched.
bool SqliteAttendanceOutbox::markConfirmed(const AttendanceClaim& claim, const QString& receipt) {
    // Trimming serves only this check; the receipt is stored exactly as given.
    if (receipt.trimmed().isEmpty() || receipt.size() > 256)
        throw ArgumentError(QStringLiteral("A server receipt is required."));
    if (claim.scopeId != scope_.id())
        return false;
    Statements& sql = statements();
    ResetOnExit guard{sql.confirm};
    sql.confirm.reset()
        .bind(1, receipt)
        .bind(2, scope_.id())
        .bind(3, claim.operation.id)
        .bind(4, claim.leaseToken)
        .run();
    return database_.changes() == 1;
}

bool SqliteAttendanceOutbox::markFailed(const AttendanceClaim& claim, UtcInstant base) {
    if (claim.scopeId != scope_.id())
        return false;
    // The claim holds the retry count from before this failure, and the statement adds one to the
    // column. The first failure therefore waits 5000 ms from base and the second 10000 ms.
    const qint64 notBefore = unixMillis(base) + backoffSeconds(claim.operation.retryCount) * 1000;
    Statements& sql = statements();
    ResetOnExit guard{sql.fail};
    sql.fail.reset()
        .bind(1, notBefore)
        .bind(2, scope_.id())
        .bind(3, claim.operation.id)
        .bind(4, claim.leaseToken)
        .run();
    return database_.changes() == 1;
}

// Reading and rewriting the receipt share one transaction, so the decision is applied to the
// receipt that was checked. An unknown id or an unconfirmed row yields no receipt and ends as a
// no-op.
void SqliteAttendanceOutbox::resolveReviewStatus(const QString& operationId, bool approved) {
    Statements& sql = statements();
    SqliteTransaction transaction(sql.transaction);
    std::optional<QString> receipt;
    {
        ResetOnExit guard{sql.confirmedReceipt};
        sql.confirmedReceipt.reset().bind(1, scope_.id()).bind(2, operationId);
        if (sql.confirmedReceipt.step())
            receipt = sql.confirmedReceipt.optionalText(0);
    }
    // Only a receipt still held for review is settled: a decision applies once, and a
    // repeated or stray answer cannot turn an accepted punch into a rejected one.
    if (!isReviewReceipt(receipt)) {
        transaction.commit();
        return;
    }
    // Drops the seven-character review prefix. If nothing follows it, the operation id stands in,
    // so an approved punch still has a receipt and a rejected one reads "rejected:" plus the id.
    QString bare = receipt->mid(7);
    if (bare.isEmpty())
        bare = operationId;
    const QString rewritten = approved ? bare : QStringLiteral("rejected:") + bare;
    {
        ResetOnExit guard{sql.rewriteReceipt};
        sql.rewriteReceipt.reset()
            .bind(1, rewritten)
            .bind(2, scope_.id())
            .bind(3, operationId)
            .run();
    }
    transaction.commit();
}

// Listing also writes: sending rows whose lease has ended become failed first, so an interrupted
// upload is not shown as still running. Their retry count and not_before stay as they were, so
// such a release adds no backoff.
OutboxListing SqliteAttendanceOutbox::listOperations() {
    Statements& sql = statements();
    const qint64 now = unixMillis(environment_.currentTime());
    {
        ResetOnExit guard{sql.releaseLeases};
        sql.releaseLeases.reset().bind(1, scope_.id()).bind(2, now).bind(3, now + kLeaseMs).run();
    }

    OutboxListing listing;
    ResetOnExit guard{sql.allRows};
    sql.allRows.reset().bind(1, scope_.id());
    while (sql.allRows.step()) {
        const QString id = sql.allRows.text(0);
        // Status and retries are read outside the try because a damaged row is reported with them
        // too.
        const AttendanceSyncStatus status = syncStatusFromName(sql.allRows.text(2));
        const qint64 retries = sql.allRows.integer(3);
        try {
            AttendanceOperation op = decodeRow(id, sql.allRows.blob(1));
            op.status = status;
            op.retryCount = retries;
            op.receiptId = sql.allRows.optionalText(4);
            listing.operations.append(std::move(op));
        } catch (const AppError& error) {
            listing.damaged.append(DamagedOutboxRow{id, status, retries, error.message()});
        }
    }
    return listing;
}

// Unlike cancelOperation, this also removes a row whose lease is still running; settling that
// claim afterwards returns false. A confirmed row or an unknown id is left alone without an error.
void SqliteAttendanceOutbox::deleteOperation(const QString& operationId) {
    Statements& sql = statements();
    ResetOnExit guard{sql.remove};
    sql.remove.reset().bind(1, scope_.id()).bind(2, operationId).run();
}

// Returns true only if a row was removed. False covers an unknown id, a confirmed row and a row
// being sent under a running lease, whose punch may already be on its way. The lease test sits
// inside the DELETE itself, so no claim can slip in between check and removal.
bool SqliteAttendanceOutbox::cancelOperation(const QString& operationId) {
    const qint64 now = unixMillis(environment_.currentTime());
    Statements& sql = statements();
    ResetOnExit guard{sql.cancel};
    sql.cancel.reset()
        .bind(1, scope_.id())
        .bind(2, operationId)
        .bind(3, now)
        .bind(4, now + kLeaseMs)
        .run();
    return database_.changes() == 1;
}
