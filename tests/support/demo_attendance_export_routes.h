#pragma once

#include "support/demo_employee_routes.h"

#include <string>
#include <vector>

// The attendance export for `make demo`: "admin/attendance/export-meta" lists the demo store's
// branches and staff, "admin/attendance/export" answers a small workbook of its own making.
// Both serve the store owner and the platform administrator; everyone else gets 403.
void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup);

// A stored (uncompressed) zip of the given files, in their order.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files);
// A one-sheet .xlsx whose cells are the given rows of texts.
std::string demoWorkbook(const std::vector<std::vector<std::string>>& rows);
