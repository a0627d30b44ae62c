// The sign-in and token-only attendance calls against the loopback fake service.
#include "auth/mobile_auth_api.h"
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// A fresh fixture is built for each test, so answers and recorded requests don't carry over.
// service must stay declared above api, because api's initializer calls service.origin().
class MobileAuthApiTest : public ::testing::Test {
protected:
    FakeService service;
    MobileAuthApi api{service.origin()};
    MobileSession session()
    {
        MobileSession s;
        s.token = "tok";
        s.name = "N";
        return s;
    }
};

} // namespace

TEST_F(MobileAuthApiTest, SignInBindsTheSessionToTheAnswersOrigin)
{
    struct Case {
        const char* origin; // JSON value of "origin", or nullptr for none
        const char* expected; // the session's origin, "" for the client's, nullptr for a failure
    };
    // Without a usable text value the session falls back to the client's own origin. A text value
    // comes back without its trailing slash and with a lower-case host. Plain http passes for the
    // private address but not for shop.example.
    const Case cases[] = {
        {nullptr, ""},
        {"null", ""},
        {"17", ""},
        {R"("http://192.168.1.20:8000/")", "http://192.168.1.20:8000"},
        {R"("https://Shop.Example")", "https://shop.example"},
        {R"("http://shop.example")", nullptr},
        {R"("ftp://shop.example")", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin ? c.origin : "(absent)");
        // The outer object is left open so that origin can be spliced in as raw JSON, which lets a
        // case send a bare null or number: "17" gives
        // {"token":"t","user":{"name":"N"},"origin":17}.
        std::string body = R"({"token":"t","user":{"name":"N"})";
        if (c.origin)
            body += std::string(R"(,"origin":)") + c.origin;
        body += "}";
        service.on("POST", "/api/v1/auth/login", FakeResponse::text(200, body, "application/json"));
        if (!c.expected) {
            try {
                runTask(api.signIn("", "e", "p"));
                ADD_FAILURE() << "accepted";
            } catch (const ArgumentError& error) {
                EXPECT_EQ(error.message(), "A secure store origin is required.");
            }
            continue;
        }
        const MobileSession s = runTask(api.signIn("", "e", "p"));
        ASSERT_TRUE(s.origin);
        // An empty expected string starts with its terminating zero, so the condition is false and
        // the client's origin is compared instead.
        EXPECT_EQ(*s.origin, *c.expected ? QUrl(c.expected) : service.origin());
    }
}

TEST_F(MobileAuthApiTest, PlatformStoresKeepsWellFormedEntriesInOrder)
{
    // The entry with a text id and the bare 5 are dropped without failing the call. Ids 2 and 1
    // remain in the server's order, not sorted by id.
    service.on("GET", "/api/v1/auth/stores",
               FakeResponse::text(200, R"({"stores":[{"id":2,"name":"B"},{"id":"3","name":"x"},{"id":1,"name":"A"},5]})"));
    const auto stores = runTask(api.platformStores("tok"));
    ASSERT_EQ(stores.size(), 2);
    EXPECT_EQ(stores[0].id, 2);
    EXPECT_EQ(stores[1].name, "A");
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer tok");

    service.on("GET", "/api/v1/auth/stores", FakeResponse::text(200, R"({"stores":[]})"));
    EXPECT_TRUE(runTask(api.platformStores("tok")).isEmpty());
    // An empty list is a valid answer, but a missing list, one of the wrong type or a bare array
    // at the top is not, so a broken reply can't pass for an administrator without stores.
    for (const char* bad : {R"({})", R"({"stores":{}})", R"([])"}) {
        service.on("GET", "/api/v1/auth/stores", FakeResponse::text(200, bad));
        try {
            runTask(api.platformStores("tok"));
            ADD_FAILURE() << bad;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid platform stores response.");
        }
    }
}

TEST_F(MobileAuthApiTest, StationCallsNeverRaiseWhereTheyMustNot)
{
    service.on("GET", "/api/v1/attendance/stations",
               FakeResponse::text(200, R"({"stations":[{"id":1},{"id":2}]})"));
    EXPECT_EQ(runTask(api.fetchApprovedStations(session())).size(), 2);
    // A server error, an object without stations and text that isn't JSON all end as an empty
    // list, so a caller can't tell them from having no stations.
    for (const FakeResponse& r : {FakeResponse::text(500, "{}"), FakeResponse::text(200, "{}"),
                                  FakeResponse::text(200, "nope")}) {
        service.on("GET", "/api/v1/attendance/stations", r);
        EXPECT_TRUE(runTask(api.fetchApprovedStations(session())).isEmpty());
    }

    const std::string secret(64, 'f');
    service.on("GET", "/api/v1/attendance/device", FakeResponse::text(200, R"({"status":"approved"})"));
    const auto status = runTask(api.fetchDeviceStatus(QString::fromStdString(secret), "tok"));
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["status"], "approved");
    EXPECT_EQ(service.requests().back().query, "secret=" + secret);
    // Both a refusal and a JSON array where an object is expected give an empty optional instead
    // of an exception.
    for (const FakeResponse& r : {FakeResponse::text(404, "{}"), FakeResponse::text(200, "[1]")}) {
        service.on("GET", "/api/v1/attendance/device", r);
        EXPECT_FALSE(runTask(api.fetchDeviceStatus(QString::fromStdString(secret), "tok")));
    }
}

TEST_F(MobileAuthApiTest, ProvisionStationKeyChecksTheIdBeforeSending)
{
    // 0 and -1 lie below the accepted ids, and 4294967296 is one above 4294967295, the largest
    // unsigned 32-bit value, which is accepted further down.
    for (qint64 bad : {0LL, -1LL, 4294967296LL})
        EXPECT_THROW(runTask(api.provisionStationKey(bad, session())), RangeError);
    // Must stay before the valid call, since it relies on nothing having reached the service yet.
    EXPECT_TRUE(service.requests().empty());

    service.on("POST", "/api/v1/attendance/stations/4294967295/offline-key",
               FakeResponse::text(201, R"({"key_id":3})"));
    const Json answer = runTask(api.provisionStationKey(4294967295LL, session()));
    EXPECT_EQ(answer["key_id"], 3);
    EXPECT_EQ(service.requests().back().query, "force=1");
    EXPECT_TRUE(service.requests().back().body.empty());
}

TEST_F(MobileAuthApiTest, DeviceRegistrationAndUnlinkBodies)
{
    service.on("POST", "/api/v1/attendance/device", FakeResponse::text(201, R"({"id":9})"));
    runTask(api.registerAttendanceDevice("Front desk", "s3", session()));
    // Compared as raw text, so the key order counts as well: name, then secret.
    EXPECT_EQ(service.requests().back().body, R"({"name":"Front desk","secret":"s3"})");

    service.on("POST", "/api/v1/attendance/device/unlink-request", FakeResponse::text(200, R"({"ok":true})"));
    EXPECT_EQ(runTask(api.requestDeviceUnlink("lost", session()))["ok"], true);
    EXPECT_EQ(service.requests().back().body, R"({"reason":"lost"})");
    // Replaces the answer above: an array is refused with TypeError even though the status is 200.
    service.on("POST", "/api/v1/attendance/device/unlink-request", FakeResponse::text(200, "[]"));
    EXPECT_THROW(runTask(api.requestDeviceUnlink("lost", session())), TypeError);
}

TEST(MobileAuthApiOrigin, ConstructorRefusesAnInsecureOrigin)
{
    EXPECT_THROW(MobileAuthApi(QUrl("http://shop.example")), ArgumentError);
    EXPECT_EQ(MobileAuthApi(QUrl("https://shop.example/")).origin(), QUrl("https://shop.example"));
}
