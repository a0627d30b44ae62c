/*
 * Adapts the client's JSON calls to serviceRequest by packing the arguments into a ServiceRequest,
 * adding the fixed limits and accepted statuses, and handing back only the body text.
 */
#include "auth/mobile_json_request.h"

#include "auth/service_request.h"

ServicePolicy mobileJsonPolicy(int expectedStatus) {
    ServicePolicy policy;
    policy.http.connectTimeout = std::chrono::seconds(10);
    policy.http.overallTimeout = std::chrono::seconds(15);
    policy.http.maxBodyBytes = 10'485'760;
    policy.http.followRedirects = false;
    // 200 and 201 stand for each other; no other pair does.
    policy.acceptedStatuses = {expectedStatus};
    // Expecting 200 gives {200, 201}, while expecting 204 leaves {204} alone.
    if (expectedStatus == 200)
        policy.acceptedStatuses.append(201);
    else if (expectedStatus == 201)
        policy.acceptedStatuses.append(200);
    // For a refused status, a "message" member wins over an entry in "errors"; the latter is used
    // only when there is no message text.
    policy.messageRule = ServerMessageRule::MessageFirst;
    return policy;
}

QCoro::Task<QString> mobileJsonRequest(QUrl origin, QString method, QString path,
                                       std::optional<QString> token, MobileJsonOptions options) {
    ServiceRequest request;
    request.origin = std::move(origin);
    request.method = method.toUtf8();
    request.path = std::move(path);
    request.token = std::move(token);
    request.data = std::move(options.data);
    request.upload = std::move(options.upload);
    request.uploadType = std::move(options.uploadType);
    const ServiceResponse response =
        co_await serviceRequest(std::move(request), mobileJsonPolicy(options.expectedStatus));
    co_return response.text;
}
