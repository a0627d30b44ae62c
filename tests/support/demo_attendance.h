#pragma once

#include "support/fake_service.h"

#include <functional>
#include <optional>
#include <string>

// The attendance part of the demo service: device enrolment and its status, the unlink
// request, stored punches with their device signature checked, and the status of punches
// held for review.
struct DemoAttendanceUser {
    long userId = 0;
    long cafeId = 0;
};

// Who a bearer token belongs to, as the demo's session table knows it; none for an unknown
// token or a session without a store.
using DemoUserLookup = std::function<std::optional<DemoAttendanceUser>(const std::string& token)>;

// Installs the routes on `service`; the state they keep lives as long as the service.
void installDemoAttendance(FakeService& service, DemoUserLookup lookup);
