/*
 * Downloads a menu catalogue with one GET and decodes it into OfflineCatalogData. The origin is
 * validated once, at construction, and reused by each download; the limits become a request
 * policy, and the reply must parse as a JSON object before its fields are read.
 */
#include "catalog/catalog_api.h"

#include "auth/service_request.h"
#include "auth/store_origin.h"
#include "shared/errors.h"

namespace {

ServicePolicy catalogPolicy(const CatalogApi::Limits& limits) {
    ServicePolicy policy;
    policy.http.connectTimeout = limits.connect;
    policy.http.headTimeout = limits.head;
    policy.http.overallTimeout = limits.overall;
    policy.http.maxBodyBytes = CatalogApi::kMaxBodyBytes;
    // With redirects off, a 3xx reply fails as a status other than 200, and the token is not
    // carried on to another address.
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200};
    policy.messageRule = ServerMessageRule::None;
    policy.statusBeforeBody = true;
    return policy;
}

} // namespace

CatalogApi::CatalogApi(const QUrl& origin)
    : CatalogApi(origin, Limits{}) {}

CatalogApi::CatalogApi(const QUrl& origin, Limits limits)
    : origin_(validateStoreOrigin(origin))
    , limits_(limits) {}

QCoro::Task<OfflineCatalogData> CatalogApi::downloadCatalog(QString token) const {
    ServiceRequest request;
    request.origin = origin_;
    request.method = "GET";
    request.path = QStringLiteral("catalog/download");
    request.token = std::move(token);
    const ServicePolicy policy = catalogPolicy(limits_);
    ServiceResponse response;
    try {
        response = co_await serviceRequest(std::move(request), policy);
    } catch (const FormatError& error) {
        // The engine's cap failure carries no text of its own.
        if (error.message().isEmpty())
            throw FormatError("Catalog response exceeds limit.");
        // An error that already has a text passes on unchanged.
        throw;
    }
    const Json body = json::parse(response.text, QStringLiteral("Invalid catalog json."));
    // Valid JSON such as [] or 3 parses but is refused here.
    if (!body.is_object())
        throw FormatError("Invalid catalog json format.");
    co_return OfflineCatalogData::fromJson(body);
}
