/*
 * Converts the employee overview and its nested records from JSON to structs and back.
 * EmployeeOverview::fromJson works from the top down: it hands nested objects to the fromJson of
 * their own types and reads lists through the shared reader, while toJson rebuilds the tree from
 * the nested records' own toJson. Reading starts from a default-constructed record, and some
 * fields pass that record's initial value to the reader as the fallback. Optional values that are
 * empty are left out of the output, not written as null. A key is spelled separately in the
 * reading and the writing function, so renaming one means changing both.
 */
#include "employee/employee_overview.h"

#include "shared/json_reader.h"

namespace {

// Shared by all the fromJson functions here, so every record type is read under the same message.
// It is built during static initialisation, so no static object in another source file may call a
// fromJson while it is itself being initialised.
const json::Reader kReader(QStringLiteral("Invalid employee overview"));

// Starting from an explicit array makes an empty list come out as [] and not as null. Entries keep
// the order of the list.
template <class Record> Json listJson(const QList<Record>& records) {
    Json out = Json::array();
    for (const Record& record : records)
        out.push_back(record.toJson());
    return out;
}

// Tests whether a value is present, not whether it has content: an empty phone text is written as
// "", while an absent one adds no key at all.
void putIfPresent(Json& out, const char* key, const std::optional<QString>& value) {
    if (value)
        out[key] = value->toStdString();
}

// Zero is a value like any other here: a salary of 0 is written as 0, and only an empty optional
// drops the key.
void putIfPresent(Json& out, const char* key, const std::optional<qint64>& value) {
    if (value)
        out[key] = *value;
}

} // namespace

// EmployeeOverview::fromJson also passes an empty object here when there is no store, so making a
// key mandatory would break reading such an overview.
EmployeeStore EmployeeStore::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeStore r;
    r.id = kReader.integerOr(object, "id");
    // The fallback is the name the fresh record already carries, so the default is set in one
    // place, the struct.
    r.name = kReader.textOr(object, "name", r.name);
    return r;
}

Json EmployeeStore::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    return out;
}

// Like the store, this record may be read from an empty object when the overview has no user, so
// its keys must stay optional for the reader.
EmployeeUser EmployeeUser::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeUser r;
    r.id = kReader.integerOr(object, "id");
    r.name = kReader.textOr(object, "name");
    r.email = kReader.textOr(object, "email");
    r.role = kReader.textOr(object, "role", r.role);
    r.phone = kReader.optionalText(object, "phone");
    r.job_title = kReader.optionalText(object, "job_title");
    r.joined_at = kReader.optionalText(object, "joined_at");
    // Kept optional so that an unknown salary stays distinct from a salary of 0.
    r.salary = kReader.optionalInteger(object, "salary");
    r.is_platform_admin = kReader.flagOr(object, "is_platform_admin");
    r.notes = kReader.optionalText(object, "notes");
    r.portrait_url = kReader.optionalText(object, "portrait_url");
    return r;
}

Json EmployeeUser::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    out["email"] = email.toStdString();
    out["role"] = role.toStdString();
    // The optional fields go through putIfPresent, while the identity fields and the admin flag
    // are written even when empty, 0 or false.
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
    kReader.requireObject(object);
    EmployeeShift r;
    r.id = kReader.integerOr(object, "id");
    r.branch_name = kReader.textOr(object, "branch_name");
    r.work_date = kReader.textOr(object, "work_date");
    r.status = kReader.textOr(object, "status");
    // The state falls back to the struct's initial value, whereas status, a separate field, is
    // given no fallback of its own.
    r.state = kReader.textOr(object, "state", r.state);
    // The four times stay as text; nothing here parses them or checks their order, so code that
    // calculates with them must handle malformed values.
    r.starts_at = kReader.optionalText(object, "starts_at");
    r.ends_at = kReader.optionalText(object, "ends_at");
    r.clock_in = kReader.optionalText(object, "clock_in");
    r.clock_out = kReader.optionalText(object, "clock_out");
    r.late_minutes = kReader.integerOr(object, "late_minutes");
    return r;
}

Json EmployeeShift::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["branch_name"] = branch_name.toStdString();
    out["work_date"] = work_date.toStdString();
    out["status"] = status.toStdString();
    out["state"] = state.toStdString();
    // A shift with a clock_in but no clock_out yields only the clock_in key, so a reader of this
    // JSON must treat a missing time as normal.
    putIfPresent(out, "starts_at", starts_at);
    putIfPresent(out, "ends_at", ends_at);
    putIfPresent(out, "clock_in", clock_in);
    putIfPresent(out, "clock_out", clock_out);
    out["late_minutes"] = late_minutes;
    return out;
}

EmployeeRequest EmployeeRequest::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeRequest r;
    r.id = kReader.integerOr(object, "id");
    r.kind = kReader.textOr(object, "kind");
    r.reason = kReader.textOr(object, "reason");
    // Passes the record's initial status as the fallback, so changing the default in the struct
    // also changes how a request without a status is read.
    r.status = kReader.textOr(object, "status", r.status);
    r.created_at = kReader.optionalText(object, "created_at");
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

// Only the id and the status have plain values; the rest are optional, so an item without a review
// simply carries no note and no review time.
EmployeeProfileRequestItem EmployeeProfileRequestItem::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeProfileRequestItem r;
    r.id = kReader.integerOr(object, "id");
    r.status = kReader.textOr(object, "status", r.status);
    r.phone = kReader.optionalText(object, "phone");
    r.review_note = kReader.optionalText(object, "review_note");
    r.reviewed_at = kReader.optionalText(object, "reviewed_at");
    r.created_at = kReader.optionalText(object, "created_at");
    return r;
}

Json EmployeeProfileRequestItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["status"] = status.toStdString();
    // Leaving the key out keeps a missing note apart from a note that is present but empty.
    putIfPresent(out, "phone", phone);
    putIfPresent(out, "review_note", review_note);
    putIfPresent(out, "reviewed_at", reviewed_at);
    putIfPresent(out, "created_at", created_at);
    return out;
}

EmployeeProfileData EmployeeProfileData::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeProfileData r;
    r.phone = kReader.optionalText(object, "phone");
    r.job_title = kReader.optionalText(object, "job_title");
    r.joined_at = kReader.optionalText(object, "joined_at");
    r.portrait_url = kReader.optionalText(object, "portrait_url");
    r.id_front_url = kReader.optionalText(object, "id_front_url");
    r.id_back_url = kReader.optionalText(object, "id_back_url");
    r.salary = kReader.optionalInteger(object, "salary");
    // The three flags are read on their own and not derived from the URLs above, so a flag can be
    // true while its URL is empty.
    r.has_portrait = kReader.flagOr(object, "has_portrait");
    r.has_id_front = kReader.flagOr(object, "has_id_front");
    r.has_id_back = kReader.flagOr(object, "has_id_back");
    // Taken as the number given in the JSON, not counted from the requests list, so the two can
    // differ: a count of 3 beside a list of two entries is kept as it is.
    r.pending_requests = kReader.integerOr(object, "pending_requests");
    r.requests = kReader.listOf<EmployeeProfileRequestItem>(object, "requests",
                                                            json::Reader::Entries::ObjectsOfList);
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
    // Written even when there are no requests, as an empty array, unlike the optional fields
    // above.
    out["requests"] = listJson(requests);
    return out;
}

// The counts are taken as they come; nothing is added up, and the store figures are not compared
// with the overall ones.
EmployeeAggregated EmployeeAggregated::fromJson(const Json& object) {
    kReader.requireObject(object);
    EmployeeAggregated r;
    r.total_stores = kReader.integerOr(object, "total_stores");
    r.total_employees = kReader.integerOr(object, "total_employees");
    r.today_shifts_count = kReader.integerOr(object, "today_shifts_count");
    r.pending_approvals_count = kReader.integerOr(object, "pending_approvals_count");
    r.on_duty_count = kReader.integerOr(object, "on_duty_count");
    r.store_employees_count = kReader.integerOr(object, "store_employees_count");
    r.store_today_shifts_count = kReader.integerOr(object, "store_today_shifts_count");
    r.store_on_duty_count = kReader.integerOr(object, "store_on_duty_count");
    return r;
}

// All eight counts are plain integers and are written even at 0. Whether the block exists at all
// is decided by EmployeeOverview::toJson.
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
    kReader.requireObject(object);
    EmployeeStoreItem r;
    r.id = kReader.integerOr(object, "id");
    r.name = kReader.textOr(object, "name");
    r.slug = kReader.textOr(object, "slug");
    r.role = kReader.textOr(object, "role", r.role);
    // Read for each entry by itself; nothing here ensures that exactly one store in the list is
    // the current one.
    r.is_current = kReader.flagOr(object, "is_current");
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
    kReader.requireObject(object);
    EmployeeOverview r;
    const Json* store = kReader.optionalObject(object, "store");
    // A missing store is read from an empty object, so its defaults come from the same path as a
    // partly filled one. The conditional makes a temporary Json that lives only until the call
    // returns, so fromJson must not keep references into it.
    r.store = EmployeeStore::fromJson(store ? *store : Json::object());
    const Json* user = kReader.optionalObject(object, "user");
    r.user = EmployeeUser::fromJson(user ? *user : Json::object());
    r.today_shifts =
        kReader.listOf<EmployeeShift>(object, "today_shifts", json::Reader::Entries::ObjectsOfList);
    r.recent_shifts = kReader.listOf<EmployeeShift>(object, "recent_shifts",
                                                    json::Reader::Entries::ObjectsOfList);
    r.requests =
        kReader.listOf<EmployeeRequest>(object, "requests", json::Reader::Entries::ObjectsOfList);
    // Unlike store and user, a missing profile stays an empty optional, so callers can tell no
    // profile from a blank one. The same holds for aggregated below.
    if (const Json* profile = kReader.optionalObject(object, "profile"))
        r.profile = EmployeeProfileData::fromJson(*profile);
    r.stores =
        kReader.listOf<EmployeeStoreItem>(object, "stores", json::Reader::Entries::ObjectsOfList);
    if (const Json* aggregated = kReader.optionalObject(object, "aggregated"))
        r.aggregated = EmployeeAggregated::fromJson(*aggregated);
    // Both numbers stay optional, which keeps a missing figure apart from a figure of 0.
    r.pending_attendance_reviews = kReader.optionalInteger(object, "pending_attendance_reviews");
    r.pending_attendance_count = kReader.optionalInteger(object, "pending_attendance_count");
    r.can_view_menu_admin = json::isTrue(object, "can_view_menu_admin");
    r.can_export_attendance = json::isTrue(object, "can_export_attendance");
    r.can_view_team_attendance = json::isTrue(object, "can_view_team_attendance");
    return r;
}

// Store and user are written unconditionally, so a default-constructed overview still yields both
// objects, together with empty arrays for its empty lists.
Json EmployeeOverview::toJson() const {
    Json out = Json::object();
    out["store"] = store.toJson();
    out["user"] = user.toJson();
    out["today_shifts"] = listJson(today_shifts);
    out["recent_shifts"] = listJson(recent_shifts);
    out["requests"] = listJson(requests);
    // The key is left out when there is no profile. Writing an empty object instead would make the
    // next read create a profile filled with defaults.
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
