// The station setup page as it looks: the kit's top bar buttons, the reading direction, the
// texts after a language change, and pictures of both modes in Arabic and English written to
// $KAVELORA_TEST_OUTPUT/station for a person to look at.
#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_test_support.h"
#include "l10n/app_tr.h"
#include "station/station_key_storage.h"
#include "station/station_setup_screen.h"

#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

const char* kStatus = "/api/v1/attendance/station/status";

// A registered station that still waits for approval, with a pair code that has not expired. That
// keeps the kiosk on the setup page instead of going on to ask for a key. The extra brace level in
// "branches" makes it a list holding one object.
Json pendingStatus() {
    return Json{{"has_station", true},
                {"station",
                 {{"id", 31},
                  {"name", "كاشير الفرع الرئيسي"},
                  {"branch_name", "الفرع الرئيسي"},
                  {"is_approved", false},
                  {"pair_code", "K7Q2M9"},
                  {"pair_expired", false}}},
                {"branches", {{{"id", 1}, {"name", "الفرع الرئيسي"}}}}};
}

// GoogleTest builds a new fixture for each test, so the fake service and the stores start fresh.
// Language, theme and reduced motion are process-wide, so each test picks its own and TearDown
// puts them back. The order inside a test matters: use() first, then the service answers, then
// kiosk() or manager(), because a screen takes its direction and starts loading when it is built.
class StationSetupLook : public ::testing::Test {
protected:
    FakeService service;
    StorageOptions stores{std::make_shared<MemorySecureStorage>(), Preferences::open(QString())};

    void SetUp() override { KitMotion::setReducedMotion(true); }
    // GoogleTest runs this even after a failed ASSERT in the test body, so one failure does not
    // leak dark mode or English into the next test.
    void TearDown() override {
        KitMotion::setReducedMotion(std::nullopt);
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }

    // Sets the language and then the theme for that same language, so texts and reading direction
    // agree. Call it before building a screen, which copies the application's direction at that
    // moment.
    static void use(const char* language, ThemeMode mode = ThemeMode::Light) {
        setAppLanguage(QString::fromLatin1(language));
        kittest::applyTheme(mode, QString::fromLatin1(language));
    }

    // isKiosk is the field that separates the two pages under test; the token and user id only
    // have to be filled in.
    MobileSession session(bool kiosk) const {
        MobileSession s;
        s.token = QStringLiteral("t");
        s.userId = 21;
        s.isKiosk = kiosk;
        return s;
    }

    std::unique_ptr<StationSetupScreen> kiosk() {
        auto screen = std::make_unique<StationSetupScreen>(
            MobileAuthApi(service.origin()), session(true), stores, [] {}, [] {}, [] {});
        // The direction is copied by hand from the application, so it reflects the last use() call
        // before this point.
        screen->setLayoutDirection(QApplication::layoutDirection());
        screen->resize(900, 720);
        screen->show();
        // Loading goes through the fake service and finishes later. EXPECT is used because ASSERT
        // needs a function returning void; on a timeout the screen is still returned and the test
        // carries on.
        EXPECT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
        return screen;
    }

    std::unique_ptr<StationSetupScreen> manager() {
        auto screen = std::make_unique<StationSetupScreen>(MobileAuthApi(service.origin()),
                                                           session(false), stores);
        screen->setLayoutDirection(QApplication::layoutDirection());
        screen->resize(900, 720);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
        return screen;
    }

    static void save(QWidget* screen, const QString& name) {
        // Layout requests are queued as posted events, so without this a picture taken right after
        // setCreatingNew() could show the old arrangement.
        deliverPostedEvents();
        const QImage image = kittest::render(screen, screen->size());
        // A failed ASSERT leaves only save(), not the calling test, so the remaining pictures are
        // still attempted.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(kittest::outputDir(QStringLiteral("station")) + QLatin1Char('/') +
                               name + QStringLiteral(".png")));
    }

    static GlassTopBar* barOf(QWidget* screen) { return screen->findChild<GlassTopBar*>(); }
};

TEST_F(StationSetupLook, KioskTopBarHasTheKitIconButtonsAndNoBack) {
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        use("en", mode);
        service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
        auto screen = kiosk();
        GlassTopBar* bar = barOf(screen.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isBackVisible());
        QStringList icons;
        for (QWidget* action : bar->actions()) {
            // The cast gives null for any other kind of widget, and the ASSERT stops the test
            // before the button is used.
            auto* button = qobject_cast<GlassIconButton*>(action);
            ASSERT_NE(button, nullptr) << "a kit icon button, not a text button";
            EXPECT_FALSE(button->toolTip().isEmpty());
            icons << button->iconName();
        }
        // The appearance button shows the mode a press switches to.
        EXPECT_EQ(icons,
                  (QStringList{"language", mode == ThemeMode::Dark ? "light_mode" : "dark_mode",
                               "logout"}));
        // The theme changes while the screen is open, and the same bar must swap its icon without
        // being rebuilt. Starting from light, the second action goes from dark_mode to light_mode.
        if (mode == ThemeMode::Light) {
            use("en", ThemeMode::Dark);
            EXPECT_EQ(qobject_cast<GlassIconButton*>(bar->actions()[1])->iconName(),
                      QStringLiteral("light_mode"));
        }
    }
}

TEST_F(StationSetupLook, ManagerBarHasBackOnTheReadingSideAndNothingElse) {
    service.on("GET", "/api/v1/attendance/stations",
               FakeResponse::json(200, {{"stations", Json::array()}}));
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        use(language);
        auto screen = manager();
        GlassTopBar* bar = barOf(screen.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isBackVisible());
        EXPECT_TRUE(bar->actions().isEmpty());
        // Positions mean nothing until the pending layout has run, so it is flushed before they
        // are read.
        deliverPostedEvents();
        // Both left edges are mapped into the bar's coordinates, so they compare correctly however
        // deeply each widget is nested. x grows to the right in Arabic too.
        const int back = bar->backButton()->mapTo(bar, QPoint(0, 0)).x();
        const int title = bar->titleLabel()->mapTo(bar, QPoint(0, 0)).x();
        if (QString::fromLatin1(language) == QLatin1String("ar"))
            EXPECT_GT(back, title) << "right to left: back at the right";
        else
            EXPECT_LT(back, title);
    }
}

TEST_F(StationSetupLook, ALanguageChangeRetranslatesTheShownPage) {
    use("ar");
    service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
    auto screen = kiosk();
    GlassTopBar* bar = barOf(screen.get());
    EXPECT_EQ(bar->title(), QStringLiteral("إعداد محطة الحضور"));
    use("en");
    // The event is sent straight to the screen. sendEvent() returns after it is handled and does
    // not take ownership, so a stack object works and the texts can be checked at once.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen.get(), &change);
    EXPECT_EQ(bar->title(), QStringLiteral("Station setup"));
    // The language button names the language a press switches to, so the English page shows the
    // Arabic name.
    EXPECT_EQ(bar->actions()[0]->toolTip(), QStringLiteral("العربية"));
    auto* refresh = screen->findChild<QAbstractButton*>(QStringLiteral("StationRefreshStatus"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh Status"));
}

TEST_F(StationSetupLook, TheRegisterButtonShowsItsAmpersand) {
    use("en");
    service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
    auto screen = kiosk();
    // The status already has a station, so the registration form has to be asked for.
    screen->setCreatingNew(true);
    auto* create = screen->findChild<QAbstractButton*>(QStringLiteral("StationRegister"));
    ASSERT_NE(create, nullptr);
    // Read as a mnemonic, "&" would vanish and underline the next letter (Alt+R).
    EXPECT_TRUE(create->shortcut().isEmpty()) << create->shortcut().toString().toStdString();
    // Qt draws "&&" as a single ampersand. text() returns a copy, so undoing the escape here
    // leaves the button unchanged.
    EXPECT_EQ(create->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Create & Request Approval"));
}

TEST_F(StationSetupLook, PicturesOfBothModes) {
    StationKeyStorage(service.origin(), stores)
        .saveCachedStations(
            {Json{{"id", 7}, {"name", "كاشير الاستقبال"}, {"branch_name", "الفرع الرئيسي"}},
             Json{{"id", 8}, {"name", "بوابة الموظفين"}, {"branch_name", "فرع المنصور"}}});
    // The list request fails on purpose: the manager page then keeps the two cached stations saved
    // above, and its picture has chips to show.
    service.on("GET", "/api/v1/attendance/stations", FakeResponse::json(500, Json::object()));
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const QString suffix = QString::fromLatin1(language);
        use(language);
        {
            // The inner scope destroys this screen before the kiosk one is built.
            auto screen = manager();
            save(screen.get(), QStringLiteral("manager_") + suffix);
        }
        service.on("GET", kStatus, FakeResponse::json(200, pendingStatus()));
        {
            auto screen = kiosk();
            ASSERT_TRUE(screen->findChild<QLabel*>(QStringLiteral("StationPairCode")));
            save(screen.get(), QStringLiteral("kiosk_pending_") + suffix);
            screen->setCreatingNew(true);
            save(screen.get(), QStringLiteral("kiosk_register_") + suffix);
        }
    }
    // Three pictures in each of two languages plus this dark one make seven files.
    use("ar", ThemeMode::Dark);
    auto screen = kiosk();
    save(screen.get(), QStringLiteral("kiosk_pending_ar_dark"));
}

} // namespace
