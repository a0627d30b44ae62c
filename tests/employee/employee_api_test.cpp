// The store switch call of the employee client against the loopback fake service.
#include "auth/mobile_auth_failure.h"
#include "employee/employee_api.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

TEST(EmployeeApiOrigin, LooserCheckOfItsOwn)
{
    for (const char* ok : {"http://shop.example", "https://shop.example/", "http://1.2.3.4:81"})
        EXPECT_NO_THROW(EmployeeApi{QUrl(ok)}) << ok;
    for (const char* bad : {"ftp://shop.example", "https://", "https://u@shop.example",
                            "https://shop.example/x", "https://shop.example?", "https://shop.example#a",
                            "shop.example"}) {
        try {
            EmployeeApi api{QUrl(bad)};
            ADD_FAILURE() << bad;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), "A store origin is required.");
        }
    }
}

TEST(EmployeeApiSwitchStore, RequestAnswerAndRefusals)
{
    FakeService service;
    const EmployeeApi api(service.origin());
    const std::string path = "/api/v1/employee/switch-store";

    service.on("POST", path, FakeResponse::text(200, R"({"token":"t2","cafe_id":4,"origin":null})"));
    const Json answer = runTask(api.switchStore("tok", 4));
    EXPECT_EQ(answer["cafe_id"], 4);
    const RecordedRequest request = service.requests().back();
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

    for (const char* bad : {"[]", "\"x\"", "not json"}) {
        service.on("POST", path, FakeResponse::text(200, bad));
        try {
            runTask(api.switchStore("tok", 4));
            ADD_FAILURE() << bad;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid switch store response.");
        }
    }

    service.on("POST", path, FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 8, 'x') + "\"}"));
    EXPECT_NO_THROW(runTask(api.switchStore("tok", 4))) << "exactly 262,144 bytes";
    service.on("POST", path, FakeResponse::text(200, "{\"a\":\"" + std::string(262144 - 7, 'x') + "\"}"));
    EXPECT_THROW(runTask(api.switchStore("tok", 4)), FormatError);
}
