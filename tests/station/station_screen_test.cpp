// The station screen offscreen on a test clock and stepped timers: the frame step, new proofs
// at the first tick of their window, the clock texts, layout and top bar by width and
// callbacks, and the menu rights refreshed against the loopback fake.
#include "app/page_navigator.h"
#include "attendance/optical_frames.h"
#include "attendance/standard_station_code.h"
#include "catalog/catalog_local_store.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "design_system/local_image_cache.h"
#include "l10n/app_tr.h"
#include "platform/preferences.h"
#include "station/station_clock_card.h"
#include "station/station_code_display.h"
#include "station/station_guide_card.h"
#include "station/station_header_card.h"
#include "station/station_screen.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Sixty-four hex digits, 32 bytes once decoded. It must contain letters: the leak test searches
// for this text, for its upper-case form and for the base64 of the decoded bytes, and with digits
// alone the first two searches would be the same.
const QString kSecret =
    QStringLiteral("c0ffee00c0ffee01c0ffee02c0ffee03c0ffee04c0ffee05c0ffee06c0ffee07");
const char* kSessionPath = "/api/v1/auth/session";
const char* kDownload = "/api/v1/catalog/download";

// Builds the instant in UTC, so the moments the tests sign and compare do not move with the time
// zone of the machine that runs them.
QDateTime at(int year, int month, int day, int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), QTimeZone::utc());
}

// A global because a Qt message handler is a plain function pointer and cannot carry captures. It
// keeps its lines between tests, so each test that installs captureLog clears it first.
QStringList logLines;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    // The offscreen platform's own notice is no line of ours.
    if (!text.contains(QLatin1String("propagateSizeHints")))
        logLines << text;
}

// The cafe id equals the one in session(), which is also the id the saved catalog is read back by.
// The single item points at an image path on the fake itself, so warming this menu takes one
// download and one image request.
Json menuJson() {
    return Json::parse(R"({"cafe_id":1,"version":3,"synced_at":"2026-12-01T08:00:00Z",
      "cafe_name":"Station cafe",
      "categories":[{"id":1,"name":"قهوة","slug":"coffee"}],
      "items":[{"id":10,"category_id":1,"name":"latte","price":3500,"image_url":"/media/latte.png"}]})");
}

// Encodes a small image in memory instead of sending filler bytes, so the body is a real PNG that
// an image reader can decode.
FakeResponse pngAnswer() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return FakeResponse::text(200, bytes.toStdString(), "image/png");
}

// Builds the service's answer to the permission refresh. A right is written only when its argument
// is true; otherwise the harness's session is left as it is. The token is the one session() holds,
// so the refresh does not look like a change of login.
Json sessionAnswer(bool view, bool manage) {
    Json answer = harness::sessionJson("Kiosk", "staff", 1, false, true, "kiosk-token");
    if (view)
        answer["user"]["can_view_menu"] = true;
    if (manage)
        answer["user"]["can_manage_menu"] = true;
    return answer;
}

// Gives each test its own fake service, image directory, preferences and page stack. Time is the
// clock member: a test assigns it and then calls tickClock(), because the assignment alone tells
// the screen nothing.
class StationScreenTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    FakeService service;
    PageNavigator navigator;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    Settings savedSettings;
    QDateTime clock = at(2025, 3, 7, 12, 0, 0);
    // The navigator is handed the screen in open(), so the fixture only watches it. A QPointer
    // turns null if the widget is deleted, and a test that opens several screens in a row finds
    // the latest one here.
    QPointer<StationScreen> screen;
    // The tests sign the same clock with this signer to work out the proof they expect. Its 41 and
    // 6 come back in the header card as "Attendance station 41" and "Branch #6", so changing them
    // here means changing those texts too.
    const OpticalProofSigner signer{41, 6, 2, kSecret};

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // A fresh directory for each test means that no image is cached at the start. The prewarm
        // test relies on it: with the picture already on disk, its count of one image request
        // could not be expected.
        LocalImageCache::configure({root.filePath("images"), {}});
        // Copied before the harness call below, so that TearDown puts back the settings as they
        // stood before this fixture touched anything.
        savedSettings = appSettings();
        harness::useServiceOrigin(service.origin());
        navigator.resize(1000, 800);
        navigator.show();
    }
    void TearDown() override {
        // Arabic is the language the tests start from. Several of them, such as the layout and top
        // bar tests, compare Arabic texts without setting a language, so a test that switches to
        // English or Urdu must not leave it behind.
        setAppLanguage(QStringLiteral("ar"));
        setAppSettings(savedSettings);
        LocalImageCache::configure({});
    }

    // A kiosk login for cafe 1 at the fake's origin. The two rights are the ones the screen starts
    // with; a refresh may later replace them with those in sessionAnswer().
    MobileSession session(bool view = false, bool manage = false) const {
        MobileSession s;
        s.token = QStringLiteral("kiosk-token");
        s.cafeId = 1;
        s.userId = 42;
        s.isKiosk = true;
        s.canViewMenu = view;
        s.canManageMenu = manage;
        s.origin = service.origin();
        return s;
    }

    // Tells open() which callbacks to pass. A false member becomes an empty std::function, which
    // is how the screen learns that the action is not offered, and a true one becomes a function
    // that does nothing.
    struct Callbacks {
        bool signOut = false, language = false, appearance = false;
    };
    // Builds a screen on the test clock and makes it the navigator's home page. With withApi false
    // the screen gets no service client, so its rights stay as given; with true it asks the fake
    // for them by itself. The window is resized first, so the screen is laid out at the wanted
    // width from the start.
    void open(std::optional<MobileSession> s, bool withApi,
              Callbacks callbacks = Callbacks{false, false, false},
              QSize window = QSize(1000, 800)) {
        navigator.resize(window);
        StationScreenOptions options;
        // Captures the fixture and not a copy of the time, so a later assignment to clock is what
        // the screen reads at its next tick.
        options.now = [this] { return clock; };
        // Without running timers, frames and ticks happen only when a test calls stepFrame() or
        // tickClock(). A slow machine therefore cannot add a step between two expectations.
        options.startTimers = false;
        std::optional<MobileAuthApi> api;
        if (withApi)
            api = MobileAuthApi(service.origin());
        screen = new StationScreen(
            signer, std::move(s), std::move(api), preferences,
            callbacks.signOut ? std::function<void()>([] {}) : std::function<void()>(),
            callbacks.language ? std::function<void()>([] {}) : std::function<void()>(),
            callbacks.appearance ? std::function<void()>([] {}) : std::function<void()>(), options);
        navigator.setHome(screen);
        // Lets the pending show, resize and layout events run, so that visibility and geometry can
        // be read right after open().
        QApplication::processEvents();
    }
    // The menu button has two forms, a filled one and an icon, and the width decides which is
    // visible. Tests that care about the right and not about the layout ask for either.
    bool menuShown() const {
        return screen->menuButton()->isVisible() || screen->menuIconButton()->isVisible();
    }
};

} // namespace

TEST_F(StationScreenTest, FramesStepEveryQuarterSecondAndANewProofComesAtTheFirstTickOfItsWindow) {
    clock = at(2025, 3, 7, 12, 0, 13, 400);
    open(std::nullopt, false);
    const OpticalProofEnvelope first = signer.sign(clock);
    EXPECT_EQ(screen->currentWindow(), first.windowId());
    EXPECT_EQ(screen->frames(), encodeOpticalFrames(first));
    EXPECT_EQ(screen->standardProof(), encodeStandardStationCode(first));
    EXPECT_EQ(screen->frameIndex(), 0);
    // Eight steps over seven frames: the index runs 1 to 6, wraps to 0 and ends at 1. That last
    // value is what the check after the new proof expects to find again.
    for (int step = 1; step <= 8; ++step) {
        screen->stepFrame();
        EXPECT_EQ(screen->frameIndex(), step % 7);
        EXPECT_EQ(screen->codeDisplay()->ringToken(), screen->frames()[step % 7]);
    }
    // Still in the window: nothing new.
    clock = at(2025, 3, 7, 12, 0, 14, 999);
    screen->tickClock();
    EXPECT_EQ(screen->frames(), encodeOpticalFrames(first));
    // The first tick in the next window brings its proof, frames and text together.
    clock = at(2025, 3, 7, 12, 0, 15, 300);
    // The tick comes 300 ms after the window began, since a one-second timer need not hit the
    // boundary. The screen has to compare window numbers and cannot wait for an exact second.
    screen->tickClock();
    const OpticalProofEnvelope second = signer.sign(clock);
    EXPECT_NE(second.signature(), first.signature());
    EXPECT_EQ(screen->currentWindow(), first.windowId() + 1);
    EXPECT_EQ(screen->frames(), encodeOpticalFrames(second));
    EXPECT_EQ(screen->standardProof(), encodeStandardStationCode(second));
    EXPECT_EQ(screen->codeDisplay()->proofText(), screen->standardProof());
    // The frame index goes on where it was.
    EXPECT_EQ(screen->frameIndex(), 1);
    EXPECT_EQ(screen->codeDisplay()->ringToken(), encodeOpticalFrames(second)[1]);
    EXPECT_EQ(screen->now(), clock);
}

TEST_F(StationScreenTest, TimersRunAtTheirPeriodsAndStopWhenTheScreenCloses) {
    // startTimers is left at its default here, unlike in open(), and the default is to run. No
    // events are processed between building and closing the screen, so the test looks at the
    // timers without waiting for them to fire.
    StationScreenOptions options;
    options.now = [this] { return clock; };
    auto* running =
        new StationScreen(signer, std::nullopt, std::nullopt, preferences, {}, {}, {}, options);
    screen = running;
    navigator.setHome(running);
    EXPECT_TRUE(running->frameTimer()->isActive());
    EXPECT_TRUE(running->clockTimer()->isActive());
    EXPECT_EQ(running->frameTimer()->interval(), 250);
    EXPECT_EQ(running->clockTimer()->interval(), 1000);
    // Closing has to stop both timers, or a screen that is no longer shown would go on signing
    // proofs and drawing frames.
    running->close();
    EXPECT_FALSE(running->frameTimer()->isActive());
    EXPECT_FALSE(running->clockTimer()->isActive());
}

TEST(StationScreenTexts, TimesAndDatesInEachLanguage) {
    struct Case {
        const char* language;
        QTime time;
        QString text;
    };
    // A twelve-hour clock: hour 0 and hour 12 are both written 12, and 13 becomes 1. The hour has
    // no leading zero while minutes and seconds keep two digits, so 15:07:09 reads 3:07:09.
    const Case times[] = {
        {"en", QTime(0, 0, 0), QStringLiteral("12:00:00 AM")},
        {"en", QTime(12, 30, 5), QStringLiteral("12:30:05 PM")},
        {"en", QTime(13, 5, 0), QStringLiteral("1:05:00 PM")},
        {"en", QTime(11, 59, 59), QStringLiteral("11:59:59 AM")},
        {"en", QTime(15, 7, 9), QStringLiteral("3:07:09 PM")},
        {"ar", QTime(0, 0, 0), QStringLiteral("12:00:00 ص")},
        {"ar", QTime(13, 5, 0), QStringLiteral("1:05:00 م")},
        {"ur", QTime(13, 5, 0), QStringLiteral("1:05:00 شام")},
    };
    for (const Case& c : times) {
        setAppLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(StationScreen::formatTime(c.time), c.text) << c.language;
    }
    // The escapes in the expected dates are invisible characters: 200F is a right-to-left mark,
    // 2066 opens a left-to-right isolate and 2069 closes it. Drop one and the strings still look
    // alike but no longer compare equal.
    setAppLanguage(QStringLiteral("ar"));
    // The day and the year in left-to-right isolates inside the Arabic line.
    EXPECT_EQ(StationScreen::formatDate(QDate(2025, 3, 7)),
              QStringLiteral("\u200Fالجمعة · \u20667\u2069 مارس \u20662025\u2069"));
    EXPECT_EQ(StationScreen::formatDate(QDate(2025, 12, 29)),
              QStringLiteral("\u200Fالاثنين · \u206629\u2069 ديسمبر \u20662025\u2069"));
    // Outside Arabic the date is day, month, year in plain digits without leading zeros. 7 March
    // is 7/3/2025, and 30 November shows that the day comes first.
    setAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(StationScreen::formatDate(QDate(2025, 3, 7)), QStringLiteral("7/3/2025"));
    EXPECT_EQ(StationScreen::formatDate(QDate(2025, 11, 30)), QStringLiteral("30/11/2025"));
    setAppLanguage(QStringLiteral("ur"));
    EXPECT_EQ(StationScreen::formatDate(QDate(2025, 3, 7)), QStringLiteral("7/3/2025"));
    setAppLanguage(QStringLiteral("ar"));

    struct Left {
        QDateTime at;
        int seconds;
    };
    // The result is 15 minus the whole seconds already spent in the window, with milliseconds
    // ignored: 10.5 s gives 15 - 10 = 5 and 14.999 s gives 1. At 15 s a new window starts, so the
    // count jumps from 1 to 15 and never shows 0.
    const Left lefts[] = {
        {at(2025, 3, 7, 12, 0, 0), 15},      {at(2025, 3, 7, 12, 0, 0, 999), 15},
        {at(2025, 3, 7, 12, 0, 10, 500), 5}, {at(2025, 3, 7, 12, 0, 14, 999), 1},
        {at(2025, 3, 7, 12, 0, 15), 15},
    };
    for (const Left& l : lefts)
        EXPECT_EQ(StationScreen::secondsLeft(l.at), l.seconds) << l.at.toString().toStdString();
}

// 13:05:00 is the start of a window, so the bar is empty and 15 seconds remain. Ten seconds later
// 10/15 of the window is gone: the bar stands at two thirds and 5 seconds remain. The time is
// compared by its ending, so text placed before it does not matter.
TEST_F(StationScreenTest, ClockCardCountsDownAndFillsDuringTheWindow) {
    setAppLanguage(QStringLiteral("en"));
    clock = at(2025, 3, 7, 13, 5, 0);
    open(std::nullopt, false);
    StationClockCard* card = screen->clockCard();
    EXPECT_EQ(card->countdownLabel()->text(), QStringLiteral("Refreshes in 15s"));
    EXPECT_DOUBLE_EQ(*card->progressBar()->value(), 0.0);
    EXPECT_TRUE(card->timeText().endsWith(QStringLiteral("1:05:00 PM")));
    EXPECT_EQ(card->dateLabel()->text(), QStringLiteral("7/3/2025"));
    clock = at(2025, 3, 7, 13, 5, 10);
    screen->tickClock();
    EXPECT_EQ(card->countdownLabel()->text(), QStringLiteral("Refreshes in 5s"));
    EXPECT_NEAR(*card->progressBar()->value(), 2.0 / 3.0, 1e-9);
    EXPECT_TRUE(card->timeText().endsWith(QStringLiteral("1:05:10 PM")));
}

TEST_F(StationScreenTest, LayoutFollowsTheWidth) {
    struct Case {
        QSize window;
        bool wide;
        qreal size;
        bool filledMenu;
    };
    // A size of 0 means that the exact value is not checked, only its range. The other wide cases
    // reach the limits: 0.76 × 600 is 456, below 520 even before the top bar takes its share, and
    // at 1100 high the body exceeds the 816 or so that gives 620. Narrow windows use 340 whatever
    // their height.
    const Case cases[] = {
        {QSize(1200, 800), true, 0, true}, // 0.76 × the body's height, within 520 … 620
        {QSize(1200, 1100), true, 620, true}, {QSize(1000, 600), true, 520, true},
        {QSize(800, 800), false, 340, true},  {QSize(599, 800), false, 340, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        // The session may view the menu and has no service client, so no refresh can change the
        // rights, and which menu button shows depends on the width alone.
        open(session(true), false, {}, c.window);
        // A resize reaches the screen through events, so the width is waited for before the
        // geometry is read.
        ASSERT_TRUE(waitUntil([&] { return screen->width() == c.window.width(); }));
        EXPECT_EQ(screen->isWide(), c.wide);
        if (c.size > 0)
            EXPECT_EQ(screen->codeSize(), c.size);
        else
            EXPECT_TRUE(screen->codeSize() >= 520 && screen->codeSize() <= 620);
        EXPECT_EQ(screen->codeDisplay()->codeSize(), screen->codeSize());
        EXPECT_EQ(screen->clockCard()->isLarge(), c.wide);
        EXPECT_EQ(screen->menuButton()->isVisible(), c.filledMenu);
        EXPECT_EQ(screen->menuIconButton()->isVisible(), !c.filledMenu);
        // The large button that opens the menu belongs to the single column. The wide layout
        // relies on the one in the top bar.
        EXPECT_EQ(screen->openMenuButton()->isVisible(), !c.wide);
        const QRect display = screen->codeDisplay()->geometry();
        const QRect header = screen->headerCard()->geometry();
        // Leading means right in Arabic and left in a left-to-right language, so the comparison
        // follows the screen's own direction.
        if (c.wide) {
            // One row: the code on the leading side, the cards on the trailing one.
            if (screen->isRightToLeft())
                EXPECT_GT(display.center().x(), header.center().x());
            else
                EXPECT_LT(display.center().x(), header.center().x());
            // The limit matters for the 1200 wide windows, where a body that filled the width
            // would go past 1180.
            EXPECT_LE(screen->findChild<QWidget*>(QStringLiteral("StationScreenBody"))->width(),
                      1180);
        } else {
            // One column: header, clock, code, guide, menu.
            EXPECT_LT(header.bottom(), screen->clockCard()->geometry().top());
            EXPECT_LT(screen->clockCard()->geometry().bottom(), display.top());
            EXPECT_LT(display.bottom(), screen->guideCard()->geometry().top());
            EXPECT_LE(screen->headerCard()->width(), 420);
            EXPECT_EQ(screen->openMenuButton()->text(), QStringLiteral("فتح المنيو"));
        }
    }
}

TEST_F(StationScreenTest, TopBarCarriesAButtonPerCallback) {
    // None, each one alone, then all three: a button tied to the wrong callback shows up in the
    // single cases, and buttons that push each other out show up in the last.
    for (const Callbacks callbacks : {Callbacks{false, false, false}, Callbacks{true, false, false},
                                      Callbacks{false, true, false}, Callbacks{false, false, true},
                                      Callbacks{true, true, true}}) {
        open(session(), false, callbacks);
        EXPECT_EQ(screen->signOutButton() != nullptr, callbacks.signOut);
        EXPECT_EQ(screen->languageButton() != nullptr, callbacks.language);
        EXPECT_EQ(screen->appearanceButton() != nullptr, callbacks.appearance);
        // Sign out and back exclude each other: a station that can sign out is not a page to go
        // back from.
        EXPECT_EQ(screen->topBar()->isBackVisible(), !callbacks.signOut);
        EXPECT_EQ(screen->topBar()->title(), QStringLiteral("شاشة محطة الحضور"));
        // The tooltip names the language a click leads to, so an Arabic screen says English.
        if (callbacks.language)
            EXPECT_EQ(screen->languageButton()->toolTip(), QStringLiteral("English"));
        if (callbacks.signOut)
            EXPECT_EQ(screen->signOutButton()->toolTip(), QStringLiteral("تسجيل الخروج"));
        EXPECT_FALSE(menuShown());
    }
}

TEST_F(StationScreenTest, AManagersPreviewHasABackButtonNoMenuAndMakesNoRequest) {
    open(std::nullopt, false);
    EXPECT_TRUE(screen->topBar()->isBackVisible());
    EXPECT_FALSE(menuShown());
    EXPECT_FALSE(screen->openMenuButton()->isVisible());
    // Calls the slot directly, since a hidden button cannot be clicked. Without a session it must
    // do nothing, so the depth stays at 1, the station screen itself.
    screen->openMenu();
    EXPECT_EQ(navigator.depth(), 1);
    // Several rounds of events, so that a request started from a queued call would have been made
    // before the list is checked.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(StationScreenTest, InUrduTheTopBarFollowsUrduWhileTheCardsStayEnglish) {
    setAppLanguage(QStringLiteral("ur"));
    // At 700 wide the screen is a single column but still shows the filled menu button, so both
    // menu texts can be read from one screen.
    open(session(true), false, {true, true, false}, QSize(700, 800));
    EXPECT_EQ(screen->topBar()->title(), QStringLiteral("حاضری اسٹیشن کی اسکرین"));
    EXPECT_EQ(screen->menuButton()->text(), QStringLiteral("مینو"));
    EXPECT_EQ(screen->openMenuButton()->text(), QStringLiteral("مینو کھولیں"));
    EXPECT_EQ(screen->signOutButton()->toolTip(), QStringLiteral("لاگ آؤٹ"));
    EXPECT_EQ(screen->headerCard()->titleLabel()->text(), QStringLiteral("Attendance station 41"));
    EXPECT_EQ(screen->headerCard()->branchLabel()->text(),
              QStringLiteral("Authorized Branch #6 · Offline Engine"));
    EXPECT_TRUE(screen->headerCard()->badgeLabel()->text().endsWith(QStringLiteral("ONLINE")));
    EXPECT_EQ(screen->guideCard()->lineLabel()->text(),
              QStringLiteral("Point phone camera at optical target"));
    EXPECT_EQ(screen->clockCard()->countdownLabel()->text(), QStringLiteral("Refreshes in 15s"));
    EXPECT_TRUE(
        screen->clockCard()->refreshLabel()->text().endsWith(QStringLiteral("Live token refresh")));

    // And in Arabic the cards speak Arabic.
    setAppLanguage(QStringLiteral("ar"));
    // The screen rewrites its texts when it receives this event. It is sent, not posted, so the
    // labels have changed by the time the call returns.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(screen, &change);
    EXPECT_EQ(screen->headerCard()->titleLabel()->text(),
              QStringLiteral("محطة الحضور رقم \u206641\u2069"));
    EXPECT_EQ(screen->headerCard()->branchLabel()->text(),
              QStringLiteral("الفرع المعتمد \u2066#6\u2069 · نظام تشفير محلي"));
    EXPECT_EQ(screen->clockCard()->countdownLabel()->text(),
              QStringLiteral("يتجدد خلال \u206615\u2069 ث"));
    EXPECT_EQ(screen->guideCard()->detailLabel()->text(),
              QStringLiteral("تسجيل فوري مشفّر دون الحاجة للإنترنت"));
}

TEST_F(StationScreenTest, GainingTheMenuRightShowsTheButtonAndPrewarmsTheCatalog) {
    service.on("GET", kSessionPath, FakeResponse::json(200, sessionAnswer(true, true)));
    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    service.on("GET", "/media/latte.png", pngAnswer());
    int prewarms = 0;
    // Starts without either right while the service grants both, so whatever appears later can
    // only come from the refresh.
    open(session(false, false), true);
    QObject::connect(screen, &StationScreen::menuPrewarmEnded, [&] { ++prewarms; });
    EXPECT_FALSE(menuShown());
    // The end of the prewarm is the last step of the chain: session answer, menu download, image.
    // Waiting for it means the rights and the requests can be checked without further waits.
    ASSERT_TRUE(waitUntil([&] { return prewarms == 1; }, 30s));
    EXPECT_TRUE(screen->canViewMenu());
    EXPECT_TRUE(screen->canManageMenu());
    EXPECT_TRUE(menuShown());
    const auto sessionCalls = service.requestsTo("GET", kSessionPath);
    ASSERT_EQ(sessionCalls.size(), 1u);
    EXPECT_EQ(sessionCalls[0].header("authorization"), "Bearer kiosk-token");
    ASSERT_EQ(service.requestsTo("GET", kDownload).size(), 1u);
    EXPECT_EQ(service.requestsTo("GET", "/media/latte.png").size(), 1u);
    // A separate store over the same preferences reads the menu back, which shows that the prewarm
    // saved it under cafe 1 and did not just hold it in memory.
    const auto saved = runTask(SharedPrefsCatalogStore(preferences).loadCatalog(1));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->cafeName, QStringLiteral("Station cafe"));
}

TEST_F(StationScreenTest, LosingTheMenuRightHidesTheButton) {
    service.on("GET", kSessionPath, FakeResponse::json(200, sessionAnswer(false, false)));
    int refreshes = 0;
    // The opposite start: both rights are held and the service answers without them. The wait is
    // for the end of the refresh, because without the view right there is no prewarm, as the empty
    // download list confirms.
    open(session(true, true), true);
    QObject::connect(screen, &StationScreen::permissionsRefreshEnded, [&] { ++refreshes; });
    EXPECT_TRUE(menuShown());
    ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }, 30s));
    EXPECT_FALSE(screen->canViewMenu());
    EXPECT_FALSE(screen->canManageMenu());
    EXPECT_FALSE(menuShown());
    EXPECT_FALSE(screen->openMenuButton()->isVisible());
    EXPECT_TRUE(service.requestsTo("GET", kDownload).empty());
}

TEST_F(StationScreenTest, AFailingRefreshChangesNothingAndLogsNothing) {
    // A server error and a refused token are treated alike: the screen keeps the rights it was
    // opened with, so a station is not stripped of its menu by one bad answer.
    for (const int status : {500, 401}) {
        SCOPED_TRACE(status);
        service.on("GET", kSessionPath, FakeResponse::json(status, Json{{"message", "down"}}));
        int refreshes = 0;
        logLines.clear();
        // Installed before the screen opens, so messages from its start are caught too. The
        // previous handler goes back before the ASSERT on ended, since a failing ASSERT returns at
        // once and would leave captureLog in place for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        open(session(true, false), true, {}, QSize(700, 800));
        QObject::connect(screen, &StationScreen::permissionsRefreshEnded, [&] { ++refreshes; });
        const bool ended = waitUntil([&] { return refreshes == 1; }, 30s);
        qInstallMessageHandler(previous);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(screen->canViewMenu());
        EXPECT_FALSE(screen->canManageMenu());
        EXPECT_TRUE(menuShown());
        EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(StationScreenTest, TheMenuButtonOpensTheKioskMenuWithTheCurrentManageRight) {
    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    // The manage right must travel from the session into the menu page, which has a manage button
    // only with it. Both values are tried because a fixed one would pass half of the test.
    for (const bool manage : {false, true}) {
        open(session(true, manage), false, {}, QSize(1000, 800));
        ASSERT_TRUE(screen->menuButton()->isVisible());
        screen->menuButton()->click();
        ASSERT_EQ(navigator.depth(), 2);
        auto* menu = qobject_cast<KioskMenuScreen*>(navigator.top());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->manageButton() != nullptr, manage);
        navigator.pop();
        // The pop may need events to finish, so the stack is waited for before the next round
        // replaces the home page.
        ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1; }));
    }
}

TEST_F(StationScreenTest, TheChosenCodeModeSurvivesFramesAndProofs) {
    open(std::nullopt, false);
    screen->codeDisplay()->selectFormat(StationCodeFormat::QrCode);
    // Nine steps go past the seven frames, so the index wraps once. The 16 seconds added next
    // exceed a window of 15, so the tick is bound to bring a new proof.
    for (int i = 0; i < 9; ++i)
        screen->stepFrame();
    clock = clock.addSecs(16);
    screen->tickClock();
    EXPECT_EQ(screen->codeDisplay()->format(), StationCodeFormat::QrCode);
    // Keeping the format is not enough: the drawn matrix must equal a fresh QR Code of the current
    // proof, so a picture left from the old window fails here.
    EXPECT_EQ(*screen->codeDisplay()->matrix(),
              barcode::write(screen->standardProof(), barcode::Kind::QrCode));
}

TEST_F(StationScreenTest, TheStationKeyNeverLeavesTheSigner) {
    service.on("GET", kSessionPath, FakeResponse::json(200, sessionAnswer(true, false)));
    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    service.on("GET", "/media/latte.png", pngAnswer());
    logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    int prewarms = 0;
    // Opens the screen with everything that could carry the key outwards: a service client, the
    // menu prewarm and the three callbacks.
    open(session(true, false), true, {true, true, true});
    QObject::connect(screen, &StationScreen::menuPrewarmEnded, [&] { ++prewarms; });
    const bool ended = waitUntil([&] { return prewarms == 1; }, 30s);
    // Twenty ticks of one second take the clock from 12:00:00 to 12:00:20. They cross the boundary
    // at 15 seconds, so signing a new proof is part of what the log capture sees.
    for (int i = 0; i < 20; ++i) {
        screen->stepFrame();
        clock = clock.addSecs(1);
        screen->tickClock();
    }
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ended);
    const QString upper = kSecret.toUpper();
    // Looks for the key in three spellings: the hex as written, the hex in upper case, and the
    // base64 of the 32 bytes, which neither hex search would find.
    const auto holds = [&](const QString& text) {
        return text.contains(kSecret) || text.contains(upper) ||
               text.contains(
                   QString::fromLatin1(QByteArray::fromHex(kSecret.toLatin1()).toBase64()));
    };
    for (const QString& line : logLines)
        EXPECT_FALSE(holds(line));
    for (const RecordedRequest& request : service.requests()) {
        EXPECT_FALSE(holds(QString::fromStdString(request.body)));
        EXPECT_FALSE(holds(QString::fromStdString(request.query)));
        for (const auto& [name, value] : request.headers)
            EXPECT_FALSE(holds(QString::fromStdString(value))) << name;
    }
    for (const QString& key : preferences->keys()) {
        EXPECT_FALSE(holds(key));
        EXPECT_FALSE(holds(preferences->getString(key).value_or(QString())));
    }
    // Nothing on screen shows it either.
    for (QLabel* label : screen->findChildren<QLabel*>())
        EXPECT_FALSE(holds(label->text()));
}

TEST_F(StationScreenTest, ANarrowColumnMakesRoomForABarcodeOfWholePixelModules) {
    open(std::nullopt, false, Callbacks{false, false, false}, QSize(800, 800));
    ASSERT_FALSE(screen->isWide());
    screen->codeDisplay()->selectFormat(StationCodeFormat::Code128);
    screen->stepFrame();
    StationCodeBox* box = screen->codeDisplay()->codeBox();
    // The width of the matrix counts modules, so it is also the least number of pixels the barcode
    // needs at a ratio of 1.
    const int modules = screen->codeDisplay()->matrix()->width;
    // At a ratio of 1 a module is a pixel: the code is wider than the 420 of the column.
    ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->width() >= modules; }))
        << box->width() << " for " << modules;
    // The header card shares the column with the code, so its width shows that the whole column
    // grew and not just the box around the barcode.
    EXPECT_GE(screen->headerCard()->width(), modules);
    // Back to QR Code, the column narrows again.
    screen->codeDisplay()->selectFormat(StationCodeFormat::QrCode);
    screen->stepFrame();
    ASSERT_TRUE(waitUntil([&] { return screen->headerCard()->width() <= 420; }))
        << screen->headerCard()->width();
}

TEST_F(StationScreenTest, TopBarButtonsRunTheirCallbacksAndTheAppearanceIconNamesTheOtherTheme) {
    int signOuts = 0, languages = 0, appearances = 0;
    StationScreenOptions options;
    options.now = [this] { return clock; };
    options.startTimers = false;
    // Built by hand because open() passes callbacks that do nothing, and here each click has to be
    // counted.
    screen = new StationScreen(
        signer, session(), std::nullopt, preferences, [&] { ++signOuts; }, [&] { ++languages; },
        [&] { ++appearances; }, options);
    navigator.setHome(screen);
    screen->signOutButton()->click();
    screen->languageButton()->click();
    screen->appearanceButton()->click();
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(languages, 1);
    EXPECT_EQ(appearances, 1);
    // The icon follows the palette the screen is given: on a dark one it offers light_mode, on a
    // light one dark_mode. It names what a click would bring, as the language tooltip does.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        screen->setPalette(kaveloraTheme(mode).palette());
        QApplication::processEvents();
        EXPECT_EQ(screen->appearanceButton()->iconName(), mode == ThemeMode::Dark
                                                              ? QStringLiteral("light_mode")
                                                              : QStringLiteral("dark_mode"));
    }
}

// A click on the language or the appearance button gives it the keyboard focus, as Tab does:
// the change it makes keeps the focus there, not wherever it was before.
TEST_F(StationScreenTest, TheLookButtonsTakeTheFocusWhenClicked) {
    StationScreenOptions options;
    options.now = [this] { return clock; };
    options.startTimers = false;
    int changes = 0;
    screen = new StationScreen(
        signer, session(), std::nullopt, preferences, [] {}, [&] { ++changes; }, [&] { ++changes; },
        options);
    navigator.setHome(screen);
    // A widget has the keyboard focus only while its window is active, so hasFocus() would be
    // false throughout without this wait.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    for (QAbstractButton* button : {screen->languageButton(), screen->appearanceButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Moves the focus to another button before each click. Focus found on the clicked button
        // afterwards can then only come from the click itself.
        screen->signOutButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(screen->signOutButton()->hasFocus());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_TRUE(button->hasFocus());
    }
    EXPECT_EQ(changes, 2);
}
