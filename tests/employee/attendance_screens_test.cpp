// Pictures of the Attendance tab and the export sheet in Arabic and English, written to
// $KAVELORA_TEST_OUTPUT/screens for a person to look at. Each also shows what the layout
// promises: it mirrors with the language, and the sheet's export button is in view.
#include "attendance/optical_scan_button.h"
#include "design_system/date_picker.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/liquid_glass_background.h"
#include "employee/attendance_export_sheet.h"
#include "employee/attendance_view.h"
#include "l10n/app_tr.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Falls back to a folder in the system's temporary directory when the variable is unset or empty.
// mkpath() creates missing parents and accepts a folder that exists, so each call may run it.
QString screensDir() {
    QString base = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/kavelora-test-output");
    const QString dir = base + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
}

// Sample data that fills every section: the three shift statuses give the tones Present, Late and
// Absent, and the last shift has no late_minutes at all. The export flag is what puts the export
// button on the tab.
EmployeeOverview demoOverview() {
    return EmployeeOverview::fromJson(Json::parse(R"({
        "store": {"id": 1, "name": "Kavlora Demo Café"},
        "user": {"id": 13, "name": "ليلى المالكة", "role": "owner"},
        "recent_shifts": [
            {"id": 1, "branch_name": "الفرع الرئيسي", "work_date": "2026-12-18", "status": "انتهى الدوام",
             "starts_at": "08:00", "ends_at": "16:00", "late_minutes": 0},
            {"id": 2, "branch_name": "الفرع الرئيسي", "work_date": "2026-12-17", "status": "لم يحضر / متأخر",
             "starts_at": "08:00", "ends_at": "16:00", "late_minutes": 20},
            {"id": 3, "branch_name": "فرع الكرادة", "work_date": "2026-12-16", "status": "غياب",
             "starts_at": "12:00", "ends_at": "20:00"}],
        "requests": [
            {"id": 1, "kind": "leave", "reason": "موعد طبي", "status": "pending"},
            {"id": 2, "kind": "correction", "reason": "نسيت تسجيل الانصراف", "status": "approved"}],
        "can_export_attendance": true,
        "can_view_team_attendance": true
    })"));
}

} // namespace

TEST(AttendanceScreens, TabAndExportSheetInArabicAndEnglish) {
    KitMotion::setReducedMotion(true);
    FakeService service;
    service.on("GET", "/api/v1/admin/attendance/export-meta",
               FakeResponse::json(200, Json::parse(R"({"branches":[{"id":1,"name":"الفرع الرئيسي"}],
                                                      "users":[{"id":11,"name":"سلمى الموظفة"}]})")));
    // Each language gets its own window, and the widgets inside belong to it, so they are gone
    // before the next round changes theme and language.
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const QString code = QString::fromLatin1(language);
        // Theme and language are set before the window is built, so the widgets start out with the
        // right texts and reading direction.
        applyKaveloraTheme(qApp, ThemeMode::Light, code);
        setAppLanguage(code);
        LiquidGlassBackground window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        AttendanceView::Args args;
        args.overview = demoOverview();
        args.session.token = QStringLiteral("tok");
        args.session.cafeId = 1;
        args.session.role = QStringLiteral("owner");
        args.origin = service.origin();
        args.pendingCount = 3;
        auto* view = new AttendanceView(args);
        column->addWidget(view);
        window.resize(900, 720);
        window.show();
        // A few turns of the event loop let the layouts settle, so that the positions read below
        // and the picture show the final state.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();

        // Reading order: the scan card's badge stands at the start of its line.
        auto* scan = view->findChild<OpticalScanButton*>();
        ASSERT_NE(scan, nullptr);
        // The left edge of the badge within the card. In Arabic the line starts at the right, so
        // the edge lies in the right half; in English it lies in the left.
        const int badgeX = scan->badge()->mapTo(scan, QPoint()).x();
        if (code == QLatin1String("ar"))
            EXPECT_GT(badgeX, scan->width() / 2);
        else
            EXPECT_LT(badgeX, scan->width() / 2);
        ASSERT_NE(view->exportButton(), nullptr);
        // Mapped into window coordinates, since a widget's own geometry counts from its parent.
        const QRect button(view->exportButton()->mapTo(&window, QPoint()),
                           view->exportButton()->size());
        EXPECT_TRUE(window.rect().contains(button));
        const QString tabPath = screensDir() + QStringLiteral("/attendance-tab-%1.png").arg(code);
        ASSERT_TRUE(window.grab().save(tabPath));
        // size() is 0 for a missing file, and the floor also turns away a picture with next to
        // nothing in it.
        EXPECT_GT(QFileInfo(tabPath).size(), 2000);

        auto* sheet = new AttendanceExportSheet(view, service.origin(), args.session);
        sheet->open();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingFilters(); }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.rect().contains(sheet->card()->geometry()));
        // With the window 720 high, the card must take at least 612 of it.
        EXPECT_GE(sheet->card()->height(), int(window.height() * 0.85));
        const QString sheetPath =
            screensDir() + QStringLiteral("/attendance-export-sheet-%1.png").arg(code);
        ASSERT_TRUE(window.grab().save(sheetPath));
        // The rest of the form, down to the export button, which must be reachable.
        auto* scroll = sheet->card()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Scrolls the form to its end. The events after it are needed before the button's place in
        // the window is read.
        scroll->ensureWidgetVisible(sheet->exportButton());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QRect run(sheet->exportButton()->mapTo(&window, QPoint()),
                        sheet->exportButton()->size());
        // Checked against the card and not the window, so a button cut off by the card's edge
        // fails.
        EXPECT_TRUE(sheet->card()->geometry().contains(run));
        ASSERT_TRUE(window.grab().save(
            screensDir() + QStringLiteral("/attendance-export-sheet-end-%1.png").arg(code)));

        // The date picker over the sheet, whole inside the window.
        DatePickerOptions options;
        // Fixed dates keep this picture the same from run to run; the initial day lies between
        // first and last.
        options.initial = QDate(2026, 12, 13);
        options.first = QDate(2024, 1, 1);
        options.last = QDate(2026, 12, 20);
        options.title = appTr(QStringLiteral("من"), QStringLiteral("From"));
        // open() returns while the picker is on show, so the test can inspect and draw it.
        DatePicker* picker = DatePicker::open(sheet, options);
        ASSERT_NE(picker, nullptr);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.rect().contains(picker->card()->geometry()));
        EXPECT_EQ(picker->layoutDirection(),
                  code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(window.grab().save(screensDir() +
                                       QStringLiteral("/attendance-date-picker-%1.png").arg(code)));
        // The picker lies over the sheet, so it is closed first.
        picker->cancel();
        sheet->closeOverlay();
    }
    // Puts back Arabic and the normal motion setting, which later tests in the process start from.
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    setAppLanguage(QStringLiteral("ar"));
    KitMotion::setReducedMotion(std::nullopt);
}
