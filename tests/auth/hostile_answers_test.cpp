// Answers and refusals past what the client reads, from the loopback fake service: each is
// read as a malformed one and nothing crashes or wraps.
#include "auth/mobile_auth_api.h"
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "shared/errors.h"
#include "shared/json.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

std::string lists(int levels) {
    return std::string(std::size_t(levels), '[') + "0" + std::string(std::size_t(levels), ']');
}

std::string objects(int levels) {
    std::string text;
    for (int n = 0; n < levels; ++n)
        text += R"({"a":)";
    return text + "0" + std::string(std::size_t(levels), '}');
}

// The store list with `inside` as the value of one more member of its one store.
std::string storesWith(const std::string& inside) {
    return R"({"stores":[{"id":4,"name":"Deep","extra":)" + inside + R"(}],"y":0})";
}

} // namespace

TEST(HostileAnswers, NestingPastTheBoundIsAMalformedAnswerOrNoServerMessage) {
    FakeService service;
    const MobileAuthApi api{service.origin()};
    // The store list nests three levels before `extra`'s value.
    const int free = json::kMaxDepth - 3;
    const struct {
        const char* name;
        std::string inside;
        bool reads;
    } cases[] = {
        {"just under the bound", lists(free), true},
        {"one past the bound", lists(free + 1), false},
        {"the crashing depth", lists(60000), false},
        {"objects just under the bound", objects(free), true},
        {"deep objects", objects(100000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = storesWith(c.inside);
        service.on("GET", "/api/v1/auth/stores", FakeResponse::text(200, body, "application/json"));
        try {
            const QList<PlatformStore> stores = runTask(api.platformStores("tok"));
            EXPECT_TRUE(c.reads);
            ASSERT_EQ(stores.size(), 1);
            EXPECT_EQ(stores[0].id, 4);
        } catch (const FormatError& error) {
            EXPECT_FALSE(c.reads);
            EXPECT_EQ(error.message(), "Invalid platform stores response.");
        }

        // The same depth as the body of a refusal (two lists make up for the store list's
        // levels): a server message only when it reads.
        const std::string refusal = R"({"message":"Closed.","extra":[[)" + c.inside + "]]}";
        service.on("POST", "/api/v1/auth/login",
                   FakeResponse::text(422, refusal, "application/json"));
        try {
            runTask(mobileJsonRequest(service.origin(), "POST", "auth/login", std::nullopt,
                                      {Json::object(), 200, std::nullopt, std::nullopt}));
            ADD_FAILURE() << "accepted";
        } catch (const MobileAuthFailure& failure) {
            EXPECT_EQ(failure.statusCode(), 422);
            EXPECT_EQ(failure.serverMessage(),
                      c.reads ? std::optional<QString>("Closed.") : std::nullopt);
            EXPECT_EQ(failure.text(), c.reads ? "Closed." : "MobileAuthFailure(422)");
        }
    }
}

TEST(HostileAnswers, StoreIdsPastTheSignedRangeAreInvalidEntries) {
    FakeService service;
    const MobileAuthApi api{service.origin()};
    service.on("GET", "/api/v1/auth/stores",
               FakeResponse::text(200,
                                  R"({"stores":[{"id":9223372036854775807,"name":"Top"},
                                    {"id":9223372036854775808,"name":"Past"},
                                    {"id":18446744073709551615,"name":"Wraps"},
                                    {"id":-9223372036854775808,"name":"Bottom"}]})",
                                  "application/json"));
    const QList<PlatformStore> stores = runTask(api.platformStores("tok"));
    ASSERT_EQ(stores.size(), 2);
    EXPECT_EQ(stores[0].id, std::numeric_limits<qint64>::max());
    EXPECT_EQ(stores[0].name, "Top");
    EXPECT_EQ(stores[1].id, std::numeric_limits<qint64>::min());
    EXPECT_EQ(stores[1].name, "Bottom");
}

TEST(HostileAnswers, AnAnswerOfManyMembersReads) {
    FakeService service;
    const MobileAuthApi api{service.origin()};
    std::string store = R"({"id":7,"name":"Wide")";
    for (int n = 0; n < 100000; ++n)
        store += ",\"m" + std::to_string(n) + "\":" + std::to_string(n);
    store += R"(,"name":"Last"})";
    service.on("GET", "/api/v1/auth/stores",
               FakeResponse::text(200, R"({"stores":[)" + store + "]}", "application/json"));
    const QList<PlatformStore> stores = runTask(api.platformStores("tok"));
    ASSERT_EQ(stores.size(), 1);
    EXPECT_EQ(stores[0].id, 7);
    // A repeated member keeps its place and takes the last value, as the parser always did.
    EXPECT_EQ(stores[0].name, "Last");
}
