// What the encrypted outbox adds over plain SQLite: each pair runs the same table, index,
// pragmas and transactions, once through SqliteAttendanceOutbox and once as bare statements
// with a blob of the same size (the plain enqueue keeps the simple look-up, then insert). The
// folder is KAVELORA_BENCH_DIR when set (try /dev/shm to take the disk's flush out of the
// picture), else a temporary folder. On a shared machine run it pinned (taskset) with
// --benchmark_repetitions and --benchmark_enable_random_interleaving, and read the medians.
#include "../tests/attendance/outbox_test_support.h"
#include "attendance/outbox_files.h"
#include "platform/secure_storage.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

using namespace outboxTest;

namespace {

// The queue benchmarks prepare this many operations before timing and use up one in each
// iteration, so their registrations must ask for the same number. A larger count there would index
// past the end of `ops` or leave a claim with no row to take.
constexpr int kIterations = 2000;

// Gives the path of a fresh folder that `holder` owns: the folder is deleted with the holder, so
// the holder must outlive every connection to a file inside it. With the variable set, the
// assignment replaces the default temporary folder, and QTemporaryDir fills in the XXXXXX, so
// repeated runs under one base do not meet each other's files.
QString benchFolder(QTemporaryDir& holder) {
    const QByteArray base = qgetenv("KAVELORA_BENCH_DIR");
    if (!base.isEmpty()) {
        holder =
            QTemporaryDir(QString::fromLocal8Bit(base) + QStringLiteral("/outbox-bench-XXXXXX"));
    }
    return holder.path();
}

// Builds the operations ahead of the timed loops, so making them is not measured. The index keeps
// ids distinct within one call and the salt between calls: salt 3 and index 7 give "b3-7".
std::vector<AttendanceOperation> operations(int count, int salt) {
    std::vector<AttendanceOperation> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back(signedOperation(QStringLiteral("b%1-%2").arg(salt).arg(i)));
    return out;
}

// Stores `count` confirmed rows of the bench scope in one transaction, as a long-used outbox
// holds them: a claim never opens a confirmed row, so the payload is filler of a typical size.
void storeConfirmedRows(const QString& path, int count) {
    // This is a second connection beside the one the fixture holds, and the table must already
    // exist, so the fixture has to be constructed first. The busy timeout lets BEGIN IMMEDIATE
    // wait up to 5 seconds for the write lock.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    // One transaction around the loop means one commit for all rows; without it each of up to
    // 100,000 inserts would commit, and flush, by itself.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO attendance_outbox (scope, id, payload, fingerprint, status, "
                       "receipt) VALUES (?1, ?2, ?3, ?4, 'confirmed', ?5)",
                       -1, &insert, nullptr);
    const QByteArray scopeId = scope().id().toUtf8();
    const QByteArray payload(560, 'p');
    const QByteArray fingerprint(64, 'f');
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "done-" + QByteArray::number(i);
        const QByteArray receipt = "R-" + id;
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying. That holds here because
        // `id` and `receipt` live until the step below has run, and the next pass binds new ones
        // before it steps again.
        sqlite3_bind_text(insert, 1, scopeId.constData(), int(scopeId.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, payload.constData(), int(payload.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, fingerprint.constData(), int(fingerprint.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, receipt.constData(), int(receipt.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Member order matters: members are destroyed in reverse, so the outbox goes first, then the
// storage it was opened with, and the folder is removed last.
struct Outbox {
    QTemporaryDir dir;
    MemorySecureStorage secure;
    QString path;
    std::shared_ptr<SqliteAttendanceOutbox> outbox;

    Outbox() {
        const QString folder = benchFolder(dir);
        // Kept so that storeConfirmedRows can open the same database file through a connection of
        // its own.
        path = outboxDatabasePath(folder);
        outbox = openAttendanceOutboxUnlocked(scope(), secure, OutboxOpenOptions{folder, {}});
    }
};

// The same file layout and pragmas, driven by bare statements.
struct Plain {
    // The destructor body closes the database before members are destroyed, so the folder is
    // removed only after the file is no longer in use.
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* due = nullptr;
    sqlite3_stmt* lease = nullptr;
    sqlite3_stmt* confirm = nullptr;
    sqlite3_stmt* fail = nullptr;
    QByteArray scopeId = scope().id().toUtf8();
    QString path;

    Plain() {
        path = benchFolder(dir) + QStringLiteral("/plain.sqlite");
        sqlite3_open(path.toUtf8().constData(), &db);
        // The table has to exist before the statements below are prepared, since SQLite resolves
        // names while preparing. CREATE TABLE has no IF NOT EXISTS, so it relies on a new, empty
        // folder. With WAL and synchronous FULL each commit that writes flushes the log, which
        // makes the number of commits per cycle matter. The partial index holds only unconfirmed
        // rows, so a claim can skip the confirmed ones however many there are.
        sqlite3_exec(
            db,
            "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; "
            "PRAGMA synchronous = FULL; CREATE TABLE attendance_outbox (scope TEXT NOT NULL, "
            "id TEXT NOT NULL, payload BLOB NOT NULL, fingerprint TEXT NOT NULL, status TEXT "
            "NOT NULL DEFAULT 'pending' CHECK(status IN ('pending', 'sending', 'failed', "
            "'confirmed')), retries INTEGER NOT NULL DEFAULT 0 CHECK(retries >= 0), lease "
            "TEXT, lease_until INTEGER NOT NULL DEFAULT 0, not_before INTEGER NOT NULL "
            "DEFAULT 0, receipt TEXT, PRIMARY KEY (scope, id)); CREATE INDEX "
            "attendance_outbox_open ON attendance_outbox (scope) WHERE status <> 'confirmed'",
            nullptr, nullptr, nullptr);
        prepare("SELECT fingerprint FROM attendance_outbox WHERE scope = ?1 AND id = ?2", &find);
        prepare("INSERT INTO attendance_outbox (scope, id, payload, fingerprint) VALUES (?1, ?2, "
                "?3, ?4)",
                &insert);
        // A row is due when its waiting time has passed and no believable lease covers it: the
        // lease has run out, or it ends later than a lease granted now could, as happens after the
        // clock was set back. Repeating the index's condition on status is what allows the partial
        // index to be used, and rowid order makes the queue first in, first out.
        prepare("SELECT rowid, id, payload, retries, receipt FROM attendance_outbox "
                "WHERE scope = ?1 "
                "AND status <> 'confirmed' AND not_before <= ?2 AND (lease_until <= ?3 OR "
                "lease_until > ?4) ORDER BY rowid",
                &due);
        prepare("UPDATE attendance_outbox SET status = 'sending', lease = ?1, lease_until = ?2 "
                "WHERE rowid = ?3",
                &lease);
        // Matching the lease token and the 'sending' status lets only the current holder of the
        // lease finish the row; for anyone else the update changes no row.
        prepare(
            "UPDATE attendance_outbox SET status = 'confirmed', receipt = ?1, lease = NULL, "
            "lease_until = 0 WHERE scope = ?2 AND id = ?3 AND lease = ?4 AND status = 'sending'",
            &confirm);
        // Failing clears the lease and counts the retry, so from then on only `not_before` decides
        // when the row is due again.
        prepare(
            "UPDATE attendance_outbox SET status = 'failed', retries = retries + 1, lease = NULL, "
            "lease_until = 0, not_before = ?1 WHERE scope = ?2 AND id = ?3 AND lease = ?4 AND "
            "status = 'sending'",
            &fail);
    }
    ~Plain() {
        // Statements go before the connection, because sqlite3_close refuses to close while
        // prepared statements remain. Finalizing a null pointer does nothing.
        for (sqlite3_stmt* s : {find, insert, due, lease, confirm, fail})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    void prepare(const char* sql, sqlite3_stmt** out) {
        sqlite3_prepare_v2(db, sql, -1, out, nullptr);
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may pass temporaries such as
    // "R-" + id. Parameter numbers start at 1.
    void text(sqlite3_stmt* s, int i, const QByteArray& t) {
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }

    void enqueue(const QByteArray& id, const QByteArray& payload, const QByteArray& fingerprint) {
        // Taking the write lock before the look-up keeps another writer from inserting the same id
        // between the look-up and the insert. If the id is already there, nothing is written and
        // the commit only ends the transaction.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(find);
        text(find, 1, scopeId);
        text(find, 2, id);
        const bool exists = sqlite3_step(find) == SQLITE_ROW;
        // Ends the read that the found row would otherwise hold open past the commit. The resets
        // before binding are needed as well, since SQLite rejects a bind on a statement still in
        // the middle of a run.
        sqlite3_reset(find);
        if (!exists) {
            sqlite3_reset(insert);
            text(insert, 1, scopeId);
            text(insert, 2, id);
            sqlite3_bind_blob(insert, 3, payload.constData(), int(payload.size()),
                              SQLITE_TRANSIENT);
            text(insert, 4, fingerprint);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Takes the first due row under a lease; gives its id, empty when none is due.
    QByteArray claim(qint64 now, const QByteArray& token) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(due);
        text(due, 1, scopeId);
        // Times are in milliseconds and a lease lasts 120,000. With now = 1,000,000, a row leased
        // until 1,000,000 has expired and is due, one leased until 1,120,000 is still held, and
        // one leased until 1,120,001 lies too far ahead and is due again.
        sqlite3_bind_int64(due, 2, now);
        sqlite3_bind_int64(due, 3, now);
        sqlite3_bind_int64(due, 4, now + 120'000);
        if (sqlite3_step(due) != SQLITE_ROW) {
            sqlite3_reset(due);
            // The transaction must end on this path too, or the next BEGIN would fail inside the
            // one still open.
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            return {};
        }
        const qint64 rowId = sqlite3_column_int64(due, 0);
        // Copies the id now, because the text pointer is no longer valid once the statement is
        // reset.
        const QByteArray id(reinterpret_cast<const char*>(sqlite3_column_text(due, 1)));
        // Fetches the payload as a real sender would need it, so that reading the blob counts in
        // the measured time.
        benchmark::DoNotOptimize(sqlite3_column_blob(due, 2));
        sqlite3_reset(due);
        sqlite3_reset(lease);
        text(lease, 1, token);
        sqlite3_bind_int64(lease, 2, now + 120'000);
        sqlite3_bind_int64(lease, 3, rowId);
        sqlite3_step(lease);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return id;
    }

    // The confirming update runs after claim() has committed, in a transaction of its own, so a
    // cycle costs two commits. Returns false when no row was due or when the token no longer
    // matched the row.
    bool claimAndConfirm(qint64 now, const QByteArray& token) {
        const QByteArray id = claim(now, token);
        if (id.isEmpty())
            return false;
        sqlite3_reset(confirm);
        text(confirm, 1, "R-" + id);
        text(confirm, 2, scopeId);
        text(confirm, 3, id);
        text(confirm, 4, token);
        sqlite3_step(confirm);
        return sqlite3_changes(db) == 1;
    }

    // Same two-commit cycle as claimAndConfirm, but the row stays in the queue and may be claimed
    // again from `notBefore` on.
    bool claimAndFail(qint64 now, qint64 notBefore, const QByteArray& token) {
        const QByteArray id = claim(now, token);
        if (id.isEmpty())
            return false;
        sqlite3_reset(fail);
        sqlite3_bind_int64(fail, 1, notBefore);
        text(fail, 2, scopeId);
        text(fail, 3, id);
        text(fail, 4, token);
        sqlite3_step(fail);
        return sqlite3_changes(db) == 1;
    }
};

void BM_OutboxEnqueue(benchmark::State& state) {
    Outbox o;
    const auto ops = operations(kIterations, 0);
    std::size_t i = 0;
    for (auto _ : state)
        o.outbox->enqueue(ops[i++]);
}

void BM_PlainEnqueue(benchmark::State& state) {
    Plain p;
    // Sealing happens once, before the loop, and every row reuses that payload and fingerprint.
    // The loop therefore times SQL with a blob of realistic size and no encryption.
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const SealedOperation sample = cipher.seal(signedOperation());
    std::size_t i = 0;
    for (auto _ : state)
        p.enqueue("b-" + QByteArray::number(qulonglong(i++)), sample.payload,
                  sample.fingerprint.toLatin1());
}

void BM_OutboxClaimAndConfirm(benchmark::State& state) {
    Outbox o;
    // Fills the queue before timing starts, with exactly one row for each iteration; a claim
    // beyond that would find nothing and be reported as an error.
    for (const auto& op : operations(kIterations, 1))
        o.outbox->enqueue(op);
    for (auto _ : state) {
        const auto claim = o.outbox->claimNext(utcNow());
        if (!claim || !o.outbox->markConfirmed(*claim, QStringLiteral("R-") + claim->operation.id))
            state.SkipWithError("claim failed");
    }
}

void BM_PlainClaimAndConfirm(benchmark::State& state) {
    Plain p;
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const SealedOperation sample = cipher.seal(signedOperation());
    for (int i = 0; i < kIterations; ++i)
        p.enqueue("b-" + QByteArray::number(i), sample.payload, sample.fingerprint.toLatin1());
    // One fixed token is enough, because each row is confirmed before the next is claimed.
    const QByteArray token(32, 't');
    for (auto _ : state) {
        if (!p.claimAndConfirm(unixMillis(utcNow()), token))
            state.SkipWithError("claim failed");
    }
}

// Claim and confirm with state.range(0) confirmed rows stored ahead of the queue, the shape
// of an outbox after months of use: the cost should grow with the log of the row count.
constexpr int kQueuedClaims = 200;

void BM_OutboxClaimAndConfirmAfter(benchmark::State& state) {
    Outbox o;
    // Must run before the queue is filled: the confirmed rows then get the lower rowids and lie in
    // front of the rows the claims look for.
    storeConfirmedRows(o.path, int(state.range(0)));
    for (const auto& op : operations(kQueuedClaims, 3))
        o.outbox->enqueue(op);
    for (auto _ : state) {
        const auto claim = o.outbox->claimNext(utcNow());
        if (!claim || !o.outbox->markConfirmed(*claim, QStringLiteral("R-") + claim->operation.id))
            state.SkipWithError("claim failed");
    }
}

void BM_PlainClaimAndConfirmAfter(benchmark::State& state) {
    Plain p;
    // The stored ids start with "done-" and the queued ones with "b-", so the two sets cannot
    // collide on the primary key.
    storeConfirmedRows(p.path, int(state.range(0)));
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const SealedOperation sample = cipher.seal(signedOperation());
    for (int i = 0; i < kQueuedClaims; ++i)
        p.enqueue("b-" + QByteArray::number(i), sample.payload, sample.fingerprint.toLatin1());
    const QByteArray token(32, 't');
    for (auto _ : state) {
        if (!p.claimAndConfirm(unixMillis(utcNow()), token))
            state.SkipWithError("claim failed");
    }
}

// One claim cycle on a short queue: the row failed with a base far back is due again at
// once and stays first, so no confirmed rows pile up in front of the claim.
void BM_OutboxClaimAndFail(benchmark::State& state) {
    Outbox o;
    for (const auto& op : operations(50, 2))
        o.outbox->enqueue(op);
    const UtcInstant longAgo = fromUnixMillis(0);
    for (auto _ : state) {
        const auto claim = o.outbox->claimNext(utcNow() + std::chrono::hours(24));
        if (!claim || !o.outbox->markFailed(*claim, longAgo))
            state.SkipWithError("claim failed");
    }
}

void BM_PlainClaimAndFail(benchmark::State& state) {
    Plain p;
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const SealedOperation sample = cipher.seal(signedOperation());
    for (int i = 0; i < 50; ++i)
        p.enqueue("b-" + QByteArray::number(i), sample.payload, sample.fingerprint.toLatin1());
    const QByteArray token(32, 't');
    for (auto _ : state) {
        // 86,400,000 ms is 24 hours, the same shift as in the outbox variant. A `notBefore` of 0
        // has long passed, so every iteration claims the first row, "b-0", again while its retry
        // count grows; 50 rows are enough for any number of iterations.
        if (!p.claimAndFail(unixMillis(utcNow()) + 86'400'000, 0, token))
            state.SkipWithError("claim failed");
    }
}

// Enqueue through the outbox and through bare statements in turns, each in its own file of
// the same folder, so a burst of load from elsewhere lands on both alike. The counters give
// the mean wall time of each, their ratio, and each one's own processor time, so that what
// is left over (waiting for the disk or for the processor) can be told apart.
void BM_EnqueueSideBySide(benchmark::State& state) {
    Outbox o;
    Plain p;
    const auto ops = operations(kIterations, 4);
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const SealedOperation sample = cipher.seal(signedOperation());
    const QByteArray fingerprint = sample.fingerprint.toLatin1();
    using Clock = std::chrono::steady_clock;
    // Processor time of the calling thread only: time spent waiting is left out, and so is work
    // done on other threads.
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    struct Side {
        Clock::duration wall{};
        std::chrono::nanoseconds cpu{};
    } ours, plain;
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray plainId = "b-" + QByteArray::number(qulonglong(i));
        // Who goes first alternates, so neither always finds the disk just flushed.
        for (int turn = 0; turn < 2; ++turn) {
            // At i = 0 the outbox takes turn 0 and the plain side turn 1; at i = 1 the comparison
            // flips and the plain side goes first. Each side still runs exactly once per
            // iteration.
            const bool outboxTurn = (turn == 0) == (i % 2 == 0);
            Side& side = outboxTurn ? ours : plain;
            const auto cpuStart = threadCpu();
            // The wall clock is started last and read first, so the processor-time calls stay
            // outside the wall time.
            const auto start = Clock::now();
            if (outboxTurn)
                o.outbox->enqueue(ops[i]);
            else
                p.enqueue(plainId, sample.payload, fingerprint);
            side.wall += Clock::now() - start;
            side.cpu += threadCpu() - cpuStart;
        }
        ++i;
    }
    // Mean microseconds per enqueue, with `i` now the number of finished iterations: 100 ms in
    // total over 2000 iterations gives 50.
    const auto micros = [&](auto d) {
        return std::chrono::duration<double, std::micro>(d).count() / double(i);
    };
    state.counters["outbox_us"] = micros(ours.wall);
    state.counters["plain_us"] = micros(plain.wall);
    // Above 1 the outbox is the slower one: 60 µs against 40 µs gives 1.5.
    state.counters["ratio"] = micros(ours.wall) / micros(plain.wall);
    state.counters["outbox_cpu_us"] = micros(ours.cpu);
    state.counters["plain_cpu_us"] = micros(plain.cpu);
}

// The parts of enqueue that are not SQL, to see where the difference goes.
void BM_EvidenceCheck(benchmark::State& state) {
    const AttendanceOperation op = signedOperation();
    for (auto _ : state)
        benchmark::DoNotOptimize(op.hasDeviceEvidence());
}

void BM_Seal(benchmark::State& state) {
    // Built outside the loop, so setting up the cipher is not part of the sealing time.
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const AttendanceOperation op = signedOperation();
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.seal(op));
}

void BM_Open(benchmark::State& state) {
    const OutboxCipher cipher(QByteArray(32, 'k'), scope().id());
    const AttendanceOperation op = signedOperation();
    // Opening uses the same cipher and the id of the very operation that was sealed, and the loop
    // opens this one payload over and over.
    const QByteArray sealed = cipher.seal(op).payload;
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.open(sealed, op.id));
}

} // namespace

// The fixed count keeps the library from choosing its own, which could outrun the prepared
// operations.
BENCHMARK(BM_OutboxEnqueue)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainEnqueue)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutboxClaimAndConfirm)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainClaimAndConfirm)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
// The argument is the number of confirmed rows stored first. The iteration count has to equal the
// queue length, here kQueuedClaims.
BENCHMARK(BM_OutboxClaimAndConfirmAfter)
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(kQueuedClaims)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainClaimAndConfirmAfter)
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(kQueuedClaims)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutboxClaimAndFail)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainClaimAndFail)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnqueueSideBySide)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
// These last three use up no queue, so the library is free to choose the iteration count.
BENCHMARK(BM_EvidenceCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Seal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
