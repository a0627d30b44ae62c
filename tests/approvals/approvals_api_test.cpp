// The approvals client against the loopback fake service, and its records.
#include "approvals/approvals_api.h"
#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// Sets scripted answers on a FakeService, runs ApprovalsApi calls against its address, and checks
// the result or the requests that the service recorded. An answer must be registered for a method
// and path before the call that needs it. Most failures are compared as text: outcomeOf runs the
// task and turns the exception into one string, so a table row can state its expected end. The
// record test at the bottom needs no service and feeds JSON straight to ApprovalsData.
const std::string kReviews = "/api/v1/admin/approvals/attendance-reviews";
const std::string kApprovals = "/api/v1/admin/approvals";

// A JSON object of exactly `size` bytes.
std::string objectOfSize(size_t size) {
    // The frame takes 8 bytes in front and 2 behind, so a size of 131072 gets 131062 filler
    // letters. A size below 10 must not be passed, because the unsigned subtraction would wrap
    // around.
    const std::string head = R"({"pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// What a call ended with, as one comparable text.
template <class Task> std::string outcomeOf(Task&& task) {
    // The exception types the tests expect are turned into text; one of another type passes
    // through and fails the test.
    try {
        // The value is dropped, so the same helper serves fetches that return data and decisions
        // whose result does not matter here.
        runTask(std::forward<Task>(task));
        return "ok";
    } catch (const MobileAuthFailure& failure) {
        return "MobileAuthFailure " + std::to_string(failure.statusCode()) + " " +
               failure.text().toStdString();
    } catch (const FormatError& error) {
        // The brackets make an empty message visible, as in "FormatError[]".
        return "FormatError[" + error.message().toStdString() + "]";
    } catch (const TypeError&) {
        return "TypeError";
    } catch (const TimeoutError&) {
        return "TimeoutError";
    }
}

} // namespace

// The cap is 131072 bytes, and a body of exactly that size is still accepted.
TEST(ApprovalsApi, AnswerSizeIsCappedBeforeTheStatusIsRead) {
    FakeService service;
    const ApprovalsApi api(service.origin());
    struct Case {
        int status;
        size_t size;
        std::string expected;
    };
    // One byte over the cap gives the same format error for 200 and for 422, which shows that the
    // status plays no part once a body is too large. At the cap the 422 is reported as such, with
    // a fallback text made of the type name and the status, since the padded object has no
    // message.
    const Case cases[] = {
        {200, 131072, "ok"},
        {200, 131073, "FormatError[]"},
        {422, 131072, "MobileAuthFailure 422 MobileAuthFailure(422)"},
        {422, 131073, "FormatError[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " with " + std::to_string(c.size) + " bytes");
        // The same route is registered on each pass, so the newest answer has to replace the one
        // before.
        service.on("GET", kApprovals, FakeResponse::text(c.status, objectOfSize(c.size)));
        EXPECT_EQ(outcomeOf(api.fetchApprovals("tok")), c.expected);
    }
}

// Uses one decision call for all rows, because they differ only in the answer that comes back.
TEST(ApprovalsApi, StatusesBodiesAndMessages) {
    FakeService service;
    const ApprovalsApi api(service.origin());
    // The 5 at the end has to match the id passed to the call below.
    const std::string decide = "/api/v1/admin/approvals/attendance-request/5";
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string expected;
    };
    // Only 200 is a success, so even 201 becomes a failure with its message. In the first invalid
    // body 0xC3 opens a two-byte character but 0x28 cannot continue it, and 0xFF never occurs in
    // UTF-8; both are reported before the status counts. Validation errors are taken in document
    // order: "note" comes first and gives e1, although "decision" sorts earlier. If that first
    // list is empty, the message is used and not e3. Without a usable message the text names the
    // status.
    const Case cases[] = {
        {"a 200 decision", 200, "{}", "ok"},
        {"a 201 is not a 200", 201, R"({"message":"Created"})", "MobileAuthFailure 201 Created"},
        {"invalid UTF-8 on a 200", 200, "{\"a\":\"\xC3\x28\"}",
         "FormatError[Invalid UTF-8 response.]"},
        {"invalid UTF-8 on a refusal", 422, "{\"message\":\"\xFF\"}",
         "FormatError[Invalid UTF-8 response.]"},
        {"the first validation error beats the message", 422,
         R"({"message":"m","errors":{"note":["e1","e2"],"decision":["e3"]}})",
         "MobileAuthFailure 422 e1"},
        {"an empty first list falls back", 422,
         R"({"message":"m","errors":{"note":[],"x":["e3"]}})", "MobileAuthFailure 422 m"},
        {"errors as a list falls back", 422, R"({"message":"m","errors":["e1"]})",
         "MobileAuthFailure 422 m"},
        {"a body that is not JSON", 500, "<html>down</html>",
         "MobileAuthFailure 500 MobileAuthFailure(500)"},
        {"a JSON array", 403, R"(["m"])", "MobileAuthFailure 403 MobileAuthFailure(403)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("POST", decide, FakeResponse::text(c.status, c.body, "application/json"));
        // The call passes no note, so nothing in the request varies between rows.
        EXPECT_EQ(outcomeOf(api.reviewAttendanceRequest("approve", std::nullopt, 5, "tok")),
                  c.expected);
    }
}

// Separates text that cannot be parsed from valid JSON of the wrong shape.
TEST(ApprovalsApi, FetchBodiesThatAreNotAnObject) {
    FakeService service;
    const ApprovalsApi api(service.origin());
    // The array and the string parse well but are no object, so they end in a TypeError. The
    // cut-off object fails in the parser and becomes a FormatError with its own message. In the
    // last row the outer shape is right, but an id given as the string "7" is not converted.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "TypeError"},
        {"\"text\"", "TypeError"},
        {"{\"devices\":", "FormatError[Invalid approvals response.]"},
        {R"({"attendance_requests":[{"id":"7"}]})", "TypeError"},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        service.on("GET", kReviews, FakeResponse::text(200, body));
        EXPECT_EQ(outcomeOf(api.fetchAttendanceReviews("tok", 1)), expected);
    }
}

// Makes eight calls in a fixed order and then compares the recorded requests with a table in the
// same order.
TEST(ApprovalsApi, RequestsCarryPathQueryBodyAndToken) {
    FakeService service;
    const ApprovalsApi api(service.origin());
    service.on("GET", kReviews, FakeResponse::text(200, R"({"has_more":true})"));
    service.on("GET", kApprovals, FakeResponse::text(200, "{}"));
    // The bodies are deliberately not JSON: a decision answered with 200 must succeed without its
    // body being parsed.
    for (const char* path :
         {"/api/v1/admin/approvals/attendance-request/9",
          "/api/v1/admin/approvals/profile-request/4", "/api/v1/admin/approvals/device/3"})
        service.on("POST", path, FakeResponse::text(200, "ignored, not JSON"));

    // Each call carries its own token, numbered by its position, so a token left over from an
    // earlier call would show up below.
    const ApprovalsData page = runTask(api.fetchAttendanceReviews("tok-1", 3));
    EXPECT_TRUE(page.hasMore);
    runTask(api.fetchApprovals("tok-2"));
    // An empty note and an absent one must both send a body without the note field. The calls with
    // text show that the field is then present.
    runTask(api.reviewAttendanceRequest("reject", QString(), 9, "tok-3"));
    runTask(api.reviewAttendanceRequest("reject", std::nullopt, 9, "tok-4"));
    runTask(api.reviewAttendanceRequest("approve", QStringLiteral("ok by me"), 9, "tok-5"));
    runTask(api.reviewProfileRequest("reject", 4, QString(), "tok-6"));
    runTask(api.reviewProfileRequest("reject", 4, QStringLiteral("blurry"), "tok-7"));
    runTask(api.reviewDevice("revoke", 3, "tok-8"));

    struct Expected {
        const char* method;
        const char* path;
        const char* query;
        const char* body;
    };
    // The three kinds of decision name their fields differently: attendance sends "decision" and
    // "note", profile sends "decision" and "review_note", and device sends "action". Bodies are
    // compared as exact text, so field order and spacing count as well.
    const Expected expected[] = {
        {"GET", "/api/v1/admin/approvals/attendance-reviews", "page=3", ""},
        {"GET", "/api/v1/admin/approvals", "", ""},
        {"POST", "/api/v1/admin/approvals/attendance-request/9", "", R"({"decision":"reject"})"},
        {"POST", "/api/v1/admin/approvals/attendance-request/9", "", R"({"decision":"reject"})"},
        {"POST", "/api/v1/admin/approvals/attendance-request/9", "",
         R"({"decision":"approve","note":"ok by me"})"},
        {"POST", "/api/v1/admin/approvals/profile-request/4", "", R"({"decision":"reject"})"},
        {"POST", "/api/v1/admin/approvals/profile-request/4", "",
         R"({"decision":"reject","review_note":"blurry"})"},
        {"POST", "/api/v1/admin/approvals/device/3", "", R"({"action":"revoke"})"},
    };
    const std::vector<RecordedRequest> requests = service.requests();
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordedRequest& r = requests[i];
        EXPECT_EQ(r.method, expected[i].method);
        EXPECT_EQ(r.path, expected[i].path);
        EXPECT_EQ(r.query, expected[i].query);
        EXPECT_EQ(r.body, expected[i].body);
        // Index 0 belongs to "tok-1", hence the plus one.
        EXPECT_EQ(r.header("authorization"), "Bearer tok-" + std::to_string(i + 1));
        EXPECT_EQ(r.header("accept"), "application/json");
        // A GET has no body, so its content type is expected to read as empty.
        EXPECT_EQ(r.header("content-type"),
                  r.method == "POST" ? "application/json; charset=utf-8" : "");
    }
}

// Only the origin of the given address is used: "/somewhere/else" must not appear in front of the
// API path.
TEST(ApprovalsApi, BaseAddressPathIsReplaced) {
    FakeService service;
    QUrl base = service.origin();
    base.setPath(QStringLiteral("/somewhere/else"));
    service.on("GET", kReviews, FakeResponse::text(200, "{}"));
    // The temporary client lives until the end of this whole statement, so it is still there while
    // runTask works on its task.
    runTask(ApprovalsApi(base).fetchAttendanceReviews("tok", 12));
    // Stops before the index below if nothing was sent or if a request was repeated.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, kReviews);
    EXPECT_EQ(service.requests()[0].query, "page=12");
}

// The redirect points to a route that would answer 200, so a client that followed it would end in
// "ok" and not in the 302 failure.
TEST(ApprovalsApi, RedirectIsNotFollowed) {
    FakeService service;
    const ApprovalsApi api(service.origin());
    FakeResponse moved = FakeResponse::text(302, "");
    moved.headers = {{"Location", "/api/v1/admin/approvals"}};
    service.on("GET", kReviews, moved);
    service.on("GET", kApprovals, FakeResponse::text(200, "{}"));
    EXPECT_EQ(outcomeOf(api.fetchAttendanceReviews("tok", 1)),
              "MobileAuthFailure 302 MobileAuthFailure(302)");
    // Checks the same rule from the service's side: the target was never asked.
    EXPECT_TRUE(service.requestsTo("GET", kApprovals).empty());
}

TEST(ApprovalsApi, StalledAnswerEndsInTheTimeOut) {
    // The defaults are checked on a fresh object first, since the calls below use a shortened
    // limit.
    EXPECT_EQ(ApprovalsLimits{}.overall, std::chrono::seconds(30));
    EXPECT_EQ(ApprovalsLimits{}.connect, std::chrono::seconds(10));
    FakeService service;
    ApprovalsLimits limits;
    // Keeps the test quick, as each stalled call has to run into the limit before it ends.
    limits.overall = std::chrono::milliseconds(300);
    const ApprovalsApi api(service.origin(), limits);
    FakeResponse silent;
    silent.stall = true;
    FakeResponse headOnly = FakeResponse::text(200, "{}");
    headOnly.stallAfterHead = true;
    // The overall limit must cover both waiting for an answer to begin and waiting for a body
    // after its head has come.
    for (const FakeResponse& stalled : {silent, headOnly}) {
        service.on("POST", "/api/v1/admin/approvals/attendance-request/1", stalled);
        EXPECT_EQ(outcomeOf(api.reviewAttendanceRequest("approve", std::nullopt, 1, "tok")),
                  "TimeoutError");
    }
}

// Reads records without a network. Absent and null values take defaults, while a value of the
// wrong type is refused and not converted.
TEST(ApprovalsRecords, ReadAsTyped) {
    struct Case {
        const char* json;
        bool ok;
        // Left empty in rows that must fail. A row with ok set needs one, because calling an empty
        // std::function throws.
        std::function<void(const ApprovalsData&)> check = {};
    };
    // Numbers show how strict the reading is. A latitude of 33 is accepted and read as 33.0, since
    // a whole number fits a decimal field, but an id of 4.0 and a shift_id of 12.5 are refused.
    // Strings such as "9" or "true" and the number 1 for a flag are refused too. The refusals
    // include optional fields, such as a status of 3, and one bad entry makes the whole document
    // fail.
    const Case cases[] = {
        {R"({})", true,
         [](const ApprovalsData& d) {
             EXPECT_TRUE(d.devices.isEmpty());
             EXPECT_TRUE(d.attendanceRequests.isEmpty());
             EXPECT_EQ(d.pendingDevices, 0);
             EXPECT_EQ(d.pendingProfiles, 0);
             EXPECT_EQ(d.pendingAttendance, 0);
             EXPECT_FALSE(d.hasMore);
         }},
        {R"({"counts":null,"has_more":null,"devices":null})", true,
         [](const ApprovalsData& d) { EXPECT_FALSE(d.hasMore); }},
        {R"({"counts":{"pending_devices":2,"pending_attendance":7},"has_more":false})", true,
         [](const ApprovalsData& d) {
             EXPECT_EQ(d.pendingDevices, 2);
             // The counts object may be partial; a counter that is not given stays 0.
             EXPECT_EQ(d.pendingProfiles, 0);
             EXPECT_EQ(d.pendingAttendance, 7);
             EXPECT_FALSE(d.hasMore);
         }},
        {R"({"has_more":true})", true, [](const ApprovalsData& d) { EXPECT_TRUE(d.hasMore); }},
        {R"({"attendance_requests":[{"id":4}]})", true,
         [](const ApprovalsData& d) {
             ASSERT_EQ(d.attendanceRequests.size(), 1);
             const ApprovalAttendanceItem& item = d.attendanceRequests[0];
             EXPECT_EQ(item.id, 4);
             // A missing name or reason becomes a dash for display, whereas the missing kind and
             // its label below stay empty.
             EXPECT_EQ(item.userName, QStringLiteral("—"));
             EXPECT_EQ(item.shiftId, 0);
             EXPECT_EQ(item.reason, QStringLiteral("—"));
             EXPECT_EQ(item.kind, QString());
             EXPECT_EQ(item.kindLabel, QString());
             EXPECT_FALSE(item.deviceEnrolled);
             // An absent latitude has no value at all, which keeps it apart from a real coordinate
             // of 0.
             EXPECT_FALSE(item.latitude);
         }},
        {R"({"attendance_requests":[{"id":4,"user_name":"Sara","shift_id":9,"latitude":33,
             "longitude":44.25,"location_accuracy":7.5,"location_distance_m":240,
             "outside_radius":true,"device_enrolled":false,"kind":"location","user_id":3,
             "status":"pending","created_at":null},{"id":5}]})",
         true,
         [](const ApprovalsData& d) {
             ASSERT_EQ(d.attendanceRequests.size(), 2);
             const ApprovalAttendanceItem& item = d.attendanceRequests[0];
             EXPECT_EQ(item.userName, QStringLiteral("Sara"));
             EXPECT_EQ(item.shiftId, 9);
             EXPECT_EQ(item.latitude, 33.0);
             EXPECT_EQ(item.longitude, 44.25);
             EXPECT_EQ(item.locationAccuracy, 7.5);
             EXPECT_EQ(item.locationDistanceM, 240);
             EXPECT_EQ(item.outsideRadius, true);
             EXPECT_EQ(item.deviceEnrolled, false);
             EXPECT_EQ(d.attendanceRequests[1].id, 5);
         }},
        {R"({"devices":[{"id":1},{"id":2,"status":"approved"},{"id":3,"status":"revoked",
             "unlink_requested":true,"unlink_reason":"lost"}]})",
         true,
         [](const ApprovalsData& d) {
             ASSERT_EQ(d.devices.size(), 3);
             // A device without a status reads as "pending", so both status checks below are
             // false.
             EXPECT_EQ(d.devices[0].status, QStringLiteral("pending"));
             EXPECT_EQ(d.devices[0].name, QStringLiteral("—"));
             EXPECT_FALSE(d.devices[0].isApproved());
             EXPECT_FALSE(d.devices[0].isRevoked());
             EXPECT_TRUE(d.devices[1].isApproved());
             EXPECT_TRUE(d.devices[2].isRevoked());
             EXPECT_TRUE(d.devices[2].unlinkRequested);
         }},
        {R"({"profile_requests":[{"id":8,"phone":"0770","has_portrait":true,"is_self":false}]})",
         true,
         [](const ApprovalsData& d) {
             ASSERT_EQ(d.profileRequests.size(), 1);
             EXPECT_EQ(d.profileRequests[0].phone, QStringLiteral("0770"));
             EXPECT_TRUE(d.profileRequests[0].hasPortrait);
             EXPECT_FALSE(d.profileRequests[0].hasIdFront);
         }},
        {R"({"attendance_requests":[{"id":4,"shift_id":"9"}]})", false},
        {R"({"attendance_requests":[{"user_name":"no id"}]})", false},
        {R"({"attendance_requests":[{"id":4,"shift_id":12.5}]})", false},
        {R"({"attendance_requests":[{"id":4.0}]})", false},
        {R"({"attendance_requests":[{"id":4,"latitude":"33.3"}]})", false},
        {R"({"attendance_requests":[{"id":4,"device_enrolled":1}]})", false},
        {R"({"attendance_requests":[{"id":4,"status":3}]})", false},
        {R"({"attendance_requests":[7]})", false},
        {R"({"attendance_requests":{"id":4}})", false},
        {R"({"counts":[]})", false},
        {R"({"counts":{"pending_devices":1.5}})", false},
        {R"({"has_more":"yes"})", false},
        {R"({"devices":[{"id":1,"approved_at":5}]})", false},
        {R"({"profile_requests":[{"id":1,"portrait_url":false}]})", false},
        {R"({"profile_requests":[{"id":1,"has_id_back":"true"}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsed outside EXPECT_THROW, so a typing mistake in a row's JSON cannot pass as the
        // expected TypeError.
        const Json json = Json::parse(c.json);
        if (!c.ok) {
            EXPECT_THROW(ApprovalsData::fromJson(json), TypeError);
            // Skips the check, which is empty for these rows.
            continue;
        }
        c.check(ApprovalsData::fromJson(json));
    }
}
