/*
 * Turns each employee call into one HTTP request and its JSON answer into a typed result. The
 * public calls choose a path and an optional body, await request() for the answer's text, and
 * parse it with a message of their own, so a failed parse names the call it belongs to. Nothing is
 * kept between calls except the origin and limits set at construction.
 */
#include "employee/employee_api.h"

#include "auth/service_request.h"
#include "auth/store_origin.h"
#include "shared/errors.h"

EmployeeApi::EmployeeApi(const QUrl& origin, EmployeeApiLimits limits)
    : limits_(limits) {
    // The store origin rule once, with this client's own message.
    try {
        // origin_ is assigned only after this check passes, so a constructed client always holds
        // an origin that met the rule.
        validateStoreOrigin(origin);
    } catch (const ArgumentError&) {
        throw ArgumentError(QStringLiteral("A store origin is required."));
    }
    origin_ = origin;
}

// The arguments are taken by value so that they live in the coroutine frame while the call is
// suspended. origin_ and limits_ are read before the co_await, and nothing after it touches the
// object.
QCoro::Task<QString> EmployeeApi::request(QByteArray method, QString path, QString token,
                                          std::optional<Json> payload) const {
    ServicePolicy policy;
    policy.http.connectTimeout = limits_.connect;
    policy.http.headTimeout = limits_.head;
    policy.http.overallTimeout = limits_.whole;
    policy.http.maxBodyBytes = limits_.maxBodyBytes;
    // A redirect is not followed; its 3xx status fails the test for 200 below, so the call ends
    // there instead of carrying the token to another address.
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::None;
    policy.statusBeforeBody = true;

    ServiceRequest call;
    call.origin = origin_;
    call.method = std::move(method);
    call.apiRoot = QStringLiteral("/api/v1/employee/");
    call.path = std::move(path);
    call.token = std::move(token); // sent even when empty
    call.data = std::move(payload);
    const ServiceResponse response = co_await serviceRequest(std::move(call), std::move(policy));
    co_return response.text;
}

QCoro::Task<EmployeeOverview> EmployeeApi::fetchOverview(QString token) const {
    const QString text = co_await request("GET", QStringLiteral("overview"), std::move(token));
    const QString invalid = QStringLiteral("Invalid overview response.");
    const Json answer = json::parse(text, invalid);
    // Text such as [] or 5 is valid JSON and gets past the parse, so it is refused here with the
    // same message.
    if (!answer.is_object())
        throw FormatError(invalid);
    co_return EmployeeOverview::fromJson(answer);
}

QCoro::Task<Json> EmployeeApi::switchStore(QString token, qint64 storeId) const {
    Json body = Json{{"store_id", storeId}};
    const QString text =
        co_await request("POST", QStringLiteral("switch-store"), std::move(token), std::move(body));
    const QString invalid = QStringLiteral("Invalid switch store response.");
    Json answer = json::parse(text, invalid);
    if (!answer.is_object())
        throw FormatError(invalid);
    co_return answer;
}

namespace {

Json profileChangeBody(const EmployeeProfileChange& change) {
    Json body = Json::object();
    // Presence decides, not content: a phone set to "" is sent as an empty string, while an unset
    // one leaves no key at all.
    const auto put = [&body](const char* key, const std::optional<QString>& value) {
        if (value)
            body[key] = value->toStdString();
    };
    put("phone", change.phone);
    put("portrait", change.portrait);
    put("id_front", change.idFront);
    put("id_back", change.idBack);
    return body;
}

} // namespace

QCoro::Task<bool> EmployeeApi::requestProfileChange(QString token,
                                                    EmployeeProfileChange change) const {
    Json body = profileChangeBody(change);
    const QString text = co_await request("POST", QStringLiteral("profile-request"),
                                          std::move(token), std::move(body));
    const Json answer = json::parse(text, QStringLiteral("Invalid profile request response."));
    // Unlike the other two calls, an answer that is valid JSON but not an object gives false here;
    // only unparsable text throws.
    co_return answer.is_object() && json::isTrue(answer, "success");
}
