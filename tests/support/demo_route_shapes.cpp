/*
 * Turns raw request text into the values demo routes act on, and builds the refusals they send
 * back. A caller check takes the bearer token from the header, hands it to the route's lookup and
 * then applies the optional permission test. Query readers split on "&" and decode each match, and
 * page numbers are clamped before slicing. Nothing here keeps state between calls.
 */
#include "support/demo_route_shapes.h"

#include <QByteArray>
#include <algorithm>

std::string demoBearer(const RecordedRequest& request) {
    const std::string header = request.header("authorization");
    const std::string prefix = "Bearer ";
    // rfind with position 0 is a prefix test. It is case-sensitive, so "bearer x" yields an empty
    // token.
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

std::string demoQueryValue(const std::string& query, const std::string& key) {
    size_t at = 0;
    while (at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        // The "=" in the prefix keeps "page" from matching "pages=3".
        if (pair.rfind(key + "=", 0) == 0) {
            // "+" becomes a space before percent-decoding, so an encoded "%2B" survives as a real
            // plus.
            QByteArray raw = QByteArray::fromStdString(pair.substr(key.size() + 1));
            return QByteArray::fromPercentEncoding(raw.replace('+', ' ')).toStdString();
        }
        at = end + 1;
    }
    return {};
}

std::vector<std::string> demoQueryValues(const std::string& query, const std::string& key) {
    const auto decoded = [](std::string text) {
        QByteArray raw = QByteArray::fromStdString(text);
        return QByteArray::fromPercentEncoding(raw.replace('+', ' ')).toStdString();
    };
    std::vector<std::string> values;
    size_t at = 0;
    while (at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        // Unlike demoQueryValue, the key is decoded too: "columns%5B%5D=a" matches "columns[]".
        if (equals != std::string::npos && decoded(pair.substr(0, equals)) == key)
            values.push_back(decoded(pair.substr(equals + 1)));
        at = end + 1;
    }
    return values;
}

int demoPageOf(const RecordedRequest& request) {
    bool ok = false;
    const int page = QByteArray::fromStdString(demoQueryValue(request.query, "page")).toInt(&ok);
    return ok ? std::max(1, page) : 1;
}

DemoPageSlice demoPageSlice(size_t count, long page, long perPage) {
    DemoPageSlice slice;
    const size_t size = size_t(std::max(1L, perPage));
    // With 45 entries, page 3 of 20 gives [40, 45) and lastPage 64 / 20 = 3; page 5 gives the
    // empty [45, 45).
    slice.from = std::min(count, size_t(std::max(1L, page) - 1) * size);
    slice.to = std::min(count, slice.from + size);
    slice.lastPage = std::max(1L, long((count + size - 1) / size));
    slice.hasMore = count > slice.to;
    return slice;
}

FakeResponse demoUnauthenticated() {
    return FakeResponse::json(401, {{"message", "Unauthenticated."}});
}

FakeResponse demoForbidden(const std::string& message) {
    return FakeResponse::json(403, {{"message", message}});
}

bool demoManagesStore(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin" || who.role == "manager";
}

DemoCaller demoCaller(const DemoEmployeeLookup& lookup, const RecordedRequest& request,
                      bool (*allowed)(const DemoEmployee&), const std::string& forbidden) {
    DemoCaller caller;
    caller.who = lookup(demoBearer(request));
    // A 403 leaves `who` set, so test `refusal` first.
    if (!caller.who)
        caller.refusal = demoUnauthenticated();
    else if (allowed && !allowed(*caller.who))
        caller.refusal = demoForbidden(forbidden);
    return caller;
}
