/*
 * Turns staff administration actions into HTTP calls and their answers into typed results. The
 * public calls, apart from the shift and leave decision, pass through one routine that applies the
 * limits, the token and the single accepted status and returns the answer's text. Calls with a
 * result then decode that text, and the others drop it unread. Failures reach the caller as
 * exceptions when the task is awaited. Arguments are mostly taken by value because a coroutine can
 * outlive the expression that started it.
 */
#include "staff/staff_api.h"

#include "approvals/approvals_api.h"
#include "auth/service_request.h"
#include "shared/errors.h"

#include <QStringList>

namespace {

// Decodes an answer that must be one JSON object; `invalid` names the call.
Json objectOf(const QString& text, const QString& invalid) {
    // Two checks are needed because valid JSON need not be an object: "[]" parses but is refused
    // here with the same message.
    Json answer = json::parse(text, invalid);
    if (!answer.is_object())
        throw FormatError(invalid);
    return answer;
}

} // namespace

StaffApi::StaffApi(QUrl baseAddress, QString token, StaffLimits limits)
    : base_(std::move(baseAddress))
    , token_(std::move(token))
    , limits_(limits) {}

QCoro::Task<QString> StaffApi::request(QByteArray method, QString path, std::optional<Json> body,
                                       int expectedStatus, StaffQuery query) const {
    // The policy is built anew for each call, so calls running side by side share no changeable
    // state.
    ServicePolicy policy;
    policy.http.connectTimeout = limits_.connect;
    policy.http.overallTimeout = limits_.overall;
    policy.http.maxBodyBytes = kMaxAnswerBytes;
    policy.http.followRedirects = false;
    // One status only: a call expecting 200 treats 201 as a refusal, and the other way round.
    policy.acceptedStatuses = {expectedStatus};
    policy.messageRule = ServerMessageRule::MessageFirst;
    policy.statusBeforeBody = false;

    // Keys and values are encoded one by one before joining, so a "&" or "=" typed into a search
    // cannot split it: "A&B" becomes "search=A%26B". The encoded bytes are plain ASCII, which
    // makes the Latin-1 conversion lossless. Without pairs no "?" is added.
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : query)
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                             QUrl::toPercentEncoding(value)));
        path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }

    ServiceRequest call;
    call.origin = base_;
    call.method = std::move(method);
    call.path = std::move(path);
    call.token = token_;
    call.data = std::move(body);
    // Method, path and body are moved into the request, so none of them may be used after this
    // point.
    const ServiceResponse response = co_await serviceRequest(std::move(call), std::move(policy));
    co_return response.text;
}

QCoro::Task<StaffDirectoryResponse> StaffApi::fetchDirectory(std::optional<qint64> storeId,
                                                             QString search,
                                                             std::optional<QString> status) const {
    // Filters are added in a fixed order. Store 4 with search " Ali " and no status asks for
    // "admin/staff?cafe_id=4&search=Ali"; store 0 with a blank search asks for plain
    // "admin/staff".
    StaffQuery query;
    if (storeId && *storeId > 0)
        query.append({QStringLiteral("cafe_id"), QString::number(*storeId)});
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty())
        query.append({QStringLiteral("search"), trimmed});
    if (status && !status->isEmpty())
        query.append({QStringLiteral("status"), *status});
    const QString text =
        co_await request("GET", QStringLiteral("admin/staff"), std::nullopt, 200, std::move(query));
    co_return StaffDirectoryResponse::fromJson(
        objectOf(text, QStringLiteral("Invalid staff response")));
}

QCoro::Task<Json> StaffApi::createStaff(Json body) const {
    const QString text =
        co_await request("POST", QStringLiteral("admin/staff"), std::move(body), 201);
    co_return objectOf(text, QStringLiteral("Invalid staff creation response"));
}

// The answer's text is ignored, so a body that is not JSON does no harm as long as the status is
// 200. The other calls without a result work the same way.
QCoro::Task<> StaffApi::deleteStaff(qint64 staffId) const {
    co_await request("DELETE", QStringLiteral("admin/staff/%1").arg(staffId));
}

QCoro::Task<> StaffApi::restoreStaff(qint64 staffId) const {
    co_await request("POST", QStringLiteral("admin/staff/%1/restore").arg(staffId));
}

QCoro::Task<StaffDetailData> StaffApi::fetchStaffDetail(qint64 staffId) const {
    const QString text = co_await request("GET", QStringLiteral("admin/staff/%1").arg(staffId));
    co_return StaffDetailData::fromJson(
        objectOf(text, QStringLiteral("Invalid staff detail response")));
}

// The answer has the same shape as in fetchStaffDetail, so a caller can show the changed employee
// without fetching again.
QCoro::Task<StaffDetailData> StaffApi::updateStaff(qint64 staffId, Json body) const {
    const QString text =
        co_await request("POST", QStringLiteral("admin/staff/%1").arg(staffId), std::move(body));
    co_return StaffDetailData::fromJson(
        objectOf(text, QStringLiteral("Invalid staff update response")));
}

QCoro::Task<QString> StaffApi::uploadStaffDocument(qint64 staffId, QString type,
                                                   QString image) const {
    Json body = {{"type", json::toStd(type)}, {"image", json::toStd(image)}};
    const QString text = co_await request(
        "POST", QStringLiteral("admin/staff/%1/document").arg(staffId), std::move(body));
    // Parsed here and not through objectOf, because an answer that is no object must raise
    // TypeError, where objectOf raises FormatError.
    const Json answer = json::parse(text, QStringLiteral("Invalid document response"));
    if (!answer.is_object())
        throw TypeError(QStringLiteral("Invalid document response: not an object."));
    co_return json::optionalText(answer, "url", QStringLiteral("Invalid document response"))
        .value_or(QString());
}

QCoro::Task<> StaffApi::recordManualPunch(qint64 staffId, Json body) const {
    co_await request("POST", QStringLiteral("admin/staff/%1/manual-punch").arg(staffId),
                     std::move(body));
}

// Keeps the default expected status of 200, unlike createTeamSchedules, which asks for 201.
QCoro::Task<> StaffApi::createSchedule(qint64 staffId, Json body) const {
    co_await request("POST", QStringLiteral("admin/staff/%1/schedules").arg(staffId),
                     std::move(body));
}

// Sends the two ids but no wanted state, so the caller cannot say whether the schedule should end
// up on or off.
QCoro::Task<> StaffApi::toggleSchedule(qint64 staffId, qint64 scheduleId) const {
    co_await request(
        "POST", QStringLiteral("admin/staff/%1/schedules/%2/toggle").arg(staffId).arg(scheduleId));
}

QCoro::Task<> StaffApi::reviewProfileRequest(qint64 requestId, QString decision,
                                             QString note) const {
    // Starts as an object and sets both fields without a condition, so an empty note travels as ""
    // and is not left out.
    Json body = Json::object();
    body["decision"] = json::toStd(decision);
    body["review_note"] = json::toStd(note);
    co_await request("POST", QStringLiteral("admin/approvals/profile-request/%1").arg(requestId),
                     std::move(body));
}

// Goes through another client, which gets the address and token but not limits_. That client is a
// local of this coroutine and so stays alive until the awaited call ends.
QCoro::Task<> StaffApi::reviewRequest(qint64 requestId, QString decision, QString note) const {
    const ApprovalsApi approvals(base_);
    // An empty note becomes no value at all, in contrast to reviewProfileRequest.
    std::optional<QString> given;
    if (!note.isEmpty())
        given = note;
    co_await approvals.reviewAttendanceRequest(std::move(decision), std::move(given), requestId,
                                               token_);
}

QCoro::Task<StaffSchedulesOverview> StaffApi::fetchSchedulesOverview() const {
    const QString text = co_await request("GET", QStringLiteral("admin/staff-schedules"));
    co_return StaffSchedulesOverview::fromJson(
        objectOf(text, QStringLiteral("Invalid schedules overview response")));
}

// Accepts 201 alone, which is passed explicitly because the default is 200.
QCoro::Task<> StaffApi::createTeamSchedules(Json body) const {
    co_await request("POST", QStringLiteral("admin/staff-schedules"), std::move(body), 201);
}

QCoro::Task<> StaffApi::updateTeamSchedule(qint64 definitionId, Json body) const {
    co_await request("PUT", QStringLiteral("admin/staff-schedules/%1").arg(definitionId),
                     std::move(body));
}
