// The staff client against the loopback fake service.
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "staff/staff_api.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// Drives StaffApi against a fake service on the loopback and compares two things: the requests the
// service recorded and how a call ended. A test registers an answer with on(), makes the call
// through runTask or outcomeOf, then reads the recorded requests back with requestsTo. The order
// matters, since the answer has to stand before the call starts, and a later on() for the same
// method and path takes over from the earlier one. outcomeOf turns results and exceptions into one
// text, so the tables can hold successes and failures side by side.
const std::string kStaff = "/api/v1/admin/staff";

// A JSON object of exactly `size` bytes.
std::string objectOfSize(size_t size) {
    // The frame takes 8 + 2 bytes, so a size of 524288 gets 524278 letters of padding. The size
    // must be at least 10, because the unsigned subtraction below would wrap around for less.
    const std::string head = R"({"pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// What a call ended with, as one comparable text.
template <class Task> std::string outcomeOf(Task&& task) {
    // The result of the task is dropped, so "ok" says that nothing was thrown, not what came back.
    // An exception of a type not caught here leaves the function and fails the test.
    try {
        runTask(std::forward<Task>(task));
        return "ok";
    } catch (const MobileAuthFailure& failure) {
        // Status and text are both kept. "MobileAuthFailure 422 MobileAuthFailure(422)" is thus a
        // failure for which the answer gave no usable message, while "MobileAuthFailure 422 taken"
        // carries one.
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

} // namespace

TEST(StaffApi, DirectoryQueryCarriesOnlyWhatIsGiven) {
    FakeService service;
    service.on("GET", kStaff, FakeResponse::json(200, Json::object()));
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    struct Case {
        const char* what;
        std::optional<qint64> store;
        QString search;
        std::optional<QString> status;
        std::string query;
    };
    // Store 0, a search of blanks and a null status are given but still leave the query empty. In
    // the encoding row a bare & would split the search into two parameters, and a bare + could be
    // read as a space, hence %26 and %2B.
    const Case cases[] = {
        {"nothing", std::nullopt, QString(), std::nullopt, ""},
        {"store 0 and blanks", 0, QStringLiteral("   "), QString(), ""},
        {"store, trimmed search and trash", 7, QStringLiteral(" barista "),
         QStringLiteral("trashed"), "cafe_id=7&search=barista&status=trashed"},
        {"a search that needs encoding", std::nullopt, QStringLiteral("a+b&c=d"), std::nullopt,
         "search=a%2Bb%26c%3Dd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer above serves the whole loop, but the recorded requests would add up, and the
        // count of one below would fail from the second case on.
        service.clearRequests();
        runTask(api.fetchDirectory(c.store, c.search, c.status));
        const auto requests = service.requestsTo("GET", kStaff);
        // An assertion that stops the test, because the lines after it index the first request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query, c.query);
        EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
        EXPECT_EQ(requests[0].header("accept"), "application/json");
    }
}

TEST(StaffApi, OnlyTheExactExpectedStatusSucceeds) {
    FakeService service;
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    const Json body = {{"name", "Sara"}};
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        int status;
        // A function and not a finished task: a QCoro task starts running when it is created, so
        // the request would go out before the loop has registered its answer.
        std::function<QCoro::Task<>()> call;
        std::string expected;
    };
    // Wrapping the calls in Task<> drops their differing results, so that they fit one column. The
    // captures live in the closure and not in the coroutine, so the closure must outlast the run;
    // the table holds it until the loop is over.
    const auto create = [api, body]() -> QCoro::Task<> { co_await api.createStaff(body); };
    const auto remove = [api]() -> QCoro::Task<> { co_await api.deleteStaff(5); };
    const auto restore = [api]() -> QCoro::Task<> { co_await api.restoreStaff(5); };
    // Each call is tried with the status it expects and with another 2xx one. Create wants 201 and
    // refuses 200, delete and restore want 200 and refuse 201, so a check for "any 2xx" would fail
    // here.
    const Case cases[] = {
        {"201 to create", "POST", kStaff, 201, create, "ok"},
        {"200 to create", "POST", kStaff, 200, create,
         "MobileAuthFailure 200 MobileAuthFailure(200)"},
        {"200 to delete", "DELETE", kStaff + "/5", 200, remove, "ok"},
        {"201 to delete", "DELETE", kStaff + "/5", 201, remove,
         "MobileAuthFailure 201 MobileAuthFailure(201)"},
        {"200 to restore", "POST", kStaff + "/5/restore", 200, restore, "ok"},
        {"201 to restore", "POST", kStaff + "/5/restore", 201, restore,
         "MobileAuthFailure 201 MobileAuthFailure(201)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on(c.method, c.path, FakeResponse::json(c.status, Json::object()));
        EXPECT_EQ(outcomeOf(c.call()), c.expected);
    }
    // Both create rows posted to this path with the same body, so looking at the first request is
    // enough.
    const auto created = service.requestsTo("POST", kStaff);
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created[0].body, R"({"name":"Sara"})");
    EXPECT_EQ(created[0].header("content-type"), "application/json; charset=utf-8");
    const auto restored = service.requestsTo("POST", kStaff + "/5/restore");
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(restored[0].body, "") << "restore sends no body";
}

TEST(StaffApi, AnswerIsCappedEvenWithTheExpectedStatus) {
    FakeService service;
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    struct Case {
        int status;
        size_t size;
        std::string expected;
    };
    // The cap is 512 * 1024 = 524288 bytes and is inclusive: that size passes and one byte more
    // fails. The 422 row shows that the cap wins over the status, as an oversized refusal ends in
    // a FormatError with an empty message and not in a MobileAuthFailure.
    const Case cases[] = {
        {200, 524288, "ok"},
        {200, 524289, "FormatError[]"},
        {422, 524289, "FormatError[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " with " + std::to_string(c.size) + " bytes");
        service.on("GET", kStaff, FakeResponse::text(c.status, objectOfSize(c.size)));
        EXPECT_EQ(outcomeOf(api.fetchDirectory(std::nullopt, {}, std::nullopt)), c.expected);
    }
}

TEST(StaffApi, RefusalMessageIsTheMessageBeforeTheFirstValidationError) {
    FakeService service;
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    // A message counts when it is a text. Otherwise the first entry of the first field in the
    // errors object is used, so message 5 is skipped and "taken" is shown. The search does not go
    // on to a later field: with an empty "email" list the "x" under "name" is ignored and the text
    // falls back to MobileAuthFailure(422).
    const Case cases[] = {
        {"a numeric message beside an errors object",
         R"({"message":5,"errors":{"email":["taken"]}})", "MobileAuthFailure 422 taken"},
        {"errors given as a list", R"({"errors":[["taken"]]})",
         "MobileAuthFailure 422 MobileAuthFailure(422)"},
        {"an empty first list", R"({"errors":{"email":[],"name":["x"]}})",
         "MobileAuthFailure 422 MobileAuthFailure(422)"},
        {"a text instead of a list", R"({"errors":{"email":"taken"}})",
         "MobileAuthFailure 422 MobileAuthFailure(422)"},
        {"message and errors both texts", R"({"message":"m","errors":{"email":["e"]}})",
         "MobileAuthFailure 422 m"},
        {"not JSON", "<html>oops</html>", "MobileAuthFailure 422 MobileAuthFailure(422)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("POST", kStaff, FakeResponse::text(422, c.body, "application/json"));
        EXPECT_EQ(outcomeOf(api.createStaff(Json::object())), c.expected);
    }
}

TEST(StaffApi, AnswersThatAreNoObjectFail) {
    FakeService service;
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    // Valid JSON of the wrong shape and text that is no JSON at all end in the same message.
    service.on("GET", kStaff, FakeResponse::text(200, "[]", "application/json"));
    EXPECT_EQ(outcomeOf(api.fetchDirectory(std::nullopt, {}, std::nullopt)),
              "FormatError[Invalid staff response]");
    service.on("GET", kStaff, FakeResponse::text(200, "not json", "application/json"));
    EXPECT_EQ(outcomeOf(api.fetchDirectory(std::nullopt, {}, std::nullopt)),
              "FormatError[Invalid staff response]");
    // The status is the expected 201, so it is the body that fails, with a message of its own for
    // creation.
    service.on("POST", kStaff, FakeResponse::text(201, "[1]", "application/json"));
    EXPECT_EQ(outcomeOf(api.createStaff(Json::object())),
              "FormatError[Invalid staff creation response]");
    // The outer answer is an object and gets past the shape check. The store inside it is the
    // number 1 where a record belongs, and that ends in a TypeError instead of a FormatError.
    service.on("GET", kStaff,
               FakeResponse::json(200, {{"employees", Json::array({{{"stores", {1}}}})}}));
    EXPECT_EQ(outcomeOf(api.fetchDirectory(std::nullopt, {}, std::nullopt)), "TypeError");
}

TEST(StaffApi, StalledAnswerEndsInTheTimeOut) {
    // The defaults are checked by value here, because the stalls below run with a shortened limit
    // and would not notice a change to them.
    EXPECT_EQ(StaffLimits{}.overall, std::chrono::seconds(60));
    EXPECT_EQ(StaffLimits{}.connect, std::chrono::seconds(10));
    FakeService service;
    StaffLimits limits;
    // Without the shorter limit each stalled call would take the full 60 seconds.
    limits.overall = std::chrono::milliseconds(300);
    const StaffApi api(service.origin(), QStringLiteral("tok"), limits);
    FakeResponse silent;
    silent.stall = true;
    FakeResponse headOnly = FakeResponse::text(200, "{}");
    // The status and headers arrive and the body does not, so the limit has to cover reading the
    // body as well as waiting for the first byte.
    headOnly.stallAfterHead = true;
    for (const FakeResponse& stalled : {silent, headOnly}) {
        service.on("GET", kStaff, stalled);
        EXPECT_EQ(outcomeOf(api.fetchDirectory(std::nullopt, {}, std::nullopt)), "TimeoutError");
    }
}

TEST(StaffApi, TeamSchedulesCallsTheirPathsWithExactStatuses) {
    FakeService service;
    const std::string path = "/api/v1/admin/staff-schedules";
    service.on("GET", path,
               FakeResponse::json(200, {{"today", "2026-12-17"},
                                        {"can_manage", true},
                                        {"counts", {{"unscheduled", 2}}}}));
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    const StaffSchedulesOverview overview = runTask(api.fetchSchedulesOverview());
    EXPECT_EQ(overview.today, QStringLiteral("2026-12-17"));
    EXPECT_TRUE(overview.can_manage);
    EXPECT_EQ(overview.counts.unscheduled, 2);
    ASSERT_EQ(service.requestsTo("GET", path).size(), 1u);
    EXPECT_EQ(service.requestsTo("GET", path)[0].header("authorization"), "Bearer tok");

    // An array in place of the object fails with a message that names this call.
    service.on("GET", path, FakeResponse::json(200, Json::array()));
    EXPECT_EQ(outcomeOf(api.fetchSchedulesOverview()),
              "FormatError[Invalid schedules overview response]");

    const Json body = {{"user_ids", {3, 5}}, {"branch_id", 1}};
    // Creating schedules wants 201. The "ok" at the end of the expected text is the message of the
    // answer, not a success.
    service.on("POST", path, FakeResponse::json(200, {{"message", "ok"}}));
    EXPECT_EQ(outcomeOf(api.createTeamSchedules(body)), "MobileAuthFailure 200 ok");
    service.on("POST", path, FakeResponse::json(201, Json::object()));
    EXPECT_EQ(outcomeOf(api.createTeamSchedules(body)), "ok");
    // The latest request is compared as parsed JSON, so the check does not depend on how the body
    // was written out.
    EXPECT_EQ(service.requestsTo("POST", path).back().json(), body);

    const Json edit = {{"branch_id", 1}, {"effective_from", "2026-12-18"}};
    service.on("PUT", path + "/42", FakeResponse::json(200, Json::object()));
    EXPECT_EQ(outcomeOf(api.updateTeamSchedule(42, edit)), "ok");
    ASSERT_EQ(service.requestsTo("PUT", path + "/42").size(), 1u);
    EXPECT_EQ(service.requestsTo("PUT", path + "/42")[0].json(), edit);
    // The edit expects 200, the reverse of the creation above, so here 201 is the refusal.
    service.on("PUT", path + "/42", FakeResponse::json(201, Json::object()));
    EXPECT_EQ(outcomeOf(api.updateTeamSchedule(42, edit)),
              "MobileAuthFailure 201 MobileAuthFailure(201)");
}
