/*
 * Drives httpSend against servers on the loopback and checks the answers, the error types and the
 * limits set in HttpPolicy. Most tests script a FakeService, run a call to its end with runTask
 * and then look at the response and at the requests the service recorded. Two small socket servers
 * supply what needs exact control of the connection: a connect that hangs and an answer that is
 * cut short. The streaming tests add a sink that records its chunks, so they can tell when bytes
 * arrive and not only which. The last test checks the fake service itself.
 */
#include "platform/http_engine.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The string is joined to the service's origin and parsed as a whole, so it must start with a
// slash and may carry a query, as in "/seq?a=%2B+b".
HttpRequest requestTo(const FakeService& service, const QString& pathAndQuery,
                      QByteArray method = "GET") {
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(service.origin().toString() + pathAndQuery);
    return request;
}

// Limits for answers that do come: generous, since a loaded machine can be slow to carry
// even a loopback body of 10 MiB. Tests of the limits themselves set their own.
HttpPolicy quickPolicy() {
    HttpPolicy policy;
    policy.connectTimeout = 10s;
    policy.overallTimeout = 15s;
    return policy;
}

// A listening socket whose accept queue is full and never drained: the kernel drops further
// SYNs, so a connect to it hangs until the client gives up.
class BlackholeListener {
public:
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads
    // back, so tests running side by side do not collide.
    BlackholeListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because connects made once the queue is full stay pending: a blocking
            // one would hang this constructor just as it is meant to hang the client. The fillers
            // stay open until the destructor, so that the queue stays full.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
        // The queue holds one connection: it is full once the first filler has connected.
        pollfd first{fillers_.front(), POLLOUT, 0};
        ::poll(&first, 1, 5000);
    }
    ~BlackholeListener() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST(HttpEngine, ReturnsStatusHeadersAndBody) {
    FakeService service;
    FakeResponse answer = FakeResponse::text(200, "hello");
    answer.headers.emplace_back("X-Trace", "abc");
    service.on("GET", "/ping", answer);
    const HttpResponse response = runTask(httpSend(requestTo(service, "/ping"), quickPolicy()));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    // Looked up in lower case though the answer was scripted as X-Trace: header names are matched
    // without regard to case.
    EXPECT_EQ(response.header("x-trace").value_or(""), "abc");
    EXPECT_EQ(response.header("content-type").value_or(""), "text/plain");
    EXPECT_EQ(response.url, requestTo(service, "/ping").url);
}

TEST(HttpEngine, SendsMethodHeadersAndBodyAsGiven) {
    FakeService service;
    service.on("PATCH", "/things/7", FakeResponse::text(200, ""));
    HttpRequest request = requestTo(service, "/things/7", "PATCH");
    request.headers = {{"X-One", "1"}, {"Content-Type", "application/octet-stream"}};
    // The length is given because the first byte is a null, at which a plain C string would
    // already end. The other bytes are one above 127 and a line break, which text handling could
    // change.
    request.body = QByteArray("\x00\x01\xff\r\n", 5);
    runTask(httpSend(request, quickPolicy()));
    const auto seen = service.requestsTo("PATCH", "/things/7");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("x-one"), "1");
    EXPECT_EQ(seen[0].header("content-type"), "application/octet-stream");
    // The test does not set this header: it is added on the way out and counts the raw bytes.
    EXPECT_EQ(seen[0].header("content-length"), "5");
    EXPECT_EQ(seen[0].body, std::string("\x00\x01\xff\r\n", 5));
}

// Qt writes header values as given, so a line break would smuggle in headers of its own:
// such a request is refused before anything is sent.
TEST(HttpEngine, HeadersThatWouldBreakTheHeadAreRefused) {
    FakeService service;
    service.on("GET", "/h", FakeResponse::text(200, "ok"));
    // Values with CRLF, a lone LF, a lone CR and a null byte, then names with a line break, with a
    // colon and with nothing in them. The length 10 keeps the null inside its value: eight
    // characters, the null, then b.
    const std::pair<QByteArray, QByteArray> refused[] = {
        {"Authorization", "Bearer a\r\nX-Injected: 1"},
        {"Authorization", "Bearer a\nb"},
        {"Authorization", "Bearer a\rb"},
        {"Authorization", QByteArray("Bearer a\0b", 10)},
        {"X-Bad\r\nX-Injected", "1"},
        {"X-Bad: 1", "2"},
        {"", "1"},
    };
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(name.toStdString() + "=" + value.toStdString());
        HttpRequest request = requestTo(service, "/h");
        request.headers = {{name, value}};
        // One fixed message for all the cases, so neither a header's name nor a token in its value
        // is repeated in the error.
        EXPECT_EQ(errorOf<ArgumentError>([&] { runTask(httpSend(request, quickPolicy())); }),
                  "Invalid request header.");
    }
    EXPECT_TRUE(service.requests().empty());
    // The counterpart: tabs and spaces are legal inside a value, so the check must let them
    // through unchanged.
    HttpRequest fine = requestTo(service, "/h");
    fine.headers = {{"Authorization", "Bearer a\tb c"}};
    EXPECT_EQ(runTask(httpSend(fine, quickPolicy())).body, "ok");
    EXPECT_EQ(service.requestsTo("GET", "/h").at(0).header("authorization"), "Bearer a\tb c");
}

// Qt flags 4xx/5xx replies as errors; the engine must hand them back as answers.
TEST(HttpEngine, AnyHttpStatusIsAnAnswerNotAFailure) {
    FakeService service;
    for (int status : {201, 204, 400, 401, 403, 404, 405, 409, 410, 422, 429, 500, 501, 503}) {
        SCOPED_TRACE(status);
        // HTTP allows no body with a 204, so that round expects none; a 404 expects
        // {"status":404}. Scripting the same path again replaces the answer of the round before.
        const std::string body = status == 204 ? "" : "{\"status\":" + std::to_string(status) + "}";
        service.on("GET", "/s", FakeResponse::text(status, body, "application/json"));
        const HttpResponse response = runTask(httpSend(requestTo(service, "/s"), quickPolicy()));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body.toStdString(), body);
    }
}

TEST(HttpEngine, RedirectsAreReturnedUnlessFollowingIsAsked) {
    FakeService service;
    FakeResponse moved = FakeResponse::text(302, "moved");
    moved.headers.emplace_back("Location", "/target");
    service.on("GET", "/from", moved);
    service.on("GET", "/target", FakeResponse::text(200, "arrived"));

    // Without followRedirects the caller gets the 302 itself, and the empty request list shows
    // that the target was not even contacted.
    const HttpResponse kept = runTask(httpSend(requestTo(service, "/from"), quickPolicy()));
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("location").value_or(""), "/target");
    EXPECT_TRUE(service.requestsTo("GET", "/target").empty());

    HttpPolicy follow = quickPolicy();
    follow.followRedirects = true;
    const HttpResponse followed = runTask(httpSend(requestTo(service, "/from"), follow));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    // The response carries the URL of the last hop, not the one that was asked for.
    EXPECT_EQ(followed.url.path(), "/target");

    // A redirect loop ends after 50 follow-ups with the last redirect as the answer.
    FakeResponse loop = FakeResponse::text(307, "again");
    loop.headers.emplace_back("Location", "/loop");
    service.on("GET", "/loop", loop);
    const HttpResponse looped = runTask(httpSend(requestTo(service, "/loop"), follow));
    EXPECT_EQ(looped.status, 307);
    // The first request plus 50 follow-ups; the answer to the 51st is handed back although it is
    // yet another 307.
    EXPECT_EQ(service.requestsTo("GET", "/loop").size(), 51u);
}

// A followed redirect takes the caller's credentials only to the same scheme, host and
// port: a redirect to another port of the loopback is another origin.
TEST(HttpEngine, FollowedRedirectsCarryCredentialsOnlyWithinTheOrigin) {
    FakeService home;
    FakeService other;
    const std::string homeOrigin = home.origin().toString().toStdString();
    const std::string otherOrigin = other.origin().toString().toStdString();
    struct Case {
        const char* name;
        QByteArray method;
        int status;
        std::string location;
        bool toOther;          // the final hop lands on the other service
        bool keepsCredentials; // "authorization" and "cookie" arrive there
        QByteArray finalMethod;
    };
    // Hosts are compared by name: localhost may lead to the same machine, but it is another host
    // in the URL and loses the credentials. The last row shows that credentials dropped on one hop
    // do not come back when a later hop returns home.
    const Case cases[] = {
        {"another port", "GET", 302, otherOrigin + "/target", true, false, "GET"},
        {"another port, permanent", "GET", 301, otherOrigin + "/target", true, false, "GET"},
        {"another port, 307 keeps the method and body", "POST", 307, otherOrigin + "/target", true,
         false, "POST"},
        {"another port, 308", "PUT", 308, otherOrigin + "/target", true, false, "PUT"},
        {"another host name for the same port", "GET", 302,
         "http://localhost:" + std::to_string(home.port()) + "/target", false, false, "GET"},
        {"same origin, relative", "GET", 302, "/target", false, true, "GET"},
        {"same origin, absolute", "GET", 307, homeOrigin + "/target", false, true, "GET"},
        {"same origin, 303 turns a POST into a GET", "POST", 303, "/target", false, true, "GET"},
        {"through another origin and back", "GET", 302, otherOrigin + "/back", false, false, "GET"},
    };
    // Serves the last row only: home sends the client to the other service, which sends it on to
    // home's target.
    FakeResponse back = FakeResponse::text(302, "");
    back.headers.emplace_back("Location", homeOrigin + "/target");
    other.on("GET", "/back", back);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both services live through all the rows, so their records must start empty for the count
        // of one below to hold.
        home.clearRequests();
        other.clearRequests();
        FakeResponse moved = FakeResponse::text(c.status, "moved");
        moved.headers.emplace_back("Location", c.location);
        // The redirect tries to plant a cookie. An engine that stored it would send sid=from-home
        // to a target at home; the checks expect either no cookie header or exactly the caller's
        // session=secret.
        moved.headers.emplace_back("Set-Cookie", "sid=from-home; Path=/");
        home.on(c.method.toStdString(), "/from", moved);
        // Both services answer the target path, so a hop to the wrong one shows up as a missing
        // request on the right one and not as a 404.
        for (FakeService* service : {&home, &other})
            service->on(c.finalMethod.toStdString(), "/target", FakeResponse::text(200, "arrived"));

        HttpRequest request = requestTo(home, "/from", c.method);
        request.headers = {{"Authorization", "Bearer secret-token"},
                           {"Cookie", "session=secret"},
                           {"X-Trace", "kept"}};
        if (c.method != "GET")
            request.body = QByteArray("payload");
        HttpPolicy policy = quickPolicy();
        policy.followRedirects = true;
        const HttpResponse response = runTask(httpSend(request, policy));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "arrived");

        // The request the target received, and nothing that went elsewhere.
        FakeService& target = c.toOther ? other : home;
        const auto seen = target.requestsTo(c.finalMethod.toStdString(), "/target");
        ASSERT_EQ(seen.size(), 1u);
        // This header is no credential and crosses every hop, so the engine may drop only the
        // sensitive ones and not the whole set.
        EXPECT_EQ(seen[0].header("x-trace"), "kept");
        EXPECT_EQ(seen[0].headers.count("authorization"), c.keepsCredentials ? 1u : 0u);
        EXPECT_EQ(seen[0].headers.count("cookie"), c.keepsCredentials ? 1u : 0u);
        if (c.keepsCredentials) {
            EXPECT_EQ(seen[0].header("authorization"), "Bearer secret-token");
            EXPECT_EQ(seen[0].header("cookie"), "session=secret");
        }
        // The 303 turns the POST into a GET and drops the payload, while 307 and 308 repeat both
        // the method and the body.
        EXPECT_EQ(seen[0].body, c.finalMethod == "GET" ? "" : "payload");
        // No hop to the other origin, the one that redirects back included, carried them.
        for (const auto& hop : other.requests())
            EXPECT_EQ(hop.headers.count("authorization") + hop.headers.count("cookie"), 0u)
                << hop.path;
        EXPECT_EQ(response.url.port(), target.port());
    }
}

// Exactly the cap is accepted, one byte more is refused, across chunk boundaries.
TEST(HttpEngine, BodyCapAcceptsExactlyTheCap) {
    FakeService service;
    // 65,536 and 65,537 lie on either side of a 64 KiB boundary, 300,001 is no multiple of it, and
    // 10,485,760 is 10 MiB. A cap equal to the size must let each of them through.
    for (qint64 size : {qint64(0), qint64(1), qint64(65'536), qint64(65'537), qint64(300'001),
                        qint64(10'485'760)}) {
        SCOPED_TRACE(size);
        service.on("GET", "/blob", FakeResponse::text(200, std::string(size, 'x')));
        HttpPolicy policy = quickPolicy();
        policy.maxBodyBytes = size;
        EXPECT_EQ(runTask(httpSend(requestTo(service, "/blob"), policy)).body.size(), size);
        // An empty body has no smaller cap to test: size - 1 would be -1.
        if (size == 0)
            continue;
        // For 65,537 bytes the cap is now 65,536, so a single byte decides between success and
        // FormatError.
        policy.maxBodyBytes = size - 1;
        try {
            runTask(httpSend(requestTo(service, "/blob"), policy));
            ADD_FAILURE() << "a body over the cap was accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "");
        }
    }
}

// The fake compresses text for Qt, which inflates it on the way in.
TEST(HttpEngine, CompressedBodies) {
    FakeService service;
    // Qt's own bomb guard would fail this honest, very repetitive 12 MiB body; under a cap
    // the cap is the guard.
    service.on("GET", "/repetitive", FakeResponse::text(200, std::string(12 << 20, '{')));
    HttpPolicy policy = quickPolicy();
    policy.maxBodyBytes = 20 << 20;
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/repetitive"), policy)).body.size(), 12 << 20);
    // A run of one character compresses to far less than 1 MiB, so the failure shows that the cap
    // counts inflated bytes and not those on the wire.
    policy.maxBodyBytes = 1 << 20;
    EXPECT_THROW(runTask(httpSend(requestTo(service, "/repetitive"), policy)), FormatError);

    // A body that does not inflate is a failed transfer, never a 200 with an empty body.
    FakeResponse broken =
        FakeResponse::text(200, "definitely not gzip", "application/octet-stream");
    // The type is not text, so the fake's own compression stays out of it, and plain words go out
    // under a gzip label.
    broken.headers.emplace_back("Content-Encoding", "gzip");
    service.on("GET", "/broken", broken);
    EXPECT_THROW(runTask(httpSend(requestTo(service, "/broken"), quickPolicy())), SocketError);
}

TEST(HttpEngine, ReadBodyOnlyForSkipsTheBodyOfOtherStatuses) {
    FakeService service;
    // 500,000 bytes against a cap of 10: if the body of the 403 were counted, the call would end
    // in a FormatError instead of returning the status.
    service.on("GET", "/refused", FakeResponse::text(403, std::string(500'000, 'r')));
    service.on("GET", "/fine", FakeResponse::text(200, "body"));
    HttpPolicy policy = quickPolicy();
    policy.readBodyOnlyFor = QList<int>{200};
    policy.maxBodyBytes = 10; // a skipped body is never held, so never over the cap

    const HttpResponse refused = runTask(httpSend(requestTo(service, "/refused"), policy));
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.body.isEmpty());
    // Only the body is skipped; the status and the headers are still those of the answer.
    EXPECT_EQ(refused.header("content-type").value_or(""), "text/plain");

    const HttpResponse fine = runTask(httpSend(requestTo(service, "/fine"), policy));
    EXPECT_EQ(fine.status, 200);
    EXPECT_EQ(fine.body, "body");
}

TEST(HttpEngine, TimeOutsRaiseTimeoutError) {
    FakeService service;
    FakeResponse stalled;
    // One answer sends nothing at all, the other sends its head and then stops. The second can
    // only be ended by a limit that still runs after the head.
    stalled.stall = true;
    service.on("GET", "/stall", stalled);
    FakeResponse headOnly = FakeResponse::text(200, "never");
    headOnly.stallAfterHead = true;
    service.on("GET", "/head", headOnly);

    struct Case {
        const char* name;
        const char* path;
        // An empty optional leaves that limit unset, so in each row only one of the two can fire.
        std::optional<std::chrono::milliseconds> head;
        std::optional<std::chrono::milliseconds> overall;
    };
    const Case cases[] = {
        {"no head within the head limit", "/stall", 300ms, std::nullopt},
        {"no head within the overall limit", "/stall", std::nullopt, 300ms},
        {"head but no body within the overall limit", "/head", std::nullopt, 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPolicy policy;
        policy.connectTimeout = 2s;
        policy.headTimeout = c.head;
        policy.overallTimeout = c.overall;
        QElapsedTimer clock;
        clock.start();
        try {
            // The 5 s belong to the test's own wait: they end a run in which the limit under test
            // does not work.
            runTask(httpSend(requestTo(service, c.path), policy), 5s);
            ADD_FAILURE() << "no time-out";
        } catch (const TimeoutError& error) {
            EXPECT_EQ(error.message(), "Request timed out.");
        }
        // The lower bound is a little under 300 ms since a timer may fire slightly early. The
        // upper one leaves room for a slow machine but stays below the 5 s guard.
        EXPECT_GE(clock.elapsed(), 250);
        EXPECT_LT(clock.elapsed(), 3000);
    }
}

TEST(HttpEngine, HeadLimitDoesNotCutABodyThatIsUnderWay) {
    FakeService service;
    FakeResponse slowHead = FakeResponse::text(200, "late but whole");
    // Three seconds lie past the 2 s connect limit but within the 8 s head limit and the 15 s
    // overall limit. The call succeeds only if the connect limit ends with the connection and does
    // not run on into the wait for the head.
    slowHead.delayMs = 3000;
    service.on("GET", "/slow", slowHead);
    HttpPolicy policy = quickPolicy();
    policy.connectTimeout = 2s; // connected at once; the slow answer is no connect failure
    policy.headTimeout = 8s;
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/slow"), policy)).body, "late but whole");
}

TEST(HttpEngine, ConnectLongerThanTheLimitIsASocketError) {
    BlackholeListener blackhole;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x?secret=abc").arg(blackhole.port()));
    HttpPolicy policy;
    // Far shorter than the 10 s overall limit, so the type of the error tells which of the two
    // fired: a connect that takes too long is a SocketError, where the overall limit gives a
    // TimeoutError.
    policy.connectTimeout = 300ms;
    policy.overallTimeout = 10s;
    QElapsedTimer clock;
    clock.start();
    try {
        runTask(httpSend(request, policy), 8s);
        ADD_FAILURE() << "the connect did not time out";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.code(), 4); // QNetworkReply::TimeoutError
        // The query of a URL can hold a secret, and error messages tend to end up in logs or on
        // the screen.
        EXPECT_FALSE(error.message().contains("secret"));
    }
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(HttpEngine, HeadLimitFromSendStartsOnlyOnceTheRequestWentOut) {
    // A connect that never completes: a head limit counted from the start would fire long
    // before the connect limit; one counted from the send never starts.
    BlackholeListener blackhole;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(blackhole.port()));
    HttpPolicy policy;
    // Counted from the send, the head limit waits for a request that does not go out, and the
    // connect limit ends the call after 1500 ms as a SocketError. Counted from the start, the 200
    // ms run out first and the same address gives a TimeoutError.
    policy.connectTimeout = 1500ms;
    policy.headTimeout = 200ms;
    policy.headTimeoutFromSend = true;
    EXPECT_THROW(runTask(httpSend(request, policy), 10s), SocketError);
    policy.headTimeoutFromSend = false;
    EXPECT_THROW(runTask(httpSend(request, policy), 10s), TimeoutError);

    // Once sent, the limit holds as before.
    FakeService service;
    FakeResponse stalled;
    stalled.stall = true;
    service.on("GET", "/stall", stalled);
    // This connection succeeds at once, so the connect limit is raised out of the way and the
    // stalled answer runs into the 300 ms.
    policy.connectTimeout = 10s;
    policy.headTimeout = 300ms;
    policy.headTimeoutFromSend = true;
    EXPECT_THROW(runTask(httpSend(requestTo(service, "/stall"), policy), 10s), TimeoutError);
}

TEST(HttpEngine, ConnectionFailuresAreSocketErrorsWithoutTheQuery) {
    FakeService service;
    // Built while the service is up, as the origin is read from it; after the stop nothing listens
    // on that port and the connect is refused.
    const HttpRequest request = requestTo(service, "/api/v1/attendance/device?secret=s3cr3t");
    service.stop();
    try {
        runTask(httpSend(request, quickPolicy()));
        ADD_FAILURE() << "no failure";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.code(), 1); // QNetworkReply::ConnectionRefusedError
        EXPECT_FALSE(error.message().contains("s3cr3t")) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains("?"));
        // The path stays in the message, so a reader can tell which call failed; the query and its
        // question mark are gone.
        EXPECT_TRUE(error.message().contains("/api/v1/attendance/device"));
    }
}

// A loopback server of one connection that answers with `head` plus `body` as raw bytes and
// then closes: the answer is cut exactly where the test says, whatever the machine's pace.
class CutAnswerServer {
public:
    // Binds and listens before the thread starts, so url() is valid and a client can connect as
    // soon as the constructor returns. A client that comes before accept() waits in the queue.
    CutAnswerServer(QByteArray head, QByteArray body)
        : head_(std::move(head))
        , body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        server_ = std::thread([this] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            // This is the way out when the destructor shuts the listener down before any client
            // has connected.
            if (connection < 0)
                return;
            // Read the request head before answering, as a server does.
            std::string request;
            char buffer[4096];
            // The head may arrive in several pieces, so they are collected until the blank line
            // that ends it. A closed connection or an error ends the loop as well.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            // Head and body go out as one buffer. MSG_NOSIGNAL turns a client that has already
            // gone into an error return, where SIGPIPE would end the whole test process.
            const QByteArray answer = head_ + body_;
            ::send(connection, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::shutdown(connection, SHUT_RDWR);
            ::close(connection);
        });
    }
    // The shutdown wakes a thread that still waits in accept(); without it join() would not return
    // when no client connected.
    ~CutAnswerServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        server_.join();
    }
    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path)));
    }

private:
    QByteArray head_;
    QByteArray body_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread server_;
};

// A connection that drops after the head is a failure, never a short answer. (With a chunked
// body Qt 6.4 now and then takes the cut for the answer's end, which the engine cannot see.)
TEST(HttpEngine, ConnectionDroppedMidAnswerIsASocketError) {
    // The head promises 100 bytes and 9 follow, so the engine can tell from the missing 91 that
    // the answer is incomplete.
    CutAnswerServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n", "only part");
    HttpRequest request;
    request.url = server.url("/drop");
    EXPECT_THROW(runTask(httpSend(request, quickPolicy())), SocketError);
}

TEST(HttpEngine, ManyCallsAtOnceEachGetTheirOwnAnswer) {
    FakeService service;
    for (int i = 0; i < 8; ++i) {
        FakeResponse answer = FakeResponse::text(200, "answer " + std::to_string(i));
        // The delays run from 400 ms for call 0 down to 50 ms for call 7, so the answers tend to
        // come back in reverse. An engine that matched them by order of arrival would mix them up.
        answer.delayMs = 50 * (8 - i);
        service.on("GET", "/n/" + std::to_string(i), answer);
    }
    // All the calls are under way before the first is waited for: a QCoro task begins to run when
    // it is created, not when it is awaited.
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(
            httpSend(requestTo(service, QStringLiteral("/n/%1").arg(i)), quickPolicy()));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(runTask(std::move(calls[i])).body.toStdString(), "answer " + std::to_string(i));
}

// Streamed bodies: what arrives goes to the sink piece by piece, never collected.
struct SinkRecord {
    QByteArray received;
    std::vector<qsizetype> chunkSizes;
    // The returned function holds a pointer to this record, so the record must stay in place and
    // outlive the call.
    HttpBodySink sink() {
        return [this](QByteArrayView chunk) {
            received.append(chunk);
            chunkSizes.push_back(chunk.size());
        };
    }
};

TEST(HttpEngineStream, SinkGetsEachPieceBeforeTheNextIsSent) {
    // The two ways to frame a body: with a Content-Length, or chunked, where the length is not
    // known in advance.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "chunked");
        FakeService service;
        FakeStream stream;
        stream.pieces = {"first-", "second-", "third"};
        stream.declareLength = declared;
        // The gate holds back each piece after the first until the test opens it, so "first-" can
        // be seen at the sink while the server still has the rest.
        stream.gate = std::make_shared<FakeGate>();
        service.on("GET", "/file", FakeResponse::streamed(200, stream));

        SinkRecord record;
        auto call = startTask(httpSend(requestTo(service, "/file"), quickPolicy(), record.sink()));
        ASSERT_TRUE(waitUntil([&] { return record.received == "first-"; }));
        EXPECT_FALSE(call->done);
        stream.gate->open();
        ASSERT_TRUE(waitUntil([&] { return record.received == "first-second-"; }));
        EXPECT_FALSE(call->done);
        stream.gate->open();
        ASSERT_TRUE(waitUntil([&] { return call->done; }, 15s));
        // Rethrown so that a failed call reports its own error; the value is read only after this
        // check.
        if (call->error)
            std::rethrow_exception(call->error);
        EXPECT_EQ(call->value->status, 200);
        EXPECT_TRUE(call->value->body.isEmpty()); // handed on, not kept
        EXPECT_EQ(record.received, "first-second-third");
    }
}

TEST(HttpEngineStream, PausedPiecesArriveWholeUnderAGenerousIdleLimit) {
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "chunked");
        FakeService service;
        FakeStream stream;
        stream.pieces = {"a", "bb", "ccc", "dddd"};
        // The four pieces go out three times with 15 ms between them: twelve small arrivals, 30
        // bytes in all. The pauses are far below the 10 s idle limit, so they must not count as a
        // stall.
        stream.repeat = 3;
        stream.declareLength = declared;
        stream.pauseMs = 15;
        service.on("GET", "/slow", FakeResponse::streamed(200, stream));
        HttpPolicy policy = quickPolicy();
        policy.idleTimeout = 10s;
        SinkRecord record;
        EXPECT_EQ(runTask(httpSend(requestTo(service, "/slow"), policy, record.sink())).status,
                  200);
        EXPECT_EQ(record.received, "abbcccddddabbcccddddabbcccdddd");
    }
}

TEST(HttpEngineStream, LargeBodyPassesInBoundedPieces) {
    // 12 MiB of a counting pattern, so a lost or repeated piece shows.
    std::vector<std::string> pieces;
    QByteArray expected;
    for (int i = 0; i < 192; ++i) {
        std::string piece(64 * 1024, char('a' + i % 26));
        // The letters repeat after 26 pieces, so each piece also starts with its own number:
        // pieces 1 and 27 are both filled with b but begin with 00000001 and 00000027. 192 pieces
        // of 65,536 bytes make the 12 MiB.
        piece.replace(0, 8, QByteArray::number(i).rightJustified(8, '0').toStdString());
        expected.append(piece.data(), qsizetype(piece.size()));
        pieces.push_back(std::move(piece));
    }
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "chunked");
        FakeService service;
        FakeStream stream;
        stream.pieces = pieces;
        stream.declareLength = declared;
        service.on("GET", "/big", FakeResponse::streamed(200, stream));
        SinkRecord record;
        HttpPolicy policy = quickPolicy();
        // A large body may take its time, so the overall limit is lifted. The idle limit still
        // ends a transfer that stands still, and the 60 s bound the test itself.
        policy.overallTimeout.reset();
        policy.idleTimeout = 30s;
        const HttpResponse response =
            runTask(httpSend(requestTo(service, "/big"), policy, record.sink()), 60s);
        EXPECT_EQ(response.status, 200);
        EXPECT_TRUE(response.body.isEmpty());
        // Compared inside EXPECT_TRUE so that a failure prints the size received and not two
        // bodies of 12 MiB.
        EXPECT_TRUE(record.received == expected) << record.received.size();
        EXPECT_LE(*std::max_element(record.chunkSizes.begin(), record.chunkSizes.end()), 64 * 1024);
    }
}

TEST(HttpEngineStream, SinkFailureAbortsAndReachesTheCaller) {
    FakeService service;
    FakeStream stream;
    stream.pieces = {"head-part", "never-read"};
    // The second piece waits behind the gate, so only the first can have reached the sink when it
    // throws.
    stream.gate = std::make_shared<FakeGate>();
    service.on("GET", "/file", FakeResponse::streamed(200, stream));
    int calls = 0;
    const HttpBodySink failing = [&calls](QByteArrayView) {
        ++calls;
        throw StorageError("disk full");
    };
    try {
        // The sink's own exception must come out as it is and not as a transfer failure, so that a
        // caller can tell a full disk from a lost connection.
        runTask(httpSend(requestTo(service, "/file"), quickPolicy(), failing));
        ADD_FAILURE() << "no failure";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.message(), "disk full");
    }
    EXPECT_EQ(calls, 1);
    stream.gate->openForGood(); // the server's side may finish; nobody listens any more
}

TEST(HttpEngineStream, StalledDroppedOrOversizedBodiesFail) {
    // Each optional scripts one fault or limit, and an empty one leaves it out. The two pieces
    // make 20 bytes, so stalls after 0 or 5, a drop after 7 and a cap of 10 all take effect before
    // the body's end.
    struct Case {
        const char* name;
        std::optional<size_t> stallAfter;
        std::optional<size_t> dropAfter;
        bool declared;
        std::optional<qint64> cap;
        const char* failure;
    };
    const Case cases[] = {
        {"no byte after the head", 0, std::nullopt, true, std::nullopt, "timeout"},
        {"stall mid-body", 5, std::nullopt, true, std::nullopt, "timeout"},
        {"stall mid-body, chunked", 5, std::nullopt, false, std::nullopt, "timeout"},
        {"dropped mid-body", std::nullopt, 7, true, std::nullopt, "socket"},
        {"over the cap", std::nullopt, std::nullopt, true, 10, "format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        FakeStream stream;
        stream.pieces = {"0123456789", "abcdefghij"};
        stream.declareLength = c.declared;
        stream.stallAfterBytes = c.stallAfter;
        stream.dropAfterBytes = c.dropAfter;
        service.on("GET", "/file", FakeResponse::streamed(200, stream));
        HttpPolicy policy;
        policy.connectTimeout = 10s;
        policy.idleTimeout = 400ms; // only ever met by a body that stalls for good
        policy.maxBodyBytes = c.cap;
        SinkRecord record;
        // Stays "none" if the call returns normally. No row expects that, so a broken body that is
        // accepted fails the comparison below.
        std::string failure = "none";
        try {
            runTask(httpSend(requestTo(service, "/file"), policy, record.sink()), 20s);
        } catch (const TimeoutError& error) {
            failure = "timeout";
            EXPECT_EQ(error.message(), "Request timed out.");
        } catch (const SocketError&) {
            failure = "socket";
        } catch (const FormatError&) {
            failure = "format";
        }
        EXPECT_EQ(failure, c.failure);
        // What came before the stall has already been handed on: with 5 the sink holds 01234, with
        // 0 it holds nothing.
        if (c.stallAfter)
            EXPECT_EQ(record.received, QByteArray("0123456789").left(qsizetype(*c.stallAfter)));
        // The cap also bounds what the sink sees: of the 20 bytes at most 10 may get there before
        // the call fails.
        if (c.cap)
            EXPECT_LE(record.received.size(), *c.cap);
    }
}

TEST(HttpEngineStream, SinkNeverSeesSkippedOrRedirectBodies) {
    FakeService service;
    service.on("GET", "/refused", FakeResponse::text(403, "refusal text"));
    FakeResponse moved = FakeResponse::text(302, "redirect body");
    moved.headers = {{"Location", "/file"}};
    service.on("GET", "/moved", moved);
    FakeStream stream;
    stream.pieces = {"the answer"};
    service.on("GET", "/file", FakeResponse::streamed(200, stream));

    // The bodies carry recognisable text, so a sink fed by mistake would show it: the 403 would
    // leave its refusal text, and the 302 would put its own body in front of the answer.
    HttpPolicy onlyOk = quickPolicy();
    onlyOk.readBodyOnlyFor = QList<int>{200};
    SinkRecord refused;
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/refused"), onlyOk, refused.sink())).status,
              403);
    EXPECT_TRUE(refused.received.isEmpty());

    HttpPolicy follow = quickPolicy();
    follow.followRedirects = true;
    SinkRecord followed;
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/moved"), follow, followed.sink())).status, 200);
    EXPECT_EQ(followed.received, "the answer");
}

TEST(HttpEngineStream, HeadCheckSeesTheAnswerHeadBeforeAnyOfItsBody) {
    FakeService service;
    FakeStream stream;
    stream.pieces = {"first-", "second"};
    service.on("GET", "/file", FakeResponse::streamed(200, stream));
    FakeResponse moved = FakeResponse::text(302, "redirect body");
    moved.headers = {{"Location", "/file"}};
    service.on("GET", "/moved", moved);

    // Passing: it sees the final answer's head once, lower-cased, before the first byte.
    HttpPolicy follow = quickPolicy();
    follow.followRedirects = true;
    SinkRecord record;
    std::vector<int> statuses;
    std::optional<QByteArray> length;
    // -1 marks a check that was not called, so the 0 expected below proves both that it ran and
    // that the sink was still empty at that moment.
    qsizetype bytesAtHead = -1;
    const HttpHeadCheck look = [&](int status, const HttpHeaders& headers) {
        statuses.push_back(status);
        bytesAtHead = record.received.size();
        for (const auto& [name, value] : headers)
            if (name == "content-length")
                length = value;
    };
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/moved"), follow, record.sink(), look)).status,
              200);
    // A single entry: the 302 on the way is not shown to the check.
    EXPECT_EQ(statuses, std::vector<int>{200});
    EXPECT_EQ(bytesAtHead, 0);
    // "first-" and "second" are six bytes each, and the fake declares their sum.
    EXPECT_EQ(length, QByteArray("12"));
    EXPECT_EQ(record.received, "first-second");

    // Refusing: nothing of the body reaches the sink and the refusal reaches the caller.
    for (const char* path : {"/file", "/missing"}) {
        SCOPED_TRACE(path);
        SinkRecord refused;
        // The second path has no script and is answered with a 404, so the check is also asked
        // about error answers, and its exception reaches the caller in both cases.
        const HttpHeadCheck refuse = [](int, const HttpHeaders&) {
            throw HttpError("refused at the head");
        };
        EXPECT_EQ(
            errorOf<HttpError>([&] {
                runTask(httpSend(requestTo(service, path), quickPolicy(), refused.sink(), refuse));
            }),
            QStringLiteral("refused at the head"));
        EXPECT_TRUE(refused.received.isEmpty());
    }
}

// The fake itself: what other tests rely on.
TEST(FakeServiceTest, ScriptsRecordsAndRestarts) {
    FakeService service;
    const HttpResponse unscripted =
        runTask(httpSend(requestTo(service, "/nothing"), quickPolicy()));
    EXPECT_EQ(unscripted.status, 404);
    // Parsed before it is compared, so the spacing of the JSON text does not matter.
    EXPECT_EQ(Json::parse(unscripted.body.toStdString()), Json({{"message", "Not found"}}));

    // When the sequence runs out, its last answer repeats: three requests get 200, 201 and 201.
    // The query takes no part in finding the script, as the first request shows.
    service.onSequence("GET", "/seq",
                       {FakeResponse::text(200, "one"), FakeResponse::text(201, "two")});
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/seq?a=%2B+b"), quickPolicy())).body, "one");
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/seq"), quickPolicy())).status, 201);
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/seq"), quickPolicy())).status, 201);
    const auto seen = service.requestsTo("GET", "/seq");
    ASSERT_EQ(seen.size(), 3u);
    // Recorded without decoding, so a test can tell an encoded plus sign from a literal one.
    EXPECT_EQ(seen[0].query, "a=%2B+b");

    const int port = service.port();
    service.on("GET", "/again", FakeResponse::text(200, "back"));
    // The port and the scripts survive a restart: "/again" is scripted before it and still answers
    // after it.
    service.restart();
    EXPECT_EQ(service.port(), port);
    EXPECT_EQ(runTask(httpSend(requestTo(service, "/again"), quickPolicy())).body, "back");
    service.clearRequests();
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
