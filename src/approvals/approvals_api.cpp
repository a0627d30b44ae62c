/*
 * Sends the approvals reads and decisions to the service and turns the answers to the reads into
 * ApprovalsData. Reads pass through fetch(), which parses the text that request() returns;
 * decisions await request() directly and drop the text, so a normal return is their only sign of
 * success. Arguments are taken by value, because a coroutine keeps those in its own frame across a
 * suspension.
 */
#include "approvals/approvals_api.h"

#include "auth/service_request.h"
#include "shared/errors.h"

ApprovalsApi::ApprovalsApi(QUrl baseAddress, ApprovalsLimits limits)
    : base_(std::move(baseAddress))
    , limits_(limits) {}

QCoro::Task<QString> ApprovalsApi::request(QByteArray method, QString path, QString token,
                                           std::optional<Json> body) const {
    ServicePolicy policy;
    policy.http.connectTimeout = limits_.connect;
    policy.http.overallTimeout = limits_.overall;
    policy.http.maxBodyBytes = kMaxAnswerBytes;
    // A redirect is not followed, so the token is not carried on to another address, and its
    // status is not among the accepted ones.
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::ValidationErrorFirst;
    policy.statusBeforeBody = false;

    ServiceRequest call;
    call.origin = base_;
    call.method = std::move(method);
    call.path = std::move(path);
    call.token = std::move(token);
    call.data = std::move(body);
    const ServiceResponse response = co_await serviceRequest(std::move(call), std::move(policy));
    co_return response.text;
}

QCoro::Task<ApprovalsData> ApprovalsApi::fetch(QString path, QString token) const {
    const QString text = co_await request("GET", std::move(path), std::move(token));
    const Json answer = json::parse(text, QStringLiteral("Invalid approvals response."));
    // Valid JSON such as [] or null gets through the parser and is stopped here, before fromJson()
    // sees it.
    if (!answer.is_object())
        throw TypeError(QStringLiteral("Invalid approvals response: not an object."));
    co_return ApprovalsData::fromJson(answer);
}

QCoro::Task<ApprovalsData> ApprovalsApi::fetchApprovals(QString token) const {
    // Not a coroutine itself: it hands the caller the task that fetch() made.
    return fetch(QStringLiteral("admin/approvals"), std::move(token));
}

QCoro::Task<ApprovalsData> ApprovalsApi::fetchAttendanceReviews(QString token, int page) const {
    return fetch(QStringLiteral("admin/approvals/attendance-reviews?page=%1").arg(page),
                 std::move(token));
}

QCoro::Task<> ApprovalsApi::reviewDevice(QString action, qint64 deviceId, QString token) const {
    Json body = {{"action", action.toStdString()}};
    co_await request("POST", QStringLiteral("admin/approvals/device/%1").arg(deviceId),
                     std::move(token), std::move(body));
}

QCoro::Task<> ApprovalsApi::reviewAttendanceRequest(QString decision, std::optional<QString> note,
                                                    qint64 requestId, QString token) const {
    Json body = {{"decision", decision.toStdString()}};
    // A missing note and an empty one both leave the key out of the body.
    if (note && !note->isEmpty())
        body["note"] = note->toStdString();
    co_await request("POST", QStringLiteral("admin/approvals/attendance-request/%1").arg(requestId),
                     std::move(token), std::move(body));
}

QCoro::Task<> ApprovalsApi::reviewProfileRequest(QString decision, qint64 requestId,
                                                 std::optional<QString> note, QString token) const {
    Json body = {{"decision", decision.toStdString()}};
    // The key here is "review_note", not the "note" of an attendance request, and this method
    // takes the note after the id, not before it.
    if (note && !note->isEmpty())
        body["review_note"] = note->toStdString();
    co_await request("POST", QStringLiteral("admin/approvals/profile-request/%1").arg(requestId),
                     std::move(token), std::move(body));
}
