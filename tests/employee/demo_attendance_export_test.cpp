// The demo service's attendance export: who gets the lists and the workbook, and that the
// workbook is a well-formed zip that a spreadsheet program can open.
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "employee/attendance_export_client.h"
#include "support/demo_attendance_export_routes.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>

namespace {

// Bit by bit, unlike the table the demo uses.
uint32_t slowCrc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t read16(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t read32(const std::string& s, size_t at) {
    return read16(s, at) | read16(s, at + 2) << 16;
}

// The entries of a stored zip, read through its central directory; a mismatch fails the test.
std::map<std::string, std::string> entriesOf(const std::string& zip) {
    std::map<std::string, std::string> entries;
    EXPECT_GE(zip.size(), 22u);
    const size_t end = zip.size() - 22;
    EXPECT_EQ(read32(zip, end), 0x06054b50u);
    const uint32_t count = read16(zip, end + 10);
    size_t at = read32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(read32(zip, at), 0x02014b50u);
        const uint32_t crc = read32(zip, at + 16);
        const uint32_t size = read32(zip, at + 20);
        const uint32_t nameLength = read16(zip, at + 28);
        const uint32_t extra = read16(zip, at + 30) + read16(zip, at + 32);
        const uint32_t local = read32(zip, at + 42);
        const std::string name = zip.substr(at + 46, nameLength);
        EXPECT_EQ(read32(zip, local), 0x04034b50u) << name;
        EXPECT_EQ(read16(zip, local + 8), 0u) << name << " is stored";
        const size_t data = local + 30 + read16(zip, local + 26) + read16(zip, local + 28);
        const std::string content = zip.substr(data, size);
        EXPECT_EQ(slowCrc32(content), crc) << name;
        entries[name] = content;
        at += 46 + nameLength + extra;
    }
    return entries;
}

DemoEmployee person(const char* role, bool platformAdmin = false) {
    DemoEmployee who;
    who.userId = 13;
    who.role = role;
    who.storeId = 1;
    who.platformAdmin = platformAdmin;
    return who;
}

} // namespace

TEST(DemoAttendanceExport, OwnerAndAdministratorGetListsAndWorkbookOthers403) {
    FakeService service;
    const std::map<std::string, DemoEmployee> people = {
        {"owner", person("owner")},
        {"admin", person("owner", true)},
        {"staff", person("staff")},
        {"manager", person("manager")},
    };
    installAttendanceExportDemo(service, [people](const std::string& token) {
        const auto it = people.find(token);
        return it == people.end() ? std::nullopt : std::optional<DemoEmployee>(it->second);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("attendance.xlsx");
    const QString query = QStringLiteral("custom_export=1&from=2026-12-13&to=2026-12-19&"
                                         "report_title=%D8%AA%D9%82%D8%B1%D9%8A%D8%B1+1");
    for (const char* who : {"owner", "admin"}) {
        SCOPED_TRACE(who);
        runTask(downloadAttendanceExport(service.origin(), QString::fromLatin1(who), query, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto entries = entriesOf(bytes.toStdString());
        ASSERT_EQ(entries.count("[Content_Types].xml"), 1u);
        ASSERT_EQ(entries.count("xl/workbook.xml"), 1u);
        ASSERT_EQ(entries.count("xl/worksheets/sheet1.xml"), 1u);
        const std::string sheet = entries.at("xl/worksheets/sheet1.xml");
        EXPECT_NE(sheet.find("تقرير 1"), std::string::npos) << "the title as asked";
        EXPECT_NE(sheet.find("2026-12-13"), std::string::npos);
    }
    for (const char* who : {"staff", "manager"}) {
        SCOPED_TRACE(who);
        try {
            runTask(
                downloadAttendanceExport(service.origin(), QString::fromLatin1(who), query, path));
            ADD_FAILURE() << "served";
        } catch (const MobileAuthFailure& failure) {
            EXPECT_EQ(failure.statusCode(), 403);
        }
    }

    // The filter lists: the store's branches and staff for the same two, 403 for others.
    for (const char* who : {"owner", "admin", "staff"}) {
        SCOPED_TRACE(who);
        const bool allowed = std::string(who) != "staff";
        try {
            const QString text = runTask(mobileJsonRequest(
                service.origin(), QStringLiteral("GET"),
                QStringLiteral("admin/attendance/export-meta"), QString::fromLatin1(who)));
            ASSERT_TRUE(allowed);
            const Json answer = Json::parse(text.toStdString());
            EXPECT_EQ(answer["branches"].size(), 2u);
            EXPECT_EQ(answer["users"].size(), 3u);
            EXPECT_TRUE(answer["branches"][0]["id"].is_number_integer());
        } catch (const MobileAuthFailure& failure) {
            EXPECT_FALSE(allowed);
            EXPECT_EQ(failure.statusCode(), 403);
        }
    }
}
