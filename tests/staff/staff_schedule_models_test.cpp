// The team schedules overview as the service sends it.
#include "shared/errors.h"
#include "staff/staff_schedule_models.h"

#include <gtest/gtest.h>

namespace {

// Wraps one definition in an overview and reads it back, so definitions are tested along the path
// the tab uses. The result is returned by value because the overview it comes from is a temporary
// that ends with the statement.
StaffScheduleDefinition definitionOf(Json definition) {
    return StaffSchedulesOverview::fromJson({{"schedules", Json::array({std::move(definition)})}})
        .schedules.first();
}

} // namespace

// An empty object is a valid answer. The dates come out as empty strings rather than as a made-up
// day, and the user may not manage until the service says so.
TEST(StaffScheduleModels, EmptyOverviewTakesEveryDefault) {
    const StaffSchedulesOverview o = StaffSchedulesOverview::fromJson(Json::object());
    EXPECT_EQ(o.today, QString());
    EXPECT_EQ(o.default_to, QString());
    EXPECT_FALSE(o.can_manage);
    EXPECT_TRUE(o.branches.isEmpty());
    EXPECT_TRUE(o.schedules.isEmpty());
    EXPECT_TRUE(o.unscheduled_employees.isEmpty());
    EXPECT_TRUE(o.eligible_employees.isEmpty());
    EXPECT_EQ(o.counts.schedules, 0);
    EXPECT_EQ(o.counts.active_schedules, 0);
    EXPECT_EQ(o.counts.unscheduled, 0);
}

// This flag is read more strictly and more quietly than its neighbours: "true" and 1 neither count
// as true nor throw. An unclear answer therefore takes the editing controls away instead of
// failing the overview.
TEST(StaffScheduleModels, ManageFlagCountsOnlyWhenExactlyTrue) {
    const std::pair<Json, bool> cases[] = {
        {true, true}, {"true", false}, {1, false}, {false, false}, {nullptr, false}};
    for (const auto& [value, expected] : cases) {
        // The value itself labels the row, with its quotes, so the text "true" and the flag true
        // can be told apart in a failure.
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(StaffSchedulesOverview::fromJson({{"can_manage", value}}).can_manage, expected);
    }
}

// Day numbers are cut toward zero and then checked against 0 to 6. Numbers an int can't hold have
// to be caught before the conversion, because casting 1e300 to int is undefined in C++.
TEST(StaffScheduleModels, DaysAreTruncatedAndFarNumbersFallOutsideTheWeek) {
    EXPECT_EQ(definitionOf({{"days", {1.0, 3}}}).days, (QList<int>{1, 3}));
    // Null gives no days at all, just as an empty list would, and does not throw.
    EXPECT_EQ(definitionOf({{"days", nullptr}}).days, QList<int>());
    EXPECT_EQ(definitionOf({{"days", {1e300}}}).days,
              QList<int>{StaffScheduleDefinition::kOutsideWeek});
    // 6.9 is cut to 6 and still counts as a day, while 7 is the first number past the week.
    // 18446744073709551615 is the largest unsigned 64-bit value, which would turn into -1 if it
    // were forced into a signed type. Each bad number keeps its place in the list as the marker.
    EXPECT_EQ(
        definitionOf({{"days", {-1e300, 18446744073709551615ull, 6.9, 7}}}).days,
        (QList<int>{StaffScheduleDefinition::kOutsideWeek, StaffScheduleDefinition::kOutsideWeek, 6,
                    StaffScheduleDefinition::kOutsideWeek}));
    // Leniency covers numbers alone: a digit sent as text is an error.
    EXPECT_THROW(definitionOf({{"days", {"1"}}}), TypeError);
}

TEST(StaffScheduleModels, DefaultsOfDefinitionsAndBranches) {
    const StaffScheduleDefinition d = definitionOf({{"id", 4}});
    EXPECT_EQ(d.grace_minutes, 10);
    EXPECT_EQ(d.early_minutes, 30);
    EXPECT_EQ(d.user_name, QStringLiteral("—"));
    EXPECT_EQ(d.start_time, QStringLiteral("09:00"));
    EXPECT_EQ(d.end_time, QStringLiteral("17:00"));
    EXPECT_EQ(d.late_policy, QStringLiteral("after_grace"));
    EXPECT_EQ(d.state, QStringLiteral("active"));
    EXPECT_FALSE(d.effective_from.has_value());
    // Null and a missing key both mean no date, which the editor later replaces with today.
    EXPECT_FALSE(definitionOf({{"effective_from", nullptr}}).effective_from.has_value());
    EXPECT_EQ(definitionOf({{"effective_from", "2026-12-20"}}).effective_from,
              QStringLiteral("2026-12-20"));
    // The braces follow the JSON library's rule: a list made up of pairs that start with a string
    // becomes an object. {{"id", 2}} is therefore one object, and the extra pair of braces makes
    // it the single element of an array.
    const ScheduleBranchOption b =
        StaffSchedulesOverview::fromJson({{"branches", {{{"id", 2}}}}}).branches.first();
    EXPECT_EQ(b.grace_minutes, 10);
    EXPECT_EQ(b.early_minutes, 30);
    EXPECT_EQ(b.default_start, QStringLiteral("09:00"));
    EXPECT_EQ(b.default_end, QStringLiteral("17:00"));
}

// Null and "" stay distinguishable for definitions and eligible employees alike, so code that
// shows a job title has to handle both no value and an empty one.
TEST(StaffScheduleModels, JobTitleNoneStaysNone) {
    EXPECT_FALSE(definitionOf({{"job_title", nullptr}}).job_title.has_value());
    EXPECT_EQ(definitionOf({{"job_title", ""}}).job_title, QString(""));
    const StaffSchedulesOverview o = StaffSchedulesOverview::fromJson(
        {{"eligible_employees",
          {{{"id", 1}, {"job_title", nullptr}}, {{"id", 2}, {"job_title", ""}}}}});
    EXPECT_FALSE(o.eligible_employees[0].job_title.has_value());
    EXPECT_EQ(o.eligible_employees[1].job_title, QString(""));
}

// Fractions are refused for minutes, ids and counters, in contrast to days, where they are cut. A
// container of the wrong kind fails too, such as an object for branches or an array for counts,
// and so does a wrong type in a nested record.
TEST(StaffScheduleModels, AWrongTypeAnywhereFailsTheWholeOverview) {
    const Json cases[] = {
        {{"schedules", {{{"grace_minutes", 12.5}}}}},
        {{"schedules", {{{"early_minutes", 12.5}}}}},
        {{"schedules", {{{"id", 12.5}}}}},
        {{"schedules", {{{"user_id", 12.5}}}}},
        {{"branches", {{{"grace_minutes", 12.5}}}}},
        {{"eligible_employees", {{{"id", 12.5}}}}},
        {{"counts", {{"unscheduled", 12.5}}}},
        {{"schedules", {7}}},
        {{"unscheduled_employees", {"x"}}},
        {{"branches", Json::object()}},
        {{"counts", Json::array()}},
        {{"today", 20261217}},
        {{"eligible_employees", {{{"email", 3}}}}},
    };
    for (const Json& c : cases) {
        // The rows have no names, so the JSON of the failing one is put into the message.
        SCOPED_TRACE(c.dump());
        EXPECT_THROW(StaffSchedulesOverview::fromJson(c), TypeError);
    }
}

// The counters are the service's own and are not recomputed: the list of schedules is empty here,
// yet the count stays 5. The tab relies on this when it labels its chips.
TEST(StaffScheduleModels, CountersAreTakenAsSent) {
    const StaffSchedulesOverview o = StaffSchedulesOverview::fromJson(
        {{"schedules", Json::array()},
         {"counts", {{"schedules", 5}, {"active_schedules", 2}, {"unscheduled", 3}}}});
    EXPECT_EQ(o.counts.schedules, 5);
    EXPECT_EQ(o.counts.active_schedules, 2);
    EXPECT_EQ(o.counts.unscheduled, 3);
}
