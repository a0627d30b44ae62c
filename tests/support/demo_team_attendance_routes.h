#pragma once

#include "support/demo_employee_routes.h"
#include "support/fake_service.h"

// The managers' team board for `make demo`: "admin/attendance/team" answers the business day
// of each store (two branches, shifts in every status, an extra shift, location reviews on
// shifts and one from yesterday's shift), earlier days as finished and coming days as
// scheduled; "cancel-shift", "manual" and the decisions on the board's own reviews change the
// day that the next load shows. Store sessions of owners, admins, managers and platform
// administrators only (others 403, unknown tokens 401).
void installTeamAttendanceDemo(FakeService& service, DemoEmployeeLookup lookup);
