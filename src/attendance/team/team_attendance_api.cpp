#include "attendance/team/team_attendance_api.h"

#include "approvals/approvals_api.h"
#include "auth/service_request.h"
#include "shared/errors.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid team attendance response");

TypeError typeError(const char* key, const char* what) {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(kInvalid, QLatin1String(key), QLatin1String(what)));
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    return json::optionalInteger(object, key, kInvalid);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

qint64 integerOr0(const Json& object, const char* key) {
    return optionalInteger(object, key).value_or(0);
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object())
        throw TypeError(
            QStringLiteral("%1: %2 is not an object.").arg(kInvalid, QLatin1String(what)));
}

// An object member, or an empty object when absent or null.
const Json& objectOf(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const Json* value = json::present(object, key);
    if (!value)
        return empty;
    if (!value->is_object())
        throw typeError(key, "an object");
    return *value;
}

template <class Item> QList<Item> listOf(const Json& object, const char* key) {
    QList<Item> items;
    const Json* value = json::present(object, key);
    if (!value)
        return items;
    if (!value->is_array())
        throw typeError(key, "a list");
    items.reserve(qsizetype(value->size()));
    for (const Json& element : *value)
        items.append(Item::fromJson(element));
    return items;
}

// Form encoding of one query value: a space becomes "+".
QString formEncoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

} // namespace

TeamAttendanceSummary TeamAttendanceSummary::fromJson(const Json& json) {
    requireObject(json, "the summary");
    TeamAttendanceSummary s;
    s.total = integerOr0(json, "total");
    s.present = integerOr0(json, "present");
    s.late = integerOr0(json, "late");
    s.absent = integerOr0(json, "absent");
    s.incomplete = integerOr0(json, "incomplete");
    // Counts the board does not show must still be integers.
    for (const char* key : {"active_now", "under_review", "completed", "upcoming"})
        optionalInteger(json, key);
    return s;
}

TeamAttendancePermissions TeamAttendancePermissions::fromJson(const Json& json) {
    requireObject(json, "the permissions");
    TeamAttendancePermissions p;
    p.canManual = json::isTrue(json, "can_manual");
    p.canReview = json::isTrue(json, "can_review");
    p.canCancel = json::isTrue(json, "can_cancel");
    p.canViewStaff = json::isTrue(json, "can_view_staff");
    return p;
}

TeamBranchOption TeamBranchOption::fromJson(const Json& json) {
    requireObject(json, "a branch");
    TeamBranchOption b;
    b.id = integerOr0(json, "id");
    b.name = textOr(json, "name", b.name);
    return b;
}

TeamAttendanceShift TeamAttendanceShift::fromJson(const Json& json) {
    requireObject(json, "a shift");
    TeamAttendanceShift s;
    s.shiftId = optionalInteger(json, "shift_id");
    s.scheduleId = optionalInteger(json, "schedule_id");
    s.userId = integerOr0(json, "user_id");
    s.userName = textOr(json, "user_name", s.userName);
    s.userRoleLabel = textOr(json, "user_role_label", {});
    s.jobTitle = optionalText(json, "job_title");
    s.branchId = integerOr0(json, "branch_id");
    s.branchName = textOr(json, "branch_name", s.branchName);
    s.workDate = textOr(json, "work_date", {});
    s.isExtra = json::isTrue(json, "is_extra");
    s.state = textOr(json, "state", s.state);
    s.startsAt = optionalText(json, "starts_at");
    s.endsAt = optionalText(json, "ends_at");
    s.clockIn = optionalText(json, "clock_in");
    s.clockOut = optionalText(json, "clock_out");
    s.lateMinutes = integerOr0(json, "late_minutes");
    s.status = textOr(json, "status", {});
    s.statusKey = textOr(json, "status_key", {});
    s.hasPendingRequest = json::isTrue(json, "has_pending_request");
    s.pendingRequests = listOf<ApprovalAttendanceItem>(json, "pending_requests");
    optionalText(json, "user_role");
    optionalInteger(json, "early_leave_minutes");
    optionalText(json, "source");
    return s;
}

TeamAttendanceResponse TeamAttendanceResponse::fromJson(const Json& json) {
    if (!json.is_object())
        throw FormatError(kInvalid);
    TeamAttendanceResponse r;
    r.date = textOr(json, "date", {});
    r.today = textOr(json, "today", {});
    r.pendingCount = integerOr0(json, "pending_count");
    r.summary = TeamAttendanceSummary::fromJson(objectOf(json, "summary"));
    r.permissions = TeamAttendancePermissions::fromJson(objectOf(json, "permissions"));
    r.branches = listOf<TeamBranchOption>(json, "branches");
    r.pendingReviews = listOf<ApprovalAttendanceItem>(json, "pending_reviews");
    r.shifts = listOf<TeamAttendanceShift>(json, "shifts");
    return r;
}

TeamAttendanceApi::TeamAttendanceApi(QUrl baseAddress, QString token, TeamAttendanceLimits limits)
    : base_(std::move(baseAddress))
    , token_(std::move(token))
    , limits_(limits) {}

QCoro::Task<QString> TeamAttendanceApi::request(QByteArray method, QString path, Query query,
                                                std::optional<Json> body) const {
    ServicePolicy policy;
    policy.http.connectTimeout = limits_.connect;
    policy.http.overallTimeout = limits_.overall;
    policy.http.maxBodyBytes = kMaxAnswerBytes;
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::ValidationErrorFirst;
    policy.statusBeforeBody = false;
    policy.tooLargeMessage = QStringLiteral("Response too large");

    QStringList pairs;
    for (const auto& [key, value] : query)
        if (!value.isEmpty())
            pairs << formEncoded(key) + QLatin1Char('=') + formEncoded(value);
    if (!pairs.isEmpty())
        path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));

    ServiceRequest call;
    call.origin = base_;
    call.method = std::move(method);
    call.path = std::move(path);
    call.token = token_;
    call.data = std::move(body);
    const ServiceResponse response = co_await serviceRequest(std::move(call), std::move(policy));
    co_return response.text;
}

QCoro::Task<TeamAttendanceResponse>
TeamAttendanceApi::fetchTeam(std::optional<qint64> branchId, std::optional<QString> date) const {
    Query query;
    if (date && !date->isEmpty())
        query.append({QStringLiteral("date"), *date});
    if (branchId && *branchId > 0)
        query.append({QStringLiteral("branch_id"), QString::number(*branchId)});
    const QString text =
        co_await request("GET", QStringLiteral("admin/attendance/team"), std::move(query));
    const Json answer = json::parse(text);
    co_return TeamAttendanceResponse::fromJson(answer);
}

QCoro::Task<> TeamAttendanceApi::cancelShift(QString date, QString reason,
                                             std::optional<qint64> scheduleId,
                                             std::optional<qint64> shiftId) const {
    Json body = Json::object();
    if (shiftId)
        body["shift_id"] = *shiftId;
    if (scheduleId)
        body["schedule_id"] = *scheduleId;
    body["date"] = date.toStdString();
    body["reason"] = reason.toStdString();
    Query none;
    co_await request("POST", QStringLiteral("admin/attendance/team/cancel-shift"), std::move(none),
                     std::move(body));
}

QCoro::Task<> TeamAttendanceApi::saveManualAttendance(Json body) const {
    Query none;
    co_await request("POST", QStringLiteral("admin/attendance/team/manual"), std::move(none),
                     std::move(body));
}

QCoro::Task<> TeamAttendanceApi::reviewRequest(qint64 requestId, QString decision,
                                               std::optional<QString> note) const {
    const ApprovalsApi approvals(base_);
    co_await approvals.reviewAttendanceRequest(std::move(decision), std::move(note), requestId,
                                               token_);
}
