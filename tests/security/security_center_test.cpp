// The security center: the report's reading rules, and the page against the loopback fake
// (defaults, every failure's one text, the icons, no redirect and a size cap on a request
// that carries the bearer token).
#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "security/security_api.h"
#include "security/security_center_view.h"
#include "security/security_models.h"
#include "security/security_screen.h"
#include "shared/errors.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace harness;

namespace {

const char* kAlerts = "/api/v1/security/alerts";
// The page shows this Arabic text whatever the app language is; the tests compare against it while
// the language is English.
const QString kFailure = QString::fromUtf8("تعذّر جلب تقرير الأمان أو ليس لديك صلاحية.");

// Each test registers the fake's answers first and then calls open(), which pushes a page and
// returns once its first load has ended. From there the test reads the widgets by object name and
// the requests the fake recorded.
class SecurityCenterTest : public ::testing::Test {
protected:
    // Declared before the navigator and so destroyed after it: the fake outlives the widget that
    // hosts the pages.
    FakeService service;
    PageNavigator navigator;
    // A QPointer turns null when the page is deleted, for example after a pop, where a raw pointer
    // would dangle.
    QPointer<SecurityScreen> screen;
    Settings savedSettings;

    void SetUp() override {
        // The copy has to be taken before useServiceOrigin points the app at the fake, or TearDown
        // would put the fake's origin back instead of the original settings.
        savedSettings = appSettings();
        useServiceOrigin(service.origin());
        // English is chosen so that Arabic labels found on the page prove that they do not follow
        // the app language.
        setAppLanguage(QStringLiteral("en"));
        navigator.setHome(new QLabel(QStringLiteral("hub")));
        navigator.resize(600, 800);
        navigator.show();
    }
    void TearDown() override {
        // The language is set to a fixed value here, not to a saved one, so a test that follows in
        // the same process starts in Arabic.
        setAppLanguage(QStringLiteral("ar"));
        setAppSettings(savedSettings);
    }

    // The origin is optional because a session may carry none; the token and role are the same in
    // all tests, which lets them check the exact Authorization header.
    static MobileSession session(std::optional<QUrl> origin) {
        MobileSession s;
        s.token = QStringLiteral("manager-token");
        s.name = QStringLiteral("Omar");
        s.role = QStringLiteral("manager");
        s.origin = std::move(origin);
        return s;
    }

    // This helper returns void because ASSERT_TRUE needs a function without a result. Waiting for
    // isLoading() to turn false covers success and failure alike, so the caller has to check the
    // state.
    void open(std::optional<QUrl> origin) {
        screen = new SecurityScreen(session(std::move(origin)));
        navigator.push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }
    void open() { open(service.origin()); }

    QString labelText(const char* name) const {
        auto* label = shown<QLabel>(screen, QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

} // namespace

TEST(SecurityReport, ReadsDefaultsAndRefusesOtherTypes) {
    // The member initialisers are the defaults the report must fall back to, so a row names only
    // what differs. The row with two alerts has to spell out 72, true and false because the alert
    // count is the last member.
    struct Case {
        const char* json;
        bool ok;
        qint64 hours = 72;
        bool upload = true;
        bool blocking = false;
        int alerts = 0;
    };
    // Null and a missing key both mean the default, and unknown keys are ignored. A value of
    // another type is never converted: 72.0 is refused although it equals 72, as are "72" for the
    // hours and 1 for a flag. One bad alert refuses the whole report.
    const Case cases[] = {
        {R"({})", true},
        {R"({"policy":null,"alerts":null,"cafe_id":null})", true},
        {R"({"policy":{"offline_grace_period_hours":24,"independent_upload_allowed":false,
             "blocking_attendance_on_alert":true},"cafe_id":3,"extra":"ignored"})",
         true, 24, false, true},
        {R"({"policy":{"offline_grace_period_hours":null}})", true},
        {R"({"alerts":[{},{"type":"clock_drift","severity":"warning","title":"t","description":"d",
             "detected_at":"2026-01-01T00:00:00Z"}]})",
         true, 72, true, false, 2},
        {R"({"policy":{"offline_grace_period_hours":72.5}})", false},
        {R"({"policy":{"offline_grace_period_hours":72.0}})", false},
        {R"({"policy":{"offline_grace_period_hours":"72"}})", false},
        {R"({"policy":{"independent_upload_allowed":1}})", false},
        {R"({"policy":[]})", false},
        {R"({"alerts":{"title":"not a list"}})", false},
        {R"({"alerts":["not an object"]})", false},
        {R"({"alerts":[{"severity":2}]})", false},
        {R"({"alerts":[{"type":5}]})", false},
        {R"({"alerts":[{"detected_at":false}]})", false},
        {R"({"cafe_id":"3"})", false},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        if (!c.ok) {
            // The text itself is valid JSON in these rows; it is the reading of the types that has
            // to throw.
            EXPECT_THROW(SecurityPolicyReport::fromJson(json), FormatError);
            continue;
        }
        const SecurityPolicyReport report = SecurityPolicyReport::fromJson(json);
        EXPECT_EQ(report.offlineGracePeriodHours, c.hours);
        EXPECT_EQ(report.independentUploadAllowed, c.upload);
        EXPECT_EQ(report.blockingAttendanceOnAlert, c.blocking);
        EXPECT_EQ(report.alerts.size(), c.alerts);
    }
    // An alert with no keys at all is still an alert: it gets the severity "info" and an empty
    // title, which is why the list [{}, ...] above counts its first item.
    const SecurityAlertItem plain = SecurityAlertItem::fromJson(Json::object());
    EXPECT_EQ(plain.severity, "info");
    EXPECT_EQ(plain.title, "");
    EXPECT_FALSE(plain.isWarning());
}

TEST_F(SecurityCenterTest, AnEmptyObjectShowsTheDefaults) {
    service.on("GET", kAlerts, FakeResponse::json(200, Json::object()));
    open();
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(labelText("SecurityPolicyHeading"), QString::fromUtf8("سياسة العمل دون اتصال"));
    // The number stands between U+2066 and U+2069, the Unicode marks that isolate a left-to-right
    // run, so it keeps its place inside the right-to-left sentence. The marks are part of the
    // label's text and the comparison fails without them.
    EXPECT_EQ(labelText("SecurityGracePeriod"),
              QString::fromUtf8("فترة السماح دون اتصال: \u206672\u2069 ساعة"));
    EXPECT_EQ(labelText("SecurityIndependentUpload"), QString::fromUtf8("الرفع المستقل متاح: نعم"));
    EXPECT_EQ(labelText("SecurityBlocking"),
              QString::fromUtf8("حظر الحضور عند التنبيه: معطل (آمن)"));
    EXPECT_EQ(labelText("SecurityAlertsHeading"), QString::fromUtf8("تنبيهات المحطة والأمان"));
    // Asserted first because the next check dereferences the same lookup.
    ASSERT_NE(shown<QWidget>(screen, "SecurityNoAlerts"), nullptr);
    EXPECT_TRUE(shown<QWidget>(screen, "SecurityNoAlerts")
                    ->findChild<QLabel*>()
                    ->text()
                    .startsWith(QString::fromUtf8("لا توجد تنبيهات أمنية حاليًا.")));

    const auto sent = service.requestsTo("GET", kAlerts);
    // Opening the page must send exactly one request; a second one would mean that the load was
    // started twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer manager-token");
    EXPECT_EQ(sent[0].header("accept"), "application/json");
}

TEST_F(SecurityCenterTest, EveryFailureShowsTheOneText) {
    // The Location is a path on the same service, so this case shows that even a redirect within
    // one origin is refused.
    FakeResponse redirect = FakeResponse::json(302, Json::object());
    redirect.headers = {{"Location", "/api/v1/security/alerts-moved"}};
    // The body is well-formed and would read as one alert, so only its size can refuse it:
    // 1,048,576 letters plus 25 bytes of JSON around them make 1,048,601 bytes, just over 1 MiB.
    FakeResponse tooLarge = FakeResponse::text(
        200, R"({"alerts":[{"title":")" + std::string(1'048'576, 'x') + R"("}]})",
        "application/json");
    struct Case {
        const char* what;
        FakeResponse answer;
    };
    // The cases cover a body of the wrong shape, a body that is not JSON, success codes other than
    // 200, refusals with a server message, a redirect and the size cap. The server's own message
    // must not appear in place of the fixed text.
    const Case cases[] = {
        {"fractional hours",
         FakeResponse::json(200, Json::parse(R"({"policy":{"offline_grace_period_hours":72.5}})"))},
        {"alerts as an object", FakeResponse::json(200, Json::parse(R"({"alerts":{}})"))},
        {"not an object", FakeResponse::json(200, Json::array())},
        {"not JSON", FakeResponse::text(200, "<html>", "text/html")},
        {"201", FakeResponse::json(201, Json::object())},
        {"204", statusOnly(204)},
        {"401", FakeResponse::json(401, {{"message", "Unauthenticated."}})},
        {"403 with a message", FakeResponse::json(403, {{"message", "Managers only."}})},
        {"redirect", redirect},
        {"over 1 MiB", tooLarge},
    };
    // The target would answer with a good report, so a client that followed the redirect would end
    // in Content and leave a request behind, and both would fail the test.
    service.on("GET", "/api/v1/security/alerts-moved", FakeResponse::json(200, Json::object()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registered again on each pass for the same path, so the test relies on the newest answer
        // replacing the one before it.
        service.on("GET", kAlerts, c.answer);
        open();
        EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
        EXPECT_EQ(screen->errorText(), kFailure);
        EXPECT_EQ(screen->stateView()->message(), kFailure);
        // The button has to come back after a failure, otherwise the user could not start another
        // load from it.
        EXPECT_TRUE(screen->refreshButton()->isEnabled());
        // Takes the page away before the next pass opens a new one, so pages do not pile up in the
        // navigator.
        navigator.pop();
    }
    // The token never went to the redirect's target.
    EXPECT_TRUE(service.requestsTo("GET", "/api/v1/security/alerts-moved").empty());
}

TEST_F(SecurityCenterTest, ARedirectToAnotherHostNeverSeesTheToken) {
    // A second fake on its own origin that would answer the same path with a valid report; an
    // empty request list on it proves that nothing was sent there, with or without the token.
    FakeService elsewhere;
    elsewhere.on("GET", kAlerts, FakeResponse::json(200, Json::object()));
    // 307 tells a client to repeat the request unchanged at the new place.
    FakeResponse redirect = FakeResponse::json(307, Json::object());
    redirect.headers = {{"Location", elsewhere.origin().toString().toStdString() + kAlerts}};
    service.on("GET", kAlerts, redirect);
    open();
    EXPECT_EQ(screen->errorText(), kFailure);
    EXPECT_TRUE(elsewhere.requests().empty());

    // The client on its own: the redirect is a refused status without a server message.
    try {
        runTask(SecurityApiClient(service.origin()).fetchAlerts("t"));
        // Reached only if fetchAlerts returns normally, which means that some response was
        // accepted in place of the redirect.
        FAIL() << "the redirect was followed";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 307);
        // The redirect's body is an empty object, so there is no message to hand on and the
        // optional stays empty.
        EXPECT_FALSE(failure.serverMessage());
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(SecurityCenterTest, AlertsWithTheirIcons) {
    service.on("GET", kAlerts, FakeResponse::json(200, Json::parse(R"({"alerts":[
        {"severity":"warning","title":"Station offline","description":"Front counter, 3 h"},
        {"severity":"critical","title":"Clock drift"},
        {"title":"No severity"},
        {}]})")));
    open();
    // The cards are matched to the expected rows by index, so they have to be found in the order
    // of the alerts in the answer.
    const QList<QWidget*> cards = screen->findChildren<QWidget*>("SecurityAlert");
    ASSERT_EQ(cards.size(), 4);
    struct Expected {
        const char* icon;
        QRgb color;
        const char* title;
        const char* description;
    };
    // Only the severity "warning" gets the amber icon. Any other value here, "critical" and a
    // missing one included, ends up as info, and missing texts become empty labels.
    const Expected expected[] = {
        {"warning", KitColors::amberAccent, "Station offline", "Front counter, 3 h"},
        {"info", KitColors::cyanAccent, "Clock drift", ""},
        {"info", KitColors::cyanAccent, "No severity", ""},
        {"info", KitColors::cyanAccent, "", ""},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* icon = cards[i]->findChild<KitIconView*>("SecurityAlertIcon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->iconName(), expected[i].icon);
        // QColor::fromRgba keeps the alpha byte of the QRgb, while the plain QColor constructor
        // would drop it and make the colour opaque.
        EXPECT_EQ(icon->color(), QColor::fromRgba(expected[i].color));
        EXPECT_EQ(cards[i]->findChild<QLabel*>("SecurityAlertTitle")->text(), expected[i].title);
        EXPECT_EQ(cards[i]->findChild<QLabel*>("SecurityAlertDescription")->text(),
                  expected[i].description);
    }
    EXPECT_EQ(shown<QWidget>(screen, "SecurityNoAlerts"), nullptr);
}

TEST_F(SecurityCenterTest, RefreshReplacesTheReportOrShowsTheError) {
    // One answer is used per request, in this order: 12 hours for the first load, a 500 for the
    // first refresh and 48 hours for the second.
    service.onSequence(
        "GET", kAlerts,
        {FakeResponse::json(200, Json::parse(R"({"policy":{"offline_grace_period_hours":12}})")),
         FakeResponse::json(500, Json::object()),
         FakeResponse::json(200, Json::parse(R"({"policy":{"offline_grace_period_hours":48}})"))});
    open();
    EXPECT_EQ(labelText("SecurityGracePeriod"),
              QString::fromUtf8("فترة السماح دون اتصال: \u206612\u2069 ساعة"));

    screen->refreshButton()->click();
    // Checked straight after the click, before the event loop runs again: the page has to enter
    // its loading state inside the click, which also disables the button against a second request.
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Loading);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
    // Kept, not shown.
    ASSERT_TRUE(screen->report());
    // The hours from the first answer are still there, so a failed refresh does not clear the
    // report that was read before it.
    EXPECT_EQ(screen->report()->offlineGracePeriodHours, 12);

    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(labelText("SecurityGracePeriod"),
              QString::fromUtf8("فترة السماح دون اتصال: \u206648\u2069 ساعة"));
    // One request for the opening and one for each click; a retry made by the client itself would
    // raise the count.
    EXPECT_EQ(service.requestsTo("GET", kAlerts).size(), 3u);
}

TEST_F(SecurityCenterTest, SessionWithoutAnOriginCallsTheDefaultServiceOrigin) {
    FakeService store;
    store.on("GET", kAlerts, FakeResponse::json(200, Json::object()));
    // Both services give the same good answer, so the page looks alike either way and only the
    // request counts tell which one was called.
    service.on("GET", kAlerts, FakeResponse::json(200, Json::object()));
    open(std::nullopt);
    // The session has no origin, so the client falls back to the one that SetUp set through
    // useServiceOrigin.
    EXPECT_EQ(screen->clientOrigin(), service.origin());
    EXPECT_EQ(service.requestsTo("GET", kAlerts).size(), 1u);
    navigator.pop();
    open(store.origin());
    EXPECT_EQ(store.requestsTo("GET", kAlerts).size(), 1u);
    // Still one from the first opening: a session with its own origin must not touch the default
    // service.
    EXPECT_EQ(service.requestsTo("GET", kAlerts).size(), 1u);
}

TEST_F(SecurityCenterTest, OnlyTheTitleAndTooltipFollowTheLanguage) {
    service.on("GET", kAlerts, FakeResponse::json(200, Json::object()));
    struct Case {
        const char* language;
        QString title;
        QString tooltip;
    };
    // The Urdu texts are derived from the Arabic ones by translateArToUr, and dereferencing the
    // result requires that a translation exists for both.
    const Case cases[] = {
        {"en", "Security & Policies", "Refresh"},
        {"ar", QString::fromUtf8("مركز الأمان والسياسات"), QString::fromUtf8("تحديث")},
        {"ur", *translateArToUr(QString::fromUtf8("مركز الأمان والسياسات")),
         *translateArToUr(QString::fromUtf8("تحديث"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before open(), so that the page is built in this language; the test does not cover a
        // change while a page is showing.
        setAppLanguage(c.language);
        open();
        auto* bar = screen->findChild<GlassTopBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->title(), c.title);
        EXPECT_EQ(screen->refreshButton()->toolTip(), c.tooltip);
        // The same Arabic label is expected in all three languages, as the report's texts stay
        // fixed.
        EXPECT_EQ(labelText("SecurityIndependentUpload"),
                  QString::fromUtf8("الرفع المستقل متاح: نعم"));
        navigator.pop();
    }
}

TEST_F(SecurityCenterTest, AFailureOffersATryAgainUnderItsOneText) {
    service.onSequence(
        "GET", kAlerts,
        {FakeResponse::json(500, {{"message", "Server down."}}),
         FakeResponse::json(200, Json::parse(R"({"policy":{"offline_grace_period_hours":24}})"))});
    open();
    ASSERT_EQ(screen->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(screen->stateView()->message(), kFailure);
    // Looked up only after the error state is confirmed, since the button belongs to that state.
    KitButton* retry = shown<KitButton>(screen, QStringLiteral("SecurityRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
    EXPECT_TRUE(retry->isEnabled());
    // Right under the text, in the same centred column.
    auto* text = shown<QLabel>(screen->stateView(), {});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), kFailure);
    EXPECT_GT(retry->y(), text->y());
    // The gap is measured from the bottom edge of the text to the top of the button. With a text
    // at y 100 and 20 high, the button may start at 159 at the latest.
    EXPECT_LT(retry->y() - (text->y() + text->height()), 40);

    // The button inside the error view has to start the same load as the refresh button; the
    // second answer of the sequence then brings the content back.
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(labelText("SecurityGracePeriod"),
              QString::fromUtf8("فترة السماح دون اتصال: \u206624\u2069 ساعة"));
    EXPECT_EQ(service.requestsTo("GET", kAlerts).size(), 2u);
}
