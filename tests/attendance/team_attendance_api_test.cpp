// The team attendance client against the loopback fake service, and its records.
#include "attendance/team/team_attendance_api.h"
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// The paths are spelled out instead of taken from the client, so a changed endpoint there fails
// these tests.
const std::string kTeam = "/api/v1/admin/attendance/team";
const std::string kCancel = "/api/v1/admin/attendance/team/cancel-shift";
const std::string kManual = "/api/v1/admin/attendance/team/manual";

// A JSON object of exactly `size` bytes.
std::string objectOfSize(size_t size) {
    // The frame around the padding takes 8 and 2 bytes, so a size of 1048576 gets 1048566 times
    // "x". The size must be at least 10; below that the unsigned subtraction wraps round to a huge
    // count.
    const std::string head = R"({"pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Turns the way a task ends into one line of text, so a table can list successes and failures side
// by side. The task's value is dropped. An exception of another type passes through and fails the
// test that called it.
template <class Task> std::string outcomeOf(Task&& task) {
    try {
        runTask(std::forward<Task>(task));
        return "ok";
    } catch (const MobileAuthFailure& failure) {
        // The status and the text are joined, so one comparison checks both. Where the server gave
        // no usable message, the text itself is "MobileAuthFailure(500)", which is why that name
        // appears twice in some expectations.
        return "MobileAuthFailure " + std::to_string(failure.statusCode()) + " " +
               failure.text().toStdString();
    } catch (const FormatError& error) {
        return "FormatError[" + error.message().toStdString() + "]";
    } catch (const TypeError&) {
        return "TypeError";
    } catch (const TimeoutError&) {
        return "TimeoutError";
    }
}

// Reads the records without a service or a client. Parse and type errors are not caught here and
// end the test.
TeamAttendanceResponse parsed(const std::string& text) {
    return TeamAttendanceResponse::fromJson(Json::parse(text));
}

} // namespace

// A branch of 0 counts as no branch and an empty date as no date, just like nullopt. When both
// apply, the date comes first.
TEST(TeamAttendanceApi, QueryHoldsOnlyWhatApplies) {
    FakeService service;
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"));
    service.on("GET", kTeam, FakeResponse::text(200, "{}"));
    struct Case {
        const char* what;
        std::optional<qint64> branch;
        std::optional<QString> date;
        const char* query;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, ""},
        {"branch 0 and an empty date", 0, QString(), ""},
        {"the date alone", std::nullopt, QStringLiteral("2025-01-31"), "date=2025-01-31"},
        {"the branch alone, the date empty", 4, QString(), "branch_id=4"},
        {"both, date first", 4, QStringLiteral("2025-01-31"), "date=2025-01-31&branch_id=4"},
        {"branch 0 left out", 0, QStringLiteral("2025-01-31"), "date=2025-01-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service lives through all the cases, so the requests of the previous one must go
        // before exactly one can be expected.
        service.clearRequests();
        runTask(api.fetchTeam(c.branch, c.date));
        const std::vector<RecordedRequest> requests = service.requests();
        // An assertion that stops the test, because the lines below index the first request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, kTeam);
        EXPECT_EQ(requests[0].query, c.query);
        EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
        EXPECT_EQ(requests[0].header("accept"), "application/json");
    }
}

// The cap is 1 MiB, 1024 times 1024 or 1048576 bytes, and that size itself still passes. One byte
// more is refused, and with status 500 the size error hides the status, which shows that the size
// is checked first.
TEST(TeamAttendanceApi, AnswerSizeIsCappedBeforeTheStatusIsRead) {
    FakeService service;
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"));
    struct Case {
        int status;
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {200, 1048576, "ok"},
        {200, 1048577, "FormatError[Response too large]"},
        {500, 1048576, "MobileAuthFailure 500 MobileAuthFailure(500)"},
        {500, 1048577, "FormatError[Response too large]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " with " + std::to_string(c.size) + " bytes");
        // The route gets a new answer on each pass. The padded object has no "message", so the 500
        // within the cap falls back to the generic text.
        service.on("GET", kTeam, FakeResponse::text(c.status, objectOfSize(c.size)));
        EXPECT_EQ(outcomeOf(api.fetchTeam(std::nullopt, std::nullopt)), c.expected);
    }
}

TEST(TeamAttendanceApi, StatusesAndRefusalMessages) {
    FakeService service;
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"));
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string expected;
    };
    // Only 200 counts as success; even 201 becomes a failure. For the message, the first list in
    // "errors" decides: with "clock_in" empty, "e3" from the next list is not used and "message"
    // takes over. In the last row 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue,
    // and the answer fails although its status is 200 and its JSON would not be parsed.
    const Case cases[] = {
        {"a 200 is stored, its body not parsed", 200, "not JSON", "ok"},
        {"a 201 is refused", 201, R"({"message":"Created"})", "MobileAuthFailure 201 Created"},
        {"the first validation error beats the message", 422,
         R"({"message":"m","errors":{"clock_in":["e1","e2"],"reason":["e3"]}})",
         "MobileAuthFailure 422 e1"},
        {"an empty first list falls back to the message", 422,
         R"({"message":"m","errors":{"clock_in":[],"reason":["e3"]}})", "MobileAuthFailure 422 m"},
        {"errors as a list falls back to the message", 422, R"({"message":"m","errors":["e1"]})",
         "MobileAuthFailure 422 m"},
        {"a body that is not JSON has no message", 500, "<html>down</html>",
         "MobileAuthFailure 500 MobileAuthFailure(500)"},
        {"invalid UTF-8", 200, "{\"a\":\"\xC3\x28\"}", "FormatError[Invalid UTF-8 response.]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("POST", kManual, FakeResponse::text(c.status, c.body, "application/json"));
        // What is sent does not matter here, as the outcome depends on the canned answer alone.
        EXPECT_EQ(outcomeOf(api.saveManualAttendance({{"user_id", 3}})), c.expected);
    }
}

// Three stages can fail. Text that does not parse and JSON that is not an object each give their
// own FormatError, while a member of the wrong type gives a TypeError. Numbers are not converted:
// "3" is refused, and so is 3.0, though its value is whole. One bad element, such as the 5 after a
// good shift, fails the whole day.
TEST(TeamAttendanceApi, DayAnswersThatFail) {
    FakeService service;
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"));
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "FormatError[Invalid team attendance response]"},
        {"\"text\"", "FormatError[Invalid team attendance response]"},
        {R"({"pending_count":"3"})", "TypeError"},
        {R"({"pending_count":3.0})", "TypeError"},
        {R"({"shifts":[{"pending_requests":[7]}]})", "TypeError"},
        {R"({"shifts":[{"user_id":1},5]})", "TypeError"},
        {R"({"summary":{"completed":"2"}})", "TypeError"},
        {R"({"shifts":[{"early_leave_minutes":"10"}]})", "TypeError"},
        {R"({"branches":{"id":1}})", "TypeError"},
        {"{\"date\":", "FormatError[Invalid JSON.]"},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        service.on("GET", kTeam, FakeResponse::text(200, body));
        EXPECT_EQ(outcomeOf(api.fetchTeam(std::nullopt, std::nullopt)), expected);
    }
}

// Missing and null members take defaults, in contrast to the wrongly typed ones above. Flags are
// the exception: only a JSON true sets them, and other values read as false without an error.
TEST(TeamAttendanceRecords, DefaultsAndFlags) {
    const TeamAttendanceResponse empty = parsed("{}");
    EXPECT_TRUE(empty.shifts.isEmpty());
    EXPECT_EQ(empty.pendingCount, 0);
    EXPECT_FALSE(empty.permissions.canManual);

    // The data puts null, missing and oddly typed members next to good ones, so each default is
    // checked within an answer that parses as a whole.
    const TeamAttendanceResponse day = parsed(R"({
        "date": "2025-01-31", "today": "2025-02-01", "pending_count": 3,
        "summary": {"total": 5, "present": 2, "late": 1, "absent": 1, "incomplete": 1,
                    "active_now": 2},
        "permissions": {"can_manual": true, "can_review": "true", "can_cancel": 1,
                        "can_view_staff": true},
        "branches": [{"id": 1, "name": "Main Street"}, {"id": null}],
        "pending_reviews": [{"id": 9, "shift_id": 4}],
        "shifts": [{}, {"shift_id": 4, "schedule_id": null, "user_name": "Ali", "is_extra": 1,
                        "state": "cancelled", "job_title": null, "late_minutes": 3,
                        "has_pending_request": true, "pending_requests": [{"id": 9}],
                        "user_role": "cashier", "source": "manual"}]
    })");
    EXPECT_EQ(day.date, QStringLiteral("2025-01-31"));
    EXPECT_EQ(day.today, QStringLiteral("2025-02-01"));
    EXPECT_EQ(day.pendingCount, 3);
    EXPECT_EQ(day.summary.total, 5);
    EXPECT_EQ(day.summary.incomplete, 1);
    EXPECT_TRUE(day.permissions.canManual);
    EXPECT_FALSE(day.permissions.canReview) << "the text \"true\" is no flag";
    EXPECT_FALSE(day.permissions.canCancel);
    EXPECT_TRUE(day.permissions.canViewStaff);
    ASSERT_EQ(day.branches.size(), 2);
    // A null id turns into 0 here, while the shift and schedule ids further down stay empty, so
    // callers can tell that those are absent.
    EXPECT_EQ(day.branches[1].id, 0);
    EXPECT_EQ(day.branches[1].name, QStringLiteral("—"));
    ASSERT_EQ(day.pendingReviews.size(), 1);
    EXPECT_EQ(day.pendingReviews[0].shiftId, 4);

    ASSERT_EQ(day.shifts.size(), 2);
    // Read from "{}", so every value checked on it is a default. The state becomes "scheduled" and
    // missing names become a dash ready for display.
    const TeamAttendanceShift& bare = day.shifts[0];
    EXPECT_EQ(bare.state, QStringLiteral("scheduled"));
    EXPECT_EQ(bare.userName, QStringLiteral("—"));
    EXPECT_EQ(bare.branchName, QStringLiteral("—"));
    EXPECT_FALSE(bare.shiftId);
    EXPECT_FALSE(bare.jobTitle);
    EXPECT_FALSE(bare.hasPunch());
    const TeamAttendanceShift& full = day.shifts[1];
    // Compared as an optional, so an absent id fails the check instead of being dereferenced.
    EXPECT_EQ(full.shiftId, std::optional<qint64>(4));
    // The null in the data and a missing key come out the same.
    EXPECT_FALSE(full.scheduleId);
    EXPECT_FALSE(full.isExtra) << "1 is no flag";
    EXPECT_EQ(full.state, QStringLiteral("cancelled"));
    EXPECT_EQ(full.lateMinutes, 3);
    EXPECT_TRUE(full.hasPendingRequest);
    ASSERT_EQ(full.pendingRequests.size(), 1);
    EXPECT_EQ(full.pendingRequests[0].id, 9);
}

// The bodies are compared as text, so the order of keys counts. A JSON type that sorts its keys
// would put "clock_in" before "user_id" in the manual body and fail.
TEST(TeamAttendanceApi, CancelAndManualBodiesKeepTheirOrder) {
    FakeService service;
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"));
    // This answer is not JSON, yet the cancellation has to succeed: a 200 is enough and its body
    // is not parsed.
    service.on("POST", kCancel, FakeResponse::text(200, "ignored"));
    service.on("POST", kManual, FakeResponse::text(200, "{}"));
    // Without a shift id the key is left out of the body entirely, not sent as null. The next call
    // gives 12, and "shift_id" then leads the body.
    runTask(api.cancelShift(QStringLiteral("2025-01-31"), QStringLiteral("closed early"), 7,
                            std::nullopt));
    runTask(api.cancelShift(QStringLiteral("2025-01-31"), QStringLiteral("sick"), 7, 12));
    Json manual = Json::object();
    manual["user_id"] = 5;
    manual["date"] = "2025-01-31";
    manual["clock_in"] = "09:05";
    manual["reason"] = "late bus";
    runTask(api.saveManualAttendance(manual));
    const std::vector<RecordedRequest> requests = service.requests();
    // Each task has finished before the next starts, so the requests can be matched to the calls
    // by position.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, kCancel);
    EXPECT_EQ(requests[0].body, R"({"schedule_id":7,"date":"2025-01-31","reason":"closed early"})");
    EXPECT_EQ(requests[1].body,
              R"({"shift_id":12,"schedule_id":7,"date":"2025-01-31","reason":"sick"})");
    EXPECT_EQ(requests[2].path, kManual);
    EXPECT_EQ(requests[2].body,
              R"({"user_id":5,"date":"2025-01-31","clock_in":"09:05","reason":"late bus"})");
    for (const RecordedRequest& r : requests) {
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(r.header("authorization"), "Bearer tok");
    }
}

TEST(TeamAttendanceApi, DecisionsGoThroughTheApprovalsClient) {
    FakeService service;
    QUrl base = service.origin();
    // The path of the base address must not reach the request. The route registered below starts
    // at the root, so a client that kept "/ignored" would miss it.
    base.setPath(QStringLiteral("/ignored"));
    const TeamAttendanceApi api(base, QStringLiteral("tok-9"));
    const std::string path = "/api/v1/admin/approvals/attendance-request/41";
    service.on("POST", path, FakeResponse::text(200, "{}"));
    runTask(api.reviewRequest(41, QStringLiteral("reject"), QStringLiteral("not on site")));
    // Filtered by method and path, so finding one entry already proves the address, including the
    // request id 41 at its end.
    const std::vector<RecordedRequest> requests = service.requestsTo("POST", path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"decision":"reject","note":"not on site"})");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-9");

    // Replaces the successful answer on the same route. The refusal has to arrive as the same
    // failure type, with the server's message, that the client's own calls give.
    service.on("POST", path, FakeResponse::json(422, {{"message", "Already decided"}}));
    EXPECT_EQ(outcomeOf(api.reviewRequest(41, QStringLiteral("approve"), std::nullopt)),
              "MobileAuthFailure 422 Already decided");
}

TEST(TeamAttendanceApi, StalledAnswerEndsInTheTimeOut) {
    // The defaults are checked as plain values, because waiting for them would take up to 30
    // seconds.
    EXPECT_EQ(TeamAttendanceLimits{}.overall, std::chrono::seconds(30));
    EXPECT_EQ(TeamAttendanceLimits{}.connect, std::chrono::seconds(10));
    FakeService service;
    TeamAttendanceLimits limits;
    // Only the overall limit is shortened. At 300 milliseconds it runs out well before the 10
    // seconds allowed for connecting, so the stalled answer is what ends the call.
    limits.overall = std::chrono::milliseconds(300);
    const TeamAttendanceApi api(service.origin(), QStringLiteral("tok"), limits);
    FakeResponse silent;
    silent.stall = true;
    service.on("GET", kTeam, silent);
    EXPECT_EQ(outcomeOf(api.fetchTeam(std::nullopt, std::nullopt)), "TimeoutError");
}
