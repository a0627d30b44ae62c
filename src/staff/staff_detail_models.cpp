/*
 * Turns the staff detail answer, already parsed to JSON, into plain structs.
 * StaffDetailData::fromJson is the entry point: it hands each list to the record type's own
 * fromJson, and these read their keys one by one through a shared reader that throws on a wrong
 * type. Nothing is returned half filled, since a throw in a nested record leaves the outermost
 * call too. Week days take a separate path through truncatedWeekDay, which maps numbers outside
 * the week to a marker instead of failing.
 */
#include "staff/staff_detail_models.h"

#include "shared/json_reader.h"

#include <cmath>

namespace {

const json::Reader kReader(QStringLiteral("Invalid staff detail response"));
// Entries that other files' records read are checked under this answer's name first.
constexpr auto kObjects = json::Reader::Entries::Objects;

// Only a value that is no number fails the answer. A number outside the week comes back as
// kOutsideWeek and still takes its place in the list, so [1, 9] becomes [1, -1].
int dayOf(const Json& value) {
    const std::optional<int> day = truncatedWeekDay(value);
    if (!day)
        throw kReader.wrongType("days", "a list of numbers");
    return *day;
}

} // namespace

std::optional<int> truncatedWeekDay(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    if (value.is_number_integer()) {
        // is_number_integer() holds for unsigned values too, so they are split off here. Reading
        // them as 64-bit unsigned keeps a value above the signed range from turning negative, and
        // the comparison comes before the narrowing to int.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() > 6 ? StaffScheduleItem::kOutsideWeek
                                                  : int(value.get<std::uint64_t>());
        const qint64 day = value.get<qint64>();
        return day < 0 || day > 6 ? StaffScheduleItem::kOutsideWeek : int(day);
    }
    // The fraction is cut before the range check: 6.9 gives 6, and -0.5 gives 0 rather than
    // kOutsideWeek. The check must stay ahead of the cast, because converting a huge double such
    // as 1e300 to int is undefined.
    const double day = std::trunc(value.get<double>());
    return day < 0 || day > 6 ? StaffScheduleItem::kOutsideWeek : int(day);
}

StaffBranch StaffBranch::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    return {kReader.integerOr(json, "id", 0), kReader.textOr(json, "name", {})};
}

StaffAttendanceItem StaffAttendanceItem::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffAttendanceItem day;
    day.work_date = kReader.textOr(json, "work_date", {});
    // The fallback is the member's own initial value, so the default name is written only in the
    // struct.
    day.branch_name = kReader.textOr(json, "branch_name", day.branch_name);
    day.state = kReader.textOr(json, "state", {});
    day.status = kReader.textOr(json, "status", {});
    day.clock_in = kReader.optionalText(json, "clock_in");
    day.clock_out = kReader.optionalText(json, "clock_out");
    day.late_minutes = kReader.integerOr(json, "late_minutes", 0);
    day.location_reviews =
        kReader.listOf<ApprovalAttendanceItem>(json, "location_reviews", kObjects);
    // Not kept, but they must have their types.
    kReader.optionalInteger(json, "id");
    kReader.optionalText(json, "starts_at");
    kReader.optionalText(json, "ends_at");
    return day;
}

StaffScheduleItem StaffScheduleItem::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffScheduleItem schedule;
    schedule.id = kReader.integerOr(json, "id", 0);
    schedule.branch_name = kReader.textOr(json, "branch_name", schedule.branch_name);
    // Both are read up front, even when start_time and end_time are there, so a wrong type in them
    // still fails the entry. They serve as fallback: without start_time the schedule takes
    // starts_at, and without either it gets an empty string.
    const std::optional<QString> startsAt = kReader.optionalText(json, "starts_at");
    const std::optional<QString> endsAt = kReader.optionalText(json, "ends_at");
    schedule.start_time =
        kReader.optionalText(json, "start_time").value_or(startsAt.value_or(QString()));
    schedule.end_time = kReader.optionalText(json, "end_time").value_or(endsAt.value_or(QString()));
    schedule.state = kReader.textOr(json, "state", schedule.state);
    schedule.grace_minutes = kReader.integerOr(json, "grace_minutes", schedule.grace_minutes);
    // Without a list the days stay empty. Order and duplicates are kept as sent.
    if (const Json* days = kReader.optionalList(json, "days"))
        for (const Json& day : *days)
            schedule.days.append(dayOf(day));
    kReader.optionalInteger(json, "branch_id");
    return schedule;
}

StaffRequestItem StaffRequestItem::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffRequestItem request;
    request.id = kReader.integerOr(json, "id", 0);
    request.kind = kReader.textOr(json, "kind", {});
    request.reason = kReader.textOr(json, "reason", {});
    request.status = kReader.textOr(json, "status", request.status);
    kReader.optionalText(json, "created_at");
    return request;
}

StaffProfileRequestItem StaffProfileRequestItem::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffProfileRequestItem request;
    request.id = kReader.integerOr(json, "id", 0);
    request.status = kReader.textOr(json, "status", request.status);
    request.phone = kReader.optionalText(json, "phone");
    request.job_title = kReader.optionalText(json, "job_title");
    request.review_note = kReader.optionalText(json, "review_note");
    kReader.optionalText(json, "reviewed_at");
    kReader.optionalText(json, "created_at");
    return request;
}

StaffDetailData StaffDetailData::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffDetailData detail;
    const Json* employee = json::present(json, "employee");
    // Without an employee value an empty object is parsed instead, which leaves the outcome to
    // StaffMember's own parser.
    detail.employee = StaffMember::fromJson(employee ? *employee : Json::object());
    detail.attendance = kReader.listOf<StaffAttendanceItem>(json, "attendance");
    detail.schedules = kReader.listOf<StaffScheduleItem>(json, "schedules");
    detail.requests = kReader.listOf<StaffRequestItem>(json, "requests");
    detail.profile_requests = kReader.listOf<StaffProfileRequestItem>(json, "profile_requests");
    detail.available_roles = kReader.listOf<StaffRole>(json, "available_roles", kObjects);
    detail.available_stores = kReader.listOf<StaffStore>(json, "available_stores", kObjects);
    detail.available_branches = kReader.listOf<StaffBranch>(json, "available_branches");
    return detail;
}
