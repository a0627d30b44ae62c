// The employee client against the loopback fake service.
#include "auth/mobile_auth_failure.h"
#include "employee/employee_api.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// The client is given only an origin, so these full paths also check what it appends to it.
const std::string kOverview = "/api/v1/employee/overview";
const std::string kProfile = "/api/v1/employee/profile-request";

// The rule is enforced in the constructor, so a bad origin fails before any request can be made.
TEST(EmployeeApiOrigin, StoreOriginRuleWithItsOwnMessage) {
    // Https is accepted with or without a port, and a lone trailing slash is tolerated. Plain http
    // passes only for loopback and private network addresses.
    for (const char* ok : {"https://shop.example", "https://shop.example/",
                           "https://shop.example:8443", "http://127.0.0.1:8080",
                           "http://localhost:81", "http://10.1.2.3", "http://192.168.1.20/"})
        EXPECT_NO_THROW(EmployeeApi{QUrl(ok)}) << ok;
    // Plain http to a public host would carry the bearer token in the clear.
    for (const char* bad :
         {"http://shop.example", "http://1.2.3.4:81", "http://172.32.0.1", "ftp://shop.example",
          "https://", "https://u@shop.example", "https://u:p@shop.example",
          "https://shop.example/x", "https://shop.example/api/", "https://shop.example?",
          "https://shop.example?a=1", "https://shop.example#a", "shop.example"}) {
        try {
            EmployeeApi api{QUrl(bad)};
            ADD_FAILURE() << bad;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), "A store origin is required.") << bad;
        }
    }
}

TEST(EmployeeApiOverview, RequestAndAnswer) {
    FakeService service;
    const EmployeeApi api(service.origin());
    service.on("GET", kOverview,
               FakeResponse::text(200, R"({"store":{"id":12,"name":"Mansour"},"user":{"id":34},)"
                                       R"("pending_attendance_reviews":0})"));
    const EmployeeOverview overview = runTask(api.fetchOverview("tok"));
    EXPECT_EQ(overview.store.id, 12);
    EXPECT_EQ(overview.store.name, "Mansour");
    EXPECT_EQ(overview.user.id, 34);
    EXPECT_EQ(overview.pending_attendance_reviews, 0);

    const std::vector<RecordedRequest> requests = service.requestsTo("GET", kOverview);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    // The recorder gives an empty string for a header that wasn't sent, so comparing with ""
    // checks absence.
    EXPECT_EQ(requests[0].header("content-type"), "") << "a GET carries no content type";
    EXPECT_EQ(requests[0].body, "");
}

// Two kinds of failure are kept apart. A body that isn't a JSON object gives FormatError with a
// fixed message, while an object whose field has the wrong type gives TypeError.
TEST(EmployeeApiOverview, AnswersThatFail) {
    FakeService service;
    const EmployeeApi api(service.origin());
    for (const char* bad : {"[]", "\"x\"", "5", "null", "not json"}) {
        service.on("GET", kOverview, FakeResponse::text(200, bad));
        try {
            runTask(api.fetchOverview("tok"));
            ADD_FAILURE() << bad;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid overview response.") << bad;
        }
    }
    // The string "true" must not be converted to a boolean.
    service.on("GET", kOverview,
               FakeResponse::text(200, R"({"user":{"is_platform_admin":"true"}})"));
    EXPECT_THROW(runTask(api.fetchOverview("tok")), TypeError);
    // This is an ordinary literal, not a raw one, so the byte 0xFF itself is sent. That byte never
    // occurs in valid UTF-8.
    service.on("GET", kOverview, FakeResponse::text(200, "{\"a\":\"\xff\"}"));
    EXPECT_THROW(runTask(api.fetchOverview("tok")), FormatError) << "not UTF-8";
}

// Three of the four bodies carry a message, yet serverMessage() must stay empty for each. Even
// 201, a success status, counts as a failure here.
TEST(EmployeeApiOverview, OnlyTwoHundredWithoutServerMessage) {
    FakeService service;
    const EmployeeApi api(service.origin());
    struct Case {
        FakeResponse response;
        const char* text;
    };
    FakeResponse redirect = FakeResponse::text(302, R"({"message":"moved"})", "application/json");
    // The target is the same route on the same service, so a client that followed the redirect
    // would be recorded twice and break the request count at the end of the loop.
    redirect.headers.emplace_back("Location",
                                  service.origin().toString().toStdString() + kOverview);
    const Case cases[] = {
        {FakeResponse::text(201, R"({"message":"created","store":{}})", "application/json"),
         "MobileAuthFailure(201)"},
        {redirect, "MobileAuthFailure(302)"},
        {FakeResponse::text(401, R"({"message":"Unauthenticated."})", "application/json"),
         "MobileAuthFailure(401)"},
        {FakeResponse::text(500, "oops"), "MobileAuthFailure(500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so that the count of one below covers this call alone.
        service.clearRequests();
        service.on("GET", kOverview, c.response);
        try {
            runTask(api.fetchOverview("tok"));
            ADD_FAILURE() << "accepted";
        } catch (const MobileAuthFailure& failure) {
            EXPECT_EQ(failure.statusCode(), c.response.status);
            EXPECT_FALSE(failure.serverMessage());
            EXPECT_EQ(failure.text(), c.text);
        }
        EXPECT_EQ(service.requestsTo("GET", kOverview).size(), 1u) << "a redirect is not followed";
    }
}

// The wrapper is 6 bytes before the filler and 2 after it. A filler of 262144 - 8 makes a body of
// exactly 262,144 bytes, and 262144 - 7 makes 262,145. The object has none of the overview's
// fields and is still accepted, so size alone decides between the two answers.
TEST(EmployeeApiOverview, BodyCapIsExact) {
    FakeService service;
    const EmployeeApi api(service.origin());
    // {"a":"…"} with 8 bytes around the filler.
    service.on("GET", kOverview,
               FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 8, 'x') + "\"}"));
    EXPECT_NO_THROW(runTask(api.fetchOverview("tok"))) << "exactly 262,144 bytes";
    service.on("GET", kOverview,
               FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 7, 'x') + "\"}"));
    try {
        runTask(api.fetchOverview("tok"));
        ADD_FAILURE() << "one byte over the cap";
    } catch (const FormatError& error) {
        // The empty message tells this failure from the "Invalid overview response." that a
        // malformed body gives.
        EXPECT_EQ(error.message(), "");
    }
}

// The head arrives but the body never completes, so a limit on connecting or on the head alone
// wouldn't end this call.
TEST(EmployeeApiOverview, StalledBodyEndsAtTheWholeCallLimit) {
    FakeService service;
    EmployeeApiLimits limits;
    limits.whole = std::chrono::milliseconds(300);
    const EmployeeApi api(service.origin(), limits);
    FakeResponse stalled = FakeResponse::text(200, R"({"store":{}})", "application/json");
    stalled.stallAfterHead = true;
    service.on("GET", kOverview, stalled);
    // The 15 seconds given to runTask are far above the client's 300 ms, which leaves room for the
    // client's own limit to end the call first.
    EXPECT_THROW(runTask(api.fetchOverview("tok"), std::chrono::seconds(15)), TimeoutError);
}

// Bodies are compared as text, so the order of the keys is part of the contract: phone, portrait,
// id_front, id_back. A field that isn't set is left out instead of being sent as null.
TEST(EmployeeApiProfileChange, BodiesInTheirOrder) {
    FakeService service;
    const EmployeeApi api(service.origin());
    service.on("POST", kProfile, FakeResponse::text(200, R"({"success":true})"));
    struct Case {
        const char* name;
        EmployeeProfileChange change;
        const char* body;
    };
    // The initialisers follow the same order as the keys. In "back and portrait" the second and
    // fourth values are set, giving portrait and id_back. With nothing set, the client still posts
    // an empty object.
    const Case cases[] = {
        {"phone only", {QStringLiteral("+9647701"), {}, {}, {}}, R"({"phone":"+9647701"})"},
        {"front image only",
         {{}, {}, QStringLiteral("RlJPTlQ="), {}},
         R"({"id_front":"RlJPTlQ="})"},
        {"all four",
         {QStringLiteral("+9647701"), QStringLiteral("UA=="), QStringLiteral("Rg=="),
          QStringLiteral("Qg==")},
         R"({"phone":"+9647701","portrait":"UA==","id_front":"Rg==","id_back":"Qg=="})"},
        {"back and portrait",
         {{}, QStringLiteral("UA=="), {}, QStringLiteral("Qg==")},
         R"({"portrait":"UA==","id_back":"Qg=="})"},
        {"none", {}, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        EXPECT_TRUE(runTask(api.requestProfileChange("tok", c.change)));
        const auto requests = service.requestsTo("POST", kProfile);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    }
}

// Success needs the JSON boolean true under "success" in a top-level object. With status 200, any
// other shape tried here returns false instead of throwing, unlike the overview, where an array or
// a bare string is a FormatError.
TEST(EmployeeApiProfileChange, OnlyAnExactTrueSuccessCounts) {
    FakeService service;
    const EmployeeApi api(service.origin());
    const EmployeeProfileChange phone{QStringLiteral("+9647701"), {}, {}, {}};
    struct Case {
        const char* answer;
        bool result;
    };
    const Case cases[] = {
        {R"({"success":true})", true},    {R"({"success":"true"})", false},
        {R"({"success":1})", false},      {R"({"success":false})", false},
        {R"([{"success":true}])", false}, {R"({"ok":true})", false},
        {R"("success")", false},
    };
    for (const Case& c : cases) {
        service.on("POST", kProfile, FakeResponse::text(200, c.answer));
        EXPECT_EQ(runTask(api.requestProfileChange("tok", phone)), c.result) << c.answer;
    }
    // The body alone would count as success, so the failure shows that the status decides first.
    service.on("POST", kProfile, FakeResponse::text(201, R"({"success":true})"));
    try {
        runTask(api.requestProfileChange("tok", phone));
        ADD_FAILURE() << "201 is not 200 here";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.text(), "MobileAuthFailure(201)");
    }
}

TEST(EmployeeApiSwitchStore, RequestAnswerAndRefusals) {
    FakeService service;
    const EmployeeApi api(service.origin());
    const std::string path = "/api/v1/employee/switch-store";

    service.on("POST", path,
               FakeResponse::text(200, R"({"token":"t2","cafe_id":4,"origin":null})"));
    // The answer comes back as plain JSON, not a typed struct, so the caller looks up the fields.
    // A null origin is accepted.
    const Json answer = runTask(api.switchStore("tok", 4));
    EXPECT_EQ(answer["cafe_id"], 4);
    // Copied out right after the first call, while the last recorded request is still that one.
    const RecordedRequest request = service.requests().back();
    // The store id is sent as a JSON number, not as a string.
    EXPECT_EQ(request.body, R"({"store_id":4})");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8");

    service.on("POST", path, FakeResponse::text(201, R"({"message":"created"})"));
    try {
        runTask(api.switchStore("tok", 4));
        ADD_FAILURE() << "only 200 is accepted";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 201);
        EXPECT_FALSE(failure.serverMessage()) << "the employee client keeps no server message";
    }

    // Each body comes with status 200, so it is the content that is refused: valid JSON that isn't
    // an object fails with the same message as text that isn't JSON.
    for (const char* bad : {"[]", "\"x\"", "not json"}) {
        service.on("POST", path, FakeResponse::text(200, bad));
        try {
            runTask(api.switchStore("tok", 4));
            ADD_FAILURE() << bad;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid switch store response.");
        }
    }

    // The same cap as for the overview, with the same 8 bytes of wrapper. The object holds no
    // token or store id and still passes, so checking for those fields is left to the caller.
    service.on("POST", path,
               FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 8, 'x') + "\"}"));
    EXPECT_NO_THROW(runTask(api.switchStore("tok", 4))) << "exactly 262,144 bytes";
    service.on("POST", path,
               FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 7, 'x') + "\"}"));
    EXPECT_THROW(runTask(api.switchStore("tok", 4)), FormatError);
}

} // namespace
