// The station client against the loopback fake service: the live punch, the kiosk's station
// status and its registration.
#include "attendance/station/mobile_station_api.h"
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// The fake service is keyed on method and path alone. The status query string stays out of this
// constant because the tests find a request by path first and then compare its query separately.
const char* kStatusPath = "/api/v1/attendance/station/status";
const char* kPunchPath = "/api/v1/attendance/punch";
const char* kRegisterPath = "/api/v1/attendance/station/register";

// 2025-03-01T05:15:02Z plus the given microseconds.
UtcInstant morning(qint64 micros) {
    // sys_days is midnight UTC, so the instant does not move with the TZ the fixture sets. For
    // example, morning(123'456) is 05:15:02.123456Z, and adding 17 h 30 min to morning(0) gives
    // 22:45:02Z on the same UTC day.
    return UtcInstant(sys_days(year{2025} / March / 1) + hours(5) + minutes(15) + seconds(2) +
                      microseconds(micros));
}

// GoogleTest builds a new fixture object for each test, so answers and recorded requests do not
// leak from one test into the next. Only the TZ change is shared by the whole suite, which is why
// it sits in static functions and static members.
class MobileStationApiTest : public ::testing::Test {
protected:
    // Every case runs in a zone three hours ahead of UTC, whatever the machine is set to.
    static void SetUpTestSuite() {
        // Both reads must come before qputenv below overwrites the variable. qgetenv gives an
        // empty array for an unset TZ as well as for an empty one, so hadTz is kept to tell the
        // two apart when restoring.
        savedTz = qgetenv("TZ");
        hadTz = qEnvironmentVariableIsSet("TZ");
        // POSIX writes the offset as what to add to local time to get UTC, so -3 means three hours
        // ahead: 05:15:02Z is 08:15:02 local. The rule names no summer time, so the offset is the
        // same on every date.
        qputenv("TZ", "<+03>-3");
        tzset();
    }
    static void TearDownTestSuite() {
        if (hadTz)
            qputenv("TZ", savedTz);
        else
            qunsetenv("TZ");
        // The C library keeps its own parsed copy of TZ, so changing the variable is not enough;
        // without this call later suites in the same process could still see the +03 zone.
        tzset();
    }

    // The token comes back in the tests as the header "Bearer kiosk-token"; changing it here means
    // changing those expectations too.
    static MobileSession session() {
        MobileSession s;
        s.token = QStringLiteral("kiosk-token");
        s.name = QStringLiteral("Kiosk");
        return s;
    }

    // Some tests call this many times on one service, so it relies on a later on() for the same
    // method and path taking the place of the earlier answer. The body is sent as raw text, which
    // lets a test serve invalid JSON.
    StationStatusResult statusFor(const std::string& body) {
        service.on("GET", kStatusPath, FakeResponse::text(200, body, "application/json"));
        return runTask(api.getStatus(std::nullopt));
    }

    static inline QByteArray savedTz;
    static inline bool hadTz = false;

    // Members are built in declaration order and api needs service.origin(), so service must stay
    // above it. Destruction runs the other way, and the client goes before the service it points
    // at.
    FakeService service;
    MobileStationApi api{service.origin(), session()};
};

TEST_F(MobileStationApiTest, StatusQueryCarriesTheEncodedSecretOnlyWhenGiven) {
    struct Case {
        std::optional<QString> secret;
        std::string query;
    };
    // No secret and a null string both give an empty query, not "secret=". A space becomes "+", so
    // a real plus has to become %2B, and "&" becomes %26 or it would start a second parameter.
    // Letters, digits and -._~ stay as they are, while é is escaped as its two UTF-8 bytes, C3 and
    // A9.
    const Case cases[] = {
        {std::nullopt, ""},
        {QString(), ""},
        {QStringLiteral("a b&c"), "secret=a+b%26c"},
        {QStringLiteral("Az09-._~"), "secret=Az09-._~"},
        {QStringLiteral("é/+=?#%"), "secret=%C3%A9%2F%2B%3D%3F%23%25"},
    };
    service.on("GET", kStatusPath, FakeResponse::json(200, Json::object()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Requests pile up across the loop; clearing them makes the count of one below speak for
        // this case alone.
        service.clearRequests();
        runTask(api.getStatus(c.secret));
        const auto requests = service.requestsTo("GET", kStatusPath);
        // This has to be an ASSERT, since the lines after it index requests[0].
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query, c.query);
        EXPECT_EQ(requests[0].header("authorization"), "Bearer kiosk-token");
        EXPECT_EQ(requests[0].header("accept"), "application/json");
    }
}

TEST_F(MobileStationApiTest, StatusAnswerIsReadByItsRules) {
    const StationStatusResult empty = statusFor("{}");
    EXPECT_FALSE(empty.hasStation);
    EXPECT_FALSE(empty.station);
    EXPECT_TRUE(empty.branches.isEmpty());

    // Only the JSON literal true counts as having a station. Other types read as false here
    // instead of raising, unlike the station and branch fields checked in the next test.
    for (const char* notTrue : {R"("true")", "1", "null", "false"}) {
        SCOPED_TRACE(notTrue);
        EXPECT_FALSE(statusFor(std::string(R"({"has_station":)") + notTrue + "}").hasStation);
    }

    const StationStatusResult full = statusFor(
        R"({"has_station":true,"qr_enabled":"anything","station":{"id":7,"name":"Front",)"
        R"("branch_name":"Downtown","branch_id":3,"is_approved":true,"approved_at":"2025-01-01",)"
        R"("pair_code":"K7Q2","pair_expired":1,"pair_expires_at":null},)"
        R"("branches":[{"id":4},{"id":5,"name":"Mall"}]})");
    EXPECT_TRUE(full.hasStation);
    ASSERT_TRUE(full.station);
    // pair_expired was sent as 1 and comes back false, by the same literal-true rule as
    // has_station. The odd qr_enabled value and the null pair_expires_at do not make the answer
    // unreadable.
    EXPECT_EQ(*full.station, (StationInfo{7, "Front", QStringLiteral("Downtown"), true,
                                          QStringLiteral("K7Q2"), false}));
    EXPECT_EQ(full.branches, (QList<BranchOption>{{4, ""}, {5, "Mall"}}));

    // An empty station object is still a station, with every field at its default, whereas a null
    // or absent one gives no station. Null branches read as an empty list.
    const StationStatusResult bare = statusFor(R"({"station":{},"branches":null})");
    ASSERT_TRUE(bare.station);
    EXPECT_EQ(*bare.station, StationInfo{});
    EXPECT_TRUE(bare.branches.isEmpty());
    EXPECT_FALSE(statusFor(R"({"station":null})").station);
}

TEST_F(MobileStationApiTest, StatusAnswerWithAWrongTypeIsUnreadable) {
    // Ids must be written as integers: 7.0 and 1e2 are refused although their values are whole,
    // and 18446744073709551615 (2^64 - 1) is beyond a signed 64-bit integer. A wrong type in one
    // nested field or one branch fails the whole answer; nothing is skipped or defaulted.
    const char* typeErrors[] = {
        R"({"station":{"id":7.0}})",
        R"({"station":{"id":"7"}})",
        R"({"station":{"id":1e2}})",
        R"({"station":{"id":18446744073709551615}})",
        R"({"station":{"name":5}})",
        R"({"station":{"branch_name":false}})",
        R"({"station":{"pair_code":12}})",
        R"({"station":{"branch_id":"3"}})",
        R"({"station":{"approved_at":1}})",
        R"({"station":{"pair_expires_at":{}}})",
        R"({"station":[]})",
        R"({"station":"front"})",
        R"({"branches":{}})",
        R"({"branches":[5]})",
        R"({"branches":[{"id":4.5}]})",
        R"({"branches":[{"name":1}]})",
        R"([])",
        R"("status")",
    };
    for (const char* body : typeErrors) {
        SCOPED_TRACE(body);
        EXPECT_THROW(statusFor(body), TypeError);
    }
    // Text that does not parse at all raises a different error from JSON that parses into the
    // wrong shape.
    EXPECT_THROW(statusFor("not json"), FormatError);
}

TEST_F(MobileStationApiTest, PunchSendsUtcAndLocalTimesWithMicrosecondsOnlyWhenSet) {
    struct Case {
        UtcInstant at;
        const char* occurredAt;
        const char* clientTime;
    };
    // The fraction has three digits when the microseconds are a whole number of milliseconds, zero
    // included, and six otherwise: 123'000 gives .123, while 1 gives .000001. The UTC form ends in
    // Z; the local form is three hours later and carries no offset.
    const Case cases[] = {
        {morning(123'456), "2025-03-01T05:15:02.123456Z", "2025-03-01T08:15:02.123456"},
        {morning(123'000), "2025-03-01T05:15:02.123Z", "2025-03-01T08:15:02.123"},
        {morning(0), "2025-03-01T05:15:02.000Z", "2025-03-01T08:15:02.000"},
        {morning(1), "2025-03-01T05:15:02.000001Z", "2025-03-01T08:15:02.000001"},
        // The local day is already the next one.
        {morning(0) + hours(17) + minutes(30), "2025-03-01T22:45:02.000Z",
         "2025-03-02T01:45:02.000"},
    };
    service.on("POST", kPunchPath,
               FakeResponse::json(200, Json{{"message", "ok"}, {"unscheduled", true}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occurredAt);
        service.clearRequests();
        const Json answer =
            runTask(api.punchToken(QStringLiteral("0123456789abcdef01234567"),
                                   QStringLiteral("out"), c.at, 24.5678901, 46.7123456, 15.0));
        EXPECT_EQ(answer, (Json{{"message", "ok"}, {"unscheduled", true}}));
        const auto requests = service.requestsTo("POST", kPunchPath);
        ASSERT_EQ(requests.size(), 1u);
        // The body is compared as text, so key order and number formatting count: accuracy stays
        // 15.0, not 15. The "extra" flag is sent as false although the call does not pass it.
        EXPECT_EQ(
            requests[0].body,
            std::string(R"({"token":"0123456789abcdef01234567","action":"out","extra":false,)") +
                R"("occurred_at":")" + c.occurredAt + R"(","client_time":")" + c.clientTime +
                R"(","latitude":24.5678901,"longitude":46.7123456,"accuracy":15.0})");
        EXPECT_EQ(requests[0].header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(requests[0].header("authorization"), "Bearer kiosk-token");
    }
}

TEST_F(MobileStationApiTest, RegistrationPostsBranchAndName) {
    service.on("POST", kRegisterPath, FakeResponse::json(201, Json{{"secret", "s-1"}}));
    const Json answer = runTask(api.registerStation(9, QStringLiteral("بوابة 1")));
    EXPECT_EQ(answer, (Json{{"secret", "s-1"}}));
    const auto requests = service.requestsTo("POST", kRegisterPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"branch_id":9,"name":"بوابة 1"})");
}

TEST_F(MobileStationApiTest, AnswersThatAreNotObjectsFailAfterTheServerAccepted) {
    struct Case {
        const char* body;
        bool isJson;
    };
    // "null" is valid JSON and so falls under TypeError like the array and the string; only
    // "<html>" fails to parse, even though it is served as application/json.
    const Case cases[] = {{"[1]", true}, {R"("done")", true}, {"null", true}, {"<html>", false}};
    const MobileStationApi& client = api;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        service.clearRequests();
        service.on("POST", kPunchPath, FakeResponse::text(200, c.body, "application/json"));
        service.on("POST", kRegisterPath, FakeResponse::text(200, c.body, "application/json"));
        auto punch = [&] { runTask(client.punchToken("t", "in", morning(0), 1.0, 2.0, 3.0)); };
        auto enrol = [&] { runTask(client.registerStation(1, "n")); };
        if (c.isJson) {
            EXPECT_THROW(punch(), TypeError);
            EXPECT_THROW(enrol(), TypeError);
        } else {
            EXPECT_THROW(punch(), FormatError);
            EXPECT_THROW(enrol(), FormatError);
        }
        // One request for each call shows that the error came after the request was delivered, and
        // that an unreadable answer does not make the client send the punch or registration again.
        EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 1u);
        EXPECT_EQ(service.requestsTo("POST", kRegisterPath).size(), 1u);
    }
}

TEST_F(MobileStationApiTest, RefusalsCarryTheServersMessage) {
    service.on("POST", kPunchPath,
               FakeResponse::json(422, Json{{"message", "Station token expired."}}));
    try {
        runTask(api.punchToken("t", "in", morning(0), 1.0, 2.0, 3.0));
        // Without this line a call that returned normally would skip the catch block and the test
        // would pass having checked nothing.
        ADD_FAILURE() << "accepted";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 422);
        EXPECT_EQ(failure.serverMessage(), QStringLiteral("Station token expired."));
    }
    // 201 stands for 200.
    service.on("GET", kStatusPath, FakeResponse::json(201, Json{{"has_station", true}}));
    EXPECT_TRUE(runTask(api.getStatus(std::nullopt)).hasStation);
}

// The kiosk secret is in the query; no failure text may show it.
TEST_F(MobileStationApiTest, FailureTextsNeverCarryTheSecret) {
    const QString secret = QStringLiteral("kiosk-secret-4711");
    // Returns the text of whatever std::exception the call raises. The fixed "(no failure)" result
    // keeps an unexpected success from looking like a text without the secret.
    auto failureOf = [&]() -> QString {
        try {
            runTask(api.getStatus(secret));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(no failure)");
    };

    // The server's own body repeats the secret here, so matching the whole text proves the body is
    // left out.
    service.on("GET", kStatusPath, FakeResponse::text(500, "secret=kiosk-secret-4711"));
    const QString refused = failureOf();
    EXPECT_EQ(refused, "MobileAuthFailure(500)");

    service.on("GET", kStatusPath,
               FakeResponse{302, "", "text/plain", {{"Location", "/elsewhere?secret=x"}}});
    // The redirect is reported as a failure with its status and is not followed; its Location
    // value stays out of the text too.
    EXPECT_EQ(failureOf(), "MobileAuthFailure(302)");

    // Stopping the service has to come last, because the earlier steps need its answers. The
    // connection error may name the path, but a "?" would mean that the query had come along.
    service.stop();
    const QString unreachable = failureOf();
    EXPECT_NE(unreachable, "(no failure)");
    EXPECT_FALSE(unreachable.contains(secret)) << unreachable.toStdString();
    EXPECT_FALSE(unreachable.contains(QLatin1Char('?'))) << unreachable.toStdString();
    EXPECT_TRUE(unreachable.contains(QLatin1String("/api/v1/attendance/station/status")))
        << unreachable.toStdString();
}

} // namespace
