#pragma once

#include "support/demo_employee_routes.h"
#include "support/fake_service.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The shapes every demo route shares: who is asking, which page, and the usual refusals.

// The token of "Authorization: Bearer <token>", or empty.
std::string demoBearer(const RecordedRequest& request);

// The first value of `key` in a raw query, percent-decoded with "+" as a space; empty when
// absent.
std::string demoQueryValue(const std::string& query, const std::string& key);
// Every value of `key` ("columns[]", written as it stands or percent-encoded) in the order
// sent, decoded as demoQueryValue does.
std::vector<std::string> demoQueryValues(const std::string& query, const std::string& key);

// The "page" of the request's query: 1 when absent, not a number or below 1.
int demoPageOf(const RecordedRequest& request);

// The entries [from, to) of a list of `count` that page `page` of `perPage` shows, the last
// page (at least 1) and whether entries follow this page.
struct DemoPageSlice {
    size_t from = 0;
    size_t to = 0;
    long lastPage = 1;
    bool hasMore = false;
};
DemoPageSlice demoPageSlice(size_t count, long page, long perPage);

// 401 {"message": "Unauthenticated."}.
FakeResponse demoUnauthenticated();
// 403 {"message": message}.
FakeResponse demoForbidden(const std::string& message);

// Owners, admins, managers and platform administrators.
bool demoManagesStore(const DemoEmployee& who);

// The employee behind a request's token, or the refusal to answer with instead: 401 when the
// token names no one, 403 `forbidden` when `allowed` says no.
struct DemoCaller {
    std::optional<DemoEmployee> who;
    std::optional<FakeResponse> refusal;
};
DemoCaller demoCaller(const DemoEmployeeLookup& lookup, const RecordedRequest& request,
                      bool (*allowed)(const DemoEmployee&) = nullptr,
                      const std::string& forbidden = {});
