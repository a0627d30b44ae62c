// Pictures of every screen a person reaches in the demo, through the real root against the
// demo service that `make demo` runs: the owner's workspace tabs with each of their inner
// tabs and the staff detail's tabs, the commissary officer's workspace, the platform
// administrator's account with release management and the kiosk station with its menu,
// product details and image view. Which looks and sizes, and where the pictures go:
// support/picture_set.h. Along the way each picture checks that the window was not made larger
// than asked: its page scrolls instead.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "auth/platform_dashboard.h"
#include "auth/platform_store_screen.h"
#include "auth/sign_in_screen.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_card.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_overlay.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "design_system/shimmer_skeleton.h"
#include "design_system/state_view.h"
#include "employee/employee_shell.h"
#include "employee/employee_tab_bar.h"
#include "employee/employee_views_stack.h"
#include "l10n/app_tr.h"
#include "staff/staff_card.h"
#include "staff/staff_detail_screen.h"
#include "station/station_setup_screen.h"
#include "support/accessible_names.h"
#include "support/app_harness.h"
#include "support/demo_process.h"
#include "support/demo_walk.h"
#include "support/picture_set.h"
#include "support/text_contrast.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

using namespace harness;

namespace {

// Loading shows a skeleton, a loading state or a running bar; a picture waits for the content.
bool stillLoading(const QWidget* root) {
    // allShown limits the search to what is on view, so a skeleton on a hidden tab does not hold
    // up the picture of the current one.
    if (!allShown<ShimmerSkeleton>(root).isEmpty())
        return true;
    // Only a bar whose value tests false counts as waiting. One that has a value is part of the
    // finished page and does not go away, so waiting for it would never end.
    for (const LinearProgress* bar : allShown<LinearProgress>(root))
        if (!bar->value())
            return true;
    for (const StateView* view : allShown<StateView>(root))
        if (view->state() == StateView::State::Loading)
            return true;
    // The same distinction for rings: one at rest shows a figure and belongs in the picture, one
    // that spins means work is under way.
    for (const ProgressRing* ring : allShown<ProgressRing>(root))
        if (ring->isSpinning())
            return true;
    return false;
}

// DemoWalk brings the connection to the demo service, the sign-in and the stores; the fixture adds
// the pictures. The order is start in SetUp, then makeRoot, signIn and the walk through the pages
// in the test, and finish in TearDown. The base is protected, so its helpers are for the tests
// only.
class ScreenTour : public ::testing::TestWithParam<pictures::Look>, protected demo_walk::DemoWalk {
protected:
    // Goes up only after a picture has been saved. The member has the same name as the namespace,
    // yet `pictures::` still means the namespace, because a name before `::` is looked up without
    // regard to variables.
    int pictures = 0;

    void SetUp() override {
        // This comes before start, so a look that is not drawn costs no start of the demo.
        if (!pictures::drawn(GetParam()))
            GTEST_SKIP() << "drawn only into the full picture set (KAVELORA_PICTURES)";
        // An empty text means that the demo is ready; anything else is the reason it is not, and
        // the test is then skipped with that reason instead of failing.
        if (const std::string why = start(GetParam().language, GetParam().mode); !why.empty())
            GTEST_SKIP() << why;
    }
    // Runs after a skipped SetUp as well, so finish has to cope with a walk that was not started.
    void TearDown() override { finish(); }

    // Hides the base method of the same name, which wants a size; it has to be named with its
    // class here, or the call would look for itself.
    std::unique_ptr<KaveloraApp> makeRoot() { return DemoWalk::makeRoot(pictures::kSizes[0]); }

    // Saves `window` at every size of the set.
    void shoot(QWidget* window, const QString& page) {
        for (const QSize size : pictures::sizes()) {
            SCOPED_TRACE(page.toStdString() + " " + std::to_string(size.width()));
            window->resize(size);
            // Twice: a page may start its load on the turn after it is shown.
            for (int round = 0; round < 2; ++round) {
                // Gives a load that the resize or the new page has posted the chance to begin.
                // Asking stillLoading at once could find no skeleton yet and take the picture too
                // early.
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                // An EXPECT and not an ASSERT: if the page never finishes, the picture is still
                // saved and shows what it was stuck on.
                EXPECT_TRUE(waitUntil([&] { return !stillLoading(window); })) << "still loading";
            }
            // The content has only just replaced the skeleton, so its own layout needs a few turns
            // before it can be drawn.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            // Qt does not let a window get smaller than the minimum its layout asks for. If 1000
            // were asked and a page needed 1100, the window would be 1100 wide and this would
            // fail. It is checked before the grab, as the picture would have the wrong size too.
            EXPECT_EQ(window->size(), size) << "the window grew to fit its page";
            const QImage image = window->grab().toImage();
            // The check gets the widgets together with the image just taken of them, so no events
            // may be handled between the grab and this call.
            const QStringList unreadable =
                contrast::unreadable(window, image, contrast::kGivenColours);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            const QStringList unnamed = accessible::unnamedControls(window);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
            const QString path = pictures::path(page, GetParam(), size);
            // A failed save leaves shoot at once, so the picture is not counted.
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            EXPECT_GT(QFileInfo(path).size(), 2000);
            ++pictures;
        }
        // The steps between two pictures click and tap in the window, so they find it at the first
        // size and not at the last one drawn.
        window->resize(pictures::kSizes[0]);
    }

    // Every inner tab bar of `page` (not the workspace's own), tab by tab.
    void shootInnerTabs(QWidget* window, QWidget* page, const QString& name) {
        // The bars are gathered before the first tab is switched, because switching changes what
        // is shown and with it what the search would find.
        QList<GlassTabBar*> bars;
        for (GlassTabBar* bar : allShown<GlassTabBar>(page))
            if (!qobject_cast<EmployeeTabBar*>(bar))
                bars << bar;
        for (GlassTabBar* bar : bars) {
            const QPointer<GlassTabBar> alive(bar);
            // Starts at 1 because the caller has already drawn the page with its first tab. A bar
            // with three tabs adds name-tab1 and name-tab2. A switch may rebuild the page and
            // delete the bar, so `alive` is tested before the count is read.
            for (int i = 1; alive && i < bar->count(); ++i) {
                // Sends the signal a click would send, so the page reacts in the same way without
                // a mouse position having to be worked out for each tab.
                Q_EMIT bar->tabClicked(i);
                deliverPostedEvents();
                shoot(window, name + QStringLiteral("-tab%1").arg(i));
            }
            if (alive) {
                // Puts the page back on its first tab, so the next bar is drawn from the state the
                // caller left.
                Q_EMIT bar->tabClicked(0);
                deliverPostedEvents();
            }
        }
    }

    // Each tab of the workspace with its inner tabs; the names say which tab.
    void shootWorkspace(KaveloraApp& root, EmployeeShell* shell, const QString& who) {
        // The index and not the label goes into the file name, so a tab has the same name in each
        // language. The second tab of the owner is owner-tab1, and the third inner tab on it is
        // owner-tab1-tab2.
        const QStringList labels = shell->tabLabels();
        for (int i = 0; i < labels.size(); ++i) {
            shell->selectTab(i);
            deliverPostedEvents();
            const QString name = who + QStringLiteral("-tab%1").arg(i);
            shoot(&root, name);
            // The search is limited to the shell's views, and shootInnerTabs also leaves out the
            // workspace bar.
            shootInnerTabs(&root, shell->views(), name);
        }
    }
};

} // namespace

TEST_P(ScreenTour, OwnerWorkspaceAndStaffDetail) {
    auto root = makeRoot();
    signIn(*root, demo_walk::kOwner);
    EmployeeShell* shell = workspace(*root);
    ASSERT_NE(shell, nullptr);
    shootWorkspace(*root, shell, QStringLiteral("owner"));

    // The staff detail of the first employee, tab by tab.
    const int staffTab = int(shell->tabLabels().indexOf(appTr("الموظفين", "Staff")));
    // The label is looked up in the current language, and indexOf gives -1 when there is no such
    // tab. The workspace pictures are saved by then; only the staff detail is left out.
    if (staffTab < 0)
        GTEST_SKIP() << shell->tabLabels().join(", ").toStdString();
    shell->selectTab(staffTab);
    StaffCard* card = nullptr;
    // The assignment inside the condition keeps the card found by the last try, so it can be
    // tapped after the wait.
    ASSERT_TRUE(waitUntil([&] { return (card = shown<StaffCard>(shell)) != nullptr; }));
    tap(card);
    StaffDetailScreen* detail = nullptr;
    // Both checks matter: a load that failed is over too, but has no detail to show.
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<StaffDetailScreen*>(root->navigator()->top());
        return detail && !detail->isLoading() && detail->detail().has_value();
    }));
    // Named tab0 so that it lines up with the names shootInnerTabs gives to the tabs after it,
    // which start at tab1.
    shoot(root.get(), QStringLiteral("staff-detail-tab0"));
    shootInnerTabs(root.get(), detail, QStringLiteral("staff-detail"));
    EXPECT_GT(pictures, 0);
}

TEST_P(ScreenTour, CommissaryOfficerWorkspace) {
    auto root = makeRoot();
    signIn(*root, demo_walk::kCommissary);
    EmployeeShell* shell = workspace(*root);
    ASSERT_NE(shell, nullptr);
    // The same walk as the owner's, with this account's own tabs; the prefix keeps the two sets of
    // files apart.
    shootWorkspace(*root, shell, QStringLiteral("commissary-officer"));
}

TEST_P(ScreenTour, PlatformAdministratorAndReleases) {
    auto root = makeRoot();
    signIn(*root, demo_walk::kAdmin);
    ASSERT_TRUE(waitUntil([&] { return shown<PlatformDashboard>(root.get()) != nullptr; }));
    shoot(root.get(), QStringLiteral("platform-dashboard"));
    // Searched with findChild and not by what is in view, so the tile is found even if it is
    // scrolled out of sight.
    tap(root->findChild<GlassListTile*>("PlatformManageStores"));
    auto* picker = qobject_cast<PlatformStoreScreen*>(root->navigator()->top());
    ASSERT_NE(picker, nullptr);
    // Content is one state among several, so a failed or empty list does not pass as loaded.
    ASSERT_TRUE(
        waitUntil([&] { return picker->stateView()->state() == StateView::State::Content; }));
    shoot(root.get(), QStringLiteral("platform-stores"));
    // Choosing a store is what gives the administrator a workspace; the account page is then
    // opened from its shell.
    tap(picker->findChild<GlassListTile*>("PlatformStore-1"));
    EmployeeShell* shell = workspace(*root);
    ASSERT_NE(shell, nullptr);
    shell->openAccount();
    deliverPostedEvents();
    shoot(root.get(), QStringLiteral("admin-account"));
    QWidget* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = shown<QWidget>(root.get(), QStringLiteral("ReleaseManagementEntry"));
        return entry != nullptr;
    }));
    // The entry is found by name only, so its type is open: a button is clicked through its own
    // method, any other widget gets a tap.
    if (auto* button = qobject_cast<QAbstractButton*>(entry))
        button->click();
    else
        tap(entry);
    QWidget* releases = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        releases = shown<QWidget>(root.get(), QStringLiteral("ReleaseManagementScreen"));
        return releases != nullptr;
    }));
    shoot(root.get(), QStringLiteral("release-management-tab0"));
    shootInnerTabs(root.get(), releases, QStringLiteral("release-management"));
}

TEST_P(ScreenTour, KioskStationAndMenu) {
    {
        // This root only signs in, so that the identity is saved. The block destroys it before the
        // second root starts on the same stores.
        auto first = makeRoot();
        signIn(*first, demo_walk::kKiosk);
        ASSERT_NE(workspace(*first), nullptr);
    }
    // A kiosk identity opens station setup from the next start on.
    auto root = makeRoot();
    // Until the identity has been checked, home may not yet be the page this identity leads to.
    ASSERT_TRUE(waitUntil([&] { return root->identityChecked(); }));
    auto* station = qobject_cast<StationSetupScreen*>(root->navigator()->home());
    ASSERT_NE(station, nullptr);
    // The register button is there only for a station that is not paired yet, so this test counts
    // on a demo that has not paired it before.
    ASSERT_TRUE(waitUntil([&] {
        return !station->isInitializing() && !station->isLoading() &&
               shown<QAbstractButton>(station, "StationRegister");
    }));
    shoot(root.get(), QStringLiteral("station-setup"));
    ASSERT_TRUE(clickShown(station, "StationRegister"));
    // Registering ends in a code on the screen; if it fails, the screen's own error text goes into
    // the test's message.
    ASSERT_TRUE(waitUntil([&] {
        return !station->isBusy() && shown<QLabel>(station, "StationPairCode");
    })) << station->error().toStdString();
    shoot(root.get(), QStringLiteral("station-pairing"));
    // The station learns of its pairing when asked again, and the display exists only after that.
    ASSERT_TRUE(clickShown(station, "StationRefreshStatus"));
    ASSERT_TRUE(waitUntil([&] { return station->stationDisplay() != nullptr; }))
        << station->error().toStdString();
    QWidget* display = station->stationDisplay();
    shoot(root.get(), QStringLiteral("station-display"));
    // The display offers the menu through one of two buttons. The `||` presses the second only if
    // the first could not be pressed, and the wait ends with the first press that works, so the
    // menu is not opened twice.
    ASSERT_TRUE(waitUntil([&] {
        return clickShown(display, "StationMenuButton") ||
               clickShown(display, "StationMenuIconButton");
    }));
    auto* menu = qobject_cast<KioskMenuScreen*>(root->navigator()->top());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !menu->isLoading() && menu->catalog().has_value(); }));
    shoot(root.get(), QStringLiteral("kiosk-menu"));
    // Has to come before first(), which must not be called on an empty list.
    ASSERT_FALSE(menu->catalog()->items.isEmpty());
    // The product with the most sizes, so the sheet shows its list.
    CatalogProduct product = menu->catalog()->items.first();
    // Strictly greater, so the earliest product wins a tie: with 2, 3 and 3 sizes it is the second
    // one.
    for (const CatalogProduct& p : menu->catalog()->items)
        if (p.variants.size() > product.variants.size())
            product = p;
    QPointer<KioskProductSheet> sheet = menu->openDetails(product);
    ASSERT_TRUE(sheet);
    shoot(root.get(), QStringLiteral("kiosk-product"));
    sheet->openImage();
    deliverPostedEvents();
    // The view may be null, and then the picture is left out without a failure.
    if (QPointer<KioskImageView> view = sheet->imageView()) {
        shoot(root.get(), QStringLiteral("kiosk-image"));
        // The image lies over the sheet, so it is closed first and the events are delivered before
        // the sheet itself is closed.
        view->closeOverlay();
        deliverPostedEvents();
    }
    sheet->closeOverlay();
}

// One test per look, named after it, as with the other picture tests; SetUp decides which of them
// run.
INSTANTIATE_TEST_SUITE_P(Looks, ScreenTour, ::testing::ValuesIn(pictures::kLooks),
                         [](const ::testing::TestParamInfo<pictures::Look>& info) {
                             return info.param.name();
                         });
