/*
 * Loads the team attendance board and sends a manager's changes to it. Reading goes from fetchTeam
 * through request and the JSON parser to TeamAttendanceResponse::fromJson, which builds the nested
 * parts with their own fromJson functions and the shared kReader. Cancelling a shift and saving
 * manual attendance use the same request function but drop the answer text. Reviews take another
 * path, through ApprovalsApi. The client keeps only its address, token and limits, and no call
 * changes them.
 */
#include "attendance/team/team_attendance_api.h"

#include "approvals/approvals_api.h"
#include "auth/service_request.h"
#include "shared/errors.h"
#include "shared/json_reader.h"

namespace {

// Every reader below shares this object, so their failures can carry the same name.
const json::Reader kReader(QStringLiteral("Invalid team attendance response"));

// Form encoding of one query value: a space becomes "+".
QString formEncoded(const QString& value) {
    // The order matters: after percent-encoding, "%20" can only be a space, since a percent sign
    // in the value has become "%25". "a b+c" turns into "a%20b%2Bc" and then "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

} // namespace

TeamAttendanceSummary TeamAttendanceSummary::fromJson(const Json& json) {
    kReader.requireObject(json, "the summary");
    TeamAttendanceSummary s;
    s.total = kReader.integerOr(json, "total");
    s.present = kReader.integerOr(json, "present");
    s.late = kReader.integerOr(json, "late");
    s.absent = kReader.integerOr(json, "absent");
    s.incomplete = kReader.integerOr(json, "incomplete");
    // Counts the board does not show must still be integers.
    kReader.checkIntegers(json, {"active_now", "under_review", "completed", "upcoming"});
    return s;
}

// Rights are read with json::isTrue and not with a fallback, so an empty permissions object grants
// nothing.
TeamAttendancePermissions TeamAttendancePermissions::fromJson(const Json& json) {
    kReader.requireObject(json, "the permissions");
    TeamAttendancePermissions p;
    p.canManual = json::isTrue(json, "can_manual");
    p.canReview = json::isTrue(json, "can_review");
    p.canCancel = json::isTrue(json, "can_cancel");
    p.canViewStaff = json::isTrue(json, "can_view_staff");
    return p;
}

TeamBranchOption TeamBranchOption::fromJson(const Json& json) {
    kReader.requireObject(json, "a branch");
    TeamBranchOption b;
    b.id = kReader.integerOr(json, "id");
    // The member's initial value is passed as its own fallback, so the default stays with the type
    // and is not repeated here.
    b.name = kReader.textOr(json, "name", b.name);
    return b;
}

TeamAttendanceShift TeamAttendanceShift::fromJson(const Json& json) {
    kReader.requireObject(json, "a shift");
    TeamAttendanceShift s;
    // These two ids stay optional and are not folded into 0, which lets a caller pass them on to
    // cancelShift just as they came.
    s.shiftId = kReader.optionalInteger(json, "shift_id");
    s.scheduleId = kReader.optionalInteger(json, "schedule_id");
    s.userId = kReader.integerOr(json, "user_id");
    s.userName = kReader.textOr(json, "user_name", s.userName);
    s.userRoleLabel = kReader.textOr(json, "user_role_label", {});
    s.jobTitle = kReader.optionalText(json, "job_title");
    s.branchId = kReader.integerOr(json, "branch_id");
    s.branchName = kReader.textOr(json, "branch_name", s.branchName);
    s.workDate = kReader.textOr(json, "work_date", {});
    s.isExtra = json::isTrue(json, "is_extra");
    s.state = kReader.textOr(json, "state", s.state);
    // Times are kept as the text that was sent; nothing here parses them or checks their order.
    s.startsAt = kReader.optionalText(json, "starts_at");
    s.endsAt = kReader.optionalText(json, "ends_at");
    s.clockIn = kReader.optionalText(json, "clock_in");
    s.clockOut = kReader.optionalText(json, "clock_out");
    s.lateMinutes = kReader.integerOr(json, "late_minutes");
    s.status = kReader.textOr(json, "status", {});
    s.statusKey = kReader.textOr(json, "status_key", {});
    s.hasPendingRequest = json::isTrue(json, "has_pending_request");
    s.pendingRequests = kReader.listOf<ApprovalAttendanceItem>(json, "pending_requests");
    // The results of these three reads are dropped on purpose: they are made only for the reader's
    // check of the member.
    kReader.optionalText(json, "user_role");
    kReader.optionalInteger(json, "early_leave_minutes");
    kReader.optionalText(json, "source");
    return s;
}

TeamAttendanceResponse TeamAttendanceResponse::fromJson(const Json& json) {
    if (!json.is_object())
        throw FormatError(kReader.name());
    TeamAttendanceResponse r;
    r.date = kReader.textOr(json, "date", {});
    r.today = kReader.textOr(json, "today", {});
    r.pendingCount = kReader.integerOr(json, "pending_count");
    // A summary or permissions member replaced by an empty object still passes through its
    // fromJson, so the defaults are decided in one place. The response is returned only after
    // every part has been read; an exception in one part discards the whole.
    r.summary = TeamAttendanceSummary::fromJson(kReader.objectOrEmpty(json, "summary"));
    r.permissions = TeamAttendancePermissions::fromJson(kReader.objectOrEmpty(json, "permissions"));
    r.branches = kReader.listOf<TeamBranchOption>(json, "branches");
    r.pendingReviews = kReader.listOf<ApprovalAttendanceItem>(json, "pending_reviews");
    r.shifts = kReader.listOf<TeamAttendanceShift>(json, "shifts");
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
    // Only 200 counts as success, so even 201 or 204 is a failure. Redirects are not followed, so
    // a 302 is refused by this rule too.
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::ValidationErrorFirst;
    policy.statusBeforeBody = false;
    policy.tooLargeMessage = QStringLiteral("Response too large");

    QStringList pairs;
    // Pairs with an empty value are left out and the rest keep the order in which they were
    // appended. A branch id of 7 alone gives "?branch_id=7"; with no pairs the path gets no
    // question mark.
    for (const auto& [key, value] : query)
        if (!value.isEmpty())
            pairs << formEncoded(key) + QLatin1Char('=') + formEncoded(value);
    if (!pairs.isEmpty())
        path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));

    ServiceRequest call;
    // The address and token are copied, not moved like the arguments, because later calls on this
    // object need them again.
    call.origin = base_;
    call.method = std::move(method);
    call.path = std::move(path);
    call.token = token_;
    call.data = std::move(body);
    const ServiceResponse response = co_await serviceRequest(std::move(call), std::move(policy));
    co_return response.text;
}

// An empty date and a branch id of 0 or less mean no filter and are not sent, so callers may pass
// such values for "all branches" or no chosen day.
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

// An id that is not given is left out of the body instead of being sent as null, while date and
// reason are sent even when empty. The task has no result: finishing without an exception is the
// sign of success.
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

// The body is passed on unchanged, so its members are the caller's responsibility.
QCoro::Task<> TeamAttendanceApi::saveManualAttendance(Json body) const {
    Query none;
    co_await request("POST", QStringLiteral("admin/attendance/team/manual"), std::move(none),
                     std::move(body));
}

QCoro::Task<> TeamAttendanceApi::reviewRequest(qint64 requestId, QString decision,
                                               std::optional<QString> note) const {
    // This call does not go through request, so the limits and status rules set there are not
    // applied here. The local client lives in the coroutine's frame and therefore lasts until the
    // awaited review ends.
    const ApprovalsApi approvals(base_);
    co_await approvals.reviewAttendanceRequest(std::move(decision), std::move(note), requestId,
                                               token_);
}
