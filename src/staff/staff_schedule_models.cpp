/*
 * Turns the JSON of the staff schedules answer into the structs that the schedule screens work
 * with. StaffSchedulesOverview::fromJson takes the whole answer and reads its lists through the
 * other three fromJson methods. They share one reader, so a value refused at any depth ends the
 * whole parse with an exception, and no partly filled overview reaches a caller.
 */
#include "staff/staff_schedule_models.h"

#include "shared/errors.h"
#include "shared/json_reader.h"
#include "staff/staff_detail_models.h"

namespace {

const json::Reader kReader(QStringLiteral("Invalid schedules overview response"));

} // namespace

// Where a member is passed as its own fallback, the initialiser in the struct is the default: a
// missing start_time leaves 09:00. Such a default is changed in the header alone.
StaffScheduleDefinition StaffScheduleDefinition::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffScheduleDefinition d;
    d.id = kReader.integerOr(json, "id", 0);
    // The value is dropped. The call stays for its type check, so a user_id that is no integer
    // still fails the entry.
    kReader.optionalInteger(json, "user_id");
    d.user_name = kReader.textOr(json, "user_name", d.user_name);
    d.job_title = kReader.optionalText(json, "job_title");
    d.branch_id = kReader.integerOr(json, "branch_id", 0);
    d.branch_name = kReader.textOr(json, "branch_name", d.branch_name);
    d.date_from = kReader.textOr(json, "date_from", {});
    d.date_to = kReader.textOr(json, "date_to", {});
    if (const Json* days = kReader.optionalList(json, "days")) {
        for (const Json& day : *days) {
            // An entry that is no number refuses the answer, while a number outside the week is
            // kept as kOutsideWeek: 9 becomes -1 and the list keeps its length.
            const std::optional<int> weekDay = truncatedWeekDay(day);
            if (!weekDay)
                throw kReader.wrongType("days", "a list of numbers");
            d.days.append(*weekDay);
        }
    }
    d.start_time = kReader.textOr(json, "start_time", d.start_time);
    d.end_time = kReader.textOr(json, "end_time", d.end_time);
    d.grace_minutes = kReader.integerOr(json, "grace_minutes", d.grace_minutes);
    d.early_minutes = kReader.integerOr(json, "early_minutes", d.early_minutes);
    d.late_policy = kReader.textOr(json, "late_policy", d.late_policy);
    d.state = kReader.textOr(json, "state", d.state);
    d.effective_from = kReader.optionalText(json, "effective_from");
    return d;
}

ScheduleBranchOption ScheduleBranchOption::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    ScheduleBranchOption b;
    b.id = kReader.integerOr(json, "id", 0);
    b.name = kReader.textOr(json, "name", b.name);
    b.default_start = kReader.textOr(json, "default_start", b.default_start);
    b.default_end = kReader.textOr(json, "default_end", b.default_end);
    b.grace_minutes = kReader.integerOr(json, "grace_minutes", b.grace_minutes);
    b.early_minutes = kReader.integerOr(json, "early_minutes", b.early_minutes);
    b.late_policy = kReader.textOr(json, "late_policy", b.late_policy);
    return b;
}

EligibleScheduleEmployee EligibleScheduleEmployee::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    EligibleScheduleEmployee e;
    e.id = kReader.integerOr(json, "id", 0);
    e.name = kReader.textOr(json, "name", e.name);
    // Both are checked for their type and then dropped, as the struct has no place for them.
    kReader.optionalText(json, "email");
    kReader.optionalText(json, "role");
    e.role_label = kReader.textOr(json, "role_label", {});
    e.job_title = kReader.optionalText(json, "job_title");
    // A flag of another type, such as 1 or "true", counts as false here instead of raising an
    // error.
    const Json* flag = json::present(json, "has_active_schedule");
    e.has_active_schedule = flag && flag->is_boolean() && flag->get<bool>();
    return e;
}

StaffSchedulesOverview StaffSchedulesOverview::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffSchedulesOverview o;
    o.today = kReader.textOr(json, "today", {});
    o.default_to = kReader.textOr(json, "default_to", {});
    o.can_manage = json::isTrue(json, "can_manage");
    o.branches = kReader.listOf<ScheduleBranchOption>(json, "branches");
    o.schedules = kReader.listOf<StaffScheduleDefinition>(json, "schedules");
    o.unscheduled_employees =
        kReader.listOf<EligibleScheduleEmployee>(json, "unscheduled_employees");
    o.eligible_employees = kReader.listOf<EligibleScheduleEmployee>(json, "eligible_employees");
    // Without a counts object the counters stay at zero; they are not worked out from the lists.
    if (const Json* counts = kReader.optionalObject(json, "counts")) {
        o.counts.schedules = kReader.integerOr(*counts, "schedules", 0);
        o.counts.active_schedules = kReader.integerOr(*counts, "active_schedules", 0);
        o.counts.unscheduled = kReader.integerOr(*counts, "unscheduled", 0);
    }
    return o;
}
