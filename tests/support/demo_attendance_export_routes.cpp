#include "support/demo_attendance_export_routes.h"

#include "support/demo_people.h"
#include "support/demo_route_shapes.h"
#include "support/demo_xlsx.h"

#include <algorithm>

namespace {

const std::string kExportersOnly = "هذا التصدير لمالك المتجر والإدارة فقط.";

bool mayExport(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin";
}

// Store 1's branches and three of its people, as the staff directory names them.
const std::vector<long> kBranches = {1, 2};
const std::vector<long> kStaff = {11, 13, 31};

} // namespace

void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup) {
    service.on("GET", "/api/v1/admin/attendance/export-meta", [lookup](const RecordedRequest& r) {
        if (const DemoCaller caller = demoCaller(lookup, r, &mayExport, kExportersOnly);
            caller.refusal)
            return *caller.refusal;
        Json branches = Json::array();
        for (const long id : kBranches)
            branches.push_back({{"id", id}, {"name", demoBranchName(id)}});
        Json users = Json::array();
        for (const long id : kStaff)
            users.push_back({{"id", id}, {"name", demoPersonName(id)}});
        return FakeResponse::json(200, {{"branches", branches}, {"users", users}});
    });
    service.on("GET", "/api/v1/admin/attendance/export", [lookup](const RecordedRequest& r) {
        if (const DemoCaller caller = demoCaller(lookup, r, &mayExport, kExportersOnly);
            caller.refusal)
            return *caller.refusal;
        const std::string title = demoQueryValue(r.query, "report_title");
        const std::string from = demoQueryValue(r.query, "from");
        const std::string to = demoQueryValue(r.query, "to");
        std::vector<std::vector<std::string>> rows = {
            {title.empty() ? "سجل الحضور والدوام" : title},
            {"من", from, "إلى", to},
            {"الموظف", "الفرع", "تاريخ الدوام", "الحالة", "الحضور الفعلي", "الانصراف الفعلي"},
            {"سلمى الموظفة", "الفرع الرئيسي", to, "انتهى الدوام", "07:58", "16:02"},
            {"حسن الكاشير", "الفرع الرئيسي", to, "لم يحضر / متأخر", "08:20", "16:00"},
            {"ليلى المالكة", "فرع الكرادة", to, "حاضر", "09:00", ""},
        };
        return FakeResponse::text(
            200, demoXlsx(rows, {"Attendance", true}),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
}
