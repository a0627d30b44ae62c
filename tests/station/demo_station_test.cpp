// The station routes of the demo service, through the station setup screen as a person
// would use it: a kiosk registers, shows its code, refreshes into the station display and
// opens the menu; a manager prepares one of the two approved stations.
#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "l10n/app_tr.h"
#include "station/station_key_storage.h"
#include "station/station_screen.h"
#include "station/station_setup_screen.h"

#include "support/demo_catalog_routes.h"
#include "support/demo_station_routes.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Each test gets its own service, storage and navigator. Members are destroyed in reverse order,
// so the navigator goes before the storage and the service that its screens were given.
class DemoStationTest : public ::testing::Test {
protected:
    FakeService service;
    // The same storage goes to the screens and to the checks, which is how a test reads back the
    // secret or key that a screen saved.
    StorageOptions stores{std::make_shared<MemorySecureStorage>(), Preferences::open(QString())};
    PageNavigator navigator;

    void SetUp() override {
        // Set before any screen is built. The language outlives the fixture, so TearDown sets it
        // again for the tests that follow.
        setAppLanguage(QStringLiteral("en"));
        installStationDemo(service);
        installCatalogDemo(service);
        // The session check of the demo accounts; the station display asks it for the rights.
        service.on("GET", "/api/v1/auth/session",
                   FakeResponse::json(200, {{"cafe_id", 1}, {"user", demoKioskUser()}}));
        // The window has to be shown, because isVisible() on a station display or menu button is
        // true only when its ancestors are visible too.
        navigator.resize(700, 900);
        navigator.show();
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Parsed from a service-shaped answer rather than filled in by hand, so the role and rights
    // come from the same demo user that the session route returns.
    MobileSession kioskSession() const {
        return MobileSession::fromJson(
            Json{{"token", "demo-kiosk-token"}, {"cafe_id", 1}, {"user", demoKioskUser()}},
            service.origin());
    }

    // Finds the first child of that name that is not hidden within root, passing over hidden ones
    // that share the name. isVisibleTo() does not need root itself to be on screen. A null result
    // means absent or hidden, which lets the wait below use it as a condition.
    template <typename T = QWidget> static T* shownChild(const QWidget* root, const char* name) {
        for (T* child : root->findChildren<T*>(QString::fromLatin1(name)))
            if (child->isVisibleTo(root))
                return child;
        return nullptr;
    }
};

TEST_F(DemoStationTest, KioskRegistersShowsItsCodeAndRefreshesIntoTheDisplayWithTheMenu) {
    const MobileSession session = kioskSession();
    // The rest of the test depends on both rights: without them a failure would only surface
    // later, as a wait that times out.
    ASSERT_TRUE(session.isKiosk);
    ASSERT_TRUE(session.canViewMenu) << "the demo kiosk may view the menu";
    auto* screen = new StationSetupScreen(
        MobileAuthApi(service.origin()), session, stores, [] {}, [] {}, [] {});
    navigator.setHome(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));

    // No station yet: the two branches, the first chosen and named.
    auto* branches = shownChild<QComboBox>(screen, "StationBranchField");
    ASSERT_NE(branches, nullptr);
    EXPECT_EQ(branches->count(), 2);
    EXPECT_EQ(screen->stationName(), QStringLiteral("كاشير الفرع الرئيسي"));

    auto* create = shownChild<QAbstractButton>(screen, "StationRegister");
    ASSERT_NE(create, nullptr);
    create->click();
    // Being idle alone would not prove that a code arrived, so the wait also asks for the label.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->isBusy() && shownChild<QLabel>(screen, "StationPairCode") != nullptr;
    }));
    EXPECT_TRUE(screen->error().isEmpty()) << screen->error().toStdString();
    // Spaces in the shown code are not part of it: a label such as "123 456" has seven characters
    // and counts as six.
    EXPECT_EQ(shownChild<QLabel>(screen, "StationPairCode")->text().remove(QLatin1Char(' ')).size(),
              6);
    // Registering has already saved the kiosk's secret under its user id, but the station display
    // appears only after the refresh below.
    EXPECT_TRUE(loadKioskSecret(stores, session.userId).has_value());
    EXPECT_FALSE(screen->stationDisplay());

    auto* refresh = shownChild<QAbstractButton>(screen, "StationRefreshStatus");
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    ASSERT_TRUE(waitUntil([&] { return screen->stationDisplay() != nullptr; }));
    auto* display = qobject_cast<StationScreen*>(screen->stationDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->isVisible());
    ASSERT_TRUE(screen->signer());
    // The key kept in storage and the signer in use must name the same station, otherwise a
    // restart would load a different one.
    EXPECT_EQ(StationKeyStorage(service.origin(), stores).loadActive()->stationId(),
              screen->signer()->stationId());

    // The display offers the menu through either a labelled button or an icon button, so the wait
    // takes whichever is visible. The cast gives both arms of the conditional one type.
    QAbstractButton* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = display->menuButton()->isVisible()
                   ? static_cast<QAbstractButton*>(display->menuButton())
                   : (display->menuIconButton()->isVisible() ? display->menuIconButton() : nullptr);
        return menu != nullptr;
    }));
    menu->click();
    // Read with no wait in between, so the click itself must have put the menu on top; only its
    // catalog loads later.
    auto* kioskMenu = qobject_cast<KioskMenuScreen*>(navigator.top());
    ASSERT_NE(kioskMenu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !kioskMenu->isLoading(); }));
    ASSERT_TRUE(kioskMenu->catalog().has_value());
    EXPECT_FALSE(kioskMenu->filteredProducts().isEmpty());
}

TEST_F(DemoStationTest, ManagerPreparesOneOfTheTwoApprovedStations) {
    MobileSession session;
    session.token = QStringLiteral("demo-manager-token");
    session.userId = 12;
    session.role = QStringLiteral("manager");
    auto* screen = new StationSetupScreen(MobileAuthApi(service.origin()), session, stores);
    // A plain home page lies underneath, so the setup screen is a pushed page here and not the
    // first one as in the kiosk test.
    navigator.setHome(new QLabel(QStringLiteral("home")));
    navigator.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
    ASSERT_EQ(screen->stations().size(), 2);
    // Station 7 is chosen before any tap. The test therefore taps 8, so that neither the number
    // nor the saved key can pass by default.
    EXPECT_EQ(screen->stationNumber(), QStringLiteral("7"));

    auto* chip = shownChild<QAbstractButton>(screen, "StationChip8");
    ASSERT_NE(chip, nullptr);
    chip->click();
    // Runs the events queued by the tap before the number is read.
    deliverPostedEvents();
    EXPECT_EQ(screen->stationNumber(), QStringLiteral("8"));
    auto* prepare = shownChild<QAbstractButton>(screen, "StationPrepare");
    ASSERT_NE(prepare, nullptr);
    prepare->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && screen->isSaved(); }));
    // The active key belongs to the tapped station, so the choice reached the request and the
    // storage, not just the field.
    EXPECT_EQ(StationKeyStorage(service.origin(), stores).loadActive()->stationId(), 8);
    EXPECT_TRUE(shownChild(screen, "StationPreview"));
}

// Calls the API without a screen. Two requests for station 7 must differ in both secret and key
// id, so a repeated request issues a new key instead of returning the earlier one.
TEST_F(DemoStationTest, AFreshKeyPerRequestAndNoneForAnUnknownStation) {
    const MobileAuthApi api(service.origin());
    MobileSession session;
    session.token = QStringLiteral("demo-manager-token");
    const Json first = runTask(api.provisionStationKey(7, session));
    const Json second = runTask(api.provisionStationKey(7, session));
    EXPECT_EQ(first.at("station_id"), 7);
    EXPECT_NO_THROW(StationKeyStorage::decode(first));
    EXPECT_NE(first.at("secret"), second.at("secret"));
    EXPECT_NE(first.at("key_id"), second.at("key_id"));
    // Written as a try block because the status code matters as well as the type. ADD_FAILURE
    // reports a call that returns normally.
    try {
        runTask(api.provisionStationKey(9, session));
        ADD_FAILURE() << "a key for an unknown station";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 404);
    }
}

} // namespace
