#include "support/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char above 127 may be.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Script {
    std::vector<FakeService::Handler> handlers; // answered in turn, the last one repeats
    // Position in `handlers` for the next matching request; it stops growing once it equals their
    // number.
    size_t next = 0;
};

} // namespace

FakeResponse FakeResponse::json(int status, const Json& body) {
    FakeResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string contentType) {
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

// A response with a stream is sent from its pieces; `answer` does not look at `body` then.
FakeResponse FakeResponse::streamed(int status, FakeStream stream, std::string contentType) {
    FakeResponse response;
    response.status = status;
    response.contentType = std::move(contentType);
    response.stream = std::move(stream);
    return response;
}

// The length announced when the stream declares one: pieces of 2 and 3 bytes repeated 3 times make
// 15. A stall or drop point is not subtracted, so a stream cut short promises more than it
// delivers.
size_t FakeStream::totalBytes() const {
    size_t one = 0;
    for (const std::string& piece : pieces)
        one += piece.size();
    return one * repeat;
}

// Passes add up and are kept until used: opening for 2 before anyone waits lets the next two
// callers through without a wait.
void FakeGate::open(int passes) {
    {
        std::lock_guard lock(mutex_);
        passes_ += passes;
    }
    changed_.notify_all();
}

void FakeGate::openForGood() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

// Takes one pass, or none once the gate is open for good. A pass at hand wins over a stop, as
// `stopping` is asked last. It is called with the gate's mutex held and, for a stream, locks the
// service's mutex; code that holds the service's mutex must therefore not call into a gate, or the
// two could deadlock.
bool FakeGate::pass(const std::function<bool()>& stopping) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (open_)
            return true;
        if (passes_ > 0) {
            --passes_;
            return true;
        }
        if (stopping())
            return false;
        // Looks at the stop now and then: the service's stop does not know this gate.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::string RecordedRequest::header(const std::string& lowerName) const {
    // `record` stores the names in lower case, so any spelling of the name finds its header; a
    // missing header and an empty one both give an empty string.
    const auto it = headers.find(lowerCase(lowerName));
    return it == headers.end() ? std::string() : it->second;
}

Json RecordedRequest::json() const {
    return Json::parse(body);
}

// The server with its thread and the data they share. `mutex` guards the stop flag, the scripts,
// the patterns and the records. It is not recursive, so it must not be held while a handler runs
// or while calling a method here that locks it.
struct FakeService::Impl {
    mutable std::mutex mutex;
    std::condition_variable stopping; // wakes delayed and stalled answers at stop
    bool stopped = true;
    // Keyed by method and path, without the query.
    std::map<std::pair<std::string, std::string>, Script> scripts;
    struct PatternRoute {
        std::string method;
        // The pattern's source, kept because compiled expressions cannot be compared; onPattern
        // uses it to find an earlier route with the same text.
        std::string text;
        std::regex pattern;
        FakeService::Handler handler;
    };
    std::vector<PatternRoute> patterns;
    std::vector<RecordedRequest> recorded;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    // Waits until `deadline` or the stop; true when the server is stopping.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        // The flag is tested before sleeping and decides the result, so a service already stopping
        // returns true at once, and a deadline that passes without a stop returns false.
        return stopping.wait_until(lock, deadline, [&] { return stopped; });
    }

    void waitForStop() {
        std::unique_lock lock(mutex);
        stopping.wait(lock, [&] { return stopped; });
    }

    // Splits the raw target at its first question mark: "/a?x=1" gives the path "/a" and the query
    // "x=1". The path stays percent-encoded. Of repeated headers the last value is kept, because
    // each one overwrites the one before.
    RecordedRequest record(const httplib::Request& req, std::string body) {
        RecordedRequest request;
        request.method = req.method;
        const auto mark = req.target.find('?');
        request.path = req.target.substr(0, mark);
        if (mark != std::string::npos)
            request.query = req.target.substr(mark + 1);
        for (const auto& [name, value] : req.headers)
            request.headers[lowerCase(name)] = value;
        request.body = std::move(body);
        return request;
    }

    // Records the request in the same locked step as the lookup, also when nothing matches it. An
    // exact script, tried with the raw path and then with the decoded one, goes before the
    // patterns. The handler is returned as a copy and called after the lock is released, so it may
    // itself use the service, for instance to set another script.
    std::optional<Handler> handlerFor(const RecordedRequest& request, const std::string& decoded) {
        std::lock_guard lock(mutex);
        recorded.push_back(request);
        auto it = scripts.find({request.method, request.path});
        if (it == scripts.end())
            it = scripts.find({request.method, decoded});
        // A script with an empty list counts as no script; this also keeps the `size() - 1` below
        // from wrapping around.
        if (it == scripts.end() || it->second.handlers.empty()) {
            // The first match in order of registration wins, and the expression has to cover the
            // whole path, not just a part of it.
            for (const PatternRoute& route : patterns)
                if (route.method == request.method &&
                    (std::regex_match(request.path, route.pattern) ||
                     std::regex_match(decoded, route.pattern)))
                    return route.handler;
            return std::nullopt;
        }
        Script& script = it->second;
        // With two handlers, `next` goes 0, 1, 2 and stays there, so the requests get handlers 0,
        // 1, 1 and so on.
        const size_t index = std::min(script.next, script.handlers.size() - 1);
        if (script.next < script.handlers.size())
            ++script.next;
        return script.handlers[index];
    }

    // Carries out the response's wishes in a fixed order: delay, full stall, status and headers,
    // then one kind of body. A delay can thus be combined with a stream or a stall, while a stream
    // takes precedence over `stallAfterHead`. Runs on a worker thread, which a waiting answer
    // keeps occupied.
    void answer(const httplib::Request& req, httplib::Response& res, std::string body,
                std::vector<RecordedPart> parts = {}) {
        RecordedRequest request = record(req, std::move(body));
        request.parts = std::move(parts);
        const auto handler = handlerFor(request, req.path);
        FakeResponse response =
            handler ? (*handler)(request) : FakeResponse::json(404, Json{{"message", "Not found"}});

        // The wait is true only when the stop interrupts it; the worker then finishes with a 503
        // instead of sitting out the delay.
        if (response.delayMs > 0 && waitUntil(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(response.delayMs))) {
            res.status = 503;
            return;
        }
        if (response.stall) {
            waitForStop();
            res.status = 503;
            return;
        }

        res.status = response.status;
        for (const auto& [name, value] : response.headers)
            res.set_header(name, value);
        if (response.stream) {
            stream(res, *response.stream, response.contentType);
            return;
        }
        // The library sends the head before it asks the provider for data, so the client sees
        // status and headers and then waits for a body.
        if (response.stallAfterHead) {
            res.set_chunked_content_provider(response.contentType,
                                             [this](size_t, httplib::DataSink&) {
                                                 waitForStop();
                                                 return false; // drop the connection without a body
                                             });
            return;
        }
        res.set_content(response.body, response.contentType);
    }

    bool isStopped() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    // Sends the pieces of `spec` one per call of the library's provider, with the pauses,
    // gate passes, stall and drop it asks for.
    void stream(httplib::Response& res, const FakeStream& spec, const std::string& contentType) {
        // The library calls the provider after `answer` has returned and its response is gone, so
        // the specification is copied. The state is held by shared pointer because the step
        // function is copied into the provider, and the copies have to advance the same position.
        struct State {
            FakeStream spec;
            size_t index = 0; // of the next piece, over all repeats
            size_t sent = 0;
        };
        auto state = std::make_shared<State>(State{spec});
        const size_t pieceCount = spec.pieces.size() * spec.repeat;
        // One step: false ends the answer by closing the connection.
        auto step = [this, state, pieceCount](httplib::DataSink& sink, bool& finished) {
            finished = false;
            // Also ends a stream without pieces at once, before the modulo below could divide by
            // zero.
            if (state->index >= pieceCount) {
                finished = true;
                return true;
            }
            const FakeStream& s = state->spec;
            // The first piece goes out without pause or gate; with three pieces, two passes are
            // enough.
            if (state->index > 0) {
                if (s.pauseMs > 0 && waitUntil(std::chrono::steady_clock::now() +
                                               std::chrono::milliseconds(s.pauseMs)))
                    return false;
                if (s.gate && !s.gate->pass([this] { return isStopped(); }))
                    return false;
            }
            const std::string& piece = s.pieces[state->index % s.pieces.size()];
            ++state->index;
            size_t length = piece.size();
            // A stall point takes precedence when both are set. The piece that reaches the cut is
            // shortened to end exactly there: with a cut at 5 and pieces of 3 bytes, the first
            // sends 3 and the second 2. A cut at 0 sends the head and no body bytes.
            std::optional<size_t> cut = s.stallAfterBytes ? s.stallAfterBytes : s.dropAfterBytes;
            if (cut && state->sent + length >= *cut)
                length = *cut - state->sent;
            if (length > 0 && !sink.write(piece.data(), length))
                return false;
            state->sent += length;
            // Holds even when the cut falls on the very last byte, so such a stream still ends by
            // a closed connection. A stall first keeps the connection open until the stop.
            if (cut && state->sent >= *cut) {
                if (s.stallAfterBytes)
                    waitForStop();
                return false;
            }
            return true;
        };
        // With a declared length the library itself knows when the body is complete, so running
        // out of pieces earlier is a failure. A chunked body has no such mark, and `done` has to
        // send the closing chunk; without it the client would see a broken answer.
        if (spec.declareLength) {
            res.set_content_provider(spec.totalBytes(), contentType,
                                     [step](size_t, size_t, httplib::DataSink& sink) {
                                         bool finished = false;
                                         return step(sink, finished) && !finished;
                                     });
        } else {
            res.set_chunked_content_provider(contentType, [step](size_t, httplib::DataSink& sink) {
                bool finished = false;
                if (!step(sink, finished))
                    return false;
                if (finished)
                    sink.done();
                return true;
            });
        }
    }

    // Binds on the caller's thread, so the port is known and a failure can be thrown to the
    // caller, and then starts the thread that accepts connections. A throw leaves `stopped` true
    // and no thread running.
    void start(int wantedPort) {
        server = std::make_unique<httplib::Server>();
        // Stalled answers hold a worker each until the stop; keep plenty.
        server->new_task_queue = [] { return new httplib::ThreadPool(32); };
        // One request per connection: a client's idle keep-alive would make every stop wait
        // out the server's keep-alive time.
        server->set_keep_alive_max_count(1);
        server->set_keep_alive_timeout(1);

        const auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
            std::string body;
            if (req.is_multipart_form_data()) {
                // The library only hands a multipart body over part by part.
                std::vector<RecordedPart> parts;
                // The library announces a part's header before its content, so there is a last
                // part to append to. Content may arrive in several portions.
                reader(
                    [&](const httplib::MultipartFormData& header) {
                        parts.push_back(
                            {header.name, header.filename, header.content_type, std::string()});
                        return true;
                    },
                    [&](const char* data, size_t length) {
                        parts.back().content.append(data, length);
                        return true;
                    });
                answer(req, res, std::string(), std::move(parts));
                return;
            }
            reader([&](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            answer(req, res, std::move(body));
        };
        // For the methods registered without a content reader; the library has already put
        // whatever body there is into the request.
        const auto withoutBody = [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, req.body);
        };
        // The routes match every path, so unknown ones also reach `answer`, where they are
        // recorded and get the 404.
        server->Get(".*", withoutBody);
        server->Post(".*", withBody);
        server->Put(".*", withBody);
        server->Patch(".*", withBody);
        server->Delete(".*", withBody);
        server->Options(".*", withoutBody);
        // Turns an exception from a test's handler into an answer the client can see.
        server->set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                res.status = 500;
                res.set_content(R"({"message":"Fake handler failed"})", "application/json");
            });

        if (wantedPort == 0) {
            port = server->bind_to_any_port("127.0.0.1");
            if (port <= 0)
                throw std::runtime_error("FakeService: no free port on 127.0.0.1");
        } else {
            // The old socket may still be closing; give the port a moment to free up.
            bool bound = false;
            // Up to 100 tries with 20 ms between them, about two seconds in all.
            for (int attempt = 0; attempt < 100 && !bound; ++attempt) {
                bound = server->bind_to_port("127.0.0.1", wantedPort);
                if (!bound)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!bound)
                throw std::runtime_error("FakeService: cannot listen again on port " +
                                         std::to_string(wantedPort));
            port = wantedPort;
        }
        {
            // Cleared before the thread starts; otherwise the first delayed or stalled answer
            // after a restart would take the earlier stop for its own.
            std::lock_guard lock(mutex);
            stopped = false;
        }
        // The raw pointer stays valid because `stop` joins this thread before it destroys the
        // server.
        thread = std::thread([srv = server.get()] { srv->listen_after_bind(); });
        // The socket listens from the bind on, but a stop() before the accept loop has begun
        // would be lost: wait for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // The order matters: the flag is set and the waiting answers are woken first, since the
    // server's thread does not finish while a worker is still held. Then the server is stopped,
    // its thread joined, and the server destroyed.
    void stop() {
        {
            std::lock_guard lock(mutex);
            // A repeated stop ends here. The server is checked too, because a start that failed to
            // bind leaves one behind with the flag still set, and that one is to be removed.
            if (stopped && !server)
                return;
            stopped = true;
        }
        stopping.notify_all();
        if (server)
            server->stop();
        if (thread.joinable())
            thread.join();
        server.reset();
    }
};

FakeService::FakeService()
    : d(std::make_unique<Impl>()) {
    d->start(0);
}

FakeService::FakeService(int port)
    : d(std::make_unique<Impl>()) {
    d->start(port);
}

// Joins the thread before the members go; destroying a joinable std::thread would end the program.
FakeService::~FakeService() {
    d->stop();
}

QUrl FakeService::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port));
}

int FakeService::port() const {
    return d->port;
}

void FakeService::on(const std::string& method, const std::string& path, FakeResponse response) {
    on(method, path, [response](const RecordedRequest&) { return response; });
}

// Replaces an earlier script for the same method and path, including a sequence that was partly
// used up.
void FakeService::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(d->mutex);
    d->scripts[{method, path}] = Script{{std::move(handler)}, 0};
}

void FakeService::onPattern(const std::string& method, const std::string& pattern,
                            Handler handler) {
    // Compiled before the lock is taken and the routes are touched, so an invalid pattern throws
    // and changes nothing.
    std::regex compiled(pattern, std::regex::ECMAScript);
    std::lock_guard lock(d->mutex);
    for (auto& route : d->patterns) {
        if (route.method == method && route.text == pattern) {
            // The route keeps its place, and with it its rank among overlapping patterns.
            route.handler = std::move(handler);
            return;
        }
    }
    d->patterns.push_back({method, pattern, std::move(compiled), std::move(handler)});
}

// Each response answers one request and the last one repeats; an empty list leaves the path to the
// patterns or the 404.
void FakeService::onSequence(const std::string& method, const std::string& path,
                             std::vector<FakeResponse> responses) {
    Script script;
    for (auto& response : responses)
        script.handlers.push_back([response](const RecordedRequest&) { return response; });
    std::lock_guard lock(d->mutex);
    d->scripts[{method, path}] = std::move(script);
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

// Compares with the path as it was sent, without the query: a request for "/a%20b" is found under
// that spelling and not under "/a b", although a script set for "/a b" would answer it.
std::vector<RecordedRequest> FakeService::requestsTo(const std::string& method,
                                                     const std::string& path) const {
    std::lock_guard lock(d->mutex);
    std::vector<RecordedRequest> matching;
    for (const auto& request : d->recorded)
        if (request.method == method && request.path == path)
            matching.push_back(request);
    return matching;
}

void FakeService::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
}

void FakeService::stop() {
    d->stop();
}

// Listens again on the same port, so an origin handed out earlier stays valid. Scripts, their
// positions and the recorded requests are kept. Throws when the port cannot be bound again in
// time.
void FakeService::restart() {
    const int port = d->port;
    d->stop();
    d->start(port);
}
