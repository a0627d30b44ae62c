// The outbox's two web calls against the loopback fake service, and the reading of the
// upload's acknowledgement.
#include "attendance/attendance_upload.h"
#include "auth/mobile_auth_failure.h"
#include "outbox_test_support.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using outboxTest::signedOperation;

namespace {

const char* kPunchPath = "/api/v1/attendance/punch";
const char* kStatusesPath = "/api/v1/attendance/outbox-statuses";

// Returns text, not a response, so that callers can pad it to an exact size or pair it with any
// status.
std::string ack(const std::string& id, const std::string& receipt) {
    return Json{{"operation_id", id}, {"receipt_id", receipt}}.dump();
}

// A JSON answer padded with spaces to exactly `size` bytes.
std::string paddedTo(std::string body, size_t size) {
    // Trailing spaces are valid after a JSON value, so padding changes the size alone. The body
    // must not be longer than the target, because the subtraction is unsigned.
    body.append(size - body.size(), ' ');
    return body;
}

AttendanceUploadLimits quickLimits() {
    AttendanceUploadLimits limits;
    limits.uploadOverall = 400ms;
    limits.statusOverall = 400ms;
    return limits;
}

class AttendanceUploadTest : public ::testing::Test {
protected:
    // Declared first, as both clients below take their origin from the running service.
    FakeService service;
    // The application's limits: an answer may take long on a loaded machine.
    AttendanceUpload upload{service.origin()};
    // Short limits, only for answers that never come.
    AttendanceUpload quick{service.origin(), quickLimits()};

    // Runs the task to its end and gives the error's text. Success gives a marker of its own, so
    // it cannot pass for an expected message.
    QString failureOf(QCoro::Task<QString> task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(no failure)");
    }
};

TEST(AttendanceReceipt, AcknowledgementIsReadIntoTheStoredForm) {
    // These lie on either side of the longest receipt that can take the prefix. "review:" has 7
    // characters, so 240 become 247, while 241 are stored unprefixed.
    const QString r240(240, QLatin1Char('r'));
    const QString r241(241, QLatin1Char('r'));
    struct Case {
        const char* name;
        Json answer;
        QString receipt;
    };
    const Case cases[] = {
        {"plain", {{"operation_id", "op-1"}, {"receipt_id", "R1"}}, "R1"},
        {"kept untrimmed", {{"operation_id", "op-1"}, {"receipt_id", " R1 "}}, " R1 "},
        {"held for review",
         {{"operation_id", "op-1"}, {"receipt_id", "R1"}, {"state", "review"}},
         "review:R1"},
        {"already prefixed",
         {{"operation_id", "op-1"}, {"receipt_id", "review:R1"}, {"state", "review"}},
         "review:R1"},
        {"prefixed without review state",
         {{"operation_id", "op-1"}, {"receipt_id", "review:R1"}},
         "review:R1"},
        {"review, 240 characters",
         {{"operation_id", "op-1"}, {"receipt_id", r240.toStdString()}, {"state", "review"}},
         "review:" + r240},
        {"review, 241 characters stays plain",
         {{"operation_id", "op-1"}, {"receipt_id", r241.toStdString()}, {"state", "review"}},
         r241},
        {"other state", {{"operation_id", "op-1"}, {"receipt_id", "R1"}, {"state", "ok"}}, "R1"},
        {"null state", {{"operation_id", "op-1"}, {"receipt_id", "R1"}, {"state", nullptr}}, "R1"},
        {"256 characters",
         {{"operation_id", "op-1"}, {"receipt_id", std::string(256, 'x')}},
         QString(256, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder takes the raw answer text, so each case is dumped first. A prefix that is
        // already there is not added twice.
        EXPECT_EQ(decodeAttendanceReceipt(QString::fromStdString(c.answer.dump()), "op-1"),
                  c.receipt);
    }
}

TEST(AttendanceReceipt, MissingOrMismatchedAcknowledgementsAreRefused) {
    // Covers bodies that are not an object, an id that is missing, differs in case or is no
    // string, and a receipt that is missing, no string or blank. All of them get the same message.
    const char* refused[] = {
        "",
        "not json",
        "[]",
        R"("op-1")",
        R"({"receipt_id":"R1"})",
        R"({"operation_id":"op-2","receipt_id":"R1"})",
        R"({"operation_id":"OP-1","receipt_id":"R1"})",
        R"({"operation_id":1,"receipt_id":"R1"})",
        R"({"operation_id":"op-1"})",
        R"({"operation_id":"op-1","receipt_id":null})",
        R"({"operation_id":"op-1","receipt_id":7})",
        R"({"operation_id":"op-1","receipt_id":"   "})",
    };
    for (const char* body : refused) {
        SCOPED_TRACE(body);
        try {
            decodeAttendanceReceipt(QString::fromUtf8(body), "op-1");
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Missing or mismatched server acknowledgement.");
        }
    }
    // One character over the 256 that the longest accepted case above has.
    const QString tooLong = QString::fromStdString(ack("op-1", std::string(257, 'x')));
    EXPECT_THROW(decodeAttendanceReceipt(tooLong, "op-1"), FormatError);
    // A state of the wrong type raises TypeError, not FormatError, so code that catches one of
    // them does not cover the other.
    EXPECT_THROW(
        decodeAttendanceReceipt(R"({"operation_id":"op-1","receipt_id":"R1","state":5})", "op-1"),
        TypeError);
}

TEST_F(AttendanceUploadTest, SendPostsTheCaptureJsonAndReadsTheReceipt) {
    const AttendanceOperation op = signedOperation("op-1");
    // Both codes count as success. A 202 does not, even with a good acknowledgement, as the
    // refusal cases below show.
    for (int status : {200, 201}) {
        SCOPED_TRACE(status);
        service.clearRequests();
        service.on("POST", kPunchPath, FakeResponse::text(status, ack("op-1", "R-9")));
        EXPECT_EQ(runTask(upload.send(op, "tok")), "R-9");
        const auto requests = service.requestsTo("POST", kPunchPath);
        ASSERT_EQ(requests.size(), 1u);
        // Compared as bytes, so a change in key order or spacing fails here even when the JSON
        // means the same.
        EXPECT_EQ(QByteArray::fromStdString(requests[0].body), json::dumpUtf8(op.captureJson()));
        EXPECT_EQ(requests[0].header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(requests[0].header("accept"), "application/json");
        EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    }
}

TEST_F(AttendanceUploadTest, AnswerIsCappedAtSixteenKilobytes) {
    const AttendanceOperation op = signedOperation("op-1");
    // The limit is inclusive: 16,384 bytes are read, and one space more is refused although the
    // receipt is unchanged.
    service.on("POST", kPunchPath, FakeResponse::text(200, paddedTo(ack("op-1", "R1"), 16'384)));
    EXPECT_EQ(runTask(upload.send(op, "tok")), "R1");

    service.on("POST", kPunchPath, FakeResponse::text(200, paddedTo(ack("op-1", "R1"), 16'385)));
    EXPECT_EQ(failureOf(upload.send(op, "tok")), "Oversized receipt.");
    // A refusal over the cap is no refusal with a message either.
    service.on("POST", kPunchPath,
               FakeResponse::text(422, paddedTo(R"({"message":"closed"})", 16'385)));
    EXPECT_EQ(failureOf(upload.send(op, "tok")), "Oversized receipt.");
}

TEST_F(AttendanceUploadTest, RefusalsCarryOnlyTheAnswersMessage) {
    const AttendanceOperation op = signedOperation("op-1");
    struct Case {
        int status;
        std::string body;
        std::optional<QString> message;
    };
    // A message is passed on only if it is a JSON string: 5, an errors object or HTML give none.
    // The 302 is reported under its own status and not followed.
    const Case cases[] = {
        {422, R"({"message":"Station window closed."})", QStringLiteral("Station window closed.")},
        {400, R"({"errors":{"token":["bad"]}})", std::nullopt},
        {409, R"({"message":5})", std::nullopt},
        {500, "<html>oops</html>", std::nullopt},
        {202, ack("op-1", "R1"), std::nullopt},
        {302, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        service.on("POST", kPunchPath, FakeResponse::text(c.status, c.body, "application/json"));
        try {
            runTask(upload.send(op, "tok"));
            ADD_FAILURE() << "accepted";
        } catch (const MobileAuthFailure& failure) {
            EXPECT_EQ(failure.statusCode(), c.status);
            EXPECT_EQ(failure.serverMessage(), c.message);
        }
    }
}

TEST_F(AttendanceUploadTest, OperationsWithoutMatchingEvidenceAreNeverSent) {
    AttendanceOperation legacy = signedOperation("op-1");
    legacy.devicePayload.reset();
    legacy.deviceSignature.reset();
    // Missing evidence and mismatched evidence have separate messages. The sync service words the
    // missing case differently, so the two texts must not be mixed up.
    EXPECT_EQ(failureOf(upload.send(legacy, "tok")), "Device evidence required.");

    AttendanceOperation moved = signedOperation("op-2");
    moved.occurredAt = QStringLiteral("2024-05-01T09:00:00.000Z");
    EXPECT_EQ(failureOf(upload.send(moved, "tok")),
              "Device evidence does not match the operation.");
    // Checked after both attempts: the evidence is tested before a request is made, so nothing
    // leaves the device.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AttendanceUploadTest, StalledUploadEndsInTheTimeOut) {
    service.on("POST", kPunchPath, FakeResponse{.stall = true});
    EXPECT_THROW(runTask(quick.send(signedOperation("op-1"), "tok")), TimeoutError);
    // The limit covers reading the answer too.
    service.on("POST", kPunchPath, FakeResponse{.body = ack("op-1", "R1"), .stallAfterHead = true});
    EXPECT_THROW(runTask(quick.send(signedOperation("op-1"), "tok")), TimeoutError);
}

// The application's own limit, once: twenty seconds for the whole call.
TEST_F(AttendanceUploadTest, StalledUploadEndsAfterTwentySecondsByDefault) {
    // Takes no limits, so the defaults are what is measured.
    const AttendanceUpload standard(service.origin());
    service.on("POST", kPunchPath, FakeResponse{.body = ack("op-1", "R1"), .stallAfterHead = true});
    QElapsedTimer elapsed;
    elapsed.start();
    // The wait of 30 seconds must be longer than the upload's twenty; otherwise the helper would
    // give up first and the upload's own limit would go untested.
    EXPECT_THROW(runTask(standard.send(signedOperation("op-1"), "tok"), 30s), TimeoutError);
    // The lower bound leaves half a second for coarse timers. The upper one shows that the arrival
    // of the head does not start the twenty seconds anew.
    EXPECT_GE(elapsed.elapsed(), 19'500);
    EXPECT_LT(elapsed.elapsed(), 23'000);
}

TEST_F(AttendanceUploadTest, StatusQuerySendsAtMostFiftyIdsInOrder) {
    // An empty list is answered locally with an empty map, without a request.
    EXPECT_TRUE(runTask(upload.fetchOutboxStatuses({}, "tok")).isEmpty());
    EXPECT_TRUE(service.requests().empty());

    QStringList ids;
    for (int i = 0; i < 60; ++i)
        ids.append(QStringLiteral("op-%1").arg(i));
    // Values that are not strings are kept as their JSON text: 5 becomes "5" and null becomes
    // "null". The caller must therefore expect values other than the known states.
    service.on(
        "POST", kStatusesPath,
        FakeResponse::text(
            200, R"({"statuses":{"op-1":"accepted","op-2":"rejected","op-3":5,"op-4":null}})"));
    const QMap<QString, QString> statuses = runTask(upload.fetchOutboxStatuses(ids, "tok"));
    EXPECT_EQ(statuses,
              (QMap<QString, QString>{
                  {"op-1", "accepted"}, {"op-2", "rejected"}, {"op-3", "5"}, {"op-4", "null"}}));
    const auto requests = service.requestsTo("POST", kStatusesPath);
    ASSERT_EQ(requests.size(), 1u);
    // Of the sixty ids the first fifty, "op-0" to "op-49", go out in the order given. The
    // remaining ten are dropped from this query, not sent in a second one.
    Json sent = Json::array();
    for (int i = 0; i < 50; ++i)
        sent.push_back("op-" + std::to_string(i));
    EXPECT_EQ(requests[0].json(), (Json{{"operation_ids", sent}}));
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].header("content-type"), "application/json; charset=utf-8");
}

TEST_F(AttendanceUploadTest, AnyStatusQueryFailureGivesNoStatuses) {
    // Reused by the 201, 500 and oversized cases, so the status or the size alone makes them fail.
    // Unlike an upload, this call accepts 200 only.
    const std::string good = R"({"statuses":{"op-1":"accepted"}})";
    struct Case {
        const char* name;
        FakeResponse response;
    };
    const Case cases[] = {
        {"201", FakeResponse::text(201, good)},
        {"500", FakeResponse::text(500, good)},
        {"not an object", FakeResponse::text(200, "[]")},
        {"statuses not an object", FakeResponse::text(200, R"({"statuses":["op-1"]})")},
        {"not json", FakeResponse::text(200, "{")},
        {"not UTF-8", FakeResponse::text(200, "{\"statuses\":{\"op-1\":\"\xff\"}}")},
        {"over the cap", FakeResponse::text(200, paddedTo(good, 16'385))},
        {"stalled", FakeResponse{.stall = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", kStatusesPath, c.response);
        // The short limits serve the stalled case; the others keep the full ones, so a slow
        // machine cannot pass for the failure under test.
        const AttendanceUpload& client = c.response.stall ? quick : upload;
        EXPECT_TRUE(runTask(client.fetchOutboxStatuses({"op-1"}, "tok")).isEmpty());
    }
    // The same body at exactly the limit is read, which shows that the empty results above come
    // from their faults and not from the body.
    service.on("POST", kStatusesPath, FakeResponse::text(200, paddedTo(good, 16'384)));
    EXPECT_EQ(runTask(upload.fetchOutboxStatuses({"op-1"}, "tok")).value("op-1"), "accepted");

    // A refused connection also gives an empty map and no exception, so a caller cannot tell a
    // failure from an answer without statuses.
    service.stop();
    EXPECT_TRUE(runTask(upload.fetchOutboxStatuses({"op-1"}, "tok")).isEmpty());
}

TEST(AttendanceUploadOrigin, OnlyASecureStoreOriginIsAccepted) {
    EXPECT_THROW(AttendanceUpload(QUrl("http://store.example.com")), ArgumentError);
    // The origin is kept in normalised form: lower-case host, no default port and no trailing
    // slash.
    EXPECT_EQ(AttendanceUpload(QUrl("https://Store.Example.com:443/")).origin(),
              QUrl("https://store.example.com"));
}

} // namespace
