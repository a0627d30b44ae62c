#include "employee/employee_api.h"

#include "auth/service_request.h"
#include "shared/errors.h"

namespace {

ServicePolicy employeePolicy()
{
    ServicePolicy policy;
    policy.http.connectTimeout = std::chrono::seconds(10);
    policy.http.headTimeout = std::chrono::seconds(15);
    policy.http.maxBodyBytes = 262144;
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::None;
    policy.statusBeforeBody = true;
    return policy;
}

} // namespace

EmployeeApi::EmployeeApi(const QUrl& origin)
{
    const QString scheme = origin.scheme().toLower();
    const QString path = origin.path();
    if (!origin.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        origin.host().isEmpty() || !origin.userInfo().isEmpty() || origin.hasQuery() ||
        origin.hasFragment() || !(path.isEmpty() || path == QLatin1String("/")))
        throw ArgumentError(QStringLiteral("A store origin is required."));
    origin_ = origin;
}

QCoro::Task<Json> EmployeeApi::switchStore(QString token, qint64 storeId) const
{
    ServiceRequest request;
    request.origin = origin_;
    request.method = "POST";
    request.apiRoot = QStringLiteral("/api/v1/employee/");
    request.path = QStringLiteral("switch-store");
    request.token = token;
    request.data = Json{{"store_id", storeId}};
    const ServiceResponse response = co_await serviceRequest(request, employeePolicy());
    const QString invalid = QStringLiteral("Invalid switch store response.");
    Json answer = json::parse(response.text, invalid);
    if (!answer.is_object())
        throw FormatError(invalid);
    co_return answer;
}
