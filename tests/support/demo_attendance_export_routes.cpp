#include "support/demo_attendance_export_routes.h"

#include "support/demo_route_shapes.h"
#include "support/demo_xlsx.h"

#include <algorithm>

namespace {

const std::string kExportersOnly = "هذا التصدير لمالك المتجر والإدارة فقط.";

bool mayExport(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin";
}

const std::vector<std::pair<long, std::string>> kBranches = {{1, "الفرع الرئيسي"},
                                                             {2, "فرع الكرادة"}};
const std::vector<std::pair<long, std::string>> kStaff = {
    {11, "سلمى الموظفة"}, {13, "ليلى المالكة"}, {31, "حسن الكاشير"}};

} // namespace

void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup) {
    service.on("GET", "/api/v1/admin/attendance/export-meta", [lookup](const RecordedRequest& r) {
        if (const DemoCaller caller = demoCaller(lookup, r, &mayExport, kExportersOnly);
            caller.refusal)
            return *caller.refusal;
        Json branches = Json::array();
        for (const auto& [id, name] : kBranches)
            branches.push_back({{"id", id}, {"name", name}});
        Json users = Json::array();
        for (const auto& [id, name] : kStaff)
            users.push_back({{"id", id}, {"name", name}});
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
