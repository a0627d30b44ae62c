/*
 * Sends one request to the web service and returns its status and text, or raises. serviceRequest
 * builds the URL and headers, checks the headers, awaits httpSend, decodes the body and then
 * compares the status with the accepted ones. For a refused status, serverMessageOf looks in the
 * body for a message to put into MobileAuthFailure. Decoding comes before the status check, so a
 * body that is not valid UTF-8 raises FormatError even with an error status.
 */
#include "auth/service_request.h"

#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"

#include <QStringDecoder>

namespace {

std::optional<QString> trimmedText(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    // Text of nothing but white space counts as no message, so the caller's next source gets its
    // turn.
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> messageOf(const Json& object) {
    const auto it = object.find("message");
    return it == object.end() ? std::nullopt : trimmedText(*it);
}

// The first validation error of the first field, in the server's order.
std::optional<QString> firstValidationError(const Json& object) {
    const auto errors = object.find("errors");
    if (errors == object.end() || !errors->is_object() || errors->empty())
        return std::nullopt;
    // Later fields are not tried: {"a": [], "b": ["x"]} gives no message.
    const Json& first = errors->begin().value();
    if (!first.is_array() || first.empty())
        return std::nullopt;
    return trimmedText(first.front());
}

// Header text must not be able to start a header of its own.
void checkHeaderValue(const QByteArray& value) {
    if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
        throw ArgumentError("Invalid header value.");
}

QString strictUtf8(const QByteArray& body) {
    // Keep a leading byte order mark as text: the body is returned as it came.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString is what runs the decoder, so it must happen before hasError is
    // asked. As the decoder is stateless, a sequence cut off at the end counts as an error too.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8 response.");
    return text;
}

} // namespace

std::optional<QString> serverMessageOf(const QString& text, ServerMessageRule rule) {
    if (rule == ServerMessageRule::None)
        return std::nullopt;
    // Text that is not JSON, such as an HTML error page, becomes null here and so gives no
    // message.
    const Json value = json::tryParse(text).value_or(Json());
    if (!value.is_object())
        return std::nullopt;
    switch (rule) {
    case ServerMessageRule::MessageFirst:
        if (auto message = messageOf(value))
            return message;
        return firstValidationError(value);
    case ServerMessageRule::ValidationErrorFirst:
        if (auto message = firstValidationError(value))
            return message;
        return messageOf(value);
    case ServerMessageRule::MessageOnly:
        return messageOf(value);
    case ServerMessageRule::None:
        break;
    }
    return std::nullopt;
}

QUrl serviceUrl(const QUrl& origin, const QString& apiRoot, const QString& path) {
    // Scheme and authority of the origin only; whatever path it carries is replaced.
    const QUrl base = origin.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                      QUrl::RemoveFragment);
    // Tolerant parsing keeps the query's text as the caller wrote it ("a=b%2Bc" stays).
    const QUrl reference(apiRoot + path, QUrl::TolerantMode);
    // An apiRoot of "/api/v1/" and the path "auth/login" give "/api/v1/auth/login" on the origin's
    // host and port, even if the origin had a path of its own.
    return base.resolved(reference);
}

QCoro::Task<ServiceResponse> serviceRequest(ServiceRequest request, ServicePolicy policy) {
    HttpRequest http;
    http.method = request.method;
    http.url = serviceUrl(request.origin, request.apiRoot, request.path);
    http.headers.emplaceBack("accept", "application/json");
    if (request.token)
        http.headers.emplaceBack("authorization", "Bearer " + request.token->toUtf8());
    // An upload takes precedence: when both are set, the JSON data is not sent.
    if (request.upload) {
        if (!request.uploadType || request.uploadType->isEmpty())
            throw ArgumentError("An upload needs its content type.");
        http.headers.emplaceBack("content-type", *request.uploadType);
        http.body = *request.upload;
    } else if (request.data) {
        http.headers.emplaceBack("content-type", "application/json; charset=utf-8");
        http.body = json::dumpUtf8(*request.data);
    }
    // Added before the check below, so the caller's extra headers are held to the same rule as the
    // token and the content type.
    http.headers.append(request.extraHeaders);
    for (const auto& [name, value] : http.headers) {
        checkHeaderValue(name);
        checkHeaderValue(value);
    }

    HttpPolicy transport = policy.http;
    // Limits the reading of bodies to accepted statuses; otherwise a refused answer's body is read
    // as well and can supply the message.
    if (policy.statusBeforeBody)
        transport.readBodyOnlyFor = policy.acceptedStatuses;

    // Optional because the response is assigned inside the try but used after it.
    std::optional<HttpResponse> sent;
    try {
        sent = co_await httpSend(std::move(http), std::move(transport));
    } catch (const FormatError& error) {
        // The engine's only FormatError without a text is the body cap.
        if (policy.tooLargeMessage && error.message().isEmpty())
            throw FormatError(*policy.tooLargeMessage);
        // Passes on the original error, including an exceeded body cap for which the policy has no
        // text.
        throw;
    }
    const HttpResponse& response = *sent;
    ServiceResponse result{response.status, strictUtf8(response.body)};
    if (!policy.acceptedStatuses.contains(response.status)) {
        std::optional<QString> message = serverMessageOf(result.text, policy.messageRule);
        // The policy's own text is only a fallback: it is asked for, with the status, when the
        // server's answer gave no message.
        if (!message && policy.messageWithoutServerOne)
            message = policy.messageWithoutServerOne(response.status);
        throw MobileAuthFailure(response.status, std::move(message));
    }
    co_return result;
}
