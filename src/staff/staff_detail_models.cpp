#include "staff/staff_detail_models.h"

#include "shared/errors.h"

#include <cmath>

namespace {

const QString kInvalid = QStringLiteral("Invalid staff detail response");

TypeError typeError(const char* key, const char* what) {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(kInvalid, QLatin1String(key), QLatin1String(what)));
}

void requireObject(const Json& json) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("%1: an entry is not an object.").arg(kInvalid));
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    return json::optionalInteger(object, key, kInvalid).value_or(fallback);
}

const Json* optionalList(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (value && !value->is_array())
        throw typeError(key, "a list");
    return value;
}

template <class Record> QList<Record> listOf(const Json& object, const char* key) {
    QList<Record> records;
    if (const Json* list = optionalList(object, key)) {
        records.reserve(qsizetype(list->size()));
        for (const Json& entry : *list) {
            requireObject(entry);
            records.append(Record::fromJson(entry));
        }
    }
    return records;
}

int dayOf(const Json& value) {
    const std::optional<int> day = truncatedWeekDay(value);
    if (!day)
        throw typeError("days", "a list of numbers");
    return *day;
}

} // namespace

std::optional<int> truncatedWeekDay(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() > 6 ? StaffScheduleItem::kOutsideWeek
                                                  : int(value.get<std::uint64_t>());
        const qint64 day = value.get<qint64>();
        return day < 0 || day > 6 ? StaffScheduleItem::kOutsideWeek : int(day);
    }
    const double day = std::trunc(value.get<double>());
    return day < 0 || day > 6 ? StaffScheduleItem::kOutsideWeek : int(day);
}

StaffBranch StaffBranch::fromJson(const Json& json) {
    requireObject(json);
    return {integerOr(json, "id", 0), textOr(json, "name", {})};
}

StaffAttendanceItem StaffAttendanceItem::fromJson(const Json& json) {
    requireObject(json);
    StaffAttendanceItem day;
    day.work_date = textOr(json, "work_date", {});
    day.branch_name = textOr(json, "branch_name", day.branch_name);
    day.state = textOr(json, "state", {});
    day.status = textOr(json, "status", {});
    day.clock_in = optionalText(json, "clock_in");
    day.clock_out = optionalText(json, "clock_out");
    day.late_minutes = integerOr(json, "late_minutes", 0);
    day.location_reviews = listOf<ApprovalAttendanceItem>(json, "location_reviews");
    // Not kept, but they must have their types.
    json::optionalInteger(json, "id", kInvalid);
    optionalText(json, "starts_at");
    optionalText(json, "ends_at");
    return day;
}

StaffScheduleItem StaffScheduleItem::fromJson(const Json& json) {
    requireObject(json);
    StaffScheduleItem schedule;
    schedule.id = integerOr(json, "id", 0);
    schedule.branch_name = textOr(json, "branch_name", schedule.branch_name);
    const std::optional<QString> startsAt = optionalText(json, "starts_at");
    const std::optional<QString> endsAt = optionalText(json, "ends_at");
    schedule.start_time = optionalText(json, "start_time").value_or(startsAt.value_or(QString()));
    schedule.end_time = optionalText(json, "end_time").value_or(endsAt.value_or(QString()));
    schedule.state = textOr(json, "state", schedule.state);
    schedule.grace_minutes = integerOr(json, "grace_minutes", schedule.grace_minutes);
    if (const Json* days = optionalList(json, "days"))
        for (const Json& day : *days)
            schedule.days.append(dayOf(day));
    json::optionalInteger(json, "branch_id", kInvalid);
    return schedule;
}

StaffRequestItem StaffRequestItem::fromJson(const Json& json) {
    requireObject(json);
    StaffRequestItem request;
    request.id = integerOr(json, "id", 0);
    request.kind = textOr(json, "kind", {});
    request.reason = textOr(json, "reason", {});
    request.status = textOr(json, "status", request.status);
    optionalText(json, "created_at");
    return request;
}

StaffProfileRequestItem StaffProfileRequestItem::fromJson(const Json& json) {
    requireObject(json);
    StaffProfileRequestItem request;
    request.id = integerOr(json, "id", 0);
    request.status = textOr(json, "status", request.status);
    request.phone = optionalText(json, "phone");
    request.job_title = optionalText(json, "job_title");
    request.review_note = optionalText(json, "review_note");
    optionalText(json, "reviewed_at");
    optionalText(json, "created_at");
    return request;
}

StaffDetailData StaffDetailData::fromJson(const Json& json) {
    requireObject(json);
    StaffDetailData detail;
    const Json* employee = json::present(json, "employee");
    detail.employee = StaffMember::fromJson(employee ? *employee : Json::object());
    detail.attendance = listOf<StaffAttendanceItem>(json, "attendance");
    detail.schedules = listOf<StaffScheduleItem>(json, "schedules");
    detail.requests = listOf<StaffRequestItem>(json, "requests");
    detail.profile_requests = listOf<StaffProfileRequestItem>(json, "profile_requests");
    detail.available_roles = listOf<StaffRole>(json, "available_roles");
    detail.available_stores = listOf<StaffStore>(json, "available_stores");
    detail.available_branches = listOf<StaffBranch>(json, "available_branches");
    return detail;
}
