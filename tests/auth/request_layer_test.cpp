/*
 * Sends real requests through the shared request layer to a loopback fake and checks both what
 * reaches the wire and what comes back to the caller. The usual way in is mobileJsonRequest(),
 * which yields the body as text; tests that need another policy, API root or extra headers fill in
 * a ServiceRequest and call serviceRequest() themselves. Answers must be set on the fake before
 * the call, and its request log is read afterwards. An unaccepted status surfaces as
 * MobileAuthFailure, while bad text, time-outs, lost connections and bad arguments have error
 * types of their own.
 */
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "auth/service_request.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template <class F> MobileAuthFailure failureOf(F&& call) {
    try {
        call();
    } catch (const MobileAuthFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no MobileAuthFailure";
    return MobileAuthFailure(-1);
}

QString get(const FakeService& service, const QString& path, MobileJsonOptions options = {}) {
    return runTask(mobileJsonRequest(service.origin(), "GET", path, std::nullopt, options));
}

TEST(MobileJsonRequest, TwoHundredAndTwoHundredOneStandForEachOtherOnly) {
    FakeService service;
    struct Case {
        int expected;
        int answered;
        bool success;
    };
    // 200 and 201 are interchangeable in both directions; the other statuses here pass only on an
    // exact match. Being a 2xx is not enough: 202 is refused where 200 is expected.
    const Case cases[] = {
        {200, 200, true},  {200, 201, true},  {201, 200, true},  {201, 201, true},
        {204, 204, true},  {204, 200, false}, {200, 204, false}, {200, 202, false},
        {202, 200, false}, {201, 204, false}, {204, 201, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "expected " << c.expected << ", answered " << c.answered);
        // A 204 has no body in HTTP, so the fake sends none and the expected text is empty too.
        service.on("GET", "/api/v1/status",
                   FakeResponse::text(c.answered, c.answered == 204 ? "" : "ok", "text/plain"));
        MobileJsonOptions options;
        options.expectedStatus = c.expected;
        if (c.success) {
            EXPECT_EQ(get(service, "status", options), c.answered == 204 ? "" : "ok");
        } else {
            const auto failure = failureOf([&] { get(service, "status", options); });
            // The failure carries the status that arrived, not the expected one: 204 expected and
            // 200 answered gives 200.
            EXPECT_EQ(failure.statusCode(), c.answered);
        }
    }
}

TEST(MobileJsonRequest, RedirectIsNotFollowed) {
    FakeService service;
    FakeResponse moved = FakeResponse::json(302, Json::object());
    moved.headers.emplace_back("Location",
                               service.origin().toString().toStdString() + "/elsewhere");
    service.on("GET", "/api/v1/auth/session", moved);
    // The target answers 200, so following the redirect would succeed and failureOf() would report
    // it.
    service.on("GET", "/elsewhere", FakeResponse::json(200, Json::object()));
    const auto failure = failureOf([&] { get(service, "auth/session"); });
    EXPECT_EQ(failure.statusCode(), 302);
    EXPECT_TRUE(service.requestsTo("GET", "/elsewhere").empty());
}

TEST(MobileJsonRequest, BodyOfExactlyTenMebibytesIsReturnedOneMoreIsAFormatError) {
    FakeService service;
    // 10 * 1024 * 1024 = 10485760 bytes. The limit is inclusive: this size is returned, while
    // 10485761 bytes are refused rather than cut short.
    const std::string exact(10'485'760, 'a');
    service.on("GET", "/api/v1/big", FakeResponse::text(200, exact));
    service.on("GET", "/api/v1/bigger", FakeResponse::text(200, exact + "a"));
    EXPECT_EQ(get(service, "big").size(), 10'485'760);
    try {
        const QString text = get(service, "bigger");
        ADD_FAILURE() << "an oversized body was accepted: " << text.size();
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "");
    }
}

TEST(MobileJsonRequest, PolicyValues) {
    const ServicePolicy policy = mobileJsonPolicy(200);
    EXPECT_EQ(policy.http.connectTimeout, 10s);
    EXPECT_EQ(policy.http.overallTimeout, std::optional<std::chrono::milliseconds>(15s));
    EXPECT_FALSE(policy.http.headTimeout);
    EXPECT_EQ(policy.http.maxBodyBytes, std::optional<qint64>(10'485'760));
    EXPECT_FALSE(policy.http.followRedirects);
    EXPECT_EQ(policy.messageRule, ServerMessageRule::MessageFirst);
    EXPECT_FALSE(policy.statusBeforeBody);
    // 204 is listed alone, in line with the table in the first test, where neither 200 nor 201 can
    // stand in for it.
    EXPECT_EQ(mobileJsonPolicy(204).acceptedStatuses, QList<int>{204});
}

// Refused answers as raw text, so the server's key order is what is sent.
TEST(MobileJsonRequest, ServerMessageOfARefusal) {
    FakeService service;
    struct Case {
        const char* body;
        std::optional<QString> message;
    };
    // A message is trimmed and wins over errors wherever it stands in the object. If it is blank
    // or not text, the first entry of the first error field is used, first meaning the server's
    // order, so zeta comes before alpha. Nothing further is searched: an empty list, a blank entry
    // or a number in that place gives no message, even if a later field or entry has text.
    const Case cases[] = {
        {R"({"message":"  Word  "})", "Word"},
        {R"({"message":"   ","errors":{"zeta":["  first of zeta ","second"],"alpha":["alpha"]}})",
         "first of zeta"},
        {R"({"errors":{"zeta":["z"],"alpha":["a"]},"message":"wins"})", "wins"},
        {R"({"message":7,"errors":{"b":["from b"]}})", "from b"},
        {R"({"errors":{"zeta":[],"alpha":["not the first field"]}})", std::nullopt},
        {R"({"errors":{"zeta":["  "]}})", std::nullopt},
        {R"({"errors":{"zeta":[5,"later"]}})", std::nullopt},
        {R"({"errors":{"zeta":"not a list"}})", std::nullopt},
        {R"({"errors":["not","an","object"]})", std::nullopt},
        {"not json", std::nullopt},
        {R"(["message"])", std::nullopt},
        {R"("message")", std::nullopt},
        {"", std::nullopt},
        {R"({"message":"cut)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        service.on("POST", "/api/v1/auth/login",
                   FakeResponse::text(422, c.body, "application/json"));
        // The call expects 200, so the 422 is refused whatever its body holds; an unreadable body
        // costs only the message, not the status.
        const auto failure = failureOf([&] {
            runTask(mobileJsonRequest(service.origin(), "POST", "auth/login", std::nullopt,
                                      {Json::object(), 200, std::nullopt, std::nullopt}));
        });
        EXPECT_EQ(failure.statusCode(), 422);
        EXPECT_EQ(failure.serverMessage(), c.message);
        EXPECT_EQ(failure.text(), c.message.value_or("MobileAuthFailure(422)"));
    }
}

TEST(ServerMessageOf, RulesChooseBetweenMessageAndValidationError) {
    const QString both = R"({"errors":{"name":["Name is taken."]},"message":"Invalid data."})";
    const QString messageAlone = R"({"message":" Gone. "})";
    const QString errorAlone = R"({"errors":{"name":["Name is taken."]}})";
    struct Case {
        ServerMessageRule rule;
        const QString& text;
        std::optional<QString> message;
    };
    // The two "first" rules fall back to the other source when their own is absent, while
    // MessageOnly never turns to errors. The string both puts errors ahead of message, so the
    // results come from the rule and not from key order.
    const Case cases[] = {
        {ServerMessageRule::MessageFirst, both, "Invalid data."},
        {ServerMessageRule::MessageFirst, errorAlone, "Name is taken."},
        {ServerMessageRule::ValidationErrorFirst, both, "Name is taken."},
        {ServerMessageRule::ValidationErrorFirst, messageAlone, "Gone."},
        {ServerMessageRule::MessageOnly, both, "Invalid data."},
        {ServerMessageRule::MessageOnly, errorAlone, std::nullopt},
        {ServerMessageRule::None, both, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        EXPECT_EQ(serverMessageOf(c.text, c.rule), c.message);
    }
}

TEST(MobileAuthFailureText, MessageElseStatus) {
    EXPECT_EQ(MobileAuthFailure(500).text(), "MobileAuthFailure(500)");
    EXPECT_EQ(MobileAuthFailure(401, QString("Session expired.")).text(), "Session expired.");
    EXPECT_EQ(QString::fromUtf8(MobileAuthFailure(404).what()), "MobileAuthFailure(404)");
    EXPECT_EQ(MobileAuthFailure(409, QString("x")).statusCode(), 409);
}

TEST(MobileJsonRequest, NonUtf8BodyIsAFormatErrorAlsoWhenRefused) {
    FakeService service;
    // Each breaks UTF-8 in its own way: bytes that never occur in it, a three-byte character cut
    // after two, an overlong form and an encoded surrogate.
    const char* bodies[] = {"\xff\xfe", "ok \xe2\x82", "\xc0\x80", "\xed\xa0\x80"};
    // 422 is included because this policy does not settle the status before the body; the
    // FormatError then takes the place of the MobileAuthFailure.
    for (int status : {200, 422}) {
        for (const char* body : bodies) {
            SCOPED_TRACE(testing::Message() << status << " " << testing::PrintToString(body));
            service.on("GET", "/api/v1/text", FakeResponse::text(status, body));
            EXPECT_THROW(get(service, "text"), FormatError);
        }
    }
    service.on("GET", "/api/v1/text", FakeResponse::text(200, "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"));
    EXPECT_EQ(get(service, "text"), QString::fromUtf8("سلام"));
}

TEST(ServiceRequest, StalledServerEndsInATimeOut) {
    FakeService service;
    FakeResponse stalled;
    stalled.stall = true;
    service.on("GET", "/api/v1/slow", stalled);
    ServicePolicy policy = mobileJsonPolicy(200);
    // Shortened from 15 s to keep the test quick, and kept well under the 5 s given to runTask()
    // so that the request's own limit ends it.
    policy.http.overallTimeout = 300ms;
    ServiceRequest request;
    request.origin = service.origin();
    request.path = "slow";
    try {
        runTask(serviceRequest(request, policy), 5s);
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError& error) {
        EXPECT_EQ(error.message(), "Request timed out.");
    }
}

TEST(MobileJsonRequest, RefusedConnectionIsASocketErrorWithoutTheQuery) {
    FakeService service;
    // Taken before stop(), so that the address is a real one on which the fake no longer listens.
    const QUrl origin = service.origin();
    service.stop();
    try {
        runTask(mobileJsonRequest(origin, "GET", "attendance/device?secret=0123abcd", "tok"));
        ADD_FAILURE() << "no failure";
    } catch (const SocketError& error) {
        // The query holds a secret, and an error text may be shown or logged, so neither the
        // parameter's name nor its value may appear.
        EXPECT_FALSE(error.message().contains("0123abcd")) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains("secret"));
    }
}

TEST(MobileJsonRequest, SendsAcceptBearerAndJsonBody) {
    FakeService service;
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, {{"ok", true}}));
    service.on("GET", "/api/v1/auth/session", FakeResponse::json(200, {{"ok", true}}));
    Json body = Json::object();
    // zeta goes in before alpha and 12.0 is a floating-point value: the exact body below proves
    // that keys are not sorted and that the number keeps its ".0".
    body["zeta"] = "ع";
    body["alpha"] = 12.0;
    runTask(mobileJsonRequest(service.origin(), "POST", "auth/login", "t0k3n",
                              {body, 200, std::nullopt, std::nullopt}));
    runTask(mobileJsonRequest(service.origin(), "GET", "auth/session", std::nullopt));

    const auto posted = service.requestsTo("POST", "/api/v1/auth/login");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].header("accept"), "application/json");
    EXPECT_EQ(posted[0].header("authorization"), "Bearer t0k3n");
    EXPECT_EQ(posted[0].header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(posted[0].body, "{\"zeta\":\"ع\",\"alpha\":12.0}");

    const auto fetched = service.requestsTo("GET", "/api/v1/auth/session");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].header("accept"), "application/json");
    EXPECT_EQ(fetched[0].headers.count("authorization"), 0u);
    EXPECT_EQ(fetched[0].headers.count("content-type"), 0u);
    EXPECT_EQ(fetched[0].body, "");
}

TEST(MobileJsonRequest, PathQueryIsSentUnchangedAndATrailingSlashChangesNothing) {
    FakeService service;
    service.on("GET", "/api/v1/attendance/device", FakeResponse::json(200, Json::object()));
    const QUrl withSlash(service.origin().toString() + "/");
    for (const QUrl& origin : {service.origin(), withSlash}) {
        // %2B and + can mean different things in a query, so neither may be decoded or encoded
        // again on the way.
        runTask(mobileJsonRequest(origin, "GET", "attendance/device?secret=ab%2Bcd&x=1+2", "t"));
    }
    const auto seen = service.requestsTo("GET", "/api/v1/attendance/device");
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen)
        EXPECT_EQ(request.query, "secret=ab%2Bcd&x=1+2");
}

TEST(ServiceUrl, ResolvesBelowTheApiRoot) {
    struct Case {
        const char* origin;
        const char* path;
        const char* url;
    };
    // Only scheme, host and port of the origin are kept: in the last case /old/path, ?q=1 and #f
    // are dropped, while the query given with the path survives, including its second equals sign.
    const Case cases[] = {
        {"https://shop.example.com", "auth/login", "https://shop.example.com/api/v1/auth/login"},
        {"https://shop.example.com/", "auth/login", "https://shop.example.com/api/v1/auth/login"},
        {"http://192.168.1.20:8000", "attendance/stations/5/offline-key?force=1",
         "http://192.168.1.20:8000/api/v1/attendance/stations/5/offline-key?force=1"},
        {"https://shop.example.com/old/path?q=1#f", "x?secret=a=b",
         "https://shop.example.com/api/v1/x?secret=a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(serviceUrl(QUrl(c.origin), "/api/v1/", c.path).toString(QUrl::FullyEncoded),
                  QString(c.url));
    }
}

TEST(MobileJsonRequest, UploadIsSentByteForByteWithItsType) {
    FakeService service;
    service.on("PUT", "/api/v1/admin/releases/windows", FakeResponse::json(201, Json::object()));
    QByteArray bytes;
    // 768 bytes, each value from 0 to 255 three times. Zero bytes, line breaks and sequences that
    // aren't valid UTF-8 would expose any treatment as text.
    for (int i = 0; i < 256 * 3; ++i)
        bytes.append(static_cast<char>(i % 256));
    MobileJsonOptions options;
    // Set together with upload to show that upload wins and this JSON is not sent.
    options.data = Json{{"ignored", true}};
    options.upload = bytes;
    options.uploadType = "application/vnd.microsoft.portable-executable";
    options.expectedStatus = 201;
    runTask(mobileJsonRequest(service.origin(), "PUT", "admin/releases/windows", "t", options));
    const auto seen = service.requestsTo("PUT", "/api/v1/admin/releases/windows");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("content-type"), "application/vnd.microsoft.portable-executable");
    EXPECT_EQ(seen[0].header("content-length"), std::to_string(bytes.size()));
    EXPECT_EQ(seen[0].body, bytes.toStdString());
}

TEST(MobileJsonRequest, BadArgumentsFailBeforeAnythingIsSent) {
    FakeService service;
    service.on("POST", "/api/v1/upload", FakeResponse::json(200, Json::object()));
    // An upload without uploadType leaves the content type unknown, which is refused as an
    // ArgumentError.
    MobileJsonOptions untyped;
    untyped.upload = QByteArray("data");
    EXPECT_THROW(runTask(mobileJsonRequest(service.origin(), "POST", "upload", "t", untyped)),
                 ArgumentError);
    // A token (it comes from the server) must not smuggle in headers of its own.
    EXPECT_THROW(
        runTask(mobileJsonRequest(service.origin(), "POST", "upload", QString("t\r\nx-admin: 1"))),
        ArgumentError);
    // Covers both calls above: the arguments are checked before a connection carries anything.
    EXPECT_TRUE(service.requests().empty());
}

TEST(ServiceRequest, StatusBeforeBodyReadsNoBodyOfARefusal) {
    FakeService service;
    service.on("GET", "/api/v1/employee/overview",
               FakeResponse::json(403, {{"message", "Not allowed."}}));
    ServicePolicy policy = mobileJsonPolicy(200);
    // With this set the status alone decides a refusal, so the "Not allowed." in the body never
    // reaches the failure, although MessageFirst would otherwise pick it up.
    policy.statusBeforeBody = true;
    ServiceRequest request;
    request.origin = service.origin();
    request.path = "employee/overview";
    const auto failure = failureOf([&] { runTask(serviceRequest(request, policy)); });
    EXPECT_EQ(failure.statusCode(), 403);
    EXPECT_FALSE(failure.serverMessage());

    // The same request and policy still deliver the body once the status is accepted.
    service.on("GET", "/api/v1/employee/overview", FakeResponse::json(200, {{"a", 1}}));
    EXPECT_EQ(runTask(serviceRequest(request, policy)).text, "{\"a\":1}");
}

TEST(ServiceRequest, OtherApiRootAndExtraHeaders) {
    FakeService service;
    service.on("GET", "/releases/feed.json", FakeResponse::json(200, Json::object()));
    ServiceRequest request;
    request.origin = service.origin();
    // Takes the place of /api/v1/, so the path resolves to /releases/feed.json.
    request.apiRoot = "/releases/";
    request.path = "feed.json";
    request.extraHeaders = {{"cache-control", "no-cache"}};
    const ServiceResponse response = runTask(serviceRequest(request, mobileJsonPolicy(200)));
    EXPECT_EQ(response.status, 200);
    const auto seen = service.requestsTo("GET", "/releases/feed.json");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("cache-control"), "no-cache");
}

} // namespace
