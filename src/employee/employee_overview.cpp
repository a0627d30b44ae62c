#include "employee/employee_overview.h"

#include "shared/errors.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid employee overview");

TypeError wrongType(const char* key, const char* what) {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(kInvalid, QLatin1String(key), QLatin1String(what)));
}

void requireObject(const Json& value) {
    if (!value.is_object())
        throw TypeError(kInvalid + QStringLiteral(": not an object."));
}

QString text(const Json& object, const char* key, const QString& fallback = {}) {
    return json::optionalText(object, key, kInvalid).value_or(fallback);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

qint64 integer(const Json& object, const char* key) {
    return json::optionalInteger(object, key, kInvalid).value_or(0);
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    return json::optionalInteger(object, key, kInvalid);
}

// A typed flag: true or false, anything else is a type error.
bool typedFlag(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        throw wrongType(key, "a flag");
    return value->get<bool>();
}

// A member object, or none when absent or null.
const Json* optionalObject(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (value && !value->is_object())
        throw wrongType(key, "an object");
    return value;
}

template <class Record> QList<Record> list(const Json& object, const char* key) {
    QList<Record> out;
    const Json* value = json::present(object, key);
    if (!value)
        return out;
    if (!value->is_array())
        throw wrongType(key, "a list");
    for (const Json& element : *value) {
        if (!element.is_object())
            throw wrongType(key, "a list of objects");
        out.append(Record::fromJson(element));
    }
    return out;
}

template <class Record> Json listJson(const QList<Record>& records) {
    Json out = Json::array();
    for (const Record& record : records)
        out.push_back(record.toJson());
    return out;
}

void putIfPresent(Json& out, const char* key, const std::optional<QString>& value) {
    if (value)
        out[key] = value->toStdString();
}

void putIfPresent(Json& out, const char* key, const std::optional<qint64>& value) {
    if (value)
        out[key] = *value;
}

} // namespace

EmployeeStore EmployeeStore::fromJson(const Json& object) {
    requireObject(object);
    EmployeeStore r;
    r.id = integer(object, "id");
    r.name = text(object, "name", r.name);
    return r;
}

Json EmployeeStore::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    return out;
}

EmployeeUser EmployeeUser::fromJson(const Json& object) {
    requireObject(object);
    EmployeeUser r;
    r.id = integer(object, "id");
    r.name = text(object, "name");
    r.email = text(object, "email");
    r.role = text(object, "role", r.role);
    r.phone = optionalText(object, "phone");
    r.job_title = optionalText(object, "job_title");
    r.joined_at = optionalText(object, "joined_at");
    r.salary = optionalInteger(object, "salary");
    r.is_platform_admin = typedFlag(object, "is_platform_admin");
    r.notes = optionalText(object, "notes");
    r.portrait_url = optionalText(object, "portrait_url");
    return r;
}

Json EmployeeUser::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    out["email"] = email.toStdString();
    out["role"] = role.toStdString();
    putIfPresent(out, "phone", phone);
    putIfPresent(out, "job_title", job_title);
    putIfPresent(out, "joined_at", joined_at);
    putIfPresent(out, "salary", salary);
    out["is_platform_admin"] = is_platform_admin;
    putIfPresent(out, "notes", notes);
    putIfPresent(out, "portrait_url", portrait_url);
    return out;
}

EmployeeShift EmployeeShift::fromJson(const Json& object) {
    requireObject(object);
    EmployeeShift r;
    r.id = integer(object, "id");
    r.branch_name = text(object, "branch_name");
    r.work_date = text(object, "work_date");
    r.status = text(object, "status");
    r.state = text(object, "state", r.state);
    r.starts_at = optionalText(object, "starts_at");
    r.ends_at = optionalText(object, "ends_at");
    r.clock_in = optionalText(object, "clock_in");
    r.clock_out = optionalText(object, "clock_out");
    r.late_minutes = integer(object, "late_minutes");
    return r;
}

Json EmployeeShift::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["branch_name"] = branch_name.toStdString();
    out["work_date"] = work_date.toStdString();
    out["status"] = status.toStdString();
    out["state"] = state.toStdString();
    putIfPresent(out, "starts_at", starts_at);
    putIfPresent(out, "ends_at", ends_at);
    putIfPresent(out, "clock_in", clock_in);
    putIfPresent(out, "clock_out", clock_out);
    out["late_minutes"] = late_minutes;
    return out;
}

EmployeeRequest EmployeeRequest::fromJson(const Json& object) {
    requireObject(object);
    EmployeeRequest r;
    r.id = integer(object, "id");
    r.kind = text(object, "kind");
    r.reason = text(object, "reason");
    r.status = text(object, "status", r.status);
    r.created_at = optionalText(object, "created_at");
    return r;
}

Json EmployeeRequest::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["kind"] = kind.toStdString();
    out["reason"] = reason.toStdString();
    out["status"] = status.toStdString();
    putIfPresent(out, "created_at", created_at);
    return out;
}

EmployeeProfileRequestItem EmployeeProfileRequestItem::fromJson(const Json& object) {
    requireObject(object);
    EmployeeProfileRequestItem r;
    r.id = integer(object, "id");
    r.status = text(object, "status", r.status);
    r.phone = optionalText(object, "phone");
    r.review_note = optionalText(object, "review_note");
    r.reviewed_at = optionalText(object, "reviewed_at");
    r.created_at = optionalText(object, "created_at");
    return r;
}

Json EmployeeProfileRequestItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["status"] = status.toStdString();
    putIfPresent(out, "phone", phone);
    putIfPresent(out, "review_note", review_note);
    putIfPresent(out, "reviewed_at", reviewed_at);
    putIfPresent(out, "created_at", created_at);
    return out;
}

EmployeeProfileData EmployeeProfileData::fromJson(const Json& object) {
    requireObject(object);
    EmployeeProfileData r;
    r.phone = optionalText(object, "phone");
    r.job_title = optionalText(object, "job_title");
    r.joined_at = optionalText(object, "joined_at");
    r.portrait_url = optionalText(object, "portrait_url");
    r.id_front_url = optionalText(object, "id_front_url");
    r.id_back_url = optionalText(object, "id_back_url");
    r.salary = optionalInteger(object, "salary");
    r.has_portrait = typedFlag(object, "has_portrait");
    r.has_id_front = typedFlag(object, "has_id_front");
    r.has_id_back = typedFlag(object, "has_id_back");
    r.pending_requests = integer(object, "pending_requests");
    r.requests = list<EmployeeProfileRequestItem>(object, "requests");
    return r;
}

Json EmployeeProfileData::toJson() const {
    Json out = Json::object();
    putIfPresent(out, "phone", phone);
    putIfPresent(out, "job_title", job_title);
    putIfPresent(out, "joined_at", joined_at);
    putIfPresent(out, "salary", salary);
    out["has_portrait"] = has_portrait;
    out["has_id_front"] = has_id_front;
    out["has_id_back"] = has_id_back;
    putIfPresent(out, "portrait_url", portrait_url);
    putIfPresent(out, "id_front_url", id_front_url);
    putIfPresent(out, "id_back_url", id_back_url);
    out["pending_requests"] = pending_requests;
    out["requests"] = listJson(requests);
    return out;
}

EmployeeAggregated EmployeeAggregated::fromJson(const Json& object) {
    requireObject(object);
    EmployeeAggregated r;
    r.total_stores = integer(object, "total_stores");
    r.total_employees = integer(object, "total_employees");
    r.today_shifts_count = integer(object, "today_shifts_count");
    r.pending_approvals_count = integer(object, "pending_approvals_count");
    r.on_duty_count = integer(object, "on_duty_count");
    r.store_employees_count = integer(object, "store_employees_count");
    r.store_today_shifts_count = integer(object, "store_today_shifts_count");
    r.store_on_duty_count = integer(object, "store_on_duty_count");
    return r;
}

Json EmployeeAggregated::toJson() const {
    Json out = Json::object();
    out["total_stores"] = total_stores;
    out["total_employees"] = total_employees;
    out["today_shifts_count"] = today_shifts_count;
    out["pending_approvals_count"] = pending_approvals_count;
    out["on_duty_count"] = on_duty_count;
    out["store_employees_count"] = store_employees_count;
    out["store_today_shifts_count"] = store_today_shifts_count;
    out["store_on_duty_count"] = store_on_duty_count;
    return out;
}

EmployeeStoreItem EmployeeStoreItem::fromJson(const Json& object) {
    requireObject(object);
    EmployeeStoreItem r;
    r.id = integer(object, "id");
    r.name = text(object, "name");
    r.slug = text(object, "slug");
    r.role = text(object, "role", r.role);
    r.is_current = typedFlag(object, "is_current");
    return r;
}

Json EmployeeStoreItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    out["slug"] = slug.toStdString();
    out["role"] = role.toStdString();
    out["is_current"] = is_current;
    return out;
}

EmployeeOverview EmployeeOverview::fromJson(const Json& object) {
    requireObject(object);
    EmployeeOverview r;
    const Json* store = optionalObject(object, "store");
    r.store = EmployeeStore::fromJson(store ? *store : Json::object());
    const Json* user = optionalObject(object, "user");
    r.user = EmployeeUser::fromJson(user ? *user : Json::object());
    r.today_shifts = list<EmployeeShift>(object, "today_shifts");
    r.recent_shifts = list<EmployeeShift>(object, "recent_shifts");
    r.requests = list<EmployeeRequest>(object, "requests");
    if (const Json* profile = optionalObject(object, "profile"))
        r.profile = EmployeeProfileData::fromJson(*profile);
    r.stores = list<EmployeeStoreItem>(object, "stores");
    if (const Json* aggregated = optionalObject(object, "aggregated"))
        r.aggregated = EmployeeAggregated::fromJson(*aggregated);
    r.pending_attendance_reviews = optionalInteger(object, "pending_attendance_reviews");
    r.pending_attendance_count = optionalInteger(object, "pending_attendance_count");
    r.can_view_menu_admin = json::isTrue(object, "can_view_menu_admin");
    r.can_export_attendance = json::isTrue(object, "can_export_attendance");
    r.can_view_team_attendance = json::isTrue(object, "can_view_team_attendance");
    return r;
}

Json EmployeeOverview::toJson() const {
    Json out = Json::object();
    out["store"] = store.toJson();
    out["user"] = user.toJson();
    out["today_shifts"] = listJson(today_shifts);
    out["recent_shifts"] = listJson(recent_shifts);
    out["requests"] = listJson(requests);
    if (profile)
        out["profile"] = profile->toJson();
    out["stores"] = listJson(stores);
    if (aggregated)
        out["aggregated"] = aggregated->toJson();
    putIfPresent(out, "pending_attendance_reviews", pending_attendance_reviews);
    putIfPresent(out, "pending_attendance_count", pending_attendance_count);
    out["can_export_attendance"] = can_export_attendance;
    out["can_view_team_attendance"] = can_view_team_attendance;
    return out;
}
