// One employee's detail as the staff service sends it, and the detail calls of the client.
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "staff/staff_api.h"
#include "staff/staff_detail_models.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// Parses JSON texts into StaffDetailData and checks what is filled in, converted or refused, then
// runs the client calls that return such a detail. The record tests go through detailOf and need
// no service; the last test uses a fake service, like the other tests of the client. The rule
// behind the record tests is that a missing field takes a default while a field of the wrong type
// throws TypeError. The texts have to be well-formed JSON, so that a throw comes from fromJson and
// not from the parser.
StaffDetailData detailOf(const char* json) {
    return StaffDetailData::fromJson(Json::parse(json));
}

} // namespace

TEST(StaffDetailRecords, EmptyAnswerGivesTheDefaultEmployeeAndEmptyLists) {
    const StaffDetailData d = detailOf("{}");
    // An answer without an employee is no error: id 0 and the role "employee" stand in for the
    // missing values, so a reader of the record has to expect them.
    EXPECT_EQ(d.employee.id, 0);
    EXPECT_EQ(d.employee.name, QString());
    EXPECT_EQ(d.employee.role, QStringLiteral("employee"));
    EXPECT_TRUE(d.attendance.isEmpty() && d.schedules.isEmpty() && d.requests.isEmpty() &&
                d.profile_requests.isEmpty() && d.available_roles.isEmpty() &&
                d.available_stores.isEmpty() && d.available_branches.isEmpty());
}

TEST(StaffDetailRecords, ReadAsTyped) {
    struct Case {
        const char* what;
        const char* json;
        std::function<void(const StaffDetailData&)> check;
    };
    const Case cases[] = {
        {"start from starts_at", R"({"schedules":[{"starts_at":"09:00","ends_at":"17:00"}]})",
         [](const StaffDetailData& d) {
             // The times are accepted under two pairs of names. The other fields here are absent,
             // so the grace of 15 minutes, the active state and the branch name are the defaults.
             EXPECT_EQ(d.schedules[0].start_time, QStringLiteral("09:00"));
             EXPECT_EQ(d.schedules[0].end_time, QStringLiteral("17:00"));
             EXPECT_EQ(d.schedules[0].grace_minutes, 15);
             EXPECT_EQ(d.schedules[0].state, QStringLiteral("active"));
             EXPECT_EQ(d.schedules[0].branch_name, QStringLiteral("الفرع الرئيسي"));
         }},
        {"start_time preferred",
         R"({"schedules":[{"starts_at":"09:00","start_time":"10:00","end_time":"18:00","ends_at":"x"}]})",
         [](const StaffDetailData& d) {
             // When both names are present, start_time and end_time win. The "x" in ends_at would
             // show up if the other name were read.
             EXPECT_EQ(d.schedules[0].start_time, QStringLiteral("10:00"));
             EXPECT_EQ(d.schedules[0].end_time, QStringLiteral("18:00"));
         }},
        {"days truncated", R"({"schedules":[{"days":[0,4.0,5.7]}]})",
         [](const StaffDetailData& d) {
             // Fractions are cut off and not rounded: 5.7 gives 5.
             EXPECT_EQ(d.schedules[0].days, (QList<int>{0, 4, 5}));
         }},
        {"a day far outside the week",
         R"({"schedules":[{"days":[0,1,2,3,4,5,1e300,-3,18446744073709551615]}]})",
         [](const StaffDetailData& d) {
             // The last three numbers lie outside the week. 1e300 and 18446744073709551615, which
             // is 2^64 - 1, do not fit an int either, so they must be caught before the
             // conversion. They become a marker and are not dropped, so nine days in give nine
             // days out.
             EXPECT_EQ(
                 d.schedules[0].days,
                 (QList<int>{0, 1, 2, 3, 4, 5, StaffScheduleItem::kOutsideWeek,
                             StaffScheduleItem::kOutsideWeek, StaffScheduleItem::kOutsideWeek}));
         }},
        {"attendance day defaults",
         R"({"attendance":[{"work_date":"2026-12-01","late_minutes":0}]})",
         [](const StaffDetailData& d) {
             EXPECT_EQ(d.attendance[0].branch_name, QStringLiteral("الفرع الرئيسي"));
             // Zero minutes is not late, the 7 minutes in the next case are. A clock-in that was
             // not sent stays empty instead of becoming an empty text.
             EXPECT_FALSE(d.attendance[0].isLate());
             EXPECT_FALSE(d.attendance[0].clock_in.has_value());
         }},
        {"location reviews", R"({"attendance":[{"late_minutes":7,"location_reviews":[{"id":9}]}]})",
         [](const StaffDetailData& d) {
             EXPECT_TRUE(d.attendance[0].isLate());
             ASSERT_EQ(d.attendance[0].location_reviews.size(), 1);
             EXPECT_EQ(d.attendance[0].location_reviews[0].id, 9);
         }},
        {"statuses default to pending",
         R"({"requests":[{"id":1}],"profile_requests":[{"id":2,"phone":null,"review_note":"ok"}]})",
         [](const StaffDetailData& d) {
             EXPECT_EQ(d.requests[0].status, QStringLiteral("pending"));
             EXPECT_EQ(d.profile_requests[0].status, QStringLiteral("pending"));
             // An explicit null is read like a missing phone, not as a value of the wrong type.
             EXPECT_FALSE(d.profile_requests[0].phone.has_value());
             EXPECT_EQ(d.profile_requests[0].review_note, QStringLiteral("ok"));
         }},
        {"options",
         R"({"available_roles":[{"key":"manager","name":"M"}],"available_stores":[{"id":1}],"available_branches":[{"id":3,"name":"B"}],"employee":{"id":5,"name":"N"}})",
         [](const StaffDetailData& d) {
             // The employee comes last in this text, so the result does not depend on the order of
             // the keys.
             EXPECT_EQ(d.employee.id, 5);
             EXPECT_EQ(d.available_roles[0].key, QStringLiteral("manager"));
             EXPECT_EQ(d.available_branches[0].name, QStringLiteral("B"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(detailOf(c.json));
    }
    // Wrong types are not converted: the text "5" is no number of minutes and the number 5 is no
    // timestamp. The same holds one level up, where a list stands in for the employee or an object
    // for the list of branches.
    const char* bad[] = {
        R"({"attendance":[1]})",
        R"({"attendance":[{"late_minutes":"5"}]})",
        R"({"attendance":[{"id":"1"}]})",
        R"({"schedules":[{"days":["1"]}]})",
        R"({"schedules":[{"branch_id":"2"}]})",
        R"({"requests":[{"created_at":5}]})",
        R"({"employee":[]})",
        R"({"available_branches":{}})",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW(detailOf(json), TypeError);
    }
}

TEST(StaffApi, DetailUpdateAndDocumentCalls) {
    FakeService service;
    const StaffApi api(service.origin(), QStringLiteral("tok"));
    const std::string path = "/api/v1/admin/staff/5";
    service.on("GET", path, FakeResponse::json(200, {{"employee", {{"id", 5}, {"name", "Sara"}}}}));
    EXPECT_EQ(runTask(api.fetchStaffDetail(5)).employee.name, QStringLiteral("Sara"));
    service.on("GET", path, FakeResponse::text(200, "[]", "application/json"));
    // Caught by hand because the message is compared as well. Without the added failure, a call
    // that returned normally would pass unnoticed.
    try {
        runTask(api.fetchStaffDetail(5));
        ADD_FAILURE() << "an array is no detail";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid staff detail response"));
    }

    // The update posts to the same path the detail is read from, and the answer is the whole new
    // detail, so no second call is needed to see the change.
    service.on("POST", path, FakeResponse::json(200, {{"employee", {{"id", 5}, {"name", "New"}}}}));
    Json body = {{"name", "New"}};
    EXPECT_EQ(runTask(api.updateStaff(5, body)).employee.name, QStringLiteral("New"));
    EXPECT_EQ(service.requestsTo("POST", path).back().body, R"({"name":"New"})");
    service.on("POST", path, FakeResponse::json(201, Json::object()));
    EXPECT_THROW(runTask(api.updateStaff(5, body)), MobileAuthFailure) << "only 200";

    const std::string document = path + "/document";
    service.on("POST", document, FakeResponse::json(200, {{"url", "/api/v1/media/a.png"}}));
    // The address comes back as the service sent it, still relative; joining it to the origin is
    // left to the caller.
    EXPECT_EQ(
        runTask(api.uploadStaffDocument(5, QStringLiteral("id_front"), QStringLiteral("QUJD"))),
        QStringLiteral("/api/v1/media/a.png"));
    EXPECT_EQ(service.requestsTo("POST", document).back().body,
              R"({"type":"id_front","image":"QUJD"})");
    // A missing address gives an empty string and the upload still counts as done. An address of
    // the wrong type, in the next case, throws.
    service.on("POST", document, FakeResponse::json(200, Json::object()));
    EXPECT_EQ(runTask(api.uploadStaffDocument(5, QStringLiteral("portrait"), QStringLiteral("x"))),
              QString());
    service.on("POST", document, FakeResponse::json(200, {{"url", 3}}));
    EXPECT_THROW(
        runTask(api.uploadStaffDocument(5, QStringLiteral("portrait"), QStringLiteral("x"))),
        TypeError);
    // An array ends in a TypeError here, whereas fetchStaffDetail above turns the same answer into
    // a FormatError.
    service.on("POST", document, FakeResponse::text(200, "[]", "application/json"));
    EXPECT_THROW(
        runTask(api.uploadStaffDocument(5, QStringLiteral("portrait"), QStringLiteral("x"))),
        TypeError);
}
