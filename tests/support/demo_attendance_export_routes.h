#pragma once

#include "support/demo_employee_routes.h"
#include "support/demo_store_sources.h"

// The attendance export for `make demo`: "admin/attendance/export-meta" lists the caller's
// store's branches and the directory's people of that store; "admin/attendance/export"
// renders the board's shifts of the chosen days (filtered by branch, employee, shift type and
// statuses, in the chosen order) with the columns asked for, the rows or dates-as-columns
// layout, a totals row and the employee and branch summary sheets when asked, gridlines and
// page orientation as chosen. Both serve the store owner and the platform administrator;
// everyone else gets 403. `sources` defaults to the demo's starting directory and boards.
void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup,
                                 DemoStoreSources sources = {});
