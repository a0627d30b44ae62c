#pragma once

#include "support/fake_service.h"

#include <functional>
#include <optional>
#include <string>

// The approvals part of the demo service, for every signed-in session (the demo manager and
// the administrator among them):
// - the store's attendance reviews in pages of five (location reviews inside and outside a
//   branch's radius, one without a position, attendance requests); each decision removes
//   its item;
// - the approvals center: attendance devices (pending ones, an approved one whose employee
//   asked for its unlinking, a revoked one), profile-change requests (one of them the demo
//   manager's own) and the attendance requests among the reviews. Approving a device lets it
//   leave the list unless it is revoked again, revoking keeps it as revoked, and a decided
//   profile or attendance request leaves its list; the counts follow.
// Each store has its own lists, of its own people: `storeOf` names the store of a token
// (0, or no `storeOf`: store 1's lists, which sessions without a store see).
// `userOf` names the user id of a bearer token it knows; calls with any other token are
// refused with 401.
// Returns readers of how many items of a store still wait, which the overview reports.
struct DemoApprovalsReader {
    std::function<long(long store)> reviews; // the attendance reviews
    std::function<long(long store)> center;  // the approvals center's items, as it counts them
};
DemoApprovalsReader
installApprovalsDemo(FakeService& service,
                     std::function<std::optional<long>(const std::string&)> userOf,
                     std::function<long(const std::string&)> storeOf = {});
