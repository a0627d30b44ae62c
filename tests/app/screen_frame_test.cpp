// What the shared frame of the screens does for the user, checked through the real root
// against the loopback fake at the window sizes of the desktop: a message that answers an
// action shows in the visible area, a wait shows next to the pressed button, new content
// opens at its top, colours follow an appearance change, the main action is reachable at
// the smallest window, and pages of one kind share one column width.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "auth/platform_store_screen.h"
#include "auth/sign_in_panel.h"
#include "auth/sign_in_screen.h"
#include "auth/signed_in_actions.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "onboarding/store_application_screen.h"
#include "security/security_screen.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Wholly inside the window and inside the visible part of every scroll area around it.
bool inView(const QWidget* widget) {
    // Null counts as not in view, so a lookup that found nothing can be passed straight in and
    // simply fails the check.
    if (!widget || !widget->isVisible())
        return false;
    const QWidget* window = widget->window();
    // The whole rectangle must fit: a button 40 high at y 700 in a window of 720 ends at 740 and
    // fails, although its top can be seen.
    if (!window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size())))
        return false;
    // The window check alone is not enough, because a scroll area clips its content inside the
    // window. The walk goes on to the top, so nested areas are checked as well.
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // Viewport coordinates already include the scroll position: a widget scrolled off
            // above gets a negative y and falls outside the rectangle.
            const QRect inViewport(widget->mapTo(area->viewport(), QPoint()), widget->size());
            if (!area->viewport()->rect().contains(inViewport))
                return false;
        }
    return true;
}

// Lets the posted layout requests and deferred calls of a page just shown run: until then
// widgets stand where they were made, and any of them may look in view.
void settle() {
    // More than one round, because a layout pass or a deferred call can post further events.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Null when the widget is in no GlassPage or the page has no scroll area; the tests assert on it
// before they use it.
QScrollBar* pageScroll(const QWidget* inside) {
    GlassPage* page = GlassPage::pageOf(inside);
    return page && page->scrollArea() ? page->scrollArea()->verticalScrollBar() : nullptr;
}

// Brightness as the eye weighs it, from 0 for black to 1 for white; green counts most and blue
// least.
double luminance(const QColor& c) {
    // Turns a stored channel of 0 to 255 into linear light; the weights below are only right for
    // linear values.
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The contrast of `text` (blended by its opacity) on the opaque `background`.
double contrast(QColor text, const QColor& background) {
    // Translucent text is mixed with what lies behind it first. Black at half opacity on white
    // becomes mid grey, with a contrast of about 4, where the opaque black would wrongly give 21.
    const double a = text.alphaF();
    text = QColor::fromRgbF(float(text.redF() * a + background.redF() * (1 - a)),
                            float(text.greenF() * a + background.greenF() * (1 - a)),
                            float(text.blueF() * a + background.blueF() * (1 - a)));
    // The 0.05 keeps the division defined on black: white on black gives 1.05 / 0.05 = 21.
    const double l1 = luminance(text) + 0.05, l2 = luminance(background) + 0.05;
    // The lighter one is always divided by the darker, so the result is at least 1 for light text
    // on dark and for dark text on light.
    return l1 > l2 ? l1 / l2 : l2 / l1;
}

// Each test gets its own fake service, stores and messenger. Roots are local to the tests, so they
// are destroyed before these members, which they point to or use.
class ScreenFrameTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;
    ChromeRecorder chrome;

    void SetUp() override {
        // Set before a test makes its first root, so that the requests go to the loopback fake.
        useServiceOrigin(service.origin());
        KitMotion::setReducedMotion(true);
    }
    // Theme and language belong to the whole process, and some tests change them; the next test
    // must find light and Arabic again.
    void TearDown() override {
        KitMotion::setReducedMotion(std::nullopt);
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }

    // Roots made in one test share the fixture's stores, so what one root stores is found by the
    // next.
    std::unique_ptr<KaveloraApp> makeRoot(QSize size) {
        auto root =
            std::make_unique<KaveloraApp>(stores.preferences, stores.secure, &chrome.messenger);
        // Sized before it is shown, so the first layout, and the scroll position chosen from it,
        // already belongs to the tested window.
        root->resize(size);
        root->show();
        return root;
    }

    // The sign-in screen once it has finished restoring.
    static SignInScreen* signInOf(KaveloraApp& root) {
        SignInScreen* screen = nullptr;
        const bool ready = waitUntil([&] {
            // Looked up again at every poll, as the home may be missing or be another widget at
            // first. A restored session also ends here: its hub is shown inside the sign-in
            // screen.
            screen = qobject_cast<SignInScreen*>(root.navigator()->home());
            return screen && !screen->isBusy();
        });
        // Positions are read soon after this call, so the layout has to be finished and not only
        // the request.
        settle();
        return ready ? screen : nullptr;
    }

    // A stored token that the fake restores as `answer`'s session.
    void restoreAs(const Json& answer) {
        // The identity a restore stored: the next root would open that user's workspace.
        stores.identityStore().clearCurrent();
        // Must happen before the root is made: it looks for a stored token when it starts and then
        // asks the service for the session.
        PlatformSessionStorage(stores.options()).writeToken(QString::fromStdString(kToken));
        service.on("GET", "/api/v1/auth/session", FakeResponse::json(200, answer));
    }

    // Looks for the panel shown right now. The screen rebuilds it when the busy state changes, so
    // a button found before a click must not be used after it. Null when no panel is shown.
    static KitButton* submitOf(const QWidget* root) {
        auto* panel = shown<SignInPanel>(root);
        return panel ? panel->submitButton() : nullptr;
    }
};

} // namespace

TEST_F(ScreenFrameTest, AFailedSignInShowsItsBannerInTheVisibleArea) {
    struct Case {
        const char* what;
        FakeResponse answer;
        bool stopService;
    };
    // In the last row the answer is never sent, because the service is stopped first; it only
    // fills the field.
    const Case cases[] = {
        {"wrong password (422)", FakeResponse::json(422, Json::object()), false},
        {"server failure (500)", FakeResponse::json(500, Json::object()), false},
        {"no connection", FakeResponse::json(200, Json::object()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("POST", "/api/v1/auth/login", c.answer);
        auto root = makeRoot({1280, 720});
        SignInScreen* screen = signInOf(*root);
        ASSERT_NE(screen, nullptr);
        screen->emailField()->setText(QStringLiteral("a@b.test"));
        screen->passwordField()->setText(QStringLiteral("wrong"));
        // Stopped only now, after the screen has finished restoring, so that it is the sign-in
        // that loses its connection and not the start.
        if (c.stopService)
            service.stop();
        ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->error().isEmpty(); }));
        // Brought back for the next row, whose root talks to the same service.
        if (c.stopService)
            service.restart();
        QWidget* banner = shown<QWidget>(root.get(), QStringLiteral("SignInErrorBanner"));
        ASSERT_NE(banner, nullptr);
        // Waited for and not read once, because the page scrolls to the banner only after the
        // layout has made room for it.
        EXPECT_TRUE(waitUntil([&] { return inView(banner); }))
            << "banner at " << banner->mapTo(root.get(), QPoint()).y() << " of 720";
        // The button it answers stays in view above it.
        EXPECT_TRUE(inView(submitOf(root.get())));
    }
}

TEST_F(ScreenFrameTest, AFailedSignOutShowsItsBannerInTheVisibleArea) {
    restoreAs(sessionJson("Salma", "manager", std::nullopt));
    // The service refuses to end the session, so the error has to appear on the hub, in the same
    // banner that a failed sign-in uses.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(500, Json::object()));
    auto root = makeRoot({1280, 720});
    SignInScreen* screen = signInOf(*root);
    ASSERT_NE(screen, nullptr);
    // Makes sure that the hub was reached; otherwise the click below would fail for a reason that
    // has nothing to do with the banner.
    ASSERT_NE(shown<SignedInActions>(root.get()), nullptr);
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignedInSignOut")));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->error().isEmpty(); }));
    QWidget* banner = shown<QWidget>(root.get(), QStringLiteral("SignInErrorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(waitUntil([&] { return inView(banner); }))
        << "banner at " << banner->mapTo(root.get(), QPoint()).y() << " of 720";
}

TEST_F(ScreenFrameTest, AWaitShowsNextToThePressedButtonAndUnderTheTopBar) {
    FakeResponse stalled;
    // The answer is held back, so the busy state lasts for all the checks below.
    stalled.stall = true;
    service.on("POST", "/api/v1/auth/login", stalled);
    auto root = makeRoot({1280, 720});
    SignInScreen* screen = signInOf(*root);
    ASSERT_NE(screen, nullptr);
    screen->emailField()->setText(QStringLiteral("a@b.test"));
    screen->passwordField()->setText(QStringLiteral("pw"));
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
    // Checked without waiting: the screen turns busy within the click itself.
    ASSERT_TRUE(screen->isBusy());

    // The button of the busy state (the screen rebuilt it) turns a ring inside itself.
    KitButton* button = submitOf(root.get());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isBusy());
    ProgressRing* ring = button->busyRing();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_TRUE(button->rect().contains(ring->geometry())) << "ring outside its button";
    // Beside the text, not over it.
    const QRect text = button->fontMetrics().boundingRect(button->text());
    // The text is centred, so it starts at half of the space left over. In a button 300 wide with
    // a text of 100 it starts at 100, and the ring must end before 108 or begin after 192; 8
    // pixels of overlap are tolerated on either side.
    const int textLeft = (button->width() - text.width()) / 2;
    EXPECT_TRUE(ring->geometry().right() < textLeft + 8 ||
                ring->geometry().left() > button->width() - textLeft - 8)
        << "ring " << ring->geometry().left() << ".." << ring->geometry().right() << ", text from "
        << textLeft;

    // And the page's bar runs right under the top bar, whatever the scroll position.
    GlassPage* page = GlassPage::pageOf(button);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isBusy());
    LinearProgress* bar = page->busyBar();
    EXPECT_TRUE(bar->isVisible());
    // QRect's bottom is the last row inside the rectangle, so the next free row is one further: a
    // top bar at 0 with height 56 has its bottom at 55, and the progress bar belongs at 56.
    EXPECT_EQ(bar->geometry().top(), page->topBar()->geometry().bottom() + 1);
    EXPECT_EQ(bar->width(), page->width());
    EXPECT_TRUE(inView(bar));
}

TEST_F(ScreenFrameTest, ProgressEndsWithTheWait) {
    // A refused sign-in is used because it leaves the panel in place, where a ring or bar left
    // running would be seen.
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(422, Json::object()));
    auto root = makeRoot({1280, 720});
    SignInScreen* screen = signInOf(*root);
    ASSERT_NE(screen, nullptr);
    screen->emailField()->setText(QStringLiteral("a@b.test"));
    screen->passwordField()->setText(QStringLiteral("pw"));
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
    // The click makes the screen busy at once, so this cannot pass before the request has begun.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // All buttons and pages under the root are checked, not just the pressed button, since the
    // screen replaces that button while it waits.
    for (KitButton* button : root->findChildren<KitButton*>())
        EXPECT_FALSE(button->isBusy()) << button->objectName().toStdString();
    for (GlassPage* page : root->findChildren<GlassPage*>()) {
        EXPECT_FALSE(page->isBusy());
        EXPECT_FALSE(page->busyBar()->isVisible());
    }
}

TEST_F(ScreenFrameTest, ContentThatReplacesThePageOpensAtItsTop) {
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(200, sessionJson("Salma", "manager", std::nullopt)));
    service.on("DELETE", "/api/v1/auth/session", statusOnly(204));
    // The smallest window, where both the panel and the hub are taller than the page; the two
    // checks of the maximum confirm it.
    auto root = makeRoot({900, 620});
    SignInScreen* screen = signInOf(*root);
    ASSERT_NE(screen, nullptr);
    // This scroll bar belongs to the page, which stays while its content is exchanged, so the
    // pointer holds for the whole test.
    QScrollBar* scroll = pageScroll(submitOf(root.get()));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->maximum(), 0) << "the panel fits: nothing to scroll";
    // Where the panel opens: its top, or as little below as its button needs.
    ASSERT_TRUE(waitUntil([&] { return inView(submitOf(root.get())); }));
    // Remembered and not assumed to be 0, because the page may open a little lower to show its
    // button.
    const int opening = scroll->value();
    // The opening position must differ from the end, or the last check could not tell a page that
    // moved back from one that never moved.
    EXPECT_LT(opening, scroll->maximum());

    // Scrolled down to the end, then signed in: the hub from its top.
    scroll->setValue(scroll->maximum());
    screen->emailField()->setText(QStringLiteral("a@b.test"));
    screen->passwordField()->setText(QStringLiteral("pw"));
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignInSubmit")));
    ASSERT_TRUE(waitUntil([&] { return shown<SignedInActions>(root.get()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // One turn of the event loop for the scrolling that was posted when the content changed.
    spinEventLoop(std::chrono::milliseconds(0));
    // The page stood at its end before the sign-in, so 0 can only come from a deliberate move to
    // the top.
    EXPECT_EQ(scroll->value(), 0);

    // The hub scrolled to its end, then signed out: the panel opens where it opened first.
    ASSERT_GT(scroll->maximum(), 0) << "the hub fits: nothing to scroll";
    scroll->setValue(scroll->maximum());
    // Only for the failure message: it shows whether the page stayed where the hub had been
    // scrolled to.
    const int hubEnd = scroll->value();
    ASSERT_TRUE(clickShown(root.get(), QStringLiteral("SignedInSignOut")));
    ASSERT_TRUE(waitUntil([&] { return shown<SignInPanel>(root.get()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // Both the layout of the new panel and the scrolling to its button come after the screen is
    // idle, so the position is polled.
    EXPECT_TRUE(waitUntil([&] { return scroll->value() == opening; }))
        << "at " << scroll->value() << ", opened at " << opening << ", the hub ended at " << hubEnd;
}

TEST_F(ScreenFrameTest, AnAppearanceChangeRestylesWhatIsAlreadyShown) {
    struct Case {
        const char* what;
        bool startDark;
    };
    const Case cases[] = {{"dark to light", true}, {"light to dark", false}};
    // Text and icon colours of `root`'s widgets, in order.
    const auto colours = [](const QWidget* root) {
        QList<QColor> result;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                result << label->palette().color(QPalette::WindowText);
        for (KitIconView* icon : root->findChildren<KitIconView*>())
            if (icon->isVisibleTo(root))
                result << icon->color();
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stores.preferences->setString("app.language", "en");
        // Stored before the root is made, so it starts in this appearance and the change below
        // goes the other way.
        stores.preferences->setBool("app.darkMode", c.startDark);
        // Needed in each pass, because the root of the pass before stored an identity that would
        // open a workspace instead of the hub.
        restoreAs(sessionJson("Salma", "manager", std::nullopt));
        auto root = makeRoot({1280, 720});
        ASSERT_NE(signInOf(*root), nullptr);
        auto* hub = shown<SignedInActions>(root.get());
        ASSERT_NE(hub, nullptr);

        // The hub is already on screen and is not built again by the test, so its widgets have to
        // take the new colours themselves.
        root->changeAppearance();
        ASSERT_EQ(root->mode(), c.startDark ? ThemeMode::Light : ThemeMode::Dark);
        spinEventLoop(std::chrono::milliseconds(0));
        const KaveloraTheme& theme = kaveloraTheme(root->mode());

        // The role line under the name reads on the new card.
        auto* role = shown<QLabel>(hub, QStringLiteral("SignedInRole"));
        ASSERT_NE(role, nullptr);
        // Small secondary text, so it has to meet a stricter limit than the 3.0 that the hub's
        // other labels are held to.
        EXPECT_GE(contrast(role->palette().color(QPalette::WindowText), theme.card), 4.5);
        for (QLabel* label : hub->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                EXPECT_GE(contrast(label->palette().color(QPalette::WindowText), theme.card), 3.0)
                    << label->text().toStdString();

        // Every colour as a hub built in the new appearance has it.
        QWidget fresh;
        // The reference hub gets the same size and the same session, so it shows the same labels
        // and icons. A plain QWidget without a layout holds it, which is why it is sized by hand.
        fresh.resize(hub->size());
        auto* built = new SignedInActions(
            MobileAuthApi(service.origin()),
            MobileSession::fromJson(sessionJson("Salma", "manager", std::nullopt),
                                    service.origin()),
            false, [] {}, nullptr, &fresh);
        built->resize(hub->size());
        fresh.show();
        spinEventLoop(std::chrono::milliseconds(0));
        const QList<QColor> now = colours(hub);
        const QList<QColor> expected = colours(built);
        // Stops the test when the lists differ in length; the loop below would otherwise read past
        // the end or compare unrelated widgets.
        ASSERT_EQ(now.size(), expected.size());
        // Compared with the alpha included, so a text with the right colour but an old opacity is
        // found too.
        for (qsizetype i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i].name(QColor::HexArgb).toStdString(),
                      expected[i].name(QColor::HexArgb).toStdString())
                << "colour " << i;
    }
}

TEST_F(ScreenFrameTest, TheSignInButtonIsReachableAtTheSmallestWindow) {
    auto root = makeRoot({900, 620});
    SignInScreen* screen = signInOf(*root);
    ASSERT_NE(screen, nullptr);
    KitButton* button = submitOf(root.get());
    ASSERT_NE(button, nullptr);
    QScrollBar* scroll = pageScroll(button);
    ASSERT_NE(scroll, nullptr);
    // The page scrolls, and opens with its main action in view.
    EXPECT_TRUE(waitUntil([&] { return inView(button); }))
        << "button at " << button->mapTo(root.get(), QPoint()).y() << " of 620";
    // If everything fitted, each control would be in view from the start and the focus checks
    // would prove nothing.
    ASSERT_GT(scroll->maximum(), 0);

    // Wherever the page stands, the control that takes the focus comes into view, however
    // the focus arrives (the keyboard, or a screen moving it after a failure).
    struct Case {
        const char* control;
        bool fromTop;
    };
    // Rows from the end need the page to move up to the control, rows from the top need it to move
    // down. The submit button is tried from both sides.
    const Case cases[] = {
        {"SignInSubmit", false}, {"SignInEmailField", false},
        {"LegalLinks", true},    {"StoreApplicationEntryButton", true},
        {"SignInSubmit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.fromTop ? " from the top" : " from the end"));
        QWidget* holder = shown<QWidget>(root.get(), QString::fromLatin1(c.control));
        ASSERT_NE(holder, nullptr);
        // The focusable control itself: the holder or its first focusable child.
        QWidget* control = holder->focusPolicy() & Qt::TabFocus ? holder : nullptr;
        // Only the first match is kept. A holder such as a text field does not take the focus
        // itself; the input inside it does.
        for (QWidget* child : holder->findChildren<QWidget*>())
            if (!control && child->isVisible() && (child->focusPolicy() & Qt::TabFocus))
                control = child;
        ASSERT_NE(control, nullptr);
        scroll->setValue(c.fromTop ? 0 : scroll->maximum());
        // The focus may move only once the page really stands at the chosen end, or a late scroll
        // could undo or imitate the effect being tested.
        ASSERT_TRUE(waitUntil([&] {
            return c.fromTop ? scroll->value() == 0 : scroll->value() == scroll->maximum();
        }));
        // Parks the focus elsewhere first: a control that already has it gets no focus event when
        // it is focused again, and the page would not move.
        root->setFocus(Qt::OtherFocusReason);
        // A reason other than Tab, as when a screen moves the focus itself; the page must not
        // react to the keyboard alone.
        control->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(waitUntil([&] { return inView(control); }))
            << "at " << control->mapTo(root.get(), QPoint()).y() << " of 620";
    }
}

TEST_F(ScreenFrameTest, PagesOfOneKindShareTheirWidthOnAWideWindow) {
    // Wider than either kind of column, so the limit of the page sets the width and not the
    // window.
    const QSize wide(1400, 900);
    // Accepts a page or a widget that contains one. Without a page it gives -1, which matches no
    // real width, so the comparison at the end fails under that screen's name.
    const auto bodyWidth = [](const QWidget* inside) {
        GlassPage* page = qobject_cast<GlassPage*>(const_cast<QWidget*>(inside));
        if (!page)
            page = inside->findChild<GlassPage*>();
        return page && page->body() ? page->body()->width() : -1;
    };
    // Filled in three blocks and compared at the end; the keys name the screen in a failure.
    QMap<QString, int> forms, lists;

    {
        // Nothing is stored yet, so this root shows the sign-in panel. Each block destroys its
        // root before the next one is made over the same stores.
        auto root = makeRoot(wide);
        ASSERT_NE(signInOf(*root), nullptr);
        forms["sign-in"] = bodyWidth(root->navigator()->home());
        ASSERT_TRUE(clickShown(root.get(), QStringLiteral("StoreApplicationEntryButton")));
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<StoreApplicationScreen*>(root->navigator()->top()); }));
        auto* application = qobject_cast<StoreApplicationScreen*>(root->navigator()->top());
        // The width is read once the form has loaded, since its content may still change while it
        // is busy.
        ASSERT_TRUE(waitUntil([&] { return !application->isBusy(); }));
        forms["store application"] = bodyWidth(application);
    }
    {
        // Set up only after the first root is gone, so that the next one starts with the stored
        // token and restores the hub.
        restoreAs(sessionJson("Salma", "manager", std::nullopt));
        auto root = makeRoot(wide);
        ASSERT_NE(signInOf(*root), nullptr);
        lists["hub"] = bodyWidth(root->navigator()->home());
        auto* security = shown<QWidget>(root.get(), QStringLiteral("HubSecurity"));
        ASSERT_NE(security, nullptr);
        tap(security);
        ASSERT_TRUE(
            waitUntil([&] { return qobject_cast<SecurityScreen*>(root->navigator()->top()); }));
        lists["security center"] = bodyWidth(root->navigator()->top());
    }
    {
        // With this session the same home opens on the platform dashboard instead of the hub.
        restoreAs(sessionJson("Salma", "owner", std::nullopt, true));
        auto root = makeRoot(wide);
        ASSERT_NE(signInOf(*root), nullptr);
        lists["platform dashboard"] = bodyWidth(root->navigator()->home());
        auto* stores = shown<QWidget>(root.get(), QStringLiteral("PlatformManageStores"));
        ASSERT_NE(stores, nullptr);
        tap(stores);
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<PlatformStoreScreen*>(root->navigator()->top()); }));
        // Being on top of the stack does not mean laid out; one turn of the event loop gives the
        // new page its width.
        spinEventLoop(std::chrono::milliseconds(0));
        lists["store list"] = bodyWidth(root->navigator()->top());
    }
    // Measured against the width set for the kind and not against each other, so pages that are
    // all wrong in the same way still fail.
    for (auto it = forms.cbegin(); it != forms.cend(); ++it)
        EXPECT_EQ(it.value(), pageContentWidth(PageKind::Form)) << it.key().toStdString();
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        EXPECT_EQ(it.value(), pageContentWidth(PageKind::List)) << it.key().toStdString();
    // If both kinds had one width, the loops above would pass even for a page that used the wrong
    // kind.
    EXPECT_LT(pageContentWidth(PageKind::Form), pageContentWidth(PageKind::List));
}
