// Upload runs over a real outbox file and the loopback fake service: what is sent, what the
// outbox keeps afterwards, and which failures end a run.
#include "attendance/attendance_sync_service.h"
#include "attendance/outbox_cipher.h"
#include "outbox_fixture.h"
#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <future>
#include <mutex>

using namespace outboxTest;
using namespace std::chrono_literals;

namespace {

const char* kPunchPath = "/api/v1/attendance/punch";
const char* kStatusesPath = "/api/v1/attendance/outbox-statuses";
// In milliseconds, the unit in which not_before is compared.
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 24 * kHour;

// Without a state the key is left out altogether, which is the ordinary acknowledgement; "review"
// makes the outbox hold the receipt.
FakeResponse ackOf(const std::string& id, const std::string& receipt,
                   std::optional<std::string> state = std::nullopt) {
    Json body{{"operation_id", id}, {"receipt_id", receipt}};
    if (state)
        body["state"] = *state;
    return FakeResponse::json(201, body);
}

// How the fake service answers uploads: a receipt "R-<id>" unless a punch is scripted.
struct UploadScript {
    // Tests fill byId on their own thread while the server's thread looks answers up. Assign
    // beforeAnswer before a run starts.
    std::mutex mutex;
    std::map<std::string, FakeResponse> byId;
    std::function<void(const std::string&)> beforeAnswer; // runs on the server's thread

    void set(const QString& id, FakeResponse response) {
        std::lock_guard lock(mutex);
        byId[id.toStdString()] = std::move(response);
    }
    // A scripted answer returns before the hook is called, so beforeAnswer runs just for
    // operations that get the default receipt. The hook is copied under the lock but called after
    // it is released, so a hook that waits does not block set().
    FakeResponse answer(const RecordedRequest& request) {
        const std::string id = request.json().value("id", "");
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(mutex);
            hook = beforeAnswer;
            if (auto it = byId.find(id); it != byId.end())
                return it->second;
        }
        if (hook)
            hook(id);
        return ackOf(id, "R-" + id);
    }
};

class AttendanceSyncTest : public OutboxFixture {
protected:
    void SetUp() override {
        outbox = open(owner);
        makeSync(false);
        // The handler keeps its own share of the script, so the script lives as long as the
        // handler does.
        service.on("POST", kPunchPath,
                   [s = script](const RecordedRequest& request) { return s->answer(request); });
    }

    // The service under test, with the upload's own limits; short ones only for a test whose
    // answer never comes, since any answer that does may take long on a loaded machine.
    void makeSync(bool shortLimits) {
        AttendanceSyncOptions options;
        // The lambda reads the fixture's clock at each call, so a test that moves the clock also
        // moves the time the service sees, even in the middle of a run.
        options.now = [c = clock.current] { return *c; };
        if (shortLimits) {
            options.limits.uploadOverall = 400ms;
            options.limits.statusOverall = 400ms;
        }
        sync = std::make_unique<AttendanceSyncService>(outbox, options);
    }

    // Matches owner in cafe, user and origin. The ownership test spoils one of these at a time.
    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("tok");
        s.name = QStringLiteral("Staff");
        s.cafeId = 12;
        s.userId = 34;
        s.origin = service.origin();
        return s;
    }

    // Forces the run and waits for its end. The result counts operations acknowledged in this run,
    // including those held for review, but not failed ones.
    int syncNow() { return runTask(sync->syncPending(true, session(), service.origin())); }

    void enqueue(const QStringList& ids) {
        for (const QString& id : ids)
            outbox->enqueue(signedOperation(id));
    }

    // Numbers start at 0, so sixty ids end with "op-59" and "op-49" is the fiftieth.
    static QStringList idsFrom(const QString& prefix, int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(QStringLiteral("%1%2").arg(prefix).arg(i));
        return ids;
    }

    // The key must already be stored when this is called; opening the outbox in SetUp is enough,
    // as insertSealed works before anything is enqueued.
    QByteArray outboxKey() const {
        return codecs::decodeBase64(*secure->read(outboxKeyName(owner)));
    }

    // Stores a row as the outbox would, without the checks of enqueue.
    void insertSealed(const AttendanceOperation& op) {
        const SealedOperation sealed = OutboxCipher(outboxKey(), owner.id()).seal(op);
        insertRaw(op.id, sealed.payload, sealed.fingerprint);
    }

    void insertRaw(const QString& id, const QByteArray& payload,
                   const QString& fingerprint = QString(64, QLatin1Char('0'))) {
        // Columns not named here take the table's defaults, so a fresh row is pending with 0
        // retries and a not_before of 0. The payload goes in as a hex blob literal, which lets it
        // hold arbitrary bytes.
        sql(QStringLiteral("INSERT INTO attendance_outbox (scope, id, payload, fingerprint) "
                           "VALUES ('%1', '%2', X'%3', '%4')")
                .arg(owner.id(), id, QString::fromLatin1(payload.toHex()), fingerprint));
    }

    // The plaintext the outbox sealed for this row, opened with the scope's own key.
    QByteArray storedPlaintext(const QString& id) const {
        // Opening needs the same associated data as sealing. If the id differs, the GCM tag check
        // fails instead of giving another row's text.
        const QByteArray sealed = QByteArray::fromHex(column(id, "hex(payload)").toLatin1());
        return crypto::aesGcmOpen(outboxKey(), sealed,
                                  OutboxCipher(outboxKey(), owner.id()).associatedData(id));
    }

    // How often each operation was posted.
    std::map<std::string, int> postsPerId() const {
        std::map<std::string, int> posts;
        // Counts what reached the service, not what the outbox believes, so a repeated upload
        // shows up even if the row looks right.
        for (const RecordedRequest& request : service.requestsTo("POST", kPunchPath))
            ++posts[request.json().value("id", "")];
        return posts;
    }

    // The column helper returns text, so numbers are compared as strings. The trace names the row,
    // as the callers check several in turn.
    void expectRow(const QString& id, const char* status, qint64 retries, qint64 notBefore) const {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(column(id, "status"), QLatin1String(status));
        EXPECT_EQ(column(id, "retries"), QString::number(retries));
        EXPECT_EQ(column(id, "not_before"), QString::number(notBefore));
    }

    // Declared before owner, which takes its origin from the running service. Members are
    // destroyed in reverse, so sync goes first and the service outlasts the outbox.
    FakeService service;
    AttendanceOutboxScope owner{service.origin(), 12, 34};
    std::shared_ptr<UploadScript> script = std::make_shared<UploadScript>();
    std::shared_ptr<SqliteAttendanceOutbox> outbox;
    std::unique_ptr<AttendanceSyncService> sync;
};

TEST_F(AttendanceSyncTest, EachBodyIsTheStoredCaptureJsonByteForByte) {
    Punch out;
    out.id = QStringLiteral("op-out");
    out.action = QStringLiteral("out");
    // Six fractional digits with zeros: reformatting the time on the way through the outbox would
    // change the bytes and fail the comparison below.
    out.occurredAt = QStringLiteral("2024-05-01T16:30:00.000250Z");
    outbox->enqueue(signedOperation("op-in"));
    outbox->enqueue(signedOperation(out));

    EXPECT_EQ(syncNow(), 2);
    const auto requests = service.requestsTo("POST", kPunchPath);
    ASSERT_EQ(requests.size(), 2u);
    // The expected body is decrypted from the row itself, so this proves that the upload sends
    // what was stored. The requests also arrive in the order of enqueueing.
    EXPECT_EQ(QByteArray::fromStdString(requests[0].body), storedPlaintext("op-in"));
    EXPECT_EQ(QByteArray::fromStdString(requests[1].body), storedPlaintext("op-out"));
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
        EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(column("op-in", "receipt"), "R-op-in");
    EXPECT_EQ(column("op-out", "status"), "confirmed");
    EXPECT_EQ(sync->lastError(), std::nullopt);
}

TEST_F(AttendanceSyncTest, SixtyDueOperationsGoUpAsFiftyThenTen) {
    enqueue(idsFrom("op-", 60));
    // One run uploads at most fifty. "op-49" is the last of them and "op-50" must be untouched
    // until the next run.
    EXPECT_EQ(syncNow(), 50);
    EXPECT_EQ(column("op-49", "status"), "confirmed");
    EXPECT_EQ(column("op-50", "status"), "pending");
    EXPECT_EQ(syncNow(), 10);
    EXPECT_EQ(sql("SELECT count(*) FROM attendance_outbox WHERE status = 'confirmed'"), "60");
    EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 60u);
    // With nothing due, a run is still valid: it gives 0 and posts nothing.
    EXPECT_EQ(syncNow(), 0);
    EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 60u);
}

TEST_F(AttendanceSyncTest, ReviewsAreSettledByTheStatusQueryAfterTheRun) {
    enqueue({"op-1", "op-2", "op-3", "op-4"});
    // Three of the four are held for review; op-3 gets the plain default receipt. The status
    // answer also names op-3 and op-9, neither of which was asked about.
    script->set("op-1", ackOf("op-1", "R1", "review"));
    script->set("op-2", ackOf("op-2", "R2", "review"));
    script->set("op-4", ackOf("op-4", "R4", "review"));
    service.on("POST", kStatusesPath,
               FakeResponse::json(200, Json{{"statuses",
                                             {{"op-1", "accepted"},
                                              {"op-2", "rejected"},
                                              {"op-3", "rejected"},
                                              {"op-4", "pending"},
                                              {"op-9", "accepted"}}}}));

    EXPECT_EQ(syncNow(), 4);
    const auto queries = service.requestsTo("POST", kStatusesPath);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].json(), (Json{{"operation_ids", {"op-1", "op-2", "op-4"}}}));
    EXPECT_EQ(queries[0].header("authorization"), "Bearer tok");
    // "accepted" removes the hold and leaves the bare receipt, "rejected" swaps the prefix
    // "review:" for "rejected:", and "pending" keeps the hold.
    EXPECT_EQ(column("op-1", "receipt"), "R1");
    EXPECT_EQ(column("op-2", "receipt"), "rejected:R2");
    EXPECT_EQ(column("op-3", "receipt"), "R-op-3"); // never held: a stray answer changes nothing
    EXPECT_EQ(column("op-4", "receipt"), "review:R4");

    // Only op-4 is still asked about.
    service.clearRequests();
    // The count is 0 because nothing is uploaded, yet the status query still goes out. A rejected
    // receipt is settled, so op-2 is not asked about again.
    EXPECT_EQ(syncNow(), 0);
    ASSERT_EQ(service.requestsTo("POST", kStatusesPath).size(), 1u);
    EXPECT_EQ(service.requestsTo("POST", kStatusesPath)[0].json(),
              (Json{{"operation_ids", {"op-4"}}}));
}

TEST_F(AttendanceSyncTest, AFailedStatusQueryLeavesReviewsHeldAndTheCountStands) {
    enqueue({"op-1"});
    script->set("op-1", ackOf("op-1", "R1", "review"));
    struct Case {
        const char* name;
        FakeResponse answer;
    };
    // The bodies of the 500 and of the oversized answer both say "accepted". They would settle
    // op-1 if they were read, so an unchanged receipt shows that status and size are checked
    // first.
    const Case cases[] = {
        {"500", FakeResponse::json(500, Json{{"statuses", {{"op-1", "accepted"}}}})},
        {"not an object", FakeResponse::text(200, R"(["op-1"])")},
        {"20,000 bytes",
         FakeResponse::text(200, R"({"statuses":{"op-1":"accepted"}})" + std::string(20'000, ' '))},
        {"stalled", FakeResponse{.stall = true}},
    };
    // The first round uploads op-1 and counts 1. Later rounds find it confirmed and just repeat
    // the status query, so they expect 0.
    int expected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", kStatusesPath, c.answer);
        // Short limits apply to the stalled case alone; the outbox, and with it the held receipt,
        // is shared by all rounds.
        makeSync(c.answer.stall);
        EXPECT_EQ(syncNow(), expected);
        expected = 0;
        EXPECT_EQ(column("op-1", "receipt"), "review:R1");
        EXPECT_EQ(sync->lastError(), std::nullopt);
    }
}

TEST_F(AttendanceSyncTest, ASessionThatDoesNotOwnTheOutboxSendsNothing) {
    enqueue({"op-1"});
    struct Case {
        const char* name;
        std::function<void(MobileSession&)> change;
        QUrl origin;
        QString error;
    };
    const QString notOwner = QStringLiteral("The session must own this outbox.");
    const QUrl own = service.origin();
    // The insecure origin does not own the outbox either, yet it gets the origin message, so the
    // origin is checked before ownership.
    const Case cases[] = {
        {"another user", [](MobileSession& s) { s.userId = 35; }, own, notOwner},
        {"another store", [](MobileSession& s) { s.cafeId = 13; }, own, notOwner},
        {"no user", [](MobileSession& s) { s.userId.reset(); }, own, notOwner},
        {"empty token", [](MobileSession& s) { s.token.clear(); }, own, notOwner},
        {"another origin", [](MobileSession&) {}, QUrl("https://store.example.com"), notOwner},
        {"insecure origin", [](MobileSession&) {}, QUrl("http://store.example.com"),
         QStringLiteral("A secure store origin is required.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobileSession s = session();
        c.change(s);
        try {
            runTask(sync->syncPending(true, s, c.origin));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
    // The refusal comes before any operation is taken: no request goes out, and the row has no
    // retry counted and no hold.
    EXPECT_TRUE(service.requests().empty());
    expectRow("op-1", "pending", 0, 0);
}

TEST_F(AttendanceSyncTest, ARefusedOperationIsBackedOffWhileTheOthersGoUp) {
    struct Case {
        const char* name;
        FakeResponse answer; // for the first operation
        qint64 holdMs;       // added to the backoff
        std::optional<QString> lastError;
    };
    const std::string big = R"({"operation_id":"x","receipt_id":"R"})" + std::string(16'400, ' ');
    // The answers 400, 404, 409 and 422 refuse the punch itself and add two hours to its hold. A
    // 429, a redirect or an unusable acknowledgement adds nothing, so just the backoff applies.
    const Case cases[] = {
        {"400", FakeResponse::json(400, Json{{"message", "Bad punch."}}), 2 * kHour, "Bad punch."},
        {"404", FakeResponse::json(404, Json::object()), 2 * kHour, std::nullopt},
        {"409", FakeResponse::json(409, Json{{"message", "Duplicate."}}), 2 * kHour, "Duplicate."},
        {"422", FakeResponse::json(422, Json{{"message", "Shift closed."}}), 2 * kHour,
         "Shift closed."},
        {"429", FakeResponse::json(429, Json{{"message", "Slow down."}}), 0, "Slow down."},
        {"302", FakeResponse{302, "", "text/plain", {{"Location", "/elsewhere"}}}, 0, std::nullopt},
        {"blank message", FakeResponse::json(422, Json{{"message", "  "}}), 2 * kHour,
         std::nullopt},
        {"acknowledges another operation", ackOf("op-other", "R"), 0, std::nullopt},
        {"16,385-byte answer", FakeResponse::text(201, big.substr(0, 16'385)), 0, std::nullopt},
        {"state of the wrong type",
         FakeResponse::text(201, R"({"operation_id":"a-0","receipt_id":"R","state":5})"), 0,
         std::nullopt},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM attendance_outbox");
        service.clearRequests();
        // Scripted answers stay in the script from round to round, so each round needs fresh ids,
        // such as "r0-0" and then "r1-0", to avoid an earlier answer.
        const QString prefix = QStringLiteral("r%1-").arg(round++);
        const QStringList ids = idsFrom(prefix, 3);
        enqueue(ids);
        FakeResponse answer = c.answer;
        // Puts the round's real id in place of "a-0". The acknowledgement then matches, and the
        // wrong type of its state is what gets it refused.
        if (answer.body.find("a-0") != std::string::npos)
            answer.body.replace(answer.body.find("a-0"), 3, ids[0].toStdString());
        script->set(ids[0], answer);

        EXPECT_EQ(syncNow(), 2);
        EXPECT_EQ(sync->lastError(), c.lastError);
        EXPECT_EQ(postsPerId(), (std::map<std::string, int>{{ids[0].toStdString(), 1},
                                                            {ids[1].toStdString(), 1},
                                                            {ids[2].toStdString(), 1}}));
        // The first backoff is 5 seconds and the second 10. For a 422 that makes kT0 + 7,205,000
        // ms now and kT0 + 7,210,000 ms after the second try; the clock stands still in between.
        expectRow(ids[0], "failed", 1, kT0 + c.holdMs + 5'000);
        EXPECT_EQ(column(ids[1], "status"), "confirmed");
        EXPECT_EQ(column(ids[2], "status"), "confirmed");

        // Every caller forces, so the next run tries it once more under the next backoff.
        EXPECT_EQ(syncNow(), 0);
        expectRow(ids[0], "failed", 2, kT0 + c.holdMs + 10'000);
        EXPECT_EQ(postsPerId()[ids[0].toStdString()], 2);
    }
}

TEST_F(AttendanceSyncTest, FailuresOfTheWholeServiceStopTheRun) {
    struct Case {
        const char* name;
        std::optional<FakeResponse> answer; // none: the service is down
        std::optional<QString> lastError;
    };
    const Case cases[] = {
        {"401", FakeResponse::json(401, Json{{"message", "Signed out."}}), "Signed out."},
        {"403", FakeResponse::json(403, Json::object()), std::nullopt},
        {"500", FakeResponse::text(500, "<html>"), std::nullopt},
        {"503", FakeResponse::json(503, Json{{"message", "Maintenance."}}), "Maintenance."},
        {"connection refused", std::nullopt, std::nullopt},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM attendance_outbox");
        service.clearRequests();
        const QStringList ids = idsFrom(QStringLiteral("s%1-").arg(round++), 3);
        enqueue(ids);
        // Only the first operation gets the bad answer. The other two would be confirmed if they
        // were sent, so their pending rows prove that the run stopped.
        if (c.answer)
            script->set(ids[0], *c.answer);
        else
            service.stop();

        EXPECT_EQ(syncNow(), 0);
        EXPECT_EQ(sync->lastError(), c.lastError);
        // The operation that met the failure counts a retry with the plain 5-second backoff. The
        // others must come back without one, since they were not tried.
        expectRow(ids[0], "failed", 1, kT0 + 5'000);
        expectRow(ids[1], "pending", 0, 0);
        expectRow(ids[2], "pending", 0, 0);
        EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), c.answer ? 1u : 0u);
        if (!c.answer)
            service.restart();
    }
}

TEST_F(AttendanceSyncTest, AStalledServiceEndsInTheTimeOutAndThePunchIsTakenAgain) {
    enqueue({"op-1", "op-2"});
    script->set("op-1", FakeResponse{.stall = true});
    // The stalled answer would otherwise hold the test for the full default limit. The time-out
    // stops the run as a failed service does, so op-2 stays pending.
    makeSync(true);
    EXPECT_EQ(syncNow(), 0);
    expectRow("op-1", "failed", 1, kT0 + 5'000);
    expectRow("op-2", "pending", 0, 0);

    script->set("op-1", ackOf("op-1", "R1"));
    // A new service works on the same outbox, so it finds op-1 failed and still in its backoff.
    // The forced run takes it anyway and confirms both.
    makeSync(false);
    EXPECT_EQ(syncNow(), 2);
    EXPECT_EQ(column("op-1", "receipt"), "R1");
    EXPECT_EQ(column("op-2", "status"), "confirmed");
}

TEST_F(AttendanceSyncTest, OperationsThatCanNeverBeSentAreSetAside) {
    // The time changes after signing, so the payload no longer matches. Such a row has to be
    // sealed by hand, because enqueue checks the evidence.
    AttendanceOperation mismatched = signedOperation("op-moved");
    mismatched.occurredAt = QStringLiteral("2024-05-01T09:00:00.000Z");
    insertSealed(mismatched);
    AttendanceOperation legacy = signedOperation("op-legacy");
    legacy.devicePayload.reset();
    legacy.deviceSignature.reset();
    insertSealed(legacy);
    // These bytes cannot be opened with the scope's key. The row is passed over, not failed: it
    // stays pending with no retry, and the operations after it still go up.
    insertRaw("op-damaged", QByteArray(40, 'x'));
    enqueue({"op-good"});

    EXPECT_EQ(syncNow(), 1);
    EXPECT_EQ(postsPerId(), (std::map<std::string, int>{{"op-good", 1}}));
    // Two operations fail here and the later one's message stands; the success of op-good does not
    // clear it.
    EXPECT_EQ(sync->lastError(), "Legacy operation needs device evidence.");
    // The hold is 3,650 days, ten years of 365 days, plus the first backoff. Forcing overrides a
    // two-hour hold but not this one, as the second run shows.
    const qint64 aside = kT0 + 3'650 * kDay + 5'000;
    expectRow("op-moved", "failed", 1, aside);
    expectRow("op-legacy", "failed", 1, aside);
    expectRow("op-damaged", "pending", 0, 0);

    // Set aside means out of every later run.
    EXPECT_EQ(syncNow(), 0);
    EXPECT_EQ(sync->lastError(), std::nullopt);
    EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 1u);
    expectRow("op-moved", "failed", 1, aside);

    // Alone, a mismatched punch names its own fault.
    sql("DELETE FROM attendance_outbox");
    AttendanceOperation other = signedOperation("op-moved-2");
    other.stationId = 8;
    insertSealed(other);
    EXPECT_EQ(syncNow(), 0);
    EXPECT_EQ(sync->lastError(), "Device evidence does not match the operation.");
}

TEST_F(AttendanceSyncTest, ALongRunNeverTriesAPunchTwice) {
    enqueue({"op-a", "op-b", "op-c"});
    // Scripted, so op-a does not trigger the hook. It fails first, which leaves it open to being
    // taken again while the run goes on.
    script->set("op-a", FakeResponse::json(422, Json::object()));
    // While op-b is answered, the lease on the failed op-a runs out.
    script->beforeAnswer = [c = clock.current](const std::string& id) {
        if (id == "op-b")
            *c += 121s;
    };

    EXPECT_EQ(syncNow(), 2);
    EXPECT_EQ(postsPerId(), (std::map<std::string, int>{{"op-a", 1}, {"op-b", 1}, {"op-c", 1}}));
    // Counted from kT0, since the failure was written before the clock moved. A second try would
    // show as 2 retries and a later time.
    expectRow("op-a", "failed", 1, kT0 + 2 * kHour + 5'000);
    EXPECT_EQ(column("op-a", "lease"), "NULL");
}

TEST_F(AttendanceSyncTest, ACallDuringARunJoinsItAndClearsTheLastError) {
    enqueue({"op-1", "op-2"});
    script->set("op-1", FakeResponse::json(422, Json{{"message", "Shift closed."}}));
    // The answer to op-2 waits until the second call has been made, so that call surely
    // meets the run in flight, however slow the machine.
    struct Gate {
        // The hook is stored in a std::function, which must be copyable, so it holds a
        // shared_future; a plain future can only be moved.
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        bool open = false;
        void release() {
            // The exchange lets release() be called by the test and again by the destructor; a
            // second set_value would throw.
            if (!std::exchange(open, true))
                promise.set_value();
        }
        // Also when an assertion ends the test early: the server's thread must not hang.
        ~Gate() { release(); }
    } gate;
    script->beforeAnswer = [opened = gate.opened](const std::string& id) {
        if (id == "op-2")
            opened.wait();
    };

    // The task starts at the call and is awaited later. Once two requests are recorded, op-1 has
    // been refused and op-2 is waiting at the gate.
    QCoro::Task<int> first = sync->syncPending(true, session(), service.origin());
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kPunchPath).size() == 2; }));
    EXPECT_EQ(sync->lastError(), "Shift closed.");

    QCoro::Task<int> second = sync->syncPending(true, session(), service.origin());
    // Joining clears the error at once, before the run has gone any further.
    EXPECT_EQ(sync->lastError(), std::nullopt);
    gate.release();
    // Both callers get the count of the one shared run: op-2 confirmed, op-1 refused, so 1 each.
    // The total of two posts shows that no second run was started.
    EXPECT_EQ(runTask(std::move(second)), 1);
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 2u);
    EXPECT_EQ(sync->lastError(), std::nullopt);
}

TEST_F(AttendanceSyncTest, TheRunOutlivesTheServiceThatStartedIt) {
    enqueue({"op-1"});
    FakeResponse slow = ackOf("op-1", "R1");
    // The delay keeps the run in flight while the service object is destroyed on the next lines.
    slow.delayMs = 200;
    script->set("op-1", slow);
    QCoro::Task<int> pending = sync->syncPending(true, session(), service.origin());
    // From here the run can use just what it holds itself, so it must share ownership of the
    // outbox and not reach it through the service.
    sync.reset();
    EXPECT_EQ(runTask(std::move(pending)), 1);
    EXPECT_EQ(column("op-1", "receipt"), "R1");
}

} // namespace
