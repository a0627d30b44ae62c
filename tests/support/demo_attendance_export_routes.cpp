#include "support/demo_attendance_export_routes.h"

#include "support/demo_route_shapes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

const std::string kExportersOnly = "هذا التصدير لمالك المتجر والإدارة فقط.";

bool mayExport(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin";
}

uint32_t crc32Of(const std::string& data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string columnName(size_t index) {
    std::string name;
    for (size_t n = index + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

const std::vector<std::pair<long, std::string>> kBranches = {{1, "الفرع الرئيسي"},
                                                             {2, "فرع الكرادة"}};
const std::vector<std::pair<long, std::string>> kStaff = {
    {11, "سلمى الموظفة"}, {13, "ليلى المالكة"}, {31, "حسن الكاشير"}};

} // namespace

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    std::string central;
    for (const auto& [name, data] : files) {
        const uint32_t offset = uint32_t(out.size());
        const uint32_t crc = crc32Of(data);
        const uint32_t size = uint32_t(data.size());
        put32(out, 0x04034b50);
        put16(out, 10);     // version needed
        put16(out, 0x0800); // names in UTF-8
        put16(out, 0);      // stored
        put16(out, 0);      // time
        put16(out, 0x21);   // date: 1980-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, uint32_t(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, uint32_t(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    const uint32_t centralAt = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(files.size()));
    put16(out, uint32_t(files.size()));
    put32(out, uint32_t(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

std::string demoWorkbook(const std::vector<std::vector<std::string>>& rows) {
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<sheetViews><sheetView workbookViewId="0" rightToLeft="1"/></sheetViews>)"
        "<sheetData>";
    for (size_t r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c)
            sheet += "<c r=\"" + columnName(c) + std::to_string(r + 1) +
                     "\" t=\"inlineStr\"><is><t>" + xmlEscaped(rows[r][c]) + "</t></is></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return storedZip({
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
         "</Types>"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
         "</Relationships>"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="Attendance" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
}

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
            200, demoWorkbook(rows),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
}
