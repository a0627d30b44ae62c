// The demo service's attendance export: who gets the lists and the workbook, and that the
// workbook is a well-formed zip that a spreadsheet program can open.
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "employee/attendance_export_client.h"
#include "support/demo_attendance_export_routes.h"
#include "support/demo_clock.h"
#include "support/demo_staff_routes.h"
#include "support/demo_team_attendance_routes.h"
#include "support/stored_zip.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Every caller is user 13 of store 1, so two people made here differ only in the role and the
// administrator flag. That keeps any difference in the answers down to those two values.
DemoEmployee person(const char* role, bool platformAdmin = false) {
    DemoEmployee who;
    who.userId = 13;
    who.role = role;
    who.storeId = 1;
    who.platformAdmin = platformAdmin;
    return who;
}

} // namespace

// Bearer tokens double as the keys of the people map, so a request sent with the token "staff" is
// answered for the staff person. The administrator here has the owner role with the platform flag
// added.
TEST(DemoAttendanceExport, OwnerAndAdministratorGetListsAndWorkbookOthers403) {
    FakeService service;
    const std::map<std::string, DemoEmployee> people = {
        {"owner", person("owner")},
        {"admin", person("owner", true)},
        {"staff", person("staff")},
        {"manager", person("manager")},
    };
    // The lookup holds its own copy of the map, since the service calls it later from its
    // handlers. A token that isn't in the map yields nullopt, meaning no employee at all rather
    // than one without rights.
    installAttendanceExportDemo(service, [people](const std::string& token) {
        const auto it = people.find(token);
        return it == people.end() ? std::nullopt : std::optional<DemoEmployee>(it->second);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("attendance.xlsx");
    // The title is percent-encoded UTF-8 with a plus sign for the space: %D8%AA is ت, and the
    // whole value decodes to "تقرير 1". Finding that text in the sheet below therefore proves that
    // both encodings were undone.
    const QString query = QStringLiteral("custom_export=1&from=2026-12-13&to=2026-12-19&"
                                         "report_title=%D8%AA%D9%82%D8%B1%D9%8A%D8%B1+1");
    for (const char* who : {"owner", "admin"}) {
        SCOPED_TRACE(who);
        // There is no catch in this loop, so a refusal thrown by the download fails the test here,
        // before a missing or old file is read.
        runTask(downloadAttendanceExport(service.origin(), QString::fromLatin1(who), query, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto entries = stored_zip::entriesOf(bytes.toStdString());
        // These checks are fatal because at() below throws when an entry is missing.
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
            // Reached only when the download didn't throw. Without this line a served export would
            // pass unnoticed.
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
            // Staff must leave through the catch, so getting this far with allowed false is a
            // failure.
            ASSERT_TRUE(allowed);
            const Json answer = Json::parse(text.toStdString());
            EXPECT_EQ(answer["branches"].size(), 2u);
            // The first call makes the staff reader and the second asks it for store 1, the store
            // that person() gives each caller.
            EXPECT_EQ(answer["users"].size(), demoSeededStaff()(1).size());
            EXPECT_TRUE(answer["branches"][0]["id"].is_number_integer());
        } catch (const MobileAuthFailure& failure) {
            EXPECT_FALSE(allowed);
            EXPECT_EQ(failure.statusCode(), 403);
        }
    }
}

// The workbook's choices beyond the columns and sheets: the shift type, the order, the
// dates-as-columns layout, gridlines and page orientation, each as asked.
TEST(DemoAttendanceExport, TheWorkbookFollowsTheChosenTypeOrderLayoutAndLook) {
    // Declared first, so it is destroyed last and the date stays pinned while the service and its
    // handlers exist.
    const DemoTodayPin pin(QDate(2027, 3, 9));
    FakeService service;
    const DemoEmployee owner = person("owner");
    const DemoEmployeeLookup lookup = [owner](const std::string& token) {
        return token == "owner" ? std::optional<DemoEmployee>(owner) : std::nullopt;
    };
    // The board routes go in first because their reader feeds the export. The expected rows below
    // come from that same reader, so both sides count the same shifts.
    const DemoBoardReader boards = installTeamAttendanceDemo(service, lookup);
    installAttendanceExportDemo(service, lookup, {demoSeededStaff(), boards});
    const std::vector<DemoBoardShift> today = boards.day(1, QDate(2027, 3, 9));
    const std::vector<DemoBoardShift> before = boards.day(1, QDate(2027, 3, 8));
    QTemporaryDir dir;
    const QString path = dir.filePath("attendance.xlsx");
    // Each export covers the same two days with the user and date columns. The choices are
    // appended, so an extra columns[]=status adds a third column instead of replacing the two. The
    // file check is non-fatal because GoogleTest's fatal assertions can't be used in a function
    // that returns a value.
    const auto exported = [&](const std::string& choices) {
        const QString query = QString::fromStdString(
            "from=2027-03-08&to=2027-03-09&columns[]=user&columns[]=date&" + choices);
        runTask(downloadAttendanceExport(service.origin(), "owner", query, path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return stored_zip::entriesOf(file.readAll().toStdString());
    };
    // Drops the three rows above the data, so index 0 is the first shift. The sheet must have at
    // least three rows, or the iterator range is invalid.
    const auto rowsOf = [](const std::map<std::string, std::string>& entries) {
        const auto rows = stored_zip::sheetRows(entries.at("xl/worksheets/sheet1.xml"));
        return std::vector<std::vector<std::string>>(rows.begin() + 3, rows.end());
    };

    // Only the extra shifts: the called-in colleague's of today.
    size_t extras = 0;
    for (const DemoBoardShift& s : today)
        extras += s.extra;
    // Fatal, since extra[0] and the "minus one" in the regular count below both rest on there
    // being exactly one extra shift.
    ASSERT_EQ(extras, 1u);
    const auto extra = rowsOf(exported("shift_type=extra"));
    ASSERT_EQ(extra.size(), extras);
    for (const DemoBoardShift& s : today)
        if (s.extra)
            EXPECT_EQ(extra[0], (std::vector<std::string>{s.userName, "2027-03-09"}));
    // With 5 shifts today and 4 yesterday, for example, 8 regular rows are expected. This holds
    // only while yesterday's board has no extra shift.
    EXPECT_EQ(rowsOf(exported("shift_type=regular")).size(), today.size() + before.size() - 1);

    // Newest first, then by name.
    const auto newest = rowsOf(exported("sort_by=date_desc"));
    ASSERT_EQ(newest.size(), today.size() + before.size());
    EXPECT_EQ(newest.front()[1], "2027-03-09");
    EXPECT_EQ(newest.back()[1], "2027-03-08");
    const auto byName = rowsOf(exported("sort_by=user_asc"));
    // Equal neighbours are allowed because one person can have a row for each day.
    for (size_t i = 1; i < byName.size(); ++i)
        EXPECT_LE(byName[i - 1][0], byName[i][0]);

    // Dates as columns: one row per person, a column per day.
    const auto matrix =
        stored_zip::sheetRows(exported("layout=matrix")["xl/worksheets/sheet1.xml"]);
    ASSERT_GE(matrix.size(), 3u);
    EXPECT_EQ(matrix[2], (std::vector<std::string>{"الموظف", "2027-03-08", "2027-03-09"}));
    // The set folds several shifts of one person into one name. Only today's names are collected,
    // so the count also relies on yesterday adding nobody new.
    std::set<std::string> people;
    for (const DemoBoardShift& s : today)
        people.insert(s.userName);
    EXPECT_EQ(matrix.size() - 3, people.size());

    // Gridlines and orientation as chosen.
    const std::string plain =
        exported("show_gridlines=0&orientation=portrait")["xl/worksheets/sheet1.xml"];
    EXPECT_NE(plain.find("showGridLines=\"0\""), std::string::npos);
    EXPECT_NE(plain.find("orientation=\"portrait\""), std::string::npos);
    // Shown gridlines are expressed by leaving the attribute out, so its bare name is searched
    // for, whatever its value.
    EXPECT_EQ(exported("show_gridlines=1&orientation=landscape")["xl/worksheets/sheet1.xml"].find(
                  "showGridLines"),
              std::string::npos);

    // Coloured status cells: each status cell carries a format with a fill; none otherwise.
    const auto coloured = exported("columns[]=status&colorize_status=1");
    ASSERT_EQ(coloured.count("xl/styles.xml"), 1u);
    EXPECT_NE(coloured.at("xl/styles.xml").find("patternType=\"solid\""), std::string::npos);
    const std::string& sheet = coloured.at("xl/worksheets/sheet1.xml");
    size_t styled = 0;
    // The leading space matters: it matches an attribute named exactly s, while one such as
    // spans="..." also ends in s=" but isn't counted.
    for (size_t at = sheet.find(" s=\""); at != std::string::npos; at = sheet.find(" s=\"", at + 1))
        ++styled;
    size_t decided = 0; // a shift still to come has none of the eight statuses
    for (const auto* day : {&today, &before})
        for (const DemoBoardShift& s : *day)
            decided += s.statusKey != "scheduled";
    EXPECT_EQ(styled, decided) << "one status cell per row with a status";
    // Without colours the styles part is left out of the zip entirely.
    EXPECT_EQ(exported("columns[]=status&colorize_status=0").count("xl/styles.xml"), 0u);
}
