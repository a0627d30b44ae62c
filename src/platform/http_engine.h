#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// The one HTTP engine of the application, over Qt Network. Each client passes its own
// limits; nothing here knows about the web service's JSON or statuses.
struct HttpPolicy {
    std::chrono::milliseconds connectTimeout{10000};
    // Time from the start of the call until the response head has arrived.
    std::optional<std::chrono::milliseconds> headTimeout;
    // Counts the head limit from the moment the request went out instead (the connect has
    // its own limit then).
    bool headTimeoutFromSend = false;
    // Time for the whole call, body included.
    std::optional<std::chrono::milliseconds> overallTimeout;
    // Longest wait for the next bytes of the body once the head has arrived (the first bytes
    // included). A body that stalls longer raises TimeoutError.
    std::optional<std::chrono::milliseconds> idleTimeout;
    // Checked before each chunk is appended; exactly this many bytes are accepted. A larger
    // body aborts the transfer and raises FormatError with an empty message.
    std::optional<qint64> maxBodyBytes;
    // Follows 301, 302, 303, 307 and 308 up to 50 times, never from https to plain http;
    // "authorization" and "cookie" go along only to the same scheme, host and port.
    bool followRedirects = false;
    // When set, the body is not read for a status outside this list: the call returns at
    // the head with an empty body (for clients that test the status before the body).
    std::optional<QList<int>> readBodyOnlyFor;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers; // names as given; sent in this order
    std::optional<QByteArray> body;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers; // names lower-cased
    QByteArray body;
    QUrl url; // the final address (differs from the request's only after followed redirects)

    std::optional<QByteArray> header(const QByteArray& lowerName) const;
};

// Takes the body piece by piece as it arrives, in place of collecting it in the response;
// nothing of it is held whole. It sees only the answer's own body: never a followed
// redirect's, never one that `readBodyOnlyFor` skips. An exception it raises aborts the
// transfer and reaches the caller of httpSend unchanged.
using HttpBodySink = std::function<void(QByteArrayView chunk)>;

// Sees the answer's status and headers (names lower-cased) once, when they have arrived and
// before any of its body reaches the sink; never a followed redirect's. An exception it raises
// aborts the transfer and reaches the caller of httpSend unchanged, so a download can refuse an
// answer before a byte of it is kept.
using HttpHeadCheck = std::function<void(int status, const HttpHeaders& headers)>;

// Sends one request. With a sink the response's body stays empty. Raises TimeoutError ("Request
// timed out."), SocketError for connection failures (also a connect that takes longer than
// connectTimeout), FormatError("") for a body over the cap, ArgumentError("Invalid request
// header.") before sending anything for a header whose name is empty or holds ":", or whose name or
// value holds CR, LF or NUL. Any HTTP status is returned, never raised.
QCoro::Task<HttpResponse> httpSend(HttpRequest request, HttpPolicy policy, HttpBodySink sink = {},
                                   HttpHeadCheck onHead = {});
