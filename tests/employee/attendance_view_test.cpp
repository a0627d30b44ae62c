// The Attendance tab: which parts show for whom, the team board's life across updates, the
// shift and request rows.
#include "attendance/team/team_attendance_tab.h"
#include "design_system/count_badge.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/status_pill.h"
#include "employee/attendance_export_sheet.h"
#include "employee/attendance_view.h"
#include "employee/employee_views_stack.h"
#include "l10n/app_tr.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An empty role means a session without one, which is not the same as an unknown role.
// platformAdmin sets the flag on the session; the overview's user carries a second flag of its
// own.
MobileSession sessionOf(std::optional<QString> role, qint64 store = 1, bool platformAdmin = false) {
    MobileSession session;
    session.token = QStringLiteral("tok");
    session.name = QStringLiteral("Layla");
    session.userId = 7;
    session.cafeId = store;
    session.role = std::move(role);
    session.isPlatformAdmin = platformAdmin;
    return session;
}

// Only status and lateness vary; the fixed date and times are what the row texts below are checked
// against.
EmployeeShift shiftOf(QString status, qint64 late = 0) {
    EmployeeShift shift;
    shift.branch_name = QStringLiteral("الفرع الرئيسي");
    shift.work_date = QStringLiteral("2026-12-18");
    shift.status = std::move(status);
    shift.starts_at = QStringLiteral("08:00");
    shift.ends_at = QStringLiteral("16:00");
    shift.late_minutes = late;
    return shift;
}

class AttendanceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        setAppLanguage(QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        window_->resize(480, 800);
        window_->show();
    }
    void TearDown() override {
        // Deletes the views with the window before language and motion, which are global, are put
        // back.
        window_.reset();
        setAppLanguage(QStringLiteral("ar"));
        KitMotion::setReducedMotion(std::nullopt);
    }
    // The view belongs to window_, so the pointer returned is good until the window goes or a test
    // deletes it. It needs its own show(), because a child added to a window that is already
    // visible stays hidden.
    AttendanceView* view(AttendanceView::Args args) {
        auto* v = new AttendanceView(std::move(args), window_.get());
        v->resize(window_->size());
        v->show();
        return v;
    }
    // Builds a complete set of arguments, used both to create a view and to update it. What a test
    // leaves out is therefore reset, not kept: online, with nothing pending. The origin is a
    // loopback address, so requests stay on this machine.
    static AttendanceView::Args argsOf(MobileSession session, EmployeeOverview overview,
                                       bool offline = false, int pending = 0) {
        AttendanceView::Args args;
        args.overview = std::move(overview);
        args.session = std::move(session);
        args.origin = QUrl(QStringLiteral("http://127.0.0.1:9"));
        args.offline = offline;
        args.pendingCount = pending;
        return args;
    }
    std::unique_ptr<QWidget> window_;
};

} // namespace

TEST_F(AttendanceViewTest, ExportButtonAndTeamTabByRoleFlagsAndConnection) {
    struct Case {
        const char* name;
        std::optional<QString> role;
        bool platformAdmin;
        bool userPlatformAdmin;
        bool canExport;
        bool canViewTeam;
        bool offline;
        bool button;
        bool team;
    };
    // The cases spell out two separate rules. The button follows the export flag alone, whatever
    // the role. The team tab shows for owner, admin and manager, for the team flag, and for a
    // platform admin by either flag. Being offline overrides both, and roles are compared exactly,
    // so "Owner" gets nothing.
    const Case cases[] = {
        {"offline owner with every flag", QStringLiteral("owner"), false, false, true, true, true,
         false, false},
        {"offline platform admin", std::nullopt, true, true, true, true, true, false, false},
        {"owner without the export flag", QStringLiteral("owner"), false, false, false, false,
         false, false, true},
        {"admin with the export flag", QStringLiteral("admin"), false, false, true, false, false,
         true, true},
        {"manager", QStringLiteral("manager"), false, false, false, false, false, false, true},
        {"supervisor without the team flag", QStringLiteral("supervisor"), false, false, false,
         false, false, false, false},
        {"supervisor with the team flag", QStringLiteral("supervisor"), false, false, false, true,
         false, false, true},
        {"session platform admin", QStringLiteral("staff"), true, false, false, false, false, false,
         true},
        {"user platform admin", QStringLiteral("staff"), false, true, false, false, false, false,
         true},
        {"Owner in another letter case", QStringLiteral("Owner"), false, false, false, false, false,
         false, false},
        {"cashier exporting", QStringLiteral("cashier"), false, false, true, false, false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmployeeOverview overview;
        overview.user.is_platform_admin = c.userPlatformAdmin;
        overview.can_export_attendance = c.canExport;
        overview.can_view_team_attendance = c.canViewTeam;
        AttendanceView* v =
            view(argsOf(sessionOf(c.role, 1, c.platformAdmin), overview, c.offline));
        EXPECT_EQ(v->exportButton() != nullptr, c.button);
        EXPECT_EQ(v->showTeamTab(), c.team);
        EXPECT_EQ(v->tabBar() != nullptr, c.team);
        EXPECT_EQ(v->teamTab() != nullptr, c.team);
        // The tab bar widget exists in either case and is only hidden, whereas tabBar() returns
        // null while the team tab is not on offer.
        EXPECT_EQ(v->findChild<GlassTabBar*>()->isVisible(), c.team);
        // Without the team tab, tabBar() and teamTab() are null, so they are used only inside this
        // branch.
        if (c.team) {
            ASSERT_EQ(v->tabBar()->count(), 2);
            EXPECT_EQ(v->tabBar()->tabs()[0].label, QStringLiteral("My Attendance"));
            EXPECT_EQ(v->tabBar()->tabs()[1].label, QStringLiteral("Today's Team"));
            EXPECT_EQ(v->currentTab(), 0);
            EXPECT_EQ(v->teamTab()->origin(), QUrl(QStringLiteral("http://127.0.0.1:9")));
            EXPECT_FALSE(v->teamTab()->isOffline());
        }
        if (c.button)
            EXPECT_EQ(v->exportButton()->text(), QStringLiteral("Custom Excel Export"));
        // Deleted in each round, so that the views do not pile up in the shared window.
        delete v;
    }
}

TEST_F(AttendanceViewTest, TeamBadgeShowsTheCountUpToNinetyNine) {
    const std::pair<int, QString> cases[] = {{0, QString()},
                                             {7, QStringLiteral("7")},
                                             {99, QStringLiteral("99")},
                                             {100, QStringLiteral("99+")},
                                             {2500, QStringLiteral("99+")}};
    // One view goes through all the counts, so the test also shows that update() changes a badge
    // that is already there, and that 100 after 99 switches to the capped text.
    AttendanceView* v = view(argsOf(sessionOf(QStringLiteral("manager")), {}));
    for (const auto& [count, text] : cases) {
        SCOPED_TRACE(count);
        v->update(argsOf(sessionOf(QStringLiteral("manager")), {}, false, count));
        ASSERT_NE(v->tabBar(), nullptr);
        // The count belongs to the team tab; the first tab stays without a badge.
        EXPECT_EQ(v->tabBar()->badge(0), 0);
        EXPECT_EQ(countBadgeText(v->tabBar()->badge(1)), text);
    }
}

TEST_F(AttendanceViewTest, TeamBoardLivesWhileTheStoreStaysAndTabsStartOnMine) {
    AttendanceView* v = view(argsOf(sessionOf(QStringLiteral("owner"), 1), {}));
    // A QPointer, so that the deletion of this board can be seen further down.
    QPointer<TeamAttendanceTab> first = v->teamTab();
    ASSERT_TRUE(first);
    // Leaves the starting tab, so that the checks below can tell a kept tab from a reset one.
    v->selectTab(1);
    EXPECT_EQ(v->currentTab(), 1);

    // A reload of the same store keeps the board and the tab shown.
    v->update(argsOf(sessionOf(QStringLiteral("owner"), 1), {}, false, 3));
    // The same object, although the pending count went from 0 to 3: a new count is no reason to
    // rebuild the board.
    EXPECT_EQ(v->teamTab(), first.data());
    EXPECT_EQ(v->currentTab(), 1);

    // Another store: a new board, built for the new session.
    v->update(argsOf(sessionOf(QStringLiteral("owner"), 2), {}));
    ASSERT_TRUE(v->teamTab());
    // Holds whether or not the old board still exists: it is either another address or, once
    // deleted, null, and the new board was just found not to be null.
    EXPECT_NE(v->teamTab(), first.data());
    EXPECT_EQ(v->teamTab()->session().cafeId, std::optional<qint64>(2));
    // The old board need not be gone when update() returns, so its deletion is waited for.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

    // Going offline drops the tabs; coming back shows them from "My Attendance".
    v->update(argsOf(sessionOf(QStringLiteral("owner"), 2), {}, true));
    EXPECT_EQ(v->teamTab(), nullptr);
    v->update(argsOf(sessionOf(QStringLiteral("owner"), 2), {}));
    // The board dropped while offline is built again, and the view starts on the first tab.
    ASSERT_NE(v->teamTab(), nullptr);
    EXPECT_EQ(v->currentTab(), 0);
}

TEST_F(AttendanceViewTest, EmptyListsShowBothPanelsUnderTheirHeadings) {
    AttendanceView* v = view(argsOf(sessionOf(QStringLiteral("staff")), {}));
    EXPECT_EQ(v->headings(), QStringList({QStringLiteral("Recent shifts"),
                                          QStringLiteral("Change & leave requests")}));
    ASSERT_EQ(v->emptyPanels().size(), 2);
    // The text of the first label found in the panel.
    const auto textOf = [](GlassCard* panel) { return panel->findChild<QLabel*>()->text(); };
    EXPECT_EQ(textOf(v->emptyPanels()[0]), QStringLiteral("No recent shifts recorded."));
    EXPECT_EQ(textOf(v->emptyPanels()[1]), QStringLiteral("No previous requests."));
    // Each panel sits below its heading.
    const QList<QLabel*> labels = v->personalList()->findChildren<QLabel*>();
    QList<QLabel*> headingLabels;
    for (QLabel* label : labels)
        if (label->objectName() == QLatin1String("AttendanceHeading"))
            headingLabels.append(label);
    ASSERT_EQ(headingLabels.size(), 2);
    // The four comparisons make a chain: heading, its panel, second heading, its panel.
    EXPECT_LT(headingLabels[0]->y(), v->emptyPanels()[0]->y());
    EXPECT_LT(v->emptyPanels()[0]->y(), headingLabels[1]->y());
    EXPECT_LT(headingLabels[1]->y(), v->emptyPanels()[1]->y());

    // Fills both lists, which must replace both empty panels in one update.
    EmployeeOverview filled;
    filled.recent_shifts = {shiftOf(QStringLiteral("حاضر")), shiftOf(QStringLiteral("غياب"))};
    EmployeeRequest request;
    request.kind = QStringLiteral("leave");
    filled.requests = {request};
    v->update(argsOf(sessionOf(QStringLiteral("staff")), filled));
    EXPECT_TRUE(v->emptyPanels().isEmpty());
    ASSERT_EQ(v->shiftRows().size(), 2);
    EXPECT_EQ(v->shiftRows()[0]->tone(), ShiftTone::Present); // in the order received
    EXPECT_EQ(v->requestRows().size(), 1);

    // A reload with the same content keeps the rows; a new language builds them anew.
    QPointer<ShiftRow> first = v->shiftRows()[0];
    // Only the pending count differs, which is not part of the lists.
    v->update(argsOf(sessionOf(QStringLiteral("staff")), filled, false, 4));
    EXPECT_EQ(v->shiftRows().value(0), first.data());
    // The overview is the same as before, so it is the language alone that makes the rows out of
    // date.
    setAppLanguage(QStringLiteral("ar"));
    v->update(argsOf(sessionOf(QStringLiteral("staff")), filled));
    ASSERT_EQ(v->shiftRows().size(), 2);
    EXPECT_NE(v->shiftRows()[0], first.data());
    EXPECT_EQ(v->headings().value(0), QStringLiteral("سجل الورديات الأخير"));
}

TEST(ShiftRowTone, KeywordsInOrderFirstMatchWins) {
    struct Case {
        QString status;
        ShiftTone tone;
        QString icon;
    };
    // Absent is looked for first, so "غياب بعذر / حاضر", which holds an absent word and a present
    // word, comes out as Absent. The English word matches in any letter case and anywhere in the
    // text. A status with no keyword, like the empty one, is Neutral. Only Absent has an icon of
    // its own.
    const Case cases[] = {
        {QStringLiteral("غياب"), ShiftTone::Absent, QStringLiteral("person_off")},
        {QStringLiteral("غياب بعذر / حاضر"), ShiftTone::Absent, QStringLiteral("person_off")},
        {QStringLiteral("ABSENT"), ShiftTone::Absent, QStringLiteral("person_off")},
        {QStringLiteral("was Absent"), ShiftTone::Absent, QStringLiteral("person_off")},
        {QStringLiteral("لم يحضر / متأخر"), ShiftTone::Late, QStringLiteral("clock")},
        {QStringLiteral("تأخير"), ShiftTone::Late, QStringLiteral("clock")},
        {QStringLiteral("حاضر"), ShiftTone::Present, QStringLiteral("clock")},
        {QStringLiteral("انتهى الدوام"), ShiftTone::Present, QStringLiteral("clock")},
        {QStringLiteral("ملغاة"), ShiftTone::Neutral, QStringLiteral("clock")},
        {QString(), ShiftTone::Neutral, QStringLiteral("clock")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        EXPECT_EQ(shiftToneOf(c.status), c.tone);
        ShiftRow row(shiftOf(c.status), false);
        // The row must agree with shiftToneOf(), which is checked by itself just above.
        EXPECT_EQ(row.tone(), c.tone);
        EXPECT_EQ(row.icon()->iconName(), c.icon);
        EXPECT_EQ(row.statusChip()->text(), c.status); // as sent
        // Neutral has no fixed color of its own: it takes the primary color of the theme in force
        // for the row.
        if (c.tone == ShiftTone::Neutral)
            EXPECT_EQ(row.statusChip()->color(), themeFor(&row).primary);
        else
            EXPECT_EQ(row.statusChip()->color(), shiftToneColor(c.tone));
    }
    // The loop compares the chips with shiftToneColor(), so the values themselves are pinned down
    // here, as opaque ARGB.
    EXPECT_EQ(shiftToneColor(ShiftTone::Absent), QColor::fromRgba(0xFFEF4444));
    EXPECT_EQ(shiftToneColor(ShiftTone::Present), QColor::fromRgba(0xFF10B981));
    EXPECT_EQ(shiftToneColor(ShiftTone::Late), QColor::fromRgba(0xFFF59E0B));
}

TEST(ShiftRowLines, DateTimesAndLatenessByLanguage) {
    setAppLanguage(QStringLiteral("en"));
    // The second argument chooses the Arabic form of the row, and the app language is set to agree
    // with it.
    ShiftRow english(shiftOf(QStringLiteral("حاضر"), 12), false);
    EXPECT_EQ(english.branchLabel()->text(), QStringLiteral("الفرع الرئيسي"));
    // U+200E at the front keeps the line running left to right beside the Arabic text. The times
    // turn from 24 hours into 12: 08:00 becomes 08:00 AM and 16:00 becomes 04:00 PM.
    EXPECT_EQ(english.dateLabel()->text(),
              QStringLiteral("\u200E2026-12-18 · 08:00 AM – 04:00 PM"));
    ASSERT_NE(english.latenessLabel(), nullptr);
    EXPECT_EQ(english.latenessLabel()->text(), QStringLiteral("12 min late"));

    setAppLanguage(QStringLiteral("ar"));
    ShiftRow arabic(shiftOf(QStringLiteral("حاضر"), 12), true);
    ASSERT_NE(arabic.latenessLabel(), nullptr);
    // The number sits between U+2066 and U+2069, an isolate that keeps it in its place within the
    // right-to-left sentence.
    EXPECT_EQ(arabic.latenessLabel()->text(), QStringLiteral("متأخر \u206612\u2069 دقيقة"));
    EXPECT_TRUE(arabic.dateLabel()->text().endsWith(QStringLiteral("04:00 م\u2069")));

    setAppLanguage(QStringLiteral("en"));

    // Zero and negative minutes both count as on time, and then no label is made, so
    // latenessLabel() is null and must be checked before use.
    for (const qint64 late : {qint64(0), qint64(-5)}) {
        ShiftRow onTime(shiftOf(QStringLiteral("حاضر"), late), false);
        EXPECT_EQ(onTime.latenessLabel(), nullptr);
    }
    EmployeeShift bare = shiftOf(QStringLiteral("حاضر"));
    bare.starts_at.reset();
    bare.ends_at.reset();
    // With neither a start nor an end, the date stands alone, with no separator after it. The
    // temporary row lives until the whole comparison is done.
    EXPECT_EQ(ShiftRow(bare, false).dateLabel()->text(), QStringLiteral("\u200E2026-12-18"));
    setAppLanguage(QStringLiteral("ar"));
}

TEST(AttendanceRequestRowTest, KindTitlesAndTheApprovedChip) {
    struct Case {
        QString kind;
        QString arabic;
        QString english;
    };
    // Kinds are matched exactly. One that is not known, such as "overtime" or "Leave" with a
    // capital, is shown as received in both languages, and an empty kind stays empty.
    const Case cases[] = {
        {QStringLiteral("correction"), QStringLiteral("تصحيح حضور"),
         QStringLiteral("Attendance correction")},
        {QStringLiteral("leave"), QStringLiteral("طلب إجازة"), QStringLiteral("Leave request")},
        {QStringLiteral("swap"), QStringLiteral("تبديل وردية"), QStringLiteral("Shift swap")},
        {QStringLiteral("Leave"), QStringLiteral("Leave"), QStringLiteral("Leave")},
        {QStringLiteral("overtime"), QStringLiteral("overtime"), QStringLiteral("overtime")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        EXPECT_EQ(kindLabel(c.kind, true), c.arabic);
        EXPECT_EQ(kindLabel(c.kind, false), c.english);
    }
    // Urdu reads the English title: the view passes arabic only for Arabic.
    setAppLanguage(QStringLiteral("ur"));
    EmployeeOverview overview;
    EmployeeRequest leave;
    leave.kind = QStringLiteral("leave");
    leave.reason = QStringLiteral("موعد طبي");
    overview.requests = {leave};
    AttendanceView::Args args;
    args.overview = overview;
    {
        // Built without a session or a parent, which is enough for the request rows. The block
        // ends its life before the language is switched back.
        AttendanceView v(args);
        ASSERT_EQ(v.requestRows().size(), 1);
        EXPECT_EQ(v.requestRows()[0]->titleLabel()->text(), QStringLiteral("Leave request"));
        // The reason is the employee's own text and is shown as it came, whatever the language.
        EXPECT_EQ(v.requestRows()[0]->reasonLabel()->text(), QStringLiteral("موعد طبي"));
    }
    setAppLanguage(QStringLiteral("ar"));

    // Only the exact word "approved" counts: another letter case or a trailing space makes it an
    // ordinary status. The chip still shows the text unchanged, the space included.
    const std::pair<QString, bool> statuses[] = {{QStringLiteral("approved"), true},
                                                 {QStringLiteral("Approved"), false},
                                                 {QStringLiteral("APPROVED"), false},
                                                 {QStringLiteral("pending"), false},
                                                 {QStringLiteral("approved "), false}};
    for (const auto& [status, green] : statuses) {
        SCOPED_TRACE(status.toStdString());
        EmployeeRequest request;
        request.status = status;
        AttendanceRequestRow row(request, false);
        EXPECT_EQ(row.isApproved(), green);
        EXPECT_EQ(row.statusChip()->text(), status);
        // Compares two truth values, so it also fails when a status that is not approved turns up
        // in green.
        EXPECT_EQ(row.statusChip()->color() == QColor::fromRgba(0xFF10B981), green);
    }
}

TEST_F(AttendanceViewTest, ExportButtonOpensTheSheetAndTheStackHostsTheView) {
    EmployeeOverview overview;
    overview.can_export_attendance = true;
    AttendanceView* v = view(argsOf(sessionOf(QStringLiteral("owner")), overview));
    ASSERT_NE(v->exportButton(), nullptr);
    QTest::mouseClick(v->exportButton(), Qt::LeftButton);
    // The sheet opens under the view's window, and the test looks it up there by type. This
    // fixture starts no service for it, and the sheet must open and close all the same.
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<AttendanceExportSheet*>() != nullptr; }));
    AttendanceExportSheet* sheet = window_->findChild<AttendanceExportSheet*>();
    EXPECT_EQ(sheet->heightFraction(), std::optional<qreal>(AttendanceExportSheet::kOpenFraction));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // Looks for the sheet anew on each turn instead of asking the pointer above, which is no
    // longer valid once the sheet has been deleted.
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<AttendanceExportSheet*>() == nullptr; }));

    EmployeeViewsStack stack;
    EmployeeViewsStack::Args args;
    args.overview = overview;
    args.session = sessionOf(QStringLiteral("owner"));
    // The count passes through the stack to the badge on the team tab, which an owner has without
    // any flag.
    args.pendingCount = 5;
    stack.update(args);
    // The cast gives null if the stack holds some other kind of widget for this tab.
    auto* hosted = qobject_cast<AttendanceView*>(stack.body(EmployeeTab::Attendance));
    ASSERT_NE(hosted, nullptr);
    ASSERT_NE(hosted->tabBar(), nullptr);
    EXPECT_EQ(hosted->tabBar()->badge(1), 5);
    args.pendingCount = 8;
    stack.update(args);
    // The same view must still be there after the second update, since a rebuilt one would lose
    // its selected tab and its team board.
    EXPECT_EQ(stack.body(EmployeeTab::Attendance), hosted); // updated, not rebuilt
    EXPECT_EQ(hosted->tabBar()->badge(1), 8);
}
