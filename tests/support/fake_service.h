#pragma once

#include "shared/json.h"

#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    static FakeResponse json(int status, const Json& body);
    static FakeResponse text(int status, std::string body, std::string contentType = "text/plain");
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
