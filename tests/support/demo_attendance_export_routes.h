#pragma once

#include "support/demo_employee_routes.h"

// The attendance export for `make demo`: "admin/attendance/export-meta" lists the demo store's
// branches and staff, "admin/attendance/export" answers a small workbook of its own making.
// Both serve the store owner and the platform administrator; everyone else gets 403.
void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup);
