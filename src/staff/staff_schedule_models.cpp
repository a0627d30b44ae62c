#include "staff/staff_schedule_models.h"

#include "shared/errors.h"
#include "staff/staff_detail_models.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid schedules overview response");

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

const Json* optionalOf(const Json& object, const char* key, bool list) {
    const Json* value = json::present(object, key);
    if (value && (list ? !value->is_array() : !value->is_object()))
        throw typeError(key, list ? "a list" : "an object");
    return value;
}

template <class Record> QList<Record> listOf(const Json& object, const char* key) {
    QList<Record> records;
    if (const Json* list = optionalOf(object, key, true)) {
        records.reserve(qsizetype(list->size()));
        for (const Json& entry : *list) {
            requireObject(entry);
            records.append(Record::fromJson(entry));
        }
    }
    return records;
}

} // namespace

StaffScheduleDefinition StaffScheduleDefinition::fromJson(const Json& json) {
    requireObject(json);
    StaffScheduleDefinition d;
    d.id = integerOr(json, "id", 0);
    json::optionalInteger(json, "user_id", kInvalid);
    d.user_name = textOr(json, "user_name", d.user_name);
    d.job_title = optionalText(json, "job_title");
    d.branch_id = integerOr(json, "branch_id", 0);
    d.branch_name = textOr(json, "branch_name", d.branch_name);
    d.date_from = textOr(json, "date_from", {});
    d.date_to = textOr(json, "date_to", {});
    if (const Json* days = optionalOf(json, "days", true)) {
        for (const Json& day : *days) {
            const std::optional<int> weekDay = truncatedWeekDay(day);
            if (!weekDay)
                throw typeError("days", "a list of numbers");
            d.days.append(*weekDay);
        }
    }
    d.start_time = textOr(json, "start_time", d.start_time);
    d.end_time = textOr(json, "end_time", d.end_time);
    d.grace_minutes = integerOr(json, "grace_minutes", d.grace_minutes);
    d.early_minutes = integerOr(json, "early_minutes", d.early_minutes);
    d.late_policy = textOr(json, "late_policy", d.late_policy);
    d.state = textOr(json, "state", d.state);
    d.effective_from = optionalText(json, "effective_from");
    return d;
}

ScheduleBranchOption ScheduleBranchOption::fromJson(const Json& json) {
    requireObject(json);
    ScheduleBranchOption b;
    b.id = integerOr(json, "id", 0);
    b.name = textOr(json, "name", b.name);
    b.default_start = textOr(json, "default_start", b.default_start);
    b.default_end = textOr(json, "default_end", b.default_end);
    b.grace_minutes = integerOr(json, "grace_minutes", b.grace_minutes);
    b.early_minutes = integerOr(json, "early_minutes", b.early_minutes);
    b.late_policy = textOr(json, "late_policy", b.late_policy);
    return b;
}

EligibleScheduleEmployee EligibleScheduleEmployee::fromJson(const Json& json) {
    requireObject(json);
    EligibleScheduleEmployee e;
    e.id = integerOr(json, "id", 0);
    e.name = textOr(json, "name", e.name);
    optionalText(json, "email");
    optionalText(json, "role");
    e.role_label = textOr(json, "role_label", {});
    e.job_title = optionalText(json, "job_title");
    const Json* flag = json::present(json, "has_active_schedule");
    e.has_active_schedule = flag && flag->is_boolean() && flag->get<bool>();
    return e;
}

StaffSchedulesOverview StaffSchedulesOverview::fromJson(const Json& json) {
    requireObject(json);
    StaffSchedulesOverview o;
    o.today = textOr(json, "today", {});
    o.default_to = textOr(json, "default_to", {});
    o.can_manage = json::isTrue(json, "can_manage");
    o.branches = listOf<ScheduleBranchOption>(json, "branches");
    o.schedules = listOf<StaffScheduleDefinition>(json, "schedules");
    o.unscheduled_employees = listOf<EligibleScheduleEmployee>(json, "unscheduled_employees");
    o.eligible_employees = listOf<EligibleScheduleEmployee>(json, "eligible_employees");
    if (const Json* counts = optionalOf(json, "counts", false)) {
        o.counts.schedules = integerOr(*counts, "schedules", 0);
        o.counts.active_schedules = integerOr(*counts, "active_schedules", 0);
        o.counts.unscheduled = integerOr(*counts, "unscheduled", 0);
    }
    return o;
}
