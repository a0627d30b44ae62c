#include "platform/http_engine.h"

#include "shared/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <exception>

std::optional<QByteArray> HttpResponse::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return std::nullopt;
}

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

// The address as it may appear in a failure text: never the query, which can carry a
// device secret, and never user info.
QString safeAddress(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QString describe(QNetworkReply::NetworkError code) {
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed by the server");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Connection timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("Network unavailable");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many redirects");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Insecure redirect");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Proxy error");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Unsupported protocol");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError: // for example a compressed body that does not inflate
        return QStringLiteral("Malformed response");
    default:
        return QStringLiteral("Network error");
    }
}

// Qt reports 4xx/5xx answers as errors too; those are answers, not failures. Below 400 the
// same codes mean the transfer itself failed (a broken compressed body is "content error"
// 299 on a 200), which must never pass as an answer.
bool isHttpStatusError(QNetworkReply::NetworkError code, int status) {
    if (status < 400)
        return false;
    const int value = static_cast<int>(code);
    return (value >= 201 && value <= 299 && code != QNetworkReply::ContentReSendError) ||
           code == QNetworkReply::ProtocolInvalidOperationError ||
           code == QNetworkReply::ProxyAuthenticationRequiredError ||
           (value >= 401 && value <= 499);
}

constexpr int kMaxRedirects = 50; // Qt's own limit when it follows

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

bool isHeader(const QByteArray& name, const char* lowerName) {
    return name.compare(lowerName, Qt::CaseInsensitive) == 0;
}

// One request on its own network manager. It drives the reply with signals and wakes the
// awaiting coroutine from the event loop, never from inside the reply's own signals.
class HttpCall : public QObject {
    Q_OBJECT
public:
    HttpCall(HttpRequest request, HttpPolicy policy, HttpBodySink sink, HttpHeadCheck onHead)
        : request_(std::move(request))
        , policy_(std::move(policy))
        , sink_(std::move(sink))
        , onHead_(std::move(onHead)) {}

    void start();
    bool isDone() const { return done_; }
    void setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }

    HttpResponse takeResponse() {
        if (error_)
            std::rethrow_exception(error_);
        return std::move(response_);
    }

private:
    enum class Abort {
        None,
        ConnectTimeout,
        HeadTimeout,
        OverallTimeout,
        IdleTimeout,
        OverCap,
        SinkFailed,
        HeadOnly
    };

    void send();
    std::optional<QUrl> redirectTarget() const;
    void followRedirect(const QUrl& target);
    void abortWith(Abort reason);
    void onMetaData();
    void onConnected();
    bool readAvailable();
    void onFinished();
    void complete();

    HttpRequest request_;
    HttpPolicy policy_;
    HttpBodySink sink_;
    HttpHeadCheck onHead_;
    std::exception_ptr sinkError_;
    qint64 bodyBytes_ = 0;
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer connectTimer_;
    QTimer headTimer_;
    QTimer overallTimer_;
    QTimer idleTimer_;
    Abort abort_ = Abort::None;
    bool headSeen_ = false;
    bool done_ = false;
    // The reply in hand is a redirect that will be followed; its body is dropped.
    std::optional<QUrl> redirect_;
    int redirectsLeft_ = kMaxRedirects;
    HttpResponse response_;
    std::exception_ptr error_;
    std::coroutine_handle<> waiter_;
};

void HttpCall::start() {
    manager_ = new QNetworkAccessManager(this);
    // Redirects are followed here, not by Qt, which would carry every header to any origin.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // Precise: a coarse timer may fire up to 5 % early, which would cut a 20 s limit at 19 s.
    for (QTimer* timer : {&connectTimer_, &headTimer_, &overallTimer_, &idleTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&connectTimer_, &QTimer::timeout, this, [this] { abortWith(Abort::ConnectTimeout); });
    connect(&idleTimer_, &QTimer::timeout, this, [this] { abortWith(Abort::IdleTimeout); });
    connect(&headTimer_, &QTimer::timeout, this, [this] { abortWith(Abort::HeadTimeout); });
    connect(&overallTimer_, &QTimer::timeout, this, [this] { abortWith(Abort::OverallTimeout); });
    // All limits count from the start of the call.
    if (policy_.headTimeout && !policy_.headTimeoutFromSend)
        headTimer_.start(*policy_.headTimeout);
    if (policy_.overallTimeout)
        overallTimer_.start(*policy_.overallTimeout);
    send();
}

void HttpCall::send() {
    QNetworkRequest request(request_.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // No cookie jar: a cookie goes only where the caller's own header sends it.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request_.headers)
        request.setRawHeader(name, value);
    // Qt's own guard against compression bombs fails large but honest bodies (10 MiB of
    // repetitive JSON); under a cap ours already bounds what is inflated.
    if (policy_.maxBodyBytes)
        request.setDecompressedSafetyCheckThreshold(-1);

    // Each hop of a redirect may connect somewhere new.
    if (policy_.connectTimeout.count() > 0)
        connectTimer_.start(policy_.connectTimeout);

    // A POST, PUT or PATCH without a body still says "Content-Length: 0": without it some
    // servers wait for a body until the connection times out, others refuse with 411.
    const bool sendsBody = request_.body || request_.method == "POST" || request_.method == "PUT" ||
                           request_.method == "PATCH";
    QNetworkReply* reply = sendsBody
                               ? manager_->sendCustomRequest(request, request_.method,
                                                             request_.body.value_or(QByteArray()))
                               : manager_->sendCustomRequest(request, request_.method);
    reply_ = reply;
    // Without a read buffer limit Qt would buffer the whole body before the cap is checked.
    reply->setReadBufferSize(kChunkBytes);

    // Qt tells when the request went out, not when the socket connected; either means the
    // connection stands.
    connect(reply, &QNetworkReply::requestSent, this, &HttpCall::onConnected);
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (policy_.headTimeout && policy_.headTimeoutFromSend && !headSeen_)
            headTimer_.start(*policy_.headTimeout);
    });
    connect(reply, &QNetworkReply::encrypted, this, &HttpCall::onConnected);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0)
            onConnected();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpCall::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
    connect(reply, &QNetworkReply::finished, this, &HttpCall::onFinished);
    if (reply->isFinished())
        onFinished();
}

// Where the redirect in hand leads, when it is one to follow: never from https to plain
// http, never to another scheme, at most kMaxRedirects times. Otherwise the 3xx is the answer.
std::optional<QUrl> HttpCall::redirectTarget() const {
    if (!policy_.followRedirects || !reply_ || redirectsLeft_ <= 0)
        return std::nullopt;
    const QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant location = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!statusValue.isValid() || !isRedirectStatus(statusValue.toInt()) || !location.isValid())
        return std::nullopt;
    const QUrl from = reply_->url();
    const QUrl target = from.resolved(location.toUrl());
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        scheme != QLatin1String("https"))
        return std::nullopt;
    return target;
}

void HttpCall::followRedirect(const QUrl& target) {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    --redirectsLeft_;
    // The credentials were meant for one origin: elsewhere they go no further.
    if (!sameOrigin(request_.url, target)) {
        request_.headers.removeIf([](const auto& header) {
            return isHeader(header.first, "authorization") || isHeader(header.first, "cookie");
        });
    }
    // 303 asks for a GET (HEAD stays HEAD), and 301 and 302 turn a POST into one, as every
    // client does; 307 and 308 repeat the request as it was.
    if ((status == 303 && request_.method != "HEAD" && request_.method != "GET") ||
        ((status == 301 || status == 302) && request_.method == "POST")) {
        request_.method = "GET";
        request_.body.reset();
        request_.headers.removeIf([](const auto& header) {
            return isHeader(header.first, "content-type") ||
                   isHeader(header.first, "content-length") ||
                   isHeader(header.first, "content-encoding") ||
                   isHeader(header.first, "content-language") ||
                   isHeader(header.first, "content-location");
        });
    }
    request_.url = target;
    redirect_.reset();
    response_.body.clear();
    bodyBytes_ = 0;
    QNetworkReply* done = reply_;
    done->disconnect(this);
    done->deleteLater();
    send();
}

void HttpCall::onConnected() {
    connectTimer_.stop();
}

void HttpCall::abortWith(Abort reason) {
    if (done_ || !reply_ || abort_ != Abort::None)
        return;
    abort_ = reason;
    reply_->abort(); // emits finished right away
}

void HttpCall::onMetaData() {
    if (done_ || !reply_)
        return;
    const QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    connectTimer_.stop();
    // A redirect that will be followed is not the answer's head yet.
    redirect_ = redirectTarget();
    if (redirect_)
        return;
    headTimer_.stop();
    const bool firstHead = !headSeen_;
    headSeen_ = true;
    if (firstHead && onHead_) {
        HttpHeaders headers;
        for (const auto& [name, value] : reply_->rawHeaderPairs())
            headers.append({name.toLower(), value});
        try {
            onHead_(status, headers);
        } catch (...) {
            // Ended from the event loop without an abort, like a skipped body: Qt complains
            // when an answer it already flagged as an error (a 404) is aborted.
            sinkError_ = std::current_exception();
            abort_ = Abort::SinkFailed;
            QMetaObject::invokeMethod(this, &HttpCall::onFinished, Qt::QueuedConnection);
            return;
        }
    }
    // From the head on, the body must keep coming.
    if (policy_.idleTimeout)
        idleTimer_.start(*policy_.idleTimeout);
    if (policy_.readBodyOnlyFor && !policy_.readBodyOnlyFor->contains(status)) {
        // The body is ignored from here on. The call ends from the event loop without an
        // abort (aborting an answer that Qt already flagged as an error makes it complain);
        // dropping the reply and its manager closes the connection.
        abort_ = Abort::HeadOnly;
        QMetaObject::invokeMethod(this, &HttpCall::onFinished, Qt::QueuedConnection);
    }
}

// Moves what the reply holds into the body or the sink; false once the cap or the sink
// stopped the transfer.
bool HttpCall::readAvailable() {
    if (done_ || !reply_ || abort_ != Abort::None)
        return false;
    connectTimer_.stop();
    // The head is looked at before any of the body is taken, also when the reply brought
    // both without a metaDataChanged of its own.
    if (!headSeen_ && !redirect_) {
        onMetaData();
        if (done_ || !reply_ || abort_ != Abort::None)
            return false;
    }
    bool arrived = false;
    while (reply_ && reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        arrived = true;
        if (redirect_)
            continue; // the body of a redirect that is followed is not the answer's
        if (policy_.maxBodyBytes && bodyBytes_ + chunk.size() > *policy_.maxBodyBytes) {
            abortWith(Abort::OverCap);
            return false;
        }
        bodyBytes_ += chunk.size();
        if (!sink_) {
            response_.body.append(chunk);
            continue;
        }
        try {
            sink_(QByteArrayView(chunk));
        } catch (...) {
            sinkError_ = std::current_exception();
            abortWith(Abort::SinkFailed);
            return false;
        }
        if (done_ || abort_ != Abort::None)
            return false;
    }
    if (arrived && headSeen_ && policy_.idleTimeout)
        idleTimer_.start(*policy_.idleTimeout);
    return true;
}

void HttpCall::onFinished() {
    if (done_ || !reply_)
        return;
    QNetworkReply* reply = reply_;
    if (abort_ == Abort::None)
        readAvailable();
    if (done_)
        return; // the cap aborted while draining; that finish already completed the call
    // A redirect whose head came without a metaDataChanged of its own.
    if (abort_ == Abort::None && !headSeen_ && !redirect_)
        redirect_ = redirectTarget();
    if (abort_ == Abort::None && redirect_ && reply->error() == QNetworkReply::NoError) {
        followRedirect(*redirect_);
        return;
    }
    done_ = true;
    for (QTimer* timer : {&connectTimer_, &headTimer_, &overallTimer_, &idleTimer_})
        timer->stop();

    const QNetworkReply::NetworkError code = reply->error();
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;

    auto fillHead = [&] {
        response_.status = status;
        response_.url = reply->url();
        response_.headers.clear();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response_.headers.append({name.toLower(), value});
    };

    switch (abort_) {
    case Abort::ConnectTimeout:
        error_ = std::make_exception_ptr(
            SocketError(QStringLiteral("%1 (%2)").arg(describe(QNetworkReply::TimeoutError),
                                                      safeAddress(request_.url)),
                        QNetworkReply::TimeoutError));
        break;
    case Abort::HeadTimeout:
    case Abort::OverallTimeout:
    case Abort::IdleTimeout:
        error_ = std::make_exception_ptr(TimeoutError("Request timed out."));
        break;
    case Abort::OverCap:
        error_ = std::make_exception_ptr(FormatError(""));
        break;
    case Abort::SinkFailed:
        error_ = sinkError_;
        break;
    case Abort::HeadOnly:
        fillHead();
        response_.body.clear();
        break;
    case Abort::None:
        if (statusValue.isValid() &&
            (code == QNetworkReply::NoError || isHttpStatusError(code, status) ||
             code == QNetworkReply::TooManyRedirectsError ||
             code == QNetworkReply::InsecureRedirectError)) {
            fillHead();
        } else {
            // Qt's errorString() names the full URL, query included: build our own text.
            const QNetworkReply::NetworkError shown =
                code == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : code;
            error_ = std::make_exception_ptr(SocketError(
                QStringLiteral("%1 (%2)").arg(describe(shown), safeAddress(request_.url)),
                static_cast<int>(shown)));
        }
        break;
    }

    reply->disconnect(this);
    reply->deleteLater();
    complete();
}

void HttpCall::complete() {
    // Resume from the event loop: the reply is still inside its own signal here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto waiter = std::exchange(waiter_, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

struct CallAwaiter {
    HttpCall* call;
    // Always suspends: the call resumes its waiter from a queued event, even when done.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { call->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<HttpResponse> httpSend(HttpRequest request, HttpPolicy policy, HttpBodySink sink,
                                   HttpHeadCheck onHead) {
    // Qt writes header values as given: a line break in one (a token from a stored record,
    // say) would start headers of its own, so such a request is never sent.
    for (const auto& [name, value] : request.headers) {
        const auto breaksLine = [](const QByteArray& text) {
            return text.contains('\r') || text.contains('\n') || text.contains('\0');
        };
        if (name.isEmpty() || name.contains(':') || breaksLine(name) || breaksLine(value))
            throw ArgumentError(QStringLiteral("Invalid request header."));
    }
    // The call (and its manager, and with it every connection) goes with deleteLater: the
    // coroutine may still run inside one of its queued calls.
    auto* call =
        new HttpCall(std::move(request), std::move(policy), std::move(sink), std::move(onHead));
    call->start();
    co_await CallAwaiter{call};
    call->deleteLater();
    co_return call->takeResponse();
}

#include "http_engine.moc"
