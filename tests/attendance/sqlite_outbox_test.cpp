/*
 * Drives the SQLite attendance outbox through its public calls and then reads the stored rows with
 * plain SQL, so both the answers and the state on disk are checked. The tests follow a row from
 * the opening of the file and its per-scope key through enqueue, claim under a lease, and then
 * confirmation, failure with a backoff, or a review decision. A settable clock that starts at kT0
 * lets them hit due times and lease ends to the millisecond. Further tests damage rows or keys on
 * purpose, and the last ones read SQLite's query plans and step counters to show that confirmed
 * rows do not slow a claim down.
 */
#include "attendance/sqlite_attendance_outbox.h"
#include "outbox_fixture.h"
#include "shared/errors.h"
#include "support/error_of.h"

#include <algorithm>

using namespace outboxTest;
using namespace std::chrono_literals;

namespace {

// Keeps the listing's order and leaves damaged rows out, so comparing the result checks the order
// as well as the ids.
QStringList idsOf(const OutboxListing& listing) {
    QStringList ids;
    for (const auto& op : listing.operations)
        ids << op.id;
    return ids;
}

// A secure storage that accepts writes and forgets them.
class ForgetfulStorage : public MemorySecureStorage {
public:
    // The inherited read still looks in the base class's store, which this write never fills, so a
    // key just written is not found again.
    void write(const QString&, const QString&) override {}
};

// A raw handle that stays open beside the outbox: its data_version moves exactly when another
// handle commits something to the file.
class FileWatcher {
public:
    explicit FileWatcher(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
    }
    ~FileWatcher() { sqlite3_close(db_); }
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Only values read through the same handle can be compared, so one watcher has to stay open
    // from the first reading to the last.
    qint64 dataVersion() const {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const qint64 version = sqlite3_column_int64(stmt, 0);
        // Without this the statement would stay open, and sqlite3_close() refuses to close a
        // handle that still has one.
        sqlite3_finalize(stmt);
        return version;
    }

private:
    sqlite3* db_ = nullptr;
};

// Each statement the outbox keeps prepared on its handle, with the plan SQLite chose for it.
struct StatementPlan {
    QString sql;
    QString plan; // the plan's detail lines, joined by "; "
};

QList<StatementPlan> plansOf(sqlite3* db) {
    // The texts are collected before anything is explained, because the EXPLAIN statements are
    // prepared on the same handle and would join the list that sqlite3_next_stmt() walks.
    QStringList texts;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt;
         stmt = sqlite3_next_stmt(db, stmt))
        texts << QString::fromUtf8(sqlite3_sql(stmt));
    QList<StatementPlan> plans;
    for (const QString& text : texts) {
        sqlite3_stmt* explain = nullptr;
        // Placeholders in the text can stay unbound: SQLite only describes the plan and does not
        // run the statement itself.
        const QByteArray query = "EXPLAIN QUERY PLAN " + text.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, query.constData(), -1, &explain, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        QStringList details;
        // An EXPLAIN QUERY PLAN row holds id, parent, an unused column and the detail text, so
        // column 3 is the readable part.
        while (sqlite3_step(explain) == SQLITE_ROW)
            details << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
        sqlite3_finalize(explain);
        plans.append({text, details.join(QStringLiteral("; "))});
    }
    return plans;
}

// The virtual-machine steps run by every statement prepared on the handle since the last
// call: a measure of the rows a call visits that does not depend on the machine's speed.
qint64 takeVmSteps(sqlite3* db) {
    // The last argument of sqlite3_stmt_status() resets each counter as it is read. A call just
    // before the measured work therefore throws away older steps, and a call just after it returns
    // the steps of that work alone. Statements already finalized are no longer on the handle and
    // are not counted.
    qint64 steps = 0;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt;
         stmt = sqlite3_next_stmt(db, stmt))
        steps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    return steps;
}

} // namespace

using OutboxOpening = OutboxFixture;
using OutboxQueue = OutboxFixture;
using OutboxLeases = OutboxFixture;
using OutboxReview = OutboxFixture;
using OutboxDamage = OutboxFixture;

// An outbox built on a handle the test keeps a raw pointer to, so it can look at the
// statements the outbox prepared there.
class OutboxGrowth : public OutboxFixture {
protected:
    // Borrowed: the connection belongs to the outbox that openWatched() returns, so this pointer
    // may be used only while that outbox lives.
    sqlite3* handle = nullptr;

    std::unique_ptr<SqliteAttendanceOutbox> openWatched() {
        open(); // makes the file and the scope's key
        SqliteDatabase database = SqliteDatabase::open(path());
        // Taken before the database object is moved into the outbox, after which the local
        // variable no longer owns the connection.
        handle = database.handle();
        // Storage holds the key as Base64 text. Reading back the key that open() stored, instead
        // of making a new one, keeps this outbox on the same key as others of the scope.
        const QByteArray key =
            QByteArray::fromBase64(secure->read(outboxKeyName(outboxTest::scope()))->toLatin1());
        const OutboxEnvironment environment = options().environment;
        return std::make_unique<SqliteAttendanceOutbox>(
            std::move(database), outboxTest::scope(),
            OutboxCipher(key, outboxTest::scope().id(), environment), environment);
    }

    // Confirmed rows of the scope that a claim must never open: their payload is filler.
    void storeConfirmedRows(int count, int start) {
        // The numbers run from start to start + count - 1, so batches that follow each other never
        // share an id: 40 rows from 0 give done-0 to done-39, and 3000 rows from 40 give done-40
        // to done-3039. The count must be at least 1, since the first SELECT yields its row
        // without a condition.
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %2) INSERT INTO attendance_outbox (scope, id, payload, "
                           "fingerprint, status, receipt) SELECT '%3', 'done-' || i, "
                           "zeroblob(500), 'f', 'confirmed', 'R' FROM n")
                .arg(start)
                .arg(start + count - 1)
                .arg(outboxTest::scope().id()));
    }
};

TEST_F(OutboxOpening, FreshFileGetsTableVersionAndKeyOnce) {
    auto outbox = open();
    EXPECT_EQ(sql("PRAGMA user_version"), QStringLiteral("1"));
    EXPECT_EQ(sql("PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(sql("SELECT count(*) FROM sqlite_master WHERE name = 'attendance_outbox'"),
              QStringLiteral("1"));
    const auto key = secure->read(outboxKeyName(scope()));
    ASSERT_TRUE(key.has_value());
    // A 32-byte key takes 44 Base64 characters: 11 groups of up to 3 bytes, 4 characters each.
    EXPECT_EQ(key->size(), 44);
    outbox->enqueue(signedOperation());
    // Closes the first handle, so the second opening has to work from the file and the stored key
    // alone.
    outbox.reset();

    auto again = open();
    EXPECT_EQ(secure->read(outboxKeyName(scope())), key);
    EXPECT_EQ(secure->keys().size(), 1);
    // The row was sealed before the reopening, so listing it shows that the kept key still opens
    // it.
    EXPECT_EQ(idsOf(again->listOperations()), QStringList{"op-1"});
}

TEST_F(OutboxOpening, SecondHandleReadsTheSameDataAndTheFileHoldsNoClearText) {
    auto writer = open();
    auto reader = open();
    const AttendanceOperation op = signedOperation();
    writer->enqueue(op);

    const OutboxListing listing = reader->listOperations();
    ASSERT_EQ(listing.operations.size(), 1);
    EXPECT_EQ(listing.operations.first(), op);
    EXPECT_TRUE(listing.damaged.isEmpty());

    // Both handles are still open, so the row sits in the write-ahead log as well.
    const QByteArray raw = fileBytes() + fileBytes(QStringLiteral("-wal"));
    // Makes sure the log was really read. The new row may not have reached the main file yet, and
    // a search without the log could then pass without having looked at it.
    ASSERT_FALSE(fileBytes(QStringLiteral("-wal")).isEmpty());
    // It also proves that the search covers the bytes of the stored row, which gives the absence
    // checks below their meaning.
    EXPECT_TRUE(raw.contains("op-1")); // the id is a plain column by design
    const Punch punch;
    // Both field names and field values are looked for, so neither the layout of the payload nor
    // its content may show in clear.
    for (const QByteArray& secret :
         {QByteArray("device_payload"), QByteArray("latitude_e7"),
          QByteArray::number(punch.latitudeE7), QByteArray::number(punch.longitudeE7),
          punch.occurredAt.toUtf8(), kProofSignature.toUtf8(), QByteArray("\"station_id\"")}) {
        EXPECT_FALSE(raw.contains(secret)) << secret.toStdString();
    }
}

TEST_F(OutboxOpening, OlderFileGainsTheIndexOnceAndLaterOpeningsWriteNothing) {
    // The temporary outbox closes at the end of this statement, before the index is dropped.
    open()->enqueue(signedOperation());
    // What a build from before the index left behind: the table and version 1 only.
    sql("DROP INDEX attendance_outbox_open");
    // Matching the index's own SQL as well as its name makes sure it is the partial one that
    // leaves confirmed rows out. The doubled quotes stand for single ones inside the SQL text.
    const QString indexCount =
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                       "'attendance_outbox_open' AND sql LIKE '%WHERE status <> ''confirmed''%'");
    ASSERT_EQ(sql(indexCount), QStringLiteral("0"));

    FileWatcher watcher(path());
    const qint64 before = watcher.dataVersion();
    EXPECT_EQ(idsOf(open()->listOperations()), QStringList{"op-1"});
    EXPECT_EQ(sql(indexCount), QStringLiteral("1"));
    EXPECT_EQ(sql("PRAGMA user_version"), QStringLiteral("1"));
    EXPECT_NE(watcher.dataVersion(), before); // gaining the index was a write

    // From now on an opening only reads: no version, table or index write reaches the file.
    const qint64 settled = watcher.dataVersion();
    // The check runs while the outbox is still open, so it covers what opening itself does. The
    // second round shows that the first left nothing behind to be finished.
    for (int opening = 0; opening < 2; ++opening) {
        auto outbox = open();
        EXPECT_EQ(watcher.dataVersion(), settled) << "opening " << opening;
    }
    EXPECT_EQ(sql("PRAGMA user_version"), QStringLiteral("1"));
}

TEST_F(OutboxOpening, UnsupportedVersionLeavesTheFileUntouched) {
    {
        // The file is made with plain SQLite and holds a foreign table and version 2, so any
        // change to it would have to come from the refused opening.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t(x); INSERT INTO t VALUES (1); "
                               "PRAGMA user_version = 2",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QByteArray before = fileBytes();
    EXPECT_EQ(errorOf<StateError>([&] { open(); }),
              QStringLiteral("Unsupported outbox database version."));
    // A switch to write-ahead logging is recorded in the file header, so equal bytes also show
    // that the journal mode was left alone. The version therefore has to be checked before the
    // journal mode, the table or the key is touched.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-journal")));
    EXPECT_TRUE(secure->keys().isEmpty());
}

TEST_F(OutboxOpening, MissingKeyWithRowsIsRefusedAndNothingIsLost) {
    open()->enqueue(signedOperation());
    const QString keyName = outboxKeyName(scope());
    const QString key = *secure->read(keyName);
    const QByteArray rowsBefore = column(QStringLiteral("op-1"), "hex(payload)").toLatin1();
    secure->remove(keyName);

    EXPECT_EQ(errorOf<StateError>([&] { open(); }),
              QStringLiteral("Outbox key is missing. Existing operations were preserved."));
    // A refused opening must not put a new key in place: it could not open the old rows, and it
    // would hide the fact that the right key is missing.
    EXPECT_FALSE(secure->read(keyName).has_value());
    EXPECT_EQ(column(QStringLiteral("op-1"), "hex(payload)").toLatin1(), rowsBefore);

    // Another owner of the same file simply gets a key of its own.
    EXPECT_NO_THROW(open(scope(12, 35)));
    // The refusal depends on the rows of the scope being opened. This owner has none yet, so a key
    // is made although the file is not empty.
    EXPECT_TRUE(secure->read(outboxKeyName(scope(12, 35))).has_value());

    // Putting the old key back is enough to read the row again, which shows that the refusal left
    // it whole.
    secure->write(keyName, key);
    EXPECT_EQ(idsOf(open()->listOperations()), QStringList{"op-1"});
}

TEST_F(OutboxOpening, DamagedKeysAndFailingStorage) {
    open()->enqueue(signedOperation());
    const QString keyName = outboxKeyName(scope());
    const QString key = *secure->read(keyName);

    // The lengths sit one byte either side of the required 32. An empty message means that any
    // FormatError will do, so the wording for text that is not Base64 is left open.
    struct Row {
        const char* name;
        QString stored;
        QString message;
    } rows[] = {
        {"31 bytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), "Invalid outbox key."},
        {"33 bytes", QString::fromLatin1(QByteArray(33, 'k').toBase64()), "Invalid outbox key."},
        {"not Base64", QStringLiteral("not base64!"), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        secure->write(keyName, row.stored);
        const QString message = errorOf<FormatError>([&] { open(); });
        // errorOf() gives "<not raised>" when no such error came, so this branch still demands
        // that the opening failed.
        if (row.message.isEmpty())
            EXPECT_NE(message, QStringLiteral("<not raised>"));
        else
            EXPECT_EQ(message, row.message);
        EXPECT_EQ(secure->read(keyName), row.stored); // the damaged key is left for the user
    }
    secure->write(keyName, key);
    // A storage that fails is told apart from one without a key: the error is StorageError, not
    // the missing-key StateError, and the row is still readable once storage answers again.
    secure->setFailing(true);
    EXPECT_THROW(open(), StorageError);
    secure->setFailing(false);
    EXPECT_EQ(idsOf(open()->listOperations()), QStringList{"op-1"});
}

// A key that exists only in memory would be gone after closing, and the rows sealed with it could
// never be opened again. The opening therefore has to read the key back before it is used.
TEST_F(OutboxOpening, KeyThatDoesNotReadBackIsRefused) {
    auto forgetful = std::make_shared<ForgetfulStorage>();
    EXPECT_EQ(
        errorOf<StateError>([&] {
            runTask(openAttendanceOutbox(scope(), StorageOptions{forgetful, nullptr}, options()));
        }),
        QStringLiteral("Outbox key was not persisted."));
}

// The key has the right length here, so only the cipher's scope can be the cause. Rows sealed for
// one owner but filed under another would fail to open later.
TEST_F(OutboxOpening, CipherOfAnotherScopeIsRefused) {
    EXPECT_EQ(errorOf<ArgumentError>([&] {
                  SqliteAttendanceOutbox(SqliteDatabase::open(path()), scope(),
                                         OutboxCipher(QByteArray(32, 'k'), scope(12, 35).id()));
              }),
              QStringLiteral("Cipher scope mismatch."));
}

TEST_F(OutboxQueue, EnqueueStoresOnceAndRefusesReusedIds) {
    auto outbox = open();
    const AttendanceOperation op = signedOperation();
    outbox->enqueue(op);
    outbox->enqueue(op); // a retry after a store that did succeed
    EXPECT_EQ(sql("SELECT count(*) FROM attendance_outbox"), QStringLiteral("1"));
    const QString payload = column(op.id, "hex(payload)");

    // The id stays the same and only the action differs, which makes this a conflict and not a
    // harmless retry.
    Punch other;
    other.action = QStringLiteral("out");
    EXPECT_EQ(errorOf<StateError>([&] { outbox->enqueue(signedOperation(other)); }),
              QStringLiteral("Operation identifiers cannot be reused with different data."));
    EXPECT_EQ(column(op.id, "hex(payload)"), payload);
    EXPECT_EQ(outbox->listOperations().operations.first(), op);

    // The same id under another owner is another row.
    auto otherOwner = open(scope(12, 35));
    Punch theirs;
    theirs.userId = 35;
    otherOwner->enqueue(signedOperation(theirs));
    // Both rows carry the same id, so a row is identified by its scope and id together.
    EXPECT_EQ(sql("SELECT count(*) FROM attendance_outbox"), QStringLiteral("2"));
    EXPECT_EQ(outbox->listOperations().operations.size(), 1);
}

TEST_F(OutboxQueue, InvalidOperationsAreRefusedAndNothingIsStored) {
    auto outbox = open();
    // Every case starts from a valid operation and changes just what its name says, so a refusal
    // can be traced to that change.
    const auto changed = [](auto change) {
        AttendanceOperation op = signedOperation();
        change(op);
        return op;
    };
    // The limits are tested just outside their range: key 65536 is one past the largest unsigned
    // 16-bit value, and -1 is one below zero. The last three rows, "sending", "retried" and "with
    // receipt", show that a new operation must arrive in its starting state, because status,
    // retries and receipt are for the outbox to change.
    struct Row {
        const char* name;
        AttendanceOperation op;
    } rows[] = {
        {"other user", changed([](auto& op) { op.userId = 35; })},
        {"other store", changed([](auto& op) { op.cafeId = 13; })},
        {"empty id", changed([](auto& op) { op.id.clear(); })},
        {"id with a dot", changed([](auto& op) { op.id = QStringLiteral("op.1"); })},
        {"id of 129", changed([](auto& op) { op.id = QString(129, QLatin1Char('a')); })},
        {"action", changed([](auto& op) { op.action = QStringLiteral("In"); })},
        {"station 0", changed([](auto& op) { op.stationId = 0; })},
        {"branch 0", changed([](auto& op) { op.branchId = 0; })},
        {"key 0", changed([](auto& op) { op.keyId = 0; })},
        {"key 65536", changed([](auto& op) { op.keyId = 65536; })},
        {"window -1", changed([](auto& op) { op.windowId = -1; })},
        {"sequence -1", changed([](auto& op) { op.sequence = -1; })},
        {"upper-case signature", changed([](auto& op) { op.signature = op.signature.toUpper(); })},
        {"no zone",
         changed([](auto& op) { op.occurredAt = QStringLiteral("2024-05-01T08:00:00.123"); })},
        {"legacy", changed([](auto& op) {
             // Without the device's payload and signature there is no evidence to check the
             // operation against, so it cannot be enqueued as new.
             op.devicePayload.reset();
             op.deviceSignature.reset();
         })},
        {"sending", changed([](auto& op) { op.status = AttendanceSyncStatus::sending; })},
        {"retried", changed([](auto& op) { op.retryCount = 1; })},
        {"with receipt", changed([](auto& op) { op.receiptId = QStringLiteral("R"); })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf<ArgumentError>([&] { outbox->enqueue(row.op); }),
                  QStringLiteral("Invalid immutable attendance operation."));
    }
    // The time is well formed here and differs only from what the device payload states. That is
    // found by a separate check with its own error type, so the two refusals must not be merged.
    AttendanceOperation mismatch = signedOperation();
    mismatch.occurredAt = QStringLiteral("2024-05-01T08:00:00.124Z");
    EXPECT_EQ(errorOf<FormatError>([&] { outbox->enqueue(mismatch); }),
              QStringLiteral("Device evidence does not match the operation."));
    EXPECT_EQ(sql("SELECT count(*) FROM attendance_outbox"), QStringLiteral("0"));
}

TEST_F(OutboxQueue, DeleteRemovesOnlyUnconfirmedRows) {
    auto outbox = open();
    for (const char* id : {"a", "b", "c"})
        outbox->enqueue(signedOperation(QString::fromLatin1(id)));
    // Claims follow insertion order, so this one takes "a". After the next claim the three rows
    // are confirmed, sending and pending, one of each.
    const auto claim = outbox->claimNext(clock.now());
    ASSERT_TRUE(outbox->markConfirmed(*claim, QStringLiteral("R-a")));
    outbox->claimNext(clock.now()); // "b" is sending

    for (const char* id : {"a", "b", "c", "missing"})
        outbox->deleteOperation(QString::fromLatin1(id));
    // A row that is being sent can be deleted just like a pending one, and an unknown id is passed
    // over without an error.
    EXPECT_EQ(idsOf(outbox->listOperations()), QStringList{"a"});
}

TEST_F(OutboxLeases, ClaimsFollowInsertionOrderDueTimeAndLeases) {
    auto outbox = open();
    for (const char* id : {"first", "second", "third", "fourth"})
        outbox->enqueue(signedOperation(QString::fromLatin1(id)));
    // Due times and leases are set directly in the table, because the outbox's own calls would not
    // give these exact edges.
    sql(QStringLiteral("UPDATE attendance_outbox SET not_before = %1 WHERE id = 'second'")
            .arg(kT0 + 1));
    sql(QStringLiteral("UPDATE attendance_outbox SET status = 'sending', lease = 'x', "
                       "lease_until = %1 WHERE id = 'third'")
            .arg(kT0 + 1));

    struct Step {
        qint64 clockMs; // what the caller passes
        const char* expected;
    } steps[] = {
        {kT0, "first"}, // "second" is not due, "third" is leased until kT0 + 1
        {kT0, "fourth"},     {kT0, nullptr},
        {kT0 + 1, "second"}, // due now; "third"'s lease is measured on the real clock
        {kT0 + 1, nullptr},
    };
    for (const auto& step : steps) {
        // The caller's time moves while the outbox's own clock stays at kT0. Due times follow the
        // first and leases the second, which is why "second" becomes free at kT0 + 1 and "third"
        // does not.
        const auto claim = outbox->claimNext(at(step.clockMs));
        if (!step.expected) {
            EXPECT_FALSE(claim.has_value()) << claim->operation.id.toStdString();
            continue;
        }
        ASSERT_TRUE(claim.has_value()) << step.expected;
        EXPECT_EQ(claim->operation.id, QString::fromLatin1(step.expected));
        EXPECT_EQ(claim->operation.status, AttendanceSyncStatus::sending);
        EXPECT_EQ(claim->scopeId, scope().id());
        EXPECT_EQ(claim->leaseToken.size(), 32);
        EXPECT_EQ(column(claim->operation.id, "lease"), claim->leaseToken);
        // The lease end is counted from the outbox's clock as well: the claim made with kT0 + 1
        // still ends at kT0 + kLeaseMs.
        EXPECT_EQ(column(claim->operation.id, "lease_until"),
                  QString::number(kT0 + SqliteAttendanceOutbox::kLeaseMs));
    }
    // Now the real clock reaches the end of "third"'s lease. A lease that ends at exactly the
    // current millisecond already counts as over.
    clock.set(kT0 + 1);
    const auto third = outbox->claimNext(at(kT0 + 1));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->operation.id, QStringLiteral("third"));
}

TEST_F(OutboxLeases, BackoffGrowsFromTheGivenBase) {
    // The wait starts at 5 seconds and doubles with each earlier retry, up to 900. Seven retries
    // give 5 * 128 = 640; eight would give 1280 and are cut to 900.
    struct Row {
        qint64 retries;
        qint64 seconds;
    } rows[] = {{0, 5},   {1, 10},  {2, 20},  {3, 40},  {4, 80},
                {5, 160}, {6, 320}, {7, 640}, {8, 900}, {20, 900}};
    auto outbox = open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.retries);
        EXPECT_EQ(SqliteAttendanceOutbox::backoffSeconds(row.retries), row.seconds);
        const QString id = QStringLiteral("r%1").arg(row.retries);
        outbox->enqueue(signedOperation(id));
        sql(QStringLiteral("UPDATE attendance_outbox SET retries = %1 WHERE id = '%2'")
                .arg(row.retries)
                .arg(id));
        // Rows from earlier rounds failed with a due time more than two hours ahead, so at the
        // current time the row just added is the only one that can be claimed.
        const auto claim = outbox->claimNext(clock.now());
        ASSERT_TRUE(claim.has_value());
        ASSERT_EQ(claim->operation.id, id);
        EXPECT_EQ(claim->operation.retryCount, row.retries);
        const qint64 base = kT0 + 7'200'000; // a caller holding the row back two hours
        EXPECT_TRUE(outbox->markFailed(*claim, at(base)));
        // The wait is added to the time the caller gave, not to the clock. With 3 earlier retries,
        // not_before is kT0 + 7,200,000 + 40,000.
        EXPECT_EQ(column(id, "not_before"), QString::number(base + row.seconds * 1000));
        EXPECT_EQ(column(id, "retries"), QString::number(row.retries + 1));
        EXPECT_EQ(column(id, "status"), QStringLiteral("failed"));
        // The token is removed on failure, so the old claim no longer matches the row.
        EXPECT_EQ(column(id, "lease"), QStringLiteral("NULL"));
        EXPECT_EQ(column(id, "lease_until"), QStringLiteral("0"));
    }
}

TEST_F(OutboxLeases, ForcedClaimLeaseRunsFromTheRealTime) {
    // Two handles on one file play two runs that compete for the same row.
    auto capture = open();
    auto workspace = open();
    capture->enqueue(signedOperation(QStringLiteral("a")));
    // A time one day ahead makes rows that still wait for their backoff count as due. It must not
    // stretch the lease, or a run that died would block its row for a day.
    const auto forced = [&] { return clock.now() + 24h; };

    const auto first = capture->claimNext(forced());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(column("a", "lease_until"), QString::number(kT0 + 120'000));

    // The lease lasts 120,000 ms. One millisecond before its end the row is still held, and at the
    // end itself another run may take it.
    struct Step {
        std::chrono::milliseconds at; // since the claim
        const char* listed;           // status shown by a listing
        bool otherRunTakesIt;
    } steps[] = {
        {0ms, "sending", false},
        {119'999ms, "sending", false},
        {120'000ms, "failed", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        clock.set(kT0 + step.at.count());
        if (!step.otherRunTakesIt) {
            EXPECT_FALSE(workspace->claimNext(forced()).has_value());
        }
        // Read before the second claim, which would turn the row back to sending and hide the
        // ended lease.
        const auto listing = capture->listOperations();
        ASSERT_EQ(listing.operations.size(), 1);
        EXPECT_EQ(syncStatusName(listing.operations.first().status),
                  QString::fromLatin1(step.listed));
        EXPECT_EQ(listing.operations.first().retryCount, 0); // an ended lease adds no retry
        if (step.otherRunTakesIt) {
            const auto second = workspace->claimNext(forced());
            ASSERT_TRUE(second.has_value());
            // The first run's lease was taken over: it can neither confirm nor fail the row.
            EXPECT_FALSE(capture->markConfirmed(*first, QStringLiteral("R-old")));
            EXPECT_FALSE(capture->markFailed(*first, clock.now()));
            // Only the token of the newer claim matches now, so R-new is the receipt that stays.
            EXPECT_TRUE(workspace->markConfirmed(*second, QStringLiteral("R-new")));
        }
    }
    EXPECT_EQ(column("a", "receipt"), QStringLiteral("R-new"));
}

TEST_F(OutboxLeases, LeasesWrittenForADayAheadCountAsEnded) {
    // Rows claimed by a build that measured the lease on the forced clock.
    auto outbox = open();
    outbox->enqueue(signedOperation(QStringLiteral("a")));
    outbox->enqueue(signedOperation(QStringLiteral("b")));
    // There is no WHERE, so both rows get the same lease end, one day and two minutes ahead.
    sql(QStringLiteral("UPDATE attendance_outbox SET status = 'sending', lease = 'old', "
                       "lease_until = %1")
            .arg(kT0 + 86'400'000 + 120'000));
    // A lease taken now ends at most 120,000 ms from now. An end farther away cannot come from the
    // current clock and is treated as over; otherwise both rows would stay blocked for a day.
    const auto claim = outbox->claimNext(clock.now());
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->operation.id, QStringLiteral("a"));
    const auto listing = outbox->listOperations();
    // "a" is sending because of the claim just made with a proper lease, while "b" shows how a row
    // with an impossible lease end is listed.
    EXPECT_EQ(listing.operations[0].status, AttendanceSyncStatus::sending);
    EXPECT_EQ(listing.operations[1].status, AttendanceSyncStatus::failed);
}

TEST_F(OutboxLeases, ConfirmChecksReceiptScopeAndLease) {
    auto outbox = open();
    outbox->enqueue(signedOperation());
    const auto claim = outbox->claimNext(clock.now());
    ASSERT_TRUE(claim.has_value());

    // Nothing, only blanks, and one character more than the 256 allowed.
    for (const QString& receipt :
         {QString(), QStringLiteral("  \t"), QString(257, QLatin1Char('r'))})
        EXPECT_EQ(errorOf<ArgumentError>([&] { outbox->markConfirmed(*claim, receipt); }),
                  QStringLiteral("A server receipt is required."));
    // A refused receipt changes nothing, so the same claim can still be confirmed further down.
    EXPECT_EQ(column("op-1", "status"), QStringLiteral("sending"));

    // This claim has the right id and token but names another scope. A claim that does not match
    // is answered with false, not with an error.
    AttendanceClaim foreign = *claim;
    foreign.scopeId = scope(12, 35).id();
    EXPECT_FALSE(outbox->markConfirmed(foreign, QStringLiteral("R")));
    EXPECT_FALSE(outbox->markFailed(foreign, clock.now()));
    AttendanceClaim stale = *claim;
    stale.leaseToken = QStringLiteral("other");
    EXPECT_FALSE(outbox->markConfirmed(stale, QStringLiteral("R")));

    // One blank and 255 letters make exactly 256 characters, the longest receipt accepted. The
    // blank counts towards the length even though a receipt of blanks alone is refused.
    const QString receipt = QStringLiteral(" ") + QString(255, QLatin1Char('r'));
    EXPECT_TRUE(outbox->markConfirmed(*claim, receipt));
    EXPECT_FALSE(outbox->markConfirmed(*claim, receipt)); // no longer sending
    EXPECT_FALSE(outbox->markFailed(*claim, clock.now()));
    const auto listed = outbox->listOperations().operations.first();
    EXPECT_EQ(listed.status, AttendanceSyncStatus::confirmed);
    EXPECT_EQ(listed.receiptId, receipt); // stored untrimmed
    // Even with the time moved a day ahead, a confirmed row is not offered again.
    EXPECT_FALSE(outbox->claimNext(clock.now() + 24h).has_value());
}

TEST_F(OutboxReview, DecisionsRewriteReceiptsHeldForReview) {
    // Approval strips the "review:" prefix and refusal swaps it for "rejected:". If nothing
    // follows the prefix, the operation's id takes the place of the receipt, so "review:" becomes
    // "op-1" or "rejected:op-1".
    struct Row {
        const char* receipt;
        bool approved;
        const char* expected;
    } rows[] = {
        {"review:R7", true, "R7"},
        {"review:R7", false, "rejected:R7"},
        {"review:", true, "op-1"},
        {"review:", false, "rejected:op-1"},
        {"R7", false, "R7"}, // not held for review: a stray answer changes nothing
        {"rejected:R7", true, "rejected:R7"},
    };
    auto outbox = open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.receipt);
        // Each case needs an empty table. Otherwise enqueueing the same operation would count as a
        // retry, the old confirmed row would stay, and there would be nothing to claim.
        sql("DELETE FROM attendance_outbox");
        outbox->enqueue(signedOperation());
        const auto claim = outbox->claimNext(clock.now());
        ASSERT_TRUE(outbox->markConfirmed(*claim, QString::fromLatin1(row.receipt)));
        outbox->resolveReviewStatus(QStringLiteral("op-1"), row.approved);
        EXPECT_EQ(column("op-1", "receipt"), QString::fromLatin1(row.expected));
        // The opposite decision finds no "review:" prefix any more, so a late or repeated answer
        // cannot turn the first one around.
        outbox->resolveReviewStatus(QStringLiteral("op-1"), !row.approved); // applies once
        EXPECT_EQ(column("op-1", "receipt"), QString::fromLatin1(row.expected));
        EXPECT_EQ(column("op-1", "status"), QStringLiteral("confirmed"));
    }
}

TEST_F(OutboxReview, UnconfirmedRowsAreLeftAlone) {
    auto outbox = open();
    outbox->enqueue(signedOperation());
    // The receipt alone would qualify for a decision, so only the status keeps this row from being
    // changed.
    sql("UPDATE attendance_outbox SET receipt = 'review:R1'"); // pending with a stray receipt
    outbox->resolveReviewStatus(QStringLiteral("op-1"), true);
    outbox->resolveReviewStatus(QStringLiteral("missing"), true);
    EXPECT_EQ(column("op-1", "receipt"), QStringLiteral("review:R1"));
}

TEST_F(OutboxDamage, DamagedRowsAreReportedApartAndPassedOverByClaims) {
    auto outbox = open();
    auto theirs = open(scope(12, 35));
    for (const char* id : {"a", "b", "c"})
        outbox->enqueue(signedOperation(QString::fromLatin1(id)));
    Punch other;
    other.userId = 35;
    other.id = QStringLiteral("z");
    theirs->enqueue(signedOperation(other));

    // "a" gets "c"'s payload (other id); "b" gets the other owner's payload (other scope).
    sql("UPDATE attendance_outbox SET payload = (SELECT payload FROM attendance_outbox "
        "WHERE id = 'c') WHERE id = 'a'");
    // Both copied payloads are intact in themselves. They fail only because a payload is tied to
    // the scope and id it was sealed for, so moving it to another row is noticed.
    sql("UPDATE attendance_outbox SET payload = (SELECT payload FROM attendance_outbox "
        "WHERE id = 'z') WHERE id = 'b'");

    // One unreadable row must not end the listing: "c" is still returned, and the damaged rows
    // follow in their own list in insertion order.
    const OutboxListing listing = outbox->listOperations();
    EXPECT_EQ(idsOf(listing), QStringList{"c"});
    ASSERT_EQ(listing.damaged.size(), 2);
    EXPECT_EQ(listing.damaged[0].id, QStringLiteral("a"));
    EXPECT_EQ(listing.damaged[1].id, QStringLiteral("b"));
    EXPECT_EQ(listing.damaged[0].error, QStringLiteral("Authentication failed."));
    // The payload cannot be opened, so the status shown has to come from the row's plain column.
    EXPECT_EQ(listing.damaged[0].status, AttendanceSyncStatus::pending);

    // "a" and "b" are older and would come first, but the claim moves on to the first row it can
    // open. A damaged row at the front therefore does not block the queue.
    const auto claim = outbox->claimNext(clock.now());
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->operation.id, QStringLiteral("c"));
    EXPECT_FALSE(outbox->claimNext(clock.now()).has_value());
    EXPECT_EQ(column("a", "status"), QStringLiteral("pending")); // kept as it was

    // Deleting needs only the id and no readable payload, so a damaged row can still be removed;
    // "b" is the one left.
    outbox->deleteOperation(QStringLiteral("a"));
    EXPECT_EQ(outbox->listOperations().damaged.size(), 1);
    EXPECT_EQ(idsOf(theirs->listOperations()), QStringList{"z"});
}

TEST_F(OutboxDamage, OwnerMismatchInsideAnAuthenticPayload) {
    // A payload sealed for this scope and id, but stating another user.
    auto outbox = open();
    outbox->enqueue(signedOperation());
    const QByteArray key = QByteArray::fromBase64(secure->read(outboxKeyName(scope()))->toLatin1());
    // Uses the scope's real key and id, so the sealed payload passes authentication. Only a
    // comparison of the opened operation with the owner of the scope can catch the wrong user.
    const OutboxCipher cipher(key, scope().id());
    AttendanceOperation foreign = signedOperation();
    foreign.userId = 35;
    const QByteArray payload = cipher.seal(foreign).payload;
    // The x'...' form writes the hex text as raw bytes, the form in which the outbox keeps its
    // payload.
    sql(QStringLiteral("UPDATE attendance_outbox SET payload = x'%1'")
            .arg(QString::fromLatin1(payload.toHex())));
    const auto listing = outbox->listOperations();
    ASSERT_EQ(listing.damaged.size(), 1);
    EXPECT_EQ(listing.damaged[0].error, QStringLiteral("Encrypted operation owner mismatch."));
}

TEST_F(OutboxGrowth, QueriesOfOpenRowsUseTheirIndexAndNothingSorts) {
    // The variable must stay in scope although it is not used again: it owns the handle and the
    // prepared statements that are read next.
    auto outbox = openWatched();
    const QList<StatementPlan> plans = plansOf(handle);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(plans.isEmpty());
    for (const StatementPlan& plan : plans) {
        SCOPED_TRACE(plan.sql.toStdString() + " => " + plan.plan.toStdString());
        // SQLite names a temporary B-tree in the plan when it has to sort rows itself, so its
        // absence means that rows already arrive in the wanted order.
        EXPECT_FALSE(plan.plan.contains(QLatin1String("TEMP B-TREE")));
        // Only the listing reads the whole table, and only because it wants every row.
        if (plan.plan.contains(QLatin1String("SCAN attendance_outbox")))
            EXPECT_TRUE(plan.sql.startsWith(QLatin1String("SELECT id, payload, status")));
    }

    // The texts must match the beginning of the outbox's statements exactly. If one is reworded,
    // the search finds nothing and the test fails instead of skipping the check.
    struct Query {
        const char* name;
        const char* sqlStart; // how the statement begins
    } queries[] = {
        {"claim", "SELECT rowid, id, payload, retries, receipt"},
        {"lease release", "UPDATE attendance_outbox SET status = 'failed', lease = NULL, "
                          "lease_until = 0 WHERE scope"},
    };
    for (const auto& query : queries) {
        SCOPED_TRACE(query.name);
        const auto it = std::find_if(plans.begin(), plans.end(), [&](const StatementPlan& p) {
            return p.sql.startsWith(QLatin1String(query.sqlStart));
        });
        ASSERT_NE(it, plans.end());
        // SQLite uses a partial index only if the query's own conditions rule out the rows the
        // index lacks. A change to the status condition in either statement can therefore lose the
        // index without changing any result.
        EXPECT_TRUE(it->plan.contains(QLatin1String("USING INDEX attendance_outbox_open")))
            << it->plan.toStdString();
    }
}

TEST_F(OutboxGrowth, ClaimAndConfirmDoNotStepOverConfirmedRows) {
    auto outbox = openWatched();
    // The counts add up over the rounds: 0, then 40, then 3040 filler rows lie in front of the row
    // to be claimed, whose ids are next-0, next-40 and next-3040.
    struct Step {
        int confirmedAdded; // confirmed rows stored in front of the next claim
    } steps[] = {{0}, {40}, {3000}};
    qint64 baseline = -1;
    int stored = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.confirmedAdded);
        // Zero has to skip the call, because the filler query always inserts at least one row.
        if (step.confirmedAdded > 0)
            storeConfirmedRows(step.confirmedAdded, stored);
        stored += step.confirmedAdded;
        const QString id = QStringLiteral("next-%1").arg(stored);
        outbox->enqueue(signedOperation(id));

        // Clears the steps of the opening and the enqueue, so that only the claim and the
        // confirmation are measured.
        takeVmSteps(handle);
        const auto claim = outbox->claimNext(clock.now());
        ASSERT_TRUE(claim.has_value());
        EXPECT_EQ(claim->operation.id, id);
        EXPECT_TRUE(outbox->markConfirmed(*claim, QStringLiteral("R-") + id));
        const qint64 visited = takeVmSteps(handle);
        // The first round, with no filler rows, sets the measure. Later rounds may exceed it by a
        // quarter: a baseline of 400 steps would allow 500, far less than a walk over 3040 rows
        // needs.
        if (baseline < 0)
            baseline = visited;
        // A scan would add several steps per confirmed row; the index adds none.
        EXPECT_LE(visited, baseline + baseline / 4) << "baseline " << baseline;
        // Nothing is left open at the end of a round, so the next one again starts with a single
        // row to claim and its count can be compared.
        EXPECT_FALSE(outbox->claimNext(clock.now()).has_value());
    }
}
