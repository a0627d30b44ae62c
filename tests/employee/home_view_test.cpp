// The Home tab: which blocks show for whom and in which order, the quick actions by role and
// the pages they open (and which of them reload the overview when they close), the store
// picker, the role statistics and the texts of the profile card and today's shift in Arabic,
// English and Urdu.
#include "app/page_navigator.h"
#include "approvals/approvals_screen.h"
#include "approvals/attendance_reviews_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/optical_scan_button.h"
#include "attendance/optical_scan_screen.h"
#include "design_system/choice_sheet.h"
#include "design_system/count_badge.h"
#include "design_system/elided_label.h"
#include "design_system/glass_list_tile.h"
#include "design_system/inline_banner.h"
#include "design_system/kit_icon_view.h"
#include "design_system/local_cached_image.h"
#include "design_system/status_pill.h"
#include "employee/employee_shell.h"
#include "employee/employee_views_stack.h"
#include "employee/home_profile_card.h"
#include "employee/home_role_stats_view.h"
#include "employee/home_view.h"
#include "employee/quick_actions_bar.h"
#include "employee/shift_card.h"
#include "employee/store_picker_sheet.h"
#include "l10n/app_tr.h"
#include "security/security_screen.h"
#include "staff/staff_directory_screen.h"
#include "station/station_setup_screen.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <future>
#include <gtest/gtest.h>

namespace {

using harness::tap;

// The literals are UTF-8, so Arabic, Urdu and bidi marks are decoded explicitly before they are
// compared with the QStrings that the widgets return.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Builds an in-progress shift from 08:00 to 16:00 and then lays the caller's keys over it. Tests
// name just the field they vary, such as late_minutes or clock_in.
Json shiftJson(const char* branch, Json extra = Json::object()) {
    Json shift = {{"id", 1},
                  {"branch_name", branch},
                  {"work_date", "2026-12-19"},
                  {"status", "in_progress"},
                  {"starts_at", "08:00"},
                  {"ends_at", "16:00"}};
    // Assigning by key replaces a default as well as adding a new key. Passing {"ends_at",
    // nullptr} therefore leaves the key in place with a JSON null; it does not remove it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        shift[it.key()] = it.value();
    return shift;
}

EmployeeShift shiftOf(Json json) {
    return EmployeeShift::fromJson(json);
}

// Ids run upwards from 12, and the first store is the current one, matching cafeId 12 in session()
// and the store in overviewOf(). With count 3 the ids are 12, 13 and 14, so choosing row 2 of a
// sheet must report 14.
Json storesJson(int count) {
    Json stores = Json::array();
    for (int i = 0; i < count; ++i)
        stores.push_back(
            {{"id", 12 + i}, {"name", "Store " + std::to_string(12 + i)}, {"is_current", i == 0}});
    return stores;
}

// Goes through the real JSON parser, so a test varies what the server would send. The role set
// here belongs to the overview's user and is independent of the role in the session; several tests
// let the two disagree on purpose.
EmployeeOverview overviewOf(Json extra = Json::object(), const char* userRole = "employee") {
    Json body = {{"store", {{"id", 12}, {"name", "Mansour"}}},
                 {"user", {{"id", 7}, {"name", "Sara Ali"}, {"role", userRole}}}};
    // The merge is by top-level key and not deep: an extra "user" object would replace the whole
    // default one, including the role taken from userRole.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return EmployeeOverview::fromJson(body);
}

// Shared ground for the Home tests: a navigator to host pages, a fake service whose origin goes
// into every session and API built here, and counters that the callbacks from args() write to. The
// callbacks capture the fixture, so views must not call them after it is gone.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English is the starting language of each test. Tests that check other languages set them
        // before building a view.
        setAppLanguage(QStringLiteral("en"));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(900, 900);
    }
    // The order matters. The navigator goes first, while the service and counters its pages may
    // use still exist; then the posted events run, so that deletions deferred by that teardown
    // happen inside this test and not in the next one.
    void TearDown() override {
        ChoiceSheet::clearNextAnswers();
        navigator.reset();
        deliverPostedEvents();
        setAppLanguage(QStringLiteral("ar"));
    }

    // The default is a plain cashier of store 12. Passing std::nullopt gives a session with no
    // role at all, which is a separate case from an unknown role.
    MobileSession session(std::optional<QString> role = QStringLiteral("cashier"),
                          bool platformAdmin = false) const {
        MobileSession s;
        s.token = QStringLiteral("tok-1");
        s.name = QStringLiteral("Sara");
        s.userId = 7;
        s.cafeId = 12;
        s.role = std::move(role);
        s.origin = service.origin();
        s.isPlatformAdmin = platformAdmin;
        return s;
    }

    // Wires a view to the fixture: each capture, refresh or store switch leaves a countable trace
    // instead of doing real work. Tests change fields such as switchingStore on the result before
    // they build the view.
    HomeView::Args args(EmployeeOverview overview, MobileSession s, bool offline = false) {
        HomeView::Args a;
        a.overview = std::move(overview);
        a.session = std::move(s);
        a.api = MobileAuthApi(service.origin());
        a.offline = offline;
        a.onCapture = [this] { ++captures; };
        a.onRefresh = [this] { ++refreshes; };
        a.onSwitchStore = [this](qint64 id) { switched.append(id); };
        a.permissions = {nullptr, nullptr, preferences};
        return a;
    }

    // A Home tab shown as the navigator's home page.
    HomeView* open(HomeView::Args a) {
        auto* view = new HomeView(std::move(a));
        // The navigator takes the view as its home page, so callers use the returned pointer
        // without deleting it. Loops that call this again must fetch the view and its children
        // anew.
        navigator->setHome(view);
        navigator->show();
        // Work that showing the page has posted is finished here, so a test can tap right after
        // this returns.
        deliverPostedEvents();
        return view;
    }

    // The sheet on screen; sheets closed before linger until their deferred delete.
    ChoiceSheet* openSheet() const {
        // A dismissed sheet can still be found as a child for a while. Skipping the closing ones
        // lets a test dismiss one sheet, open another and get the new one.
        for (ChoiceSheet* sheet : navigator->findChildren<ChoiceSheet*>())
            if (!sheet->isClosing())
                return sheet;
        // Null means that no sheet is open, which tests for taps without effect rely on. Tests
        // that expect a sheet must check the result before using it.
        return nullptr;
    }

    FakeService service;
    std::unique_ptr<PageNavigator> navigator;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    int captures = 0;
    int refreshes = 0;
    // Store ids in the order they were asked for. Loops clear the list at the start of each round,
    // so a switch from one language does not count in the next.
    QList<qint64> switched;
};

// ---- Which blocks, in which order ------------------------------------------------------

TEST_F(HomeTest, LayoutByRoleShiftsAndConnection) {
    // These three blocks lead the page in each case below, whatever the role, shifts or
    // connection. The cases spell out just what follows them.
    const QStringList head{"HomeProfileCard", "QuickActionsBar", "PermissionSetupCard"};
    // Role and platform flag appear twice: role and platformAdmin go into the session, userRole
    // and userPlatformAdmin into the overview's user. This shows that either source alone can
    // select the owner's layout.
    struct Case {
        const char* name;
        std::optional<QString> role;
        bool platformAdmin;
        const char* userRole;
        bool userPlatformAdmin;
        int shifts;
        bool offline;
        // Unset leaves the key out of the JSON, while 0 sends an explicit zero. The card is absent
        // in both cases, but the quick action tells them apart.
        std::optional<int> pending;
        QStringList rest;
    };
    // In the statistics-first layout a day without a shift drops the heading and the shift block
    // altogether.
    const QStringList statsNoShift{"HomeRoleStatsView", "OpticalScanButton"};
    const QStringList statsWithShift{"HomeRoleStatsView", "HomeShiftHeading", "ShiftCard",
                                     "OpticalScanButton"};
    // In the attendance-first layout the heading stays on a day without a shift, and a card saying
    // so takes the place of the shift card.
    const QStringList attendanceNoShift{"OpticalScanButton", "HomeShiftHeading", "HomeNoShiftCard",
                                        "HomeRoleStatsView"};
    const QStringList attendanceWithShift{"OpticalScanButton", "HomeShiftHeading", "ShiftCard",
                                          "HomeRoleStatsView"};
    // Role matching for the layout is exact in letter case: "owner" puts the statistics first,
    // "Owner" gets the attendance layout. A manager also gets the attendance layout. The offline
    // banner and the pending-reviews card come right after the head, and offline the pending card
    // is left out even with a count of 5.
    const Case cases[] = {
        {"owner by session, no shift", QStringLiteral("owner"), false, "employee", false, 0, false,
         std::nullopt, statsNoShift},
        {"admin by session", QStringLiteral("admin"), false, "employee", false, 1, false,
         std::nullopt, statsWithShift},
        {"owner by overview user", QStringLiteral("cashier"), false, "owner", false, 1, false,
         std::nullopt, statsWithShift},
        {"admin by overview user", QStringLiteral("cashier"), false, "admin", false, 0, false,
         std::nullopt, statsNoShift},
        {"platform administrator by session", QStringLiteral("staff"), true, "employee", false, 0,
         false, std::nullopt, statsNoShift},
        {"platform administrator by overview", QStringLiteral("staff"), false, "employee", true, 2,
         false, std::nullopt, statsWithShift},
        {"cashier, no shift", QStringLiteral("cashier"), false, "employee", false, 0, false,
         std::nullopt, attendanceNoShift},
        {"manager, two shifts", QStringLiteral("manager"), false, "manager", false, 2, false,
         std::nullopt, attendanceWithShift},
        {"supervisor", QStringLiteral("supervisor"), false, "supervisor", false, 1, false,
         std::nullopt, attendanceWithShift},
        {"Owner in another letter case", QStringLiteral("Owner"), false, "employee", false, 0,
         false, std::nullopt, attendanceNoShift},
        {"pending reviews online", QStringLiteral("cashier"), false, "employee", false, 0, false, 3,
         QStringList{"HomePendingReviewsCard"} + attendanceNoShift},
        {"no pending reviews", QStringLiteral("cashier"), false, "employee", false, 0, false, 0,
         attendanceNoShift},
        {"offline with pending reviews", QStringLiteral("cashier"), false, "employee", false, 0,
         true, 5, QStringList{"HomeOfflineBanner"} + attendanceNoShift},
        {"offline owner", QStringLiteral("owner"), false, "owner", false, 0, true, std::nullopt,
         QStringList{"HomeOfflineBanner"} + statsNoShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json extra = Json::object();
        Json shifts = Json::array();
        // The first shift has a branch name of its own, so the checks below can tell which of two
        // shifts the page shows.
        for (int i = 0; i < c.shifts; ++i)
            shifts.push_back(shiftJson(i == 0 ? "First branch" : "Second branch"));
        extra["today_shifts"] = shifts;
        if (c.pending)
            extra["pending_attendance_reviews"] = *c.pending;
        EmployeeOverview overview = overviewOf(extra, c.userRole);
        // Set on the parsed object, as overviewOf() has a parameter for the role but none for this
        // flag.
        overview.user.is_platform_admin = c.userPlatformAdmin;
        HomeView view(args(overview, session(c.role, c.platformAdmin), c.offline));
        // Comparing whole lists checks order and absence together: a surplus block fails the test
        // just as a missing one does.
        EXPECT_EQ(view.blockNames(), head + c.rest);
        // Which blocks exist is settled by the list above, so the texts are checked just where the
        // block is present. With two shifts there is still a single card, for the first of them.
        if (auto* shift = view.findChild<ShiftCard*>()) {
            EXPECT_EQ(shift->branchLabel()->fullText(), "First branch");
            EXPECT_EQ(view.findChildren<ShiftCard*>().size(), 1);
        }
        if (auto* heading = view.findChild<QLabel*>(QStringLiteral("HomeShiftHeading")))
            EXPECT_EQ(heading->text(), "Today's shift");
        if (auto* none = view.findChild<QLabel*>(QStringLiteral("HomeNoShiftText")))
            EXPECT_EQ(none->text(), "No scheduled shift today.");
        if (auto* banner = view.findChild<InlineBanner*>(QStringLiteral("HomeOfflineBanner")))
            EXPECT_EQ(banner->message(), "Offline · Showing last saved data");
        if (auto* pending =
                view.findChild<GlassListTile*>(QStringLiteral("HomePendingReviewsCard"))) {
            EXPECT_EQ(pending->titleLabel()->text(), "Pending attendance reviews");
            // The literal 3 fits because one case alone brings up this card, the online one with
            // three reviews. A new case with another count would need the expected text to follow
            // c.pending.
            EXPECT_EQ(pending->subtitleLabel()->text(), "Current store · 3");
        }
        // Offline, the quick actions get no count and show no reviews pill.
        const bool reviewsPill = view.quickActions()->pill("QuickActionReviews") != nullptr;
        // With a count of 0 online there is no card, yet the pill is there; offline with a count
        // of 5 there is neither. The pill depends on the count being known, not on its being above
        // zero.
        EXPECT_EQ(reviewsPill, c.pending.has_value() && !c.offline);
    }
}

TEST_F(HomeTest, ArabicAndUrduHeadingsAndBanner) {
    // With no shifts, a cashier session and offline set, one view shows the heading, the no-shift
    // text and the banner together.
    const EmployeeOverview overview = overviewOf();
    setAppLanguage(QStringLiteral("ar"));
    {
        HomeView view(args(overview, session(), true));
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("HomeShiftHeading"))->text(),
                  str("وردية اليوم"));
        EXPECT_EQ(view.findChild<InlineBanner*>(QStringLiteral("HomeOfflineBanner"))->message(),
                  str("أوفلاين · عرض آخر بيانات محفوظة"));
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("HomeNoShiftText"))->text(),
                  str("لا توجد وردية مجدولة اليوم."));
    }
    // The Arabic view has gone out of scope by now, so the language changes with no Home view
    // alive. In Urdu the heading falls back to English while the banner has its own Urdu text.
    setAppLanguage(QStringLiteral("ur"));
    HomeView view(args(overview, session(), true));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("HomeShiftHeading"))->text(), "Today's shift")
        << "chosen by the Arabic flag alone";
    EXPECT_EQ(view.findChild<InlineBanner*>(QStringLiteral("HomeOfflineBanner"))->message(),
              str("آف لائن · آخری محفوظ ڈیٹا دکھایا جا رہا ہے"));
}

// ---- Quick actions -----------------------------------------------------------------------

TEST_F(HomeTest, QuickActionsByRole) {
    // These three pills close the row for every role in the table. Role-specific pills are placed
    // before them.
    const QStringList tools{"QuickActionCapture", "QuickActionDevice", "QuickActionScanLink"};
    const QStringList managers{"QuickActionStaff", "QuickActionApprovals", "QuickActionSecurity",
                               "QuickActionStation"};
    // The kiosk flag has its own column because a station can be recognised in two ways: by the
    // session flag with any role, or by the role name itself.
    struct Case {
        const char* name;
        std::optional<QString> role;
        bool platformAdmin;
        bool kiosk;
        QStringList pills;
    };
    // Unlike the page layout, the pills ignore letter case: "Supervisor", "OWNER" and "Kiosk" all
    // count. A kiosk gets the station pill without the other manager pills, and a session with no
    // role is treated like a cashier.
    const Case cases[] = {
        {"Supervisor", QStringLiteral("Supervisor"), false, false, managers + tools},
        {"manager", QStringLiteral("manager"), false, false, managers + tools},
        {"OWNER", QStringLiteral("OWNER"), false, false, managers + tools},
        {"admin", QStringLiteral("admin"), false, false, managers + tools},
        {"platform administrator", QStringLiteral("staff"), true, false, managers + tools},
        {"cashier", QStringLiteral("cashier"), false, false, tools},
        {"no role", std::nullopt, false, false, tools},
        {"kiosk flag", QStringLiteral("cashier"), false, true,
         QStringList{"QuickActionStation"} + tools},
        {"kiosk role", QStringLiteral("Kiosk"), false, false,
         QStringList{"QuickActionStation"} + tools},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickActionsBar::Args a;
        a.session = session(c.role, c.platformAdmin);
        a.session.isKiosk = c.kiosk;
        QuickActionsBar bar(a);
        QStringList names;
        // Names are collected in display order, so a pill in the wrong place fails as well as a
        // missing one.
        for (ActionPill* pill : bar.pills())
            names.append(pill->objectName());
        EXPECT_EQ(names, c.pills);
    }
    // The supervisor's pills lead to the staff directory, yet no Staff tab is made for it.
    EXPECT_FALSE(EmployeeTabRules::of(session(QStringLiteral("supervisor")), nullptr, false)
                     .staffTabVisible);

    // Three states of the count: unknown gives no pill, zero gives a pill without a badge, and a
    // positive number gives a pill with that number on it.
    struct Reviews {
        std::optional<qint64> count;
        bool pill;
        std::optional<qint64> badge;
    };
    for (const Reviews& r : {Reviews{std::nullopt, false, std::nullopt},
                             Reviews{0, true, std::nullopt}, Reviews{3, true, 3}}) {
        // An unknown count is traced as -1, which keeps it apart from the real zero case.
        SCOPED_TRACE(r.count.value_or(-1));
        QuickActionsBar::Args a;
        a.session = session();
        a.reviewsCount = r.count;
        QuickActionsBar bar(a);
        ActionPill* pill = bar.pill("QuickActionReviews");
        // A hard assertion, because the lines after it use the pill. Once presence matches the
        // expectation, the case without a pill has nothing more to check.
        ASSERT_EQ(pill != nullptr, r.pill);
        if (!pill)
            continue;
        // The reviews pill goes in front of all the others, including the tools a cashier has.
        EXPECT_EQ(bar.pills().first(), pill);
        EXPECT_EQ(pill->label(), "Attendance reviews");
        EXPECT_EQ(pill->badgeCount(), r.badge);
        EXPECT_EQ(pill->badge() != nullptr, r.badge.has_value());
        if (pill->badge())
            EXPECT_EQ(pill->badge()->text(), "3");
    }
}

TEST_F(HomeTest, EachPillOpensItsPageAndOnlyHomePagesReloadWhenClosed) {
    // A count is needed for the reviews pill and for the pending card used at the end. The manager
    // role brings the staff, approvals, security and station pills.
    Json extra = {{"pending_attendance_reviews", 2}};
    HomeView* view = open(args(overviewOf(extra), session(QStringLiteral("manager"))));
    // isPage checks the type of the opened page and, for some pages, that it was given the
    // session's server. reloads says whether closing the page must ask for a fresh overview.
    struct Case {
        const char* pill;
        std::function<bool(QWidget*)> isPage;
        bool reloads;
    };
    const QUrl origin = service.origin();
    const Case cases[] = {
        {"QuickActionReviews",
         [&](QWidget* p) {
             auto* s = qobject_cast<AttendanceReviewsScreen*>(p);
             return s && s->baseAddress() == origin;
         },
         true},
        {"QuickActionStaff",
         [&](QWidget* p) {
             auto* s = qobject_cast<StaffDirectoryScreen*>(p);
             // The directory must come up as a page of its own here, not in the embedded form.
             return s && s->origin() == origin && !s->isEmbedded();
         },
         true},
        {"QuickActionApprovals",
         [&](QWidget* p) {
             auto* s = qobject_cast<ApprovalsScreen*>(p);
             return s && s->baseAddress() == origin;
         },
         true},
        {"QuickActionSecurity", [](QWidget* p) { return qobject_cast<SecurityScreen*>(p); }, false},
        {"QuickActionStation", [](QWidget* p) { return qobject_cast<StationSetupScreen*>(p); },
         false},
        {"QuickActionDevice",
         [&](QWidget* p) {
             auto* s = qobject_cast<DeviceSetupScreen*>(p);
             return s && s->api().origin() == origin;
         },
         false},
        {"QuickActionScanLink", [](QWidget* p) { return qobject_cast<OpticalScanScreen*>(p); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill);
        // The pill is looked up again in each round rather than kept from before the loop, since
        // the previous round may have led to a reload.
        ActionPill* pill = view->quickActions()->pill(QString::fromLatin1(c.pill));
        ASSERT_NE(pill, nullptr);
        tap(pill);
        // Depth 2 is Home plus the one page just opened. A tap that opened two pages, or none,
        // stops the test here.
        ASSERT_EQ(navigator->depth(), 2);
        EXPECT_TRUE(c.isPage(navigator->top()));
        // The counter runs on through the loop, so each round measures its own difference. After
        // reviews and staff it stands at 2, and closing approvals must bring it to 3.
        const int before = refreshes;
        navigator->pop();
        // Popping is not taken to be instant: the test waits until Home is alone again before it
        // looks at the effects of closing.
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
        if (c.reloads)
            ASSERT_TRUE(waitUntil([&] { return refreshes == before + 1; }));
        // Delivering what is still queued before the last comparison catches a late reload: a
        // second one for the reloading pages, or a first one for the others.
        deliverPostedEvents();
        EXPECT_EQ(refreshes, before + (c.reloads ? 1 : 0));
    }
    // Capture runs its callback directly and opens no page, hence the depth check.
    tap(view->quickActions()->pill("QuickActionCapture"));
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(navigator->depth(), 1);

    // The pending-reviews card and the offline attendance card lead to the same places.
    tap(view->findChild<GlassListTile*>(QStringLiteral("HomePendingReviewsCard")));
    EXPECT_TRUE(qobject_cast<AttendanceReviewsScreen*>(navigator->top()));
    navigator->pop();
    // Three reloads come from the loop (reviews, staff, approvals), and closing the page opened
    // from the card adds the fourth.
    ASSERT_TRUE(waitUntil([&] { return refreshes == 4; }));
    // The button on the page shares the capture callback with the pill, so the count goes from 1
    // to 2.
    tap(view->findChild<OpticalScanButton*>());
    EXPECT_EQ(captures, 2);
}

TEST_F(HomeTest, APageClosedAfterHomeWentAwayReloadsNothing) {
    // Home sits inside a plain holder so that it can be destroyed while the navigator keeps a
    // valid home page underneath the open one.
    auto* holder = new QWidget;
    navigator->setHome(holder);
    navigator->show();
    QPointer<HomeView> view =
        new HomeView(args(overviewOf(), session(QStringLiteral("owner"))), holder);
    view->show();
    view->openStaff();
    ASSERT_TRUE(qobject_cast<StaffDirectoryScreen*>(navigator->top()));
    // Home dies while the staff page it opened is still on the stack. Whatever runs when that page
    // closes must cope with the missing view; a handler that used it unguarded would touch freed
    // memory here.
    delete view.data();
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    // Gives a reload that was merely queued the chance to arrive before the counter is checked.
    // The fixture outlives the view, so such a call would still be counted.
    deliverPostedEvents();
    EXPECT_EQ(refreshes, 0);
}

// ---- Store picker ------------------------------------------------------------------------

TEST_F(HomeTest, StorePickerOnlyWithSeveralStores) {
    // One store means nothing to switch to. The platform administrator session is chosen because
    // its statistics include the "Active Stores" tile, the second way to the picker.
    Json one = {{"stores", storesJson(1)}};
    HomeView* view = open(args(overviewOf(one), session(QStringLiteral("staff"), true)));
    HomeProfileCard* card = view->profileCard();
    // No unfold icon and a row that ignores taps belong together: the card does not hint at a
    // choice it will not offer.
    EXPECT_EQ(card->unfoldIcon(), nullptr);
    tap(card->storeRow());
    EXPECT_EQ(openSheet(), nullptr);
    // The platform set's "Active Stores" tile does nothing either.
    StatGlassCard* stores = view->statistics()->tiles().first();
    EXPECT_EQ(stores->label(), "Active Stores");
    tap(stores);
    EXPECT_EQ(openSheet(), nullptr);
    // Accepts either no recorded options or options from some other sheet. It fails only if the
    // last recorded title is the one that the "Active Stores" tile gives its sheet.
    EXPECT_FALSE(ChoiceSheet::lastOptions().has_value() &&
                 ChoiceSheet::lastOptions()->title == str("تبديل المتجر النشط"));
}

TEST_F(HomeTest, ProfileCardSheetFollowsTheLanguageAndTheSwitch) {
    struct Case {
        const char* language;
        bool switching;
        const char* title;
        const char* active;
    };
    // Urdu gets the English texts in this sheet, so Arabic is the odd one out. The last case
    // repeats English with a switch already running, where the texts stay the same but the rows
    // stop reacting.
    const Case cases[] = {
        {"en", false, "Switch Active Store", "Active"},
        {"ur", false, "Switch Active Store", "Active"},
        {"ar", false, "تبديل المتجر النشط", "الحالي"},
        {"en", true, "Switch Active Store", "Active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.switching ? " switching" : ""));
        setAppLanguage(QString::fromLatin1(c.language));
        switched.clear();
        HomeView::Args a = args(overviewOf({{"stores", storesJson(3)}}), session());
        a.switchingStore = c.switching;
        HomeView* view = open(std::move(a));
        HomeProfileCard* card = view->profileCard();
        ASSERT_NE(card->unfoldIcon(), nullptr);
        tap(card->storeRow());
        // A guarded pointer, because the sheet may be deleted while the test still holds it. It
        // turns null then, which the later checks test for.
        QPointer<ChoiceSheet> sheet = openSheet();
        ASSERT_TRUE(sheet);
        const ChoiceSheetOptions options = *ChoiceSheet::lastOptions();
        EXPECT_EQ(options.title, str(c.title));
        // The mark is a row index, not a store id. Row 0 is store 12, the one storesJson() flags
        // as current.
        EXPECT_EQ(options.markedChoice, 0);
        EXPECT_EQ(options.markedText, str(c.active));
        // The busy indicator appears exactly when a switch is running, which tells the user why
        // the rows do not answer.
        EXPECT_EQ(sheet->busyIndicator() != nullptr, c.switching);
        const QList<QWidget*> rows = sheet->choiceWidgets();
        ASSERT_EQ(rows.size(), 3);
        // The current store never reacts; while switching, no store does.
        tap(rows[0]);
        if (c.switching)
            tap(rows[2]);
        deliverPostedEvents();
        EXPECT_TRUE(switched.isEmpty());
        // A tap without effect must also leave the sheet open; closing it would look like a choice
        // that was taken.
        ASSERT_TRUE(sheet && !sheet->isClosing());
        if (c.switching) {
            sheet->dismiss();
            continue;
        }
        bool closedFirst = false;
        // Starts from the view's own arguments, so the update differs from what is on screen in a
        // single callback.
        HomeView::Args again = view->args();
        // Captures locals of this round by reference, so it may be called just while the round
        // lasts. It notes whether the sheet was already closing, or gone, at the moment the switch
        // was requested.
        again.onSwitchStore = [&](qint64 id) {
            closedFirst = !sheet || sheet->isClosing();
            switched.append(id);
        };
        // The callback is replaced while the sheet is open. If update() rebuilt the card here, the
        // open sheet would be lost and the card pointer used below would dangle.
        view->update(again);
        // A change of action only: the card and its open sheet stay.
        ASSERT_TRUE(sheet);
        sheet->dismiss();
        // Tapping through the old card pointer after the update also shows that the card is still
        // in use, now with the new callback.
        tap(card->storeRow());
        sheet = openSheet();
        ASSERT_TRUE(sheet);
        // Row 2 is the third store, with id 14. The callback has to see the sheet closing first,
        // so that a page redrawn by the switch does not have an active sheet on top of it.
        tap(sheet->choiceWidgets()[2]);
        EXPECT_EQ(switched, QList<qint64>{14});
        EXPECT_TRUE(closedFirst);
    }
}

TEST_F(HomeTest, ActiveStoresSheetIsArabicAndStaysOpenDuringASwitch) {
    // The expected title and mark stay the same Arabic texts in all three languages, unlike the
    // sheet of the profile card, which turns English for "en" and "ur".
    for (const char* language : {"en", "ur", "ar"}) {
        SCOPED_TRACE(language);
        setAppLanguage(QString::fromLatin1(language));
        switched.clear();
        HomeView::Args a =
            args(overviewOf({{"stores", storesJson(2)}}), session(QStringLiteral("staff"), true));
        // Set on purpose: the profile card's sheet would now show a busy indicator and ignore
        // taps, while this one shows none and still reports a choice.
        a.switchingStore = true;
        HomeView* view = open(std::move(a));
        StatGlassCard* tile = view->statistics()->tiles().first();
        tap(tile);
        QPointer<ChoiceSheet> sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(ChoiceSheet::lastOptions()->title, str("تبديل المتجر النشط"));
        EXPECT_EQ(ChoiceSheet::lastOptions()->markedText, str("الحالي"));
        EXPECT_EQ(sheet->busyIndicator(), nullptr);
        tap(sheet->choiceWidgets()[0]);
        EXPECT_TRUE(switched.isEmpty()) << "the current store";
        // Row 1 is store 13, and it is reported although a switch is marked as running. Ignoring
        // the request is therefore left to whoever receives the callback, which the next test
        // checks through the shell.
        tap(sheet->choiceWidgets()[1]);
        EXPECT_EQ(switched, QList<qint64>{13});
    }
}

TEST_F(HomeTest, ActiveStoresTapDuringARunningSwitchChangesNothing) {
    const std::string overviewPath = "/api/v1/employee/overview";
    const std::string switchPath = "/api/v1/employee/switch-store";
    // The user is a platform administrator in the overview as well as in the session, and there
    // are two stores, so the "Active Stores" tile exists and can open its sheet.
    Json body = {{"store", {{"id", 12}, {"name", "Mansour"}}},
                 {"user", {{"id", 7}, {"name", "Sara"}, {"is_platform_admin", true}}},
                 {"stores", storesJson(2)}};
    service.on("GET", overviewPath, FakeResponse::json(200, body));
    // This gate holds the switch request open for as long as the test needs. The test alone owns
    // the promise: if an assertion leaves early, destroying it makes the future ready and releases
    // the waiting handler.
    auto opened = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = opened->get_future().share();
    // The handler must be copyable and may be entered more than once, which a shared_future allows
    // and a plain future does not.
    service.on("POST", switchPath, [gate](const RecordedRequest&) {
        // The wait has a limit, so a test that never opens the gate ends with a failure rather
        // than hanging.
        gate.wait_for(std::chrono::seconds(30));
        return FakeResponse::json(200, {{"token", "tok-13"}, {"cafe_id", 13}});
    });
    auto* shell = new EmployeeShell(
        session(QStringLiteral("staff"), true), [] {}, EmployeeApi(service.origin()), nullptr);
    navigator->setHome(shell);
    navigator->show();
    ASSERT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
    // Home is fetched from the shell on each use. The shell draws it anew when a switch starts, so
    // a HomeView pointer kept across that moment could be stale.
    const auto home = [&] {
        return qobject_cast<HomeView*>(shell->views()->body(EmployeeTab::Home));
    };
    const auto chooseSecondStore = [&] {
        tap(home()->statistics()->tiles().first());
        ChoiceSheet* sheet = openSheet();
        // An assertion inside a lambda leaves just the lambda, not the test. If no sheet opened,
        // the following wait for a request is what stops the test on the first call.
        ASSERT_NE(sheet, nullptr);
        tap(sheet->choiceWidgets()[1]);
    };
    chooseSecondStore();
    // The request is recorded while its answer is still held back, so from here until the gate
    // opens the switch is certainly running.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", switchPath).size() == 1; }));
    ASSERT_TRUE(shell->isSwitchingStore());
    EXPECT_TRUE(home()->args().switchingStore) << "Home is drawn anew for the running switch";

    // The same choice again, through the redrawn Home. The sheet lets it through, so the shell has
    // to drop it.
    chooseSecondStore();
    deliverPostedEvents();
    EXPECT_TRUE(shell->isSwitchingStore());
    opened->set_value();
    ASSERT_TRUE(waitUntil([&] { return !shell->isSwitchingStore(); }));
    // Counted after the first switch has ended, so a second request sent during the switch would
    // show up as 2.
    EXPECT_EQ(service.requestsTo("POST", switchPath).size(), 1u);
    // The new store id comes from the answer to the switch request, which proves that the first
    // switch was completed and not cancelled by the second tap.
    EXPECT_EQ(shell->session().cafeId, 13);
}

// ---- Statistics --------------------------------------------------------------------------

struct TileText {
    QString label;
    QString value;
    bool tappable;
};

// Takes a plain copy in display order, so tests can compare tiles by position: index 3, for
// example, is the pending requests tile in the store set.
QList<TileText> tilesOf(const HomeRoleStatsView& view) {
    QList<TileText> tiles;
    for (StatGlassCard* tile : view.tiles())
        tiles.append({tile->label(), tile->value(), tile->isClickable()});
    return tiles;
}

TEST_F(HomeTest, StatisticsSetByRole) {
    using Set = HomeRoleStatsView::Set;
    // As in the layout test, role and flag come once from the session and once from the overview's
    // user, so the two sources can be tested against each other.
    struct Case {
        const char* name;
        std::optional<QString> role;
        bool platformAdmin;
        const char* userRole;
        bool userPlatformAdmin;
        Set set;
    };
    // The sources do not weigh the same. "manager" in the session gives the store set, but
    // "manager" in the overview alone gives the personal one, while "owner" counts from either.
    // Letter case matters: "Manager" falls back to the personal set. A platform flag on either
    // side gives the platform set.
    const Case cases[] = {
        {"manager", QStringLiteral("manager"), false, "employee", false, Set::Store},
        {"Manager", QStringLiteral("Manager"), false, "employee", false, Set::Personal},
        {"role_a3e9e3f905fe", QStringLiteral("role_a3e9e3f905fe"), false, "employee", false,
         Set::Store},
        {"supervisor", QStringLiteral("supervisor"), false, "employee", false, Set::Store},
        {"owner", QStringLiteral("owner"), false, "employee", false, Set::Store},
        {"overview owner", QStringLiteral("cashier"), false, "owner", false, Set::Store},
        {"overview manager", QStringLiteral("cashier"), false, "manager", false, Set::Personal},
        {"overview platform administrator", QStringLiteral("cashier"), false, "employee", true,
         Set::Platform},
        {"session platform administrator", QStringLiteral("staff"), true, "employee", false,
         Set::Platform},
        {"cashier", QStringLiteral("cashier"), false, "employee", false, Set::Personal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmployeeOverview overview = overviewOf({}, c.userRole);
        overview.user.is_platform_admin = c.userPlatformAdmin;
        // The three empty arguments are the shortcuts for staff, approvals and the store picker.
        // Choosing the set does not depend on them.
        HomeRoleStatsView view(overview, session(c.role, c.platformAdmin), {}, {}, {});
        EXPECT_EQ(view.set(), c.set);
        EXPECT_EQ(view.tiles().size(), 4);
    }
}

TEST_F(HomeTest, StatisticsValuesAndShortcuts) {
    // Two requests, so a tile that counts this list shows 2, clearly apart from the aggregated
    // pending count of 6.
    const Json requests =
        Json::array({{{"id", 1}, {"kind", "leave"}}, {{"id", 2}, {"kind", "shift"}}});
    // Store-wide and platform-wide figures differ in every pair: staff 9 against 40, shifts 7
    // against 22, on duty 3 against 1. A tile that reads the wrong field therefore shows a wrong
    // number.
    const Json aggregated = {{"total_stores", 4},
                             {"total_employees", 40},
                             {"today_shifts_count", 22},
                             {"pending_approvals_count", 6},
                             {"on_duty_count", 1},
                             {"store_employees_count", 9},
                             {"store_today_shifts_count", 7},
                             {"store_on_duty_count", 3}};
    const auto tile = [](const char* label, const char* value, bool tappable) {
        return TileText{QString::fromUtf8(label), QString::fromUtf8(value), tappable};
    };
    struct Case {
        const char* name;
        bool platform;
        Json extra;
        QList<TileText> tiles;
        std::optional<QString> pill;
    };
    // Without aggregated figures the sets fall back differently. The store set counts the request
    // list and shows 2, while the platform set shows 0 approvals for the same list and takes its 3
    // stores from the store list. With aggregated figures those win: 4 stores are shown although 3
    // are listed.
    const Case cases[] = {
        {"store set without aggregated",
         false,
         {{"requests", requests}, {"stores", storesJson(3)}},
         {tile("Store Staff", "0", true), tile("Today's Shifts", "0", false),
          tile("On Duty Now", "0", false), tile("Pending Requests", "2", true)},
         std::nullopt},
        {"store set",
         false,
         {{"requests", requests}, {"aggregated", aggregated}},
         {tile("Store Staff", "9", true), tile("Today's Shifts", "7", false),
          tile("On Duty Now", "3", false), tile("Pending Requests", "6", true)},
         std::nullopt},
        {"platform set without aggregated",
         true,
         {{"requests", requests}, {"stores", storesJson(3)}},
         {tile("Active Stores", "3", true), tile("Total Staff", "0", true),
          tile("Today's Shifts", "0", false), tile("Approvals", "0", true)},
         std::nullopt},
        {"platform set",
         true,
         {{"stores", storesJson(3)}, {"aggregated", aggregated}},
         {tile("Active Stores", "4", true), tile("Total Staff", "40", true),
          tile("Today's Shifts", "22", false), tile("Approvals", "6", true)},
         QStringLiteral("🟢 1 on duty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int staff = 0;
        int approvals = 0;
        int picker = 0;
        const EmployeeOverview overview = overviewOf(c.extra);
        // The manager role selects the store set, and the platform flag overrides it. One
        // constructor call thus serves both halves of the table.
        HomeRoleStatsView view(
            overview, session(QStringLiteral("manager"), c.platform), [&] { ++staff; },
            [&] { ++approvals; }, [&] { ++picker; });
        const QList<TileText> shown = tilesOf(view);
        // Stops here on a different count, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(shown.size(), c.tiles.size());
        for (int i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].label, c.tiles[i].label);
            EXPECT_EQ(shown[i].value, c.tiles[i].value);
            EXPECT_EQ(shown[i].tappable, c.tiles[i].tappable);
        }
        // Every tile is tapped, including those marked as not tappable. A total of exactly one per
        // shortcut shows both that the right tiles react and that the others stay silent.
        for (StatGlassCard* t : view.tiles())
            tap(t);
        EXPECT_EQ(staff, 1);
        EXPECT_EQ(approvals, 1);
        // The picker belongs to the "Active Stores" tile, which the store set does not have.
        EXPECT_EQ(picker, c.platform ? 1 : 0);
        auto* platform = view.findChild<HomePlatformStats*>();
        EXPECT_EQ(platform != nullptr, c.platform);
        if (platform) {
            // The pill needs the aggregated figures: with them on_duty_count 1 gives "1 on duty",
            // without them there is no pill rather than one showing zero.
            EXPECT_EQ(platform->onDutyPill() != nullptr, c.pill.has_value());
            if (c.pill)
                EXPECT_EQ(platform->onDutyPill()->text(), *c.pill);
        }
    }
}

TEST_F(HomeTest, PersonalStatisticsAndTheirLanguages) {
    // Kept apart so that one shift with a clock-in can be put next to one without.
    const Json clockedIn = Json::array({shiftJson("Main", {{"clock_in", "08:03"}})});
    {
        HomeRoleStatsView view(overviewOf(), session(), {}, {}, {});
        EXPECT_EQ(view.title(), "My Activity Overview");
        const QList<TileText> tiles = tilesOf(view);
        EXPECT_EQ(tiles[0].value, "0");
        EXPECT_EQ(tiles[3].label, "Clock Status");
        EXPECT_EQ(tiles[3].value, "Pending");
        // The personal set is for reading only; none of its tiles opens a page.
        for (const TileText& t : tiles)
            EXPECT_FALSE(t.tappable);
    }
    {
        // Of today's two shifts the first has no clock-in and the second has one. The status still
        // reads "Clocked In", so the search must not stop at the first shift.
        HomeRoleStatsView view(
            overviewOf({{"today_shifts", Json::array({shiftJson("Main"), clockedIn[0]})},
                        {"recent_shifts", Json::array({shiftJson("Old")})}}),
            session(), {}, {}, {});
        const QList<TileText> tiles = tilesOf(view);
        EXPECT_EQ(tiles[0].value, "2");
        EXPECT_EQ(tiles[2].value, "1");
        EXPECT_EQ(tiles[3].value, "Clocked In");
    }
    // In Urdu the "Today's Shifts" label stays English; the others follow the Arabic.
    setAppLanguage(QStringLiteral("ur"));
    // Built after the change of language, because the texts are expected in the language that is
    // set when the view is made.
    HomeRoleStatsView store(overviewOf(), session(QStringLiteral("manager")), {}, {}, {});
    const QList<TileText> urdu = tilesOf(store);
    EXPECT_EQ(urdu[1].label, "Today's Shifts");
    EXPECT_EQ(urdu[0].label, str("اسٹور کا عملہ"));
    EXPECT_EQ(urdu[2].label, str("ابھی ڈیوٹی پر"));
    EXPECT_EQ(urdu[3].label, str("منظوری کی درخواستیں"));
    HomeRoleStatsView personal(overviewOf(), session(), {}, {}, {});
    const QList<TileText> mine = tilesOf(personal);
    EXPECT_EQ(personal.title(), str("آپ کی سرگرمی کا جائزہ"));
    EXPECT_EQ(mine[0].label, str("آج کی شفٹیں"));
    EXPECT_EQ(mine[3].label, str("حاضری کی حالت"));
    EXPECT_EQ(mine[3].value, str("منتظر"));
    // The number sits between U+2066 and U+2069, a left-to-right isolate, so that it does not
    // disturb the order of the right-to-left text around it.
    EXPECT_EQ(HomePlatformStats::onDutyText(1), str("🟢 \u20661\u2069 ڈیوٹی پر"));
    setAppLanguage(QStringLiteral("ar"));
    HomeRoleStatsView arabic(overviewOf(), session(QStringLiteral("manager")), {}, {}, {});
    EXPECT_EQ(tilesOf(arabic)[1].label, str("ورديات اليوم"));
    EXPECT_EQ(HomePlatformStats::onDutyText(2), str("🟢 \u20662\u2069 على العمل"));
}

// ---- Texts of the profile card and the shift ---------------------------------------------

TEST(HomeTexts, RoleLabels) {
    struct Case {
        const char* role;
        const char* arabic;
        const char* english;
    };
    // Role names are matched without regard to letter case. Unknown roles differ by language:
    // Arabic falls back to the word for employee, while English shows the role itself in capitals,
    // so "driver" becomes "DRIVER".
    const Case cases[] = {
        {"owner", "المالك", "OWNER"},
        {"Owner", "المالك", "OWNER"},
        {"manager", "المدير", "MANAGER"},
        {"SUPERVISOR", "المشرف", "SUPERVISOR"},
        {"cashier", "أمين الصندوق", "CASHIER"},
        {"kitchen", "فريق التحضير", "KITCHEN"},
        {"employee", "موظف", "EMPLOYEE"},
        {"driver", "موظف", "DRIVER"},
        {"role_a3e9e3f905fe", "موظف", "ROLE_A3E9E3F905FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(roleLabel(QString::fromLatin1(c.role), true), str(c.arabic));
        EXPECT_EQ(roleLabel(QString::fromLatin1(c.role), false), str(c.english));
    }
}

TEST(HomeTexts, ShiftLatenessAndDateRows) {
    struct Late {
        qint64 minutes;
        bool arabic;
        const char* text;
    };
    // Zero and negative minutes both mean not late and give an empty text. Just the value 12
    // produces a line, with the number isolated in Arabic and bare in English.
    for (const Late& l :
         {Late{0, true, ""}, Late{-1, false, ""}, Late{0, false, ""},
          Late{12, true, "متأخر \u206612\u2069 دقيقة"}, Late{12, false, "12 min late"}}) {
        SCOPED_TRACE(l.minutes);
        EXPECT_EQ(ShiftLateness::textFor(l.minutes, l.arabic), str(l.text));
        ShiftLateness line(l.minutes, l.arabic);
        // The line hides itself when there is nothing to say: visible for 12 minutes, hidden for 0
        // and -1.
        EXPECT_EQ(line.isVisibleTo(nullptr), l.minutes > 0);
    }

    struct Dates {
        const char* name;
        Json extra;
        bool arabic;
        const char* line;
    };
    // Times turn into the 12-hour form, so 16:00 becomes 04:00 PM. If one time is null, the other
    // stands alone without a dash, and if both are null, the separator goes as well. The leading
    // U+200E or U+200F sets the direction of the whole line.
    const Dates dates[] = {
        {"both times", Json::object(), false, "\u200E2026-12-19 · 08:00 AM – 04:00 PM"},
        // In Arabic the date and the range are isolated, so neither turns the other around,
        // and the line's mark keeps it right to left.
        {"both times in Arabic", Json::object(), true,
         "\u200F\u20662026-12-19\u2069 · \u206808:00 ص – 04:00 م\u2069"},
        {"start only", {{"ends_at", nullptr}}, false, "\u200E2026-12-19 · 08:00 AM"},
        {"end only", {{"starts_at", nullptr}}, false, "\u200E2026-12-19 · 04:00 PM"},
        {"no times", {{"starts_at", nullptr}, {"ends_at", nullptr}}, false, "\u200E2026-12-19"},
    };
    for (const Dates& d : dates) {
        SCOPED_TRACE(d.name);
        // The application language and the flag are set together, so that both ways of telling the
        // language agree while the line is built.
        setAppLanguage(d.arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        EXPECT_EQ(ShiftCard::dateLine(shiftOf(shiftJson("Main", d.extra)), d.arabic), str(d.line));
    }

    setAppLanguage(QStringLiteral("en"));

    // The status is one the application has no text for, and the lateness is left out. The chip
    // then repeats the server's words, and lateness() is null instead of an empty line.
    ShiftCard card(shiftOf(shiftJson("Main", {{"status", "Under Review"}, {"clock_in", "08:03"}})),
                   false);
    EXPECT_EQ(card.statusChip()->text(), "Under Review") << "as the server sent it";
    ASSERT_NE(card.clockInLabel(), nullptr);
    EXPECT_EQ(card.clockInLabel()->text(), "Clock in: 08:03 AM");
    EXPECT_EQ(card.lateness(), nullptr);
    setAppLanguage(QStringLiteral("ar"));
    ShiftCard arabic(shiftOf(shiftJson("Main", {{"clock_in", "08:03"}, {"late_minutes", 12}})),
                     true);
    // The time and its day-half mark are kept together by an isolate whose direction follows its
    // own content, U+2068, closed by U+2069.
    EXPECT_EQ(arabic.clockInLabel()->text(), str("تسجيل الحضور: \u206808:03 ص\u2069"));
    ASSERT_NE(arabic.lateness(), nullptr);
    EXPECT_EQ(arabic.lateness()->text(), str("متأخر \u206612\u2069 دقيقة"));
    // Without a clock-in the label is not created at all, so callers must expect null from
    // clockInLabel().
    ShiftCard none(shiftOf(shiftJson("Main")), true);
    EXPECT_EQ(none.clockInLabel(), nullptr);
}

TEST_F(HomeTest, ProfileCardAndShiftInEachLanguage) {
    const Json extra = {{"today_shifts", Json::array({shiftJson("Main", {{"late_minutes", 12}})})}};
    struct Case {
        const char* language;
        const char* role;
        const char* welcome;
        const char* lateness;
    };
    // In Urdu just the welcome line is translated; role and lateness stay English. The name is
    // Latin text, so it is isolated in the two right-to-left languages and left bare in English.
    const Case cases[] = {
        {"ar", "المالك", "مرحبًا، \u2068Sara Ali\u2069", "متأخر \u206612\u2069 دقيقة"},
        {"en", "OWNER", "Welcome, Sara Ali", "12 min late"},
        {"ur", "OWNER", "خوش آمدید، \u2068Sara Ali\u2069", "12 min late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        // The session says cashier and the overview says "Owner". The chip and the crown below
        // follow the overview, and they accept the capital letter.
        HomeView view(args(overviewOf(extra, "Owner"), session(QStringLiteral("cashier"))));
        HomeProfileCard* card = view.profileCard();
        EXPECT_EQ(card->roleChip()->text(), str(c.role));
        EXPECT_EQ(card->welcomeLabel()->text(), str(c.welcome));
        EXPECT_EQ(card->storeName()->fullText(), "Mansour");
        EXPECT_EQ(card->fallbackIcon()->iconName(), "crown");
        auto* shift = view.findChild<ShiftCard*>();
        ASSERT_NE(shift, nullptr);
        ASSERT_NE(shift->lateness(), nullptr);
        EXPECT_EQ(shift->lateness()->text(), str(c.lateness));
    }
}

TEST_F(HomeTest, PortraitLoadsWithTheTokenForTheValidatedOrigin) {
    EmployeeOverview overview = overviewOf({}, "cashier");
    // A path without a host, as a server may send it. The card has to complete it with the
    // session's origin before anything can be loaded.
    overview.user.portrait_url = QStringLiteral("/media/p.png");
    HomeView view(args(overview, session()));
    HomeProfileCard* card = view.profileCard();
    EXPECT_EQ(card->avatarImage()->url(), service.origin().toString() + "/media/p.png");
    // The fallback icon is there even when a portrait address is known, and it depends on the
    // role: a person for the cashier, a crown for the owner in the test above.
    EXPECT_EQ(card->fallbackIcon()->iconName(), "person");
}

} // namespace
