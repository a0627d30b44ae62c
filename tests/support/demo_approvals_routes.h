#pragma once

#include "support/fake_service.h"

#include <functional>
#include <string>

// The approvals part of the demo service: a store's pending attendance reviews in pages of
// five (location reviews inside and outside a branch's radius, one without a position,
// attendance requests) and the decisions, which remove the item. Calls whose bearer token
// `signedIn` does not know are refused with 401. Returns a reader of how many still wait, which
// the employee overview reports.
std::function<long()> installApprovalsDemo(FakeService& service,
                                           std::function<bool(const std::string&)> signedIn);
