#pragma once

#include "shared/json.h"

#include <QUrl>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Lets a streamed answer go on piece by piece: each piece after the first waits for one pass,
// so a test moves a download forward by its own conditions instead of by the clock. A wait
// also ends when the service stops.
class FakeGate {
public:
    void open(int passes = 1);
    // Let every piece go from now on.
    void openForGood();
    // For the server side: true when a pass was taken, false when `stopping` said so first.
    bool pass(const std::function<bool()>& stopping);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int passes_ = 0;
    bool open_ = false;
};

// A body sent in pieces as they are made, for streamed downloads.
struct FakeStream {
    std::vector<std::string> pieces;
    size_t repeat = 1;         // the pieces are sent this many times over
    bool declareLength = true; // "Content-Length" of the whole body, else chunked
    int pauseMs = 0;           // between pieces (pace only; tests wait on gates, not on this)
    std::shared_ptr<FakeGate> gate;
    // After this many body bytes: hold the connection open without a byte more until the
    // service stops, or close it there.
    std::optional<size_t> stallAfterBytes;
    std::optional<size_t> dropAfterBytes;

    size_t totalBytes() const;
};

// A loopback fake of the web service: a real HTTP server on 127.0.0.1 with a free port,
// scripted per method and path, recording every request it receives.
struct FakeResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;    // wait before answering
    bool stall = false; // never answer (until the server stops)
    // Send the head, then stall before the body (for body time-outs).
    bool stallAfterHead = false;
    // The body in pieces instead of `body`.
    std::optional<FakeStream> stream;

    static FakeResponse json(int status, const Json& body);
    static FakeResponse text(int status, std::string body, std::string contentType = "text/plain");
    static FakeResponse streamed(int status, FakeStream stream,
                                 std::string contentType = "application/octet-stream");
};

// One part of a multipart/form-data body, as the server's parser split it.
struct RecordedPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;                           // without the query
    std::string query;                          // raw query text without "?", as sent
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body; // empty for a multipart body, whose parts are in `parts`
    std::vector<RecordedPart> parts;

    std::string header(const std::string& lowerName) const;
    Json json() const; // the body parsed as ordered JSON
};

class FakeService {
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    FakeService(); // starts listening on a free port
    // Listens on `port` (0: a free one), for the demo service that the app is pointed at.
    explicit FakeService(int port);
    ~FakeService(); // stops

    QUrl origin() const; // http://127.0.0.1:<port>
    int port() const;

    // Scripts a full path ("/api/v1/auth/login"); a later call replaces an earlier one.
    void on(const std::string& method, const std::string& path, FakeResponse response);
    void on(const std::string& method, const std::string& path, Handler handler);
    // Scripts every path that `pattern` (an ECMAScript regular expression) matches as a whole,
    // for per-id paths ("/api/v1/admin/approvals/device/[0-9]+"); exact paths win. A later
    // call with the same pattern replaces an earlier one.
    void onPattern(const std::string& method, const std::string& pattern, Handler handler);
    // Answers in turn, repeating the last one.
    void onSequence(const std::string& method, const std::string& path,
                    std::vector<FakeResponse> responses);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method,
                                            const std::string& path) const;
    void clearRequests();

    // Stops the server (connections refused afterwards) and starts it again on the same port.
    void stop();
    void restart();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
