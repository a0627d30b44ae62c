// The employee overview records: defaults, strict types and the cached JSON form.
#include "employee/employee_overview.h"
#include "shared/errors.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The parser decides what kind of number a text is before fromJson sees it: 1500 arrives as an
// integer and 1500.0 as a floating-point value. The strict integer rows below depend on that
// difference.
EmployeeOverview parse(const std::string& text) {
    return EmployeeOverview::fromJson(Json::parse(text));
}

// Every field set, "if present" keys included, list items in a telling order.
const char* const kFull = R"({
  "store": {"id": 12, "name": "Kavlora Mansour"},
  "user": {"id": 34, "name": "Sara", "email": "sara@shop.example", "role": "cashier",
           "phone": "+9647700000000", "job_title": "Cashier", "joined_at": "2025-01-02",
           "salary": 1500, "is_platform_admin": false, "notes": "night", "portrait_url": "/media/p.webp"},
  "today_shifts": [{"id": 5, "branch_name": "Main", "work_date": "2026-12-19", "status": "present",
                    "state": "in_progress", "starts_at": "09:00", "ends_at": "17:00",
                    "clock_in": "2026-12-19T06:01:00Z", "clock_out": null, "late_minutes": 1}],
  "recent_shifts": [{"id": 4}, {"id": 3, "state": "done"}],
  "requests": [{"id": 9, "kind": "leave", "reason": "family", "status": "approved",
                "created_at": "2026-12-01T10:00:00Z"}],
  "profile": {"phone": "+9647700000000", "job_title": "Cashier", "joined_at": "2025-01-02",
              "portrait_url": "/p", "id_front_url": "/f", "id_back_url": "/b", "salary": 1500,
              "has_portrait": true, "has_id_front": true, "has_id_back": false,
              "pending_requests": 1,
              "requests": [{"id": 2, "status": "rejected", "phone": "+964", "review_note": "no",
                            "reviewed_at": "2026-12-02", "created_at": "2026-12-01"}]},
  "stores": [{"id": 12, "name": "Mansour", "slug": "mansour", "role": "cashier", "is_current": true},
             {"id": 7, "name": "Karrada", "slug": "karrada"}],
  "aggregated": {"total_stores": 2, "total_employees": 30, "today_shifts_count": 8,
                 "pending_approvals_count": 3, "on_duty_count": 5, "store_employees_count": 12,
                 "store_today_shifts_count": 4, "store_on_duty_count": 2},
  "pending_attendance_reviews": 0,
  "pending_attendance_count": 6,
  "can_view_menu_admin": true,
  "can_export_attendance": true,
  "can_view_team_attendance": true
})";

// The cached form of kFull, byte for byte: fixed key order, absent "if present" keys left
// out, no "can_view_menu_admin".
const char* const kFullCached =
    R"({"store":{"id":12,"name":"Kavlora Mansour"},)"
    R"("user":{"id":34,"name":"Sara","email":"sara@shop.example","role":"cashier",)"
    R"("phone":"+9647700000000","job_title":"Cashier","joined_at":"2025-01-02","salary":1500,)"
    R"("is_platform_admin":false,"notes":"night","portrait_url":"/media/p.webp"},)"
    R"("today_shifts":[{"id":5,"branch_name":"Main","work_date":"2026-12-19","status":"present",)"
    R"("state":"in_progress","starts_at":"09:00","ends_at":"17:00",)"
    R"("clock_in":"2026-12-19T06:01:00Z","late_minutes":1}],)"
    R"("recent_shifts":[{"id":4,"branch_name":"","work_date":"","status":"","state":"scheduled",)"
    R"("late_minutes":0},{"id":3,"branch_name":"","work_date":"","status":"","state":"done",)"
    R"("late_minutes":0}],)"
    R"("requests":[{"id":9,"kind":"leave","reason":"family","status":"approved",)"
    R"("created_at":"2026-12-01T10:00:00Z"}],)"
    R"("profile":{"phone":"+9647700000000","job_title":"Cashier","joined_at":"2025-01-02",)"
    R"("salary":1500,"has_portrait":true,"has_id_front":true,"has_id_back":false,)"
    R"("portrait_url":"/p","id_front_url":"/f","id_back_url":"/b","pending_requests":1,)"
    R"("requests":[{"id":2,"status":"rejected","phone":"+964","review_note":"no",)"
    R"("reviewed_at":"2026-12-02","created_at":"2026-12-01"}]},)"
    R"("stores":[{"id":12,"name":"Mansour","slug":"mansour","role":"cashier","is_current":true},)"
    R"({"id":7,"name":"Karrada","slug":"karrada","role":"staff","is_current":false}],)"
    R"("aggregated":{"total_stores":2,"total_employees":30,"today_shifts_count":8,)"
    R"("pending_approvals_count":3,"on_duty_count":5,"store_employees_count":12,)"
    R"("store_today_shifts_count":4,"store_on_duty_count":2},)"
    R"("pending_attendance_reviews":0,"pending_attendance_count":6,)"
    R"("can_export_attendance":true,"can_view_team_attendance":true})";

// Each row is either read and checked field by field or refused with a TypeError. Together the
// rows show where the reader fills in a default, where it tolerates a wrong type and where it is
// strict.
TEST(EmployeeOverviewRecords, FixturesToFieldsOrTypeError) {
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const EmployeeOverview&)> check; // empty: a TypeError is expected
    };
    const Case cases[] = {
        {"empty object", "{}",
         [](const EmployeeOverview& o) {
             // A missing object or field is no error: ids become 0, texts get their default and
             // lists are empty.
             EXPECT_EQ(o.store.id, 0);
             EXPECT_EQ(o.store.name, "Kavlora");
             EXPECT_EQ(o.user.id, 0);
             EXPECT_EQ(o.user.name, "");
             EXPECT_EQ(o.user.email, "");
             // The user's default role differs from that of an item in stores, which is "staff".
             EXPECT_EQ(o.user.role, "employee");
             EXPECT_FALSE(o.user.is_platform_admin);
             EXPECT_TRUE(o.today_shifts.isEmpty());
             EXPECT_TRUE(o.recent_shifts.isEmpty());
             EXPECT_TRUE(o.requests.isEmpty());
             EXPECT_TRUE(o.stores.isEmpty());
             // From here to pending_attendance_count the fields are optionals, so these lines
             // check that no value is present, not that a value is zero or empty.
             EXPECT_FALSE(o.profile);
             EXPECT_FALSE(o.aggregated);
             EXPECT_FALSE(o.pending_attendance_reviews);
             EXPECT_FALSE(o.pending_attendance_count);
             EXPECT_FALSE(o.can_view_menu_admin);
             EXPECT_FALSE(o.can_export_attendance);
             EXPECT_FALSE(o.can_view_team_attendance);
         }},
        {"null store and user read as empty objects", R"({"store":null,"user":null})",
         [](const EmployeeOverview& o) {
             // A null object counts as absent and gets the same defaults. Another wrong type does
             // not: a list for store is refused further down.
             EXPECT_EQ(o.store.name, "Kavlora");
             EXPECT_EQ(o.user.role, "employee");
         }},
        {"menu flag as text", R"({"can_view_menu_admin":"true"})",
         [](const EmployeeOverview& o) { EXPECT_FALSE(o.can_view_menu_admin); }},
        {"menu flag as 1", R"({"can_view_menu_admin":1,"can_export_attendance":{}})",
         [](const EmployeeOverview& o) {
             // The can_ flags tested here are lenient: text, the number 1 or an object gives false
             // instead of an error. is_platform_admin is strict, and the same kinds of value there
             // raise a TypeError.
             EXPECT_FALSE(o.can_view_menu_admin);
             EXPECT_FALSE(o.can_export_attendance);
         }},
        {"menu flag true", R"({"can_view_menu_admin":true})",
         [](const EmployeeOverview& o) { EXPECT_TRUE(o.can_view_menu_admin); }},
        {"platform admin as text", R"({"user":{"is_platform_admin":"true"}})", {}},
        {"platform admin as 1", R"({"user":{"is_platform_admin":1}})", {}},
        {"store item current as text", R"({"stores":[{"is_current":"yes"}]})", {}},
        {"salary as fraction", R"({"user":{"salary":1500.0}})", {}},
        {"profile salary as fraction", R"({"profile":{"salary":1500.0}})", {}},
        {"salary above the signed range", R"({"user":{"salary":9223372036854775808}})", {}},
        {"late minutes above the signed range",
         R"({"today_shifts":[{"late_minutes":18446744073709551615}]})",
         {}},
        {"id below the signed range", R"({"store":{"id":-9223372036854775809}})", {}},
        {"salary at the signed limits",
         R"({"user":{"salary":9223372036854775807},"profile":{"salary":-9223372036854775808}})",
         [](const EmployeeOverview& o) {
             // These are the largest and smallest signed 64-bit values, 2^63 - 1 and -2^63. One
             // step beyond either, as in 9223372036854775808, is refused in the rows above and
             // does not wrap round.
             EXPECT_EQ(o.user.salary, std::numeric_limits<qint64>::max());
             EXPECT_EQ(o.profile->salary, std::numeric_limits<qint64>::min());
         }},
        {"salary null", R"({"user":{"salary":null}})",
         [](const EmployeeOverview& o) { EXPECT_FALSE(o.user.salary); }},
        {"id as text", R"({"store":{"id":"12"}})", {}},
        {"name as number", R"({"store":{"name":5}})", {}},
        {"list element a number", R"({"today_shifts":[5]})", {}},
        {"list element a text", R"({"stores":["x"]})", {}},
        {"profile requests element a number", R"({"profile":{"requests":[5]}})", {}},
        {"list as object", R"({"requests":{}})", {}},
        {"store as list", R"({"store":[]})", {}},
        {"profile as text", R"({"profile":"x"})", {}},
        {"aggregated as number", R"({"aggregated":3})", {}},
        {"pending reviews as fraction", R"({"pending_attendance_reviews":1.5})", {}},
        {"pending reviews 0 is kept", R"({"pending_attendance_reviews":0})",
         [](const EmployeeOverview& o) {
             // Comparing an optional with 0 holds only if a value is present and equals 0, so a
             // received zero stays distinct from a missing count, which the next line checks.
             EXPECT_EQ(o.pending_attendance_reviews, 0);
             EXPECT_FALSE(o.pending_attendance_count);
         }},
        {"defaults of shift, request, profile request and store item",
         R"({"today_shifts":[{}],"requests":[{}],"profile":{"requests":[{}]},"stores":[{}],
             "aggregated":{}})",
         [](const EmployeeOverview& o) {
             // An empty list item still makes a record: it gets a default state and zero minutes,
             // while the times stay absent.
             EXPECT_EQ(o.today_shifts.at(0).state, "scheduled");
             EXPECT_EQ(o.today_shifts.at(0).late_minutes, 0);
             EXPECT_FALSE(o.today_shifts.at(0).starts_at);
             EXPECT_EQ(o.requests.at(0).status, "pending");
             EXPECT_EQ(o.profile->requests.at(0).status, "pending");
             // Inside a profile the pending count is a plain number that defaults to 0, unlike the
             // optional pending counts of the overview itself.
             EXPECT_EQ(o.profile->pending_requests, 0);
             EXPECT_FALSE(o.profile->has_portrait);
             EXPECT_EQ(o.stores.at(0).role, "staff");
             EXPECT_FALSE(o.stores.at(0).is_current);
             // An empty object makes aggregated present with default values, whereas leaving the
             // key out, as in the first row, leaves it absent.
             EXPECT_EQ(*o.aggregated, EmployeeAggregated{});
         }},
        {"texts stay as received", R"({"user":{"name":"  Sara ","joined_at":" 2025-01-02 "}})",
         [](const EmployeeOverview& o) {
             // Spaces are neither trimmed nor treated as an error, even around the date, which is
             // kept as text.
             EXPECT_EQ(o.user.name, "  Sara ");
             EXPECT_EQ(o.user.joined_at, " 2025-01-02 ");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty check marks a row that must be refused. It has to be tested before the call
        // below, because calling an empty std::function throws.
        if (!c.check) {
            EXPECT_THROW(parse(c.json), TypeError);
            continue;
        }
        // An unexpected exception becomes a failure under the row's name, so the remaining rows
        // still run instead of the whole test ending here.
        try {
            c.check(parse(c.json));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(EmployeeOverviewRecords, NotAnObjectIsATypeError) {
    // At the top level null is refused like any other value that is not an object, although a null
    // store or user inside the object is accepted.
    for (const char* text : {"[]", "5", "\"x\"", "null"})
        EXPECT_THROW(parse(text), TypeError) << text;
}

TEST(EmployeeOverviewRecords, CachedFormIsFixedByteForByte) {
    // The input differs from the expected text on purpose. The shift {"id":4} comes out with empty
    // texts, "scheduled" and 0 late minutes but without time keys, the null clock_out disappears,
    // and the salary of the profile moves ahead of its image addresses. The output order therefore
    // comes from toJson(), not from the order received.
    EXPECT_EQ(json::dump(parse(kFull).toJson()).toStdString(), kFullCached);
    // The cached form of the empty object, with every default written.
    EXPECT_EQ(json::dump(parse("{}").toJson()).toStdString(),
              R"({"store":{"id":0,"name":"Kavlora"},"user":{"id":0,"name":"","email":"",)"
              R"("role":"employee","is_platform_admin":false},"today_shifts":[],)"
              R"("recent_shifts":[],"requests":[],"stores":[],"can_export_attendance":false,)"
              R"("can_view_team_attendance":false})");
}

TEST(EmployeeOverviewRecords, ReadsBackEqualExceptTheMenuFlag) {
    // The third text covers values that are easily lost on the way: an empty profile must come
    // back as present, and a pending count of 0 must not turn into a missing one.
    for (const char* text : {kFull, "{}", R"({"stores":[{"id":3,"is_current":true},{"id":1}],
                                              "profile":{},"pending_attendance_count":0})"}) {
        const EmployeeOverview original = parse(text);
        // Goes through the JSON value directly, without text in between, so this tests the two
        // conversions alone.
        const EmployeeOverview back = EmployeeOverview::fromJson(original.toJson());
        EmployeeOverview expected = original;
        // Changes the expectation only for kFull, where the flag is true; in the other two texts
        // it is missing and already reads as false.
        expected.can_view_menu_admin = false;
        EXPECT_EQ(back, expected) << text;
    }
    const EmployeeOverview full = EmployeeOverview::fromJson(parse(kFull).toJson());
    EXPECT_FALSE(full.can_view_menu_admin);
    // Asserted, since the at() calls below need both items to exist.
    ASSERT_EQ(full.stores.size(), 2);
    // Ids 12 and 7 are not in ascending order, so a list that was sorted on the way would fail
    // here.
    EXPECT_EQ(full.stores.at(0).id, 12);
    EXPECT_TRUE(full.stores.at(0).is_current);
    EXPECT_EQ(full.stores.at(1).id, 7);
    EXPECT_FALSE(full.stores.at(1).is_current);
    // The zero survives writing and reading back as a present value.
    EXPECT_EQ(full.pending_attendance_reviews, 0);
    ASSERT_EQ(full.recent_shifts.size(), 2);
    EXPECT_EQ(full.recent_shifts.at(1).state, "done");
}

} // namespace
