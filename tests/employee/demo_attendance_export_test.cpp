// The demo service's attendance export: who gets the lists and the workbook, and that the
// workbook is a well-formed zip that a spreadsheet program can open.
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "employee/attendance_export_client.h"
#include "support/demo_attendance_export_routes.h"
#include "support/demo_staff_routes.h"
#include "support/stored_zip.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace {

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
        const auto entries = stored_zip::entriesOf(bytes.toStdString());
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

    // The filter lists: the store's branches and the directory's people for the same two, 403
    // for others.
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
            EXPECT_EQ(answer["users"].size(), demoSeededStaff()(1).size());
            EXPECT_TRUE(answer["branches"][0]["id"].is_number_integer());
        } catch (const MobileAuthFailure& failure) {
            EXPECT_FALSE(allowed);
            EXPECT_EQ(failure.statusCode(), 403);
        }
    }
}
