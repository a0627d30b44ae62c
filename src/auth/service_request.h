#pragma once

#include "platform/http_engine.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// Which server message a client takes from a refused answer.
enum class ServerMessageRule {
    MessageFirst,         // "message", else the first validation error
    ValidationErrorFirst, // the first validation error, else "message"
    MessageOnly,          // "message" only
    None,                 // no server message is kept
};

// The rules one service client follows: its transport limits, the statuses it accepts and
// how a refusal's message is read. Every feature client builds one of these instead of
// writing its own request code.
struct ServicePolicy {
    HttpPolicy http;
    QList<int> acceptedStatuses{200};
    ServerMessageRule messageRule = ServerMessageRule::MessageFirst;
    // The status is tested before the body is read (a refusal reads no body).
    bool statusBeforeBody = false;
    // The message of a refusal whose answer gives none under `messageRule`; unset keeps none.
    std::function<std::optional<QString>(int status)> messageWithoutServerOne;
    // The FormatError text of an answer over the cap; none keeps the engine's empty one.
    std::optional<QString> tooLargeMessage;
};

struct ServiceRequest {
    QUrl origin; // validated by the caller
    QByteArray method = "GET";
    QString path; // below "/api/v1/", may carry a query part
    std::optional<QString> token;
    std::optional<Json> data;             // JSON body
    std::optional<QByteArray> upload;     // raw body instead of `data`
    std::optional<QByteArray> uploadType; // required with `upload`
    HttpHeaders extraHeaders;
    // Overrides "/api/v1/" for the few clients that address another root.
    QString apiRoot = QStringLiteral("/api/v1/");
};

// The service's answer on success: status and the body decoded as strict UTF-8.
struct ServiceResponse {
    int status = 0;
    QString text;
};

// One call under the client's rules. Raises MobileAuthFailure for a status outside
// `acceptedStatuses`, FormatError for a body over the cap or not valid UTF-8, and the
// engine's TimeoutError / SocketError. Failure texts never carry the request's query.
QCoro::Task<ServiceResponse> serviceRequest(ServiceRequest request, ServicePolicy policy);

// The server's message of a refused answer's text, under the given rule.
std::optional<QString> serverMessageOf(const QString& text, ServerMessageRule rule);

// The request URL: origin's scheme and authority, apiRoot + the path part, and its query.
QUrl serviceUrl(const QUrl& origin, const QString& apiRoot, const QString& path);
