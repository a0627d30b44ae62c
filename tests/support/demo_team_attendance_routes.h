#pragma once

#include "support/demo_employee_routes.h"
#include "support/fake_service.h"

#include <functional>

// The managers' team board for `make demo`: "admin/attendance/team" answers the business day
// of each store (store 1: two branches, shifts in every status, an extra shift, location
// reviews on shifts and one from yesterday's shift), earlier days as finished and coming days as
// scheduled; "cancel-shift", "manual" and the decisions on the board's own reviews change the
// day that the next load shows. Store sessions of owners, admins, managers and platform
// administrators only (others 403, unknown tokens 401). Each store's board holds that
// store's people (the staff directory's). Returns the pending items of a store's board, which
// the managers' overviews report for the Attendance badge.
std::function<long(long store)> installTeamAttendanceDemo(FakeService& service,
                                                          DemoEmployeeLookup lookup);
