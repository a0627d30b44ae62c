#pragma once

#include "support/demo_employee_routes.h"
#include "support/demo_store_sources.h"
#include "support/fake_service.h"

// The managers' team board for `make demo`: "admin/attendance/team" answers the business day
// of each store (store 1: two branches, shifts in every status, an extra shift, location
// reviews on shifts and one from yesterday's shift), earlier days as finished and coming days as
// scheduled; "cancel-shift", "manual" and the decisions on the board's own reviews change the
// day that the next load shows. Store sessions of owners, admins, managers and platform
// administrators only (others 403, unknown tokens 401). Each store's board holds that
// store's people (the staff directory's). Returns a reader of the boards, which the overview
// (the Attendance badge, the figures, the user's own shifts) and the export read.
DemoBoardReader installTeamAttendanceDemo(FakeService& service, DemoEmployeeLookup lookup);

// The boards as the demo starts, for routes installed without the board.
DemoBoardReader demoSeededBoards();
