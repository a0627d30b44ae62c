// The store-application client against the loopback fake: paths, bearer tokens and bodies
// of the six calls, what counts as an answer, and the list rules.
#include "auth/mobile_auth_failure.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/store_application_api.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Drives the store-application client against the fixture's fake service and checks both
// directions: the requests it sends and how it reads the answers. The fixture cases register an
// answer per method and path, build a client through api(), run the returned task to its end with
// runTask, then look at the result or at the requests the fake recorded. An answer has to be
// registered before the call it serves. Two plain cases need no service: they check the generator
// of tracking values and the parser of status records alone.
class StoreApplicationApiTest : public OnboardingTest {
protected:
    // Builds a new client on each call, so no client state carries over from one request to the
    // next within a case.
    StoreApplicationApi api() const { return StoreApplicationApi(service.origin()); }
};

} // namespace

TEST(StoreApplicationTracking, SixtyFourLowercaseHexDigitsFreshEachTime) {
    // Anchored at both ends and lowercase only: a value of 63 digits fails, and so does one with
    // an 'A' in it.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> seen;
    for (int i = 0; i < 16; ++i) {
        const QString value = StoreApplicationApi::newTrackingValue();
        EXPECT_TRUE(hex.match(value).hasMatch()) << value.toStdString();
        seen.insert(value);
    }
    // The set drops repeats, so a size of 16 means all 16 values differ; a single repeat would
    // leave 15.
    EXPECT_EQ(seen.size(), 16);
}

TEST(StoreApplicationStatusRecord, ReadsOnlyWhatEachStatusCarries) {
    using State = StoreApplicationStatus::State;
    struct Case {
        const char* json;
        State state;
        std::optional<QString> reason;
        std::optional<QString> storeUrl;
    };
    // The pending row carries both extra keys and must lose them: a reason belongs to rejected, a
    // store URL to activated. A value of the wrong type (reason 5, store_url null) reads as absent
    // while the state stays. An unknown, non-string or missing status gives None instead of an
    // exception.
    const Case cases[] = {
        {R"({"status":"pending","reason":"x","store_url":"a.b"})", State::Pending, {}, {}},
        {R"({"status":"rejected","reason":"Incomplete"})", State::Rejected, "Incomplete", {}},
        {R"({"status":"rejected","reason":5})", State::Rejected, {}, {}},
        {R"({"status":"approved"})", State::Approved, {}, {}},
        {R"({"status":"activated","store_url":"cafe.kavlora.test"})",
         State::Activated,
         {},
         "cafe.kavlora.test"},
        {R"({"status":"activated","store_url":null})", State::Activated, {}, {}},
        {R"({"status":"unknown"})", State::None, {}, {}},
        {R"({"status":1})", State::None, {}, {}},
        {R"({})", State::None, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const StoreApplicationStatus status = StoreApplicationStatus::fromJson(Json::parse(c.json));
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.reason, c.reason);
        EXPECT_EQ(status.storeUrl, c.storeUrl);
    }
}

TEST_F(StoreApplicationApiTest, ApplicantCallsCarryTheTrackingValueAndTheirBodies) {
    // The same 64 characters as the tracking value below, so the header checks show that the value
    // is passed on unchanged after "Bearer ".
    const std::string bearer = "Bearer " + std::string(64, 'a');
    const QString tracking(64, QLatin1Char('a'));
    service.on("POST", "/api/v1/store-applications",
               FakeResponse::json(201, {{"status", "pending"}}));
    service.on("GET", "/api/v1/store-applications/status",
               FakeResponse::json(200, {{"status", "approved"}}));
    service.on("POST", "/api/v1/store-applications/code", FakeResponse::json(200, Json::object()));
    service.on("POST", "/api/v1/store-applications/activate",
               FakeResponse::json(200, {{"status", "activated"}}));

    // The order of this list matters: the submit body is compared as text further down, with name,
    // email, kind and consent in this sequence.
    const TextFields application{
        {"name", "Sara"}, {"email", "s@x.test"}, {"kind", "cafe"}, {"consent", "yes"}};
    EXPECT_EQ(runTask(api().submit(tracking, application))["status"], "pending");
    // status() gives an optional, hence the extra dereference; the empty state is how it reports
    // that there is no application.
    EXPECT_EQ((*runTask(api().status(tracking)))["status"], "approved");
    runTask(api().sendCode(tracking));
    const TextFields activation{
        {"code", "123456"}, {"password", "p"}, {"password_confirmation", "p"}};
    EXPECT_EQ(runTask(api().activate(tracking, activation))["status"], "activated");

    const auto submit = service.requestsTo("POST", "/api/v1/store-applications");
    ASSERT_EQ(submit.size(), 1u);
    EXPECT_EQ(submit[0].header("authorization"), bearer);
    EXPECT_EQ(submit[0].header("accept"), "application/json");
    EXPECT_EQ(submit[0].body,
              R"({"name":"Sara","email":"s@x.test","kind":"cafe","consent":"yes"})");
    const auto status = service.requestsTo("GET", "/api/v1/store-applications/status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].header("authorization"), bearer);
    EXPECT_EQ(status[0].body, "");
    const auto code = service.requestsTo("POST", "/api/v1/store-applications/code");
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].header("authorization"), bearer);
    // No body, but a length: the server must not wait for one.
    EXPECT_EQ(code[0].header("content-length"), "0");
    const auto activate = service.requestsTo("POST", "/api/v1/store-applications/activate");
    ASSERT_EQ(activate.size(), 1u);
    // Compared as parsed JSON, so spacing in the body does not count, unlike in the text
    // comparison for submit.
    EXPECT_EQ(activate[0].json(),
              Json::parse(R"({"code":"123456","password":"p","password_confirmation":"p"})"));
}

TEST_F(StoreApplicationApiTest, StatusNotFoundIsNoApplicationOtherRefusalsPassThrough) {
    // Served in order: the first status call gets the 404 and must return an empty optional, the
    // second gets the 403 and must throw with the server's code and message.
    service.onSequence("GET", "/api/v1/store-applications/status",
                       {FakeResponse::json(404, {{"message", "No application."}}),
                        FakeResponse::json(403, {{"message", "Not yours."}})});
    EXPECT_FALSE(runTask(api().status("t")).has_value());
    try {
        runTask(api().status("t"));
        // Reached only when nothing was thrown; without it a 403 read as an answer would let the
        // case pass.
        FAIL() << "a 403 was taken as an answer";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 403);
        EXPECT_EQ(failure.serverMessage(), "Not yours.");
    }
}

TEST_F(StoreApplicationApiTest, AnswersThatAreNoObjectFail) {
    // All four come with status 200, so the body alone has to cause the failure: an array, a bare
    // string, an empty text and broken JSON. sendCode must notice this even though the case uses
    // nothing from its answer.
    const FakeResponse answers[] = {
        FakeResponse::json(200, Json::array()),
        FakeResponse::json(200, "pending"),
        FakeResponse::text(200, "", "application/json"),
        FakeResponse::text(200, "{not json", "application/json"),
    };
    for (const FakeResponse& answer : answers) {
        SCOPED_TRACE(answer.body);
        service.on("POST", "/api/v1/store-applications/code", answer);
        EXPECT_THROW(runTask(api().sendCode("t")), FormatError);
    }
}

TEST_F(StoreApplicationApiTest, ListTakesAllEntriesOrNone) {
    struct Case {
        const char* body;
        int count; // -1: the load fails
    };
    // One stray string spoils the whole list, so {"id":1} beside it is not returned as a list of
    // 1. An object under items, or no items at all, fails as well. The entries themselves only
    // need to be objects: the id "x" is accepted here.
    const Case cases[] = {
        {R"({"items":[{"id":1},{"id":"x","name":"kept as it came"}]})", 2},
        {R"({"items":[]})", 0},
        {R"({"items":[{"id":1},"stray"]})", -1},
        {R"({"items":{"id":1}})", -1},
        {R"({})", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each round registers its own answer for the same path, and that latest answer is the one
        // the round's load has to get.
        service.on("GET", "/api/v1/admin/store-applications",
                   FakeResponse::json(200, Json::parse(c.body)));
        if (c.count < 0) {
            EXPECT_THROW(runTask(api().list("admin-token")), FormatError);
            continue;
        }
        EXPECT_EQ(runTask(api().list("admin-token")).size(), c.count);
    }
    // back() is the request of the last round, whose load failed: the token was sent although the
    // answer was then refused.
    EXPECT_EQ(service.requestsTo("GET", "/api/v1/admin/store-applications")
                  .back()
                  .header("authorization"),
              "Bearer admin-token");
}

TEST_F(StoreApplicationApiTest, DecisionIsPostedToTheApplicationsId) {
    service.on("POST", "/api/v1/admin/store-applications/17",
               FakeResponse::json(200, {{"ok", true}}));
    // Without a reason the key is left out of the body rather than sent as null; the exact text
    // checked below shows it.
    runTask(api().decide(17, "admin-token", "approved", std::nullopt));
    runTask(api().decide(17, "admin-token", "rejected", QStringLiteral("Duplicate")));
    const auto sent = service.requestsTo("POST", "/api/v1/admin/store-applications/17");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"decision":"approved"})");
    EXPECT_EQ(sent[1].body, R"({"decision":"rejected","reason":"Duplicate"})");
    EXPECT_EQ(sent[1].header("authorization"), "Bearer admin-token");
}
