/*
 * Fetches the security report with one authenticated GET and turns the JSON answer into a
 * SecurityPolicyReport. A fixed policy bounds the time and size of the exchange before any parsing
 * starts.
 */
#include "security/security_api.h"

#include "auth/service_request.h"
#include "shared/errors.h"

namespace {

ServicePolicy alertsPolicy() {
    ServicePolicy policy;
    policy.http.connectTimeout = std::chrono::seconds(10);
    policy.http.headTimeout = std::chrono::seconds(15);
    // The body gets its own bound so that a stalled answer cannot keep the page loading.
    policy.http.overallTimeout = std::chrono::seconds(30);
    policy.http.maxBodyBytes = SecurityApiClient::kMaxBodyBytes;
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::None;
    return policy;
}

} // namespace

QCoro::Task<SecurityPolicyReport> SecurityApiClient::fetchAlerts(QString token) const {
    ServiceRequest request;
    request.origin = origin_;
    request.method = "GET";
    request.path = QStringLiteral("security/alerts");
    // The token is taken by value, so it lives in the coroutine's own frame until it is moved into
    // the request. No member is read after the await.
    request.token = std::move(token);
    const ServiceResponse response = co_await serviceRequest(std::move(request), alertsPolicy());
    const Json body = json::parse(response.text, QStringLiteral("Invalid security report."));
    co_return SecurityPolicyReport::fromJson(body);
}
