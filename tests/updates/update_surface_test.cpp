/*
 * Drives the update surface as a user would, in a real window against the loopback feed, and
 * checks the banner, dialog, tile and snack bar. makeSurface() builds a window whose controller
 * checks the feed at once; settle() waits until that check and the dialog it may post are done.
 * Then a test moves time, fires the timer or taps, and settles again. The feed and the preferences
 * belong to the fixture and outlive each window, so a second makeSurface() acts as the next run.
 * The request count tells a skipped check from one that found nothing.
 */
#include "updates/update_surface.h"

#include "app/page_navigator.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_test_support.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "support/picture_set.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "update_fixture.h"
#include "updates/update_check_tile.h"
#include "updates/update_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Never ticks by itself: start() and stop() only record what was asked, and fire() emits a tick
// even when stopped. A test can thus send a tick at a moment when a real timer would be silent.
class ManualTimer : public UpdateTimer {
public:
    using UpdateTimer::UpdateTimer;
    void start(std::chrono::milliseconds value) override {
        interval = value;
        running = true;
    }
    void stop() override { running = false; }
    void fire() { Q_EMIT ticked(); }
    std::chrono::milliseconds interval{0};
    bool running = false;
};

// The language is set before the event goes out, because widgets read it while they handle
// LanguageChange. QWidget passes that event on to its children and sendEvent() is synchronous, so
// the labels can be checked as soon as this returns.
void setLanguage(QWidget* window, const QString& code) {
    setAppLanguage(code);
    window->setLayoutDirection(layoutDirectionForLanguage(code));
    window->setFont(kaveloraFont(code));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
}

// Holds what lasts through one test, while the window and everything in it can be rebuilt at will.
class UpdateSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        savedTmp = qgetenv("TMPDIR");
        // Installers are downloaded below the temporary folder, so pointing it at temp lets them
        // vanish with the fixture.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        setAppLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        // The window goes first, while the feed, the preferences and the temporary folder it uses
        // are still in place. Work it posted is delivered next, so that none of it runs into the
        // following test.
        window.reset();
        deliverPostedEvents();
        setAppLanguage(QStringLiteral("ar"));
        // An unset variable and an empty one both come back from qgetenv() as empty, so both end
        // up unset.
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    // The window of the application in small: a surface around a navigator whose home page
    // holds the update tile.
    void makeSurface() {
        // The previous surface must be gone before the new one starts, or two controllers would
        // send requests and the counts would be wrong.
        window.reset();
        deliverPostedEvents();
        window = std::make_unique<QWidget>();
        window->resize(720, 560);
        setLanguage(window.get(), appLanguage());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new PageNavigator;
        auto* home = new QWidget;
        auto* column = new QVBoxLayout(home);
        tile = new UpdateCheckTile(home);
        column->addWidget(tile);
        column->addStretch(1);
        navigator->setHome(home);
        UpdateSurfaceOptions options;
        options.controller = feed.options();
        // The surface asks for its timer while it is being built; keeping the pointer here is what
        // lets a test fire it.
        options.makeTimer = [this](QObject* parent) {
            timer = new ManualTimer(parent);
            return timer;
        };
        surface = new UpdateSurface(preferences, navigator, feed.client(), navigator, options,
                                    window.get());
        layout->addWidget(surface);
        window->show();
        // isVisible() is true only when all parents are shown too, so the checks on banner and
        // dialog need the window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    UpdateController* controller() const { return surface->controller(); }
    // Until no check runs and what it posted (the automatic dialog) has happened.
    void settle() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !controller()->isChecking(); }));
        deliverPostedEvents();
        // The second round delivers what the handlers of the first one posted.
        deliverPostedEvents();
    }
    UpdateDialog* dialog() const {
        // A dialog that is on its way out may still be in the tree, so closing and hidden ones are
        // passed over.
        for (UpdateDialog* d : window->findChildren<UpdateDialog*>())
            if (!d->isClosing() && d->isVisible())
                return d;
        return nullptr;
    }
    void closeDialog() {
        ASSERT_TRUE(dialog());
        dialog()->closeButton()->click();
        deliverPostedEvents();
        ASSERT_FALSE(dialog());
        // The widget and the controller each keep track of the dialog. Both must agree that it is
        // gone, because the controller holds checks back while its flag is set.
        ASSERT_FALSE(controller()->dialogOpen());
    }
    // The window at each size of the picture set (support/picture_set.h).
    void saveShots(const QString& name, const pictures::Look& look) {
        const QSize own = window->size();
        for (const QSize size : pictures::sizes()) {
            window->resize(size);
            // Resizing spreads through nested layouts by way of posted events, so a few rounds run
            // before the picture is taken.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QString path = pictures::path(name, look, size);
            EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        }
        window->resize(own);
    }

    QTemporaryDir temp;
    QByteArray savedTmp;
    UpdateFeed feed;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::unique_ptr<QWidget> window;
    // These four point into the current window's tree. makeSurface() sets them anew, and after
    // window.reset() they must not be used until it has run again.
    PageNavigator* navigator = nullptr;
    UpdateCheckTile* tile = nullptr;
    UpdateSurface* surface = nullptr;
    ManualTimer* timer = nullptr;
};

} // namespace

// Follows one snooze through its life: set by Later, kept over a restart, lifted by a manual
// check, and not brought back by a failed automatic one.
TEST_F(UpdateSurfaceTest, BannerStandsAboveThePageAndLaterPutsItOffForADay) {
    feed.serveBuild(48);
    makeSurface();
    UpdateBanner* banner = surface->banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->textLabel()->text(), QStringLiteral("Update · 1.2.0"));
    EXPECT_LE(banner->geometry().bottom(), navigator->geometry().top());
    EXPECT_EQ(banner->laterButton()->accessibleName(), QStringLiteral("Later"));
    closeDialog(); // the automatic one

    banner->laterButton()->click();
    EXPECT_FALSE(banner->isVisible());
    // The end of the snooze is stored as a point in time, not a duration: now plus 24 × 3600 ×
    // 1000 = 86400000 ms. The key carries the build number, so the entry is about build 48 alone.
    EXPECT_EQ(preferences->getInt(QStringLiteral("update.snooze.windows.48")),
              feed.nowMs() + 86400000);

    // The next run within the day: hidden, and no dialog by itself.
    feed.advance(3600);
    makeSurface();
    // One request for each of the two starts: a snoozed release is still checked for, and only its
    // display is held back.
    EXPECT_EQ(feed.feedRequests(), 2u);
    EXPECT_TRUE(controller()->snoozed());
    EXPECT_FALSE(surface->banner()->isVisible());
    EXPECT_FALSE(dialog());

    // A manual check shows it again (and offers the release).
    tile->tap();
    ASSERT_TRUE(waitUntil([&] { return surface->banner()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    closeDialog();

    // A failed automatic check after that keeps the banner.
    feed.fake.on("GET", UpdateFeed::kFeedPath, FakeResponse::text(503, ""));
    // By 120 s after the last check an automatic one is due again; without this step the tick
    // would be ignored and the 503 never met.
    feed.advance(120);
    timer->fire();
    settle();
    // The error is recorded beside the release found earlier and does not replace it.
    EXPECT_EQ(controller()->error(), QStringLiteral("Release feed unavailable"));
    EXPECT_TRUE(surface->banner()->isVisible());
}

TEST_F(UpdateSurfaceTest, TheDialogOpensByItselfOncePerBuild) {
    feed.serveBuild(48);
    makeSurface();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->versionLabel()->text(), QStringLiteral("Version 1.2.0 · Build 48"));
    EXPECT_EQ(surface->lastPopupBuild(), 48);
    closeDialog();

    feed.advance(120);
    timer->fire();
    settle();
    // The second request proves that the tick did check, so the missing dialog is due to the
    // remembered build and not to a skipped check.
    EXPECT_EQ(feed.feedRequests(), 2u);
    EXPECT_FALSE(dialog());

    feed.serveBuild(49);
    feed.advance(120);
    timer->fire();
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->versionLabel()->text(), QStringLiteral("Version 1.3.0 · Build 49"));
}

// Automatic checks have two conditions, a window in the foreground and 120 s since the last check.
// Each step below breaks or meets one of them at a time.
TEST_F(UpdateSurfaceTest, ChecksAtStartOnResumeAndOnTicksWhileInTheForeground) {
    feed.serveBuild(47);
    makeSurface();
    // The start's check; showing the window at once is within the 120 s.
    EXPECT_EQ(feed.feedRequests(), 1u);
    ASSERT_TRUE(timer->running);
    EXPECT_EQ(timer->interval, 1800s);

    // The time condition is met before the window hides, so being hidden is the only thing left
    // that can stop the tick.
    feed.advance(120);
    window->hide();
    timer->fire();
    settle();
    EXPECT_EQ(feed.feedRequests(), 1u); // paused: the tick does nothing
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    EXPECT_EQ(feed.feedRequests(), 2u); // resumed

    feed.advance(120);
    timer->fire();
    settle();
    EXPECT_EQ(feed.feedRequests(), 3u);
    // Now the other way round: the window comes back to the foreground, but 60 s is too soon.
    feed.advance(60);
    window->showMinimized();
    window->showNormal();
    settle();
    EXPECT_EQ(feed.feedRequests(), 3u); // within 120 s of the last

    // A check that ends after the surface has gone changes nothing and tells nobody.
    const auto gate = feed.serveHeldBack(feed.feedFor(48));
    feed.advance(120);
    timer->fire();
    // Only when the request has arrived is the check really in flight; destroying the window
    // sooner would test a check that never began.
    ASSERT_TRUE(waitUntil([&] { return feed.feedRequests() == 4u; }));
    auto joined = startTask(controller()->check());
    // The spy keeps its own count, which can still be read after the controller has been destroyed
    // with the window.
    QSignalSpy changes(controller(), &UpdateController::changed);
    window.reset();
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return joined->done; }));
    // Two layers of optional: the outer one says the task ended with a value and did not throw,
    // the inner one that the check found no release.
    ASSERT_TRUE(joined->value.has_value());
    EXPECT_EQ(*joined->value, std::nullopt);
    EXPECT_EQ(changes.count(), 0);
}

// The dialog keeps a release of its own, apart from the controller's, so the controller may lose
// its release without pulling it from under the user.
TEST_F(UpdateSurfaceTest, AnOpenDialogHoldsChecksBackAndKeepsItsRelease) {
    feed.serveBuild(48);
    makeSurface();
    ASSERT_TRUE(dialog());
    // No check while it is open: neither the tile nor a return to the window.
    feed.advance(600);
    // 600 s is well beyond the 120 s, so nothing but the open dialog can hold these checks back.
    tile->tap();
    window->hide();
    window->show();
    settle();
    EXPECT_EQ(feed.feedRequests(), 1u);
    closeDialog();

    // A check already under way when the dialog opens finds nothing newer any more...
    const auto gate = feed.serveHeldBack(Json{{"schema", 1}, {"platforms", Json::object()}});
    feed.advance(120);
    timer->fire();
    ASSERT_TRUE(waitUntil([&] { return feed.feedRequests() == 2u; }));
    // The held-back answer has not reached the controller yet, so build 48 is still on offer and
    // the banner can open its dialog.
    surface->banner()->tap();
    ASSERT_TRUE(dialog());
    gate->openForGood();
    settle();
    // The feed just delivered has no windows entry, which clears the release and with it the
    // banner.
    EXPECT_FALSE(controller()->release());
    EXPECT_FALSE(surface->banner()->isVisible());

    // ...and the dialog still offers, and installs, the build it was opened for.
    UpdateDialog* shown = dialog();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->versionLabel()->text(), QStringLiteral("Version 1.2.0 · Build 48"));
    ASSERT_TRUE(shown->mainButton()->isEnabled());
    shown->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller()->installed(); }, 20s));
    ASSERT_EQ(feed.launcher->starts.size(), 1);
    EXPECT_TRUE(feed.launcher->starts[0].program.endsWith(QStringLiteral("kavelora-setup.exe")));
    // Exactly one download, from the path of build 48, although the feed no longer names that
    // build.
    EXPECT_EQ(feed.fake.requestsTo("GET", UpdateFeed::installerPath(48)).size(), 1u);
    EXPECT_TRUE(shown->startedLabel()->isVisible());
}

// First reads the dialog in three languages, then takes one dialog through a hanging, a failed and
// a successful install.
TEST_F(UpdateSurfaceTest, DialogShowsTheReleaseAndFollowsTheInstall) {
    const struct {
        const char* code;
        QString title;
        QString version;
        QString notes;
        QString hint;
        QString close;
    } languages[] = {
        {"en", QStringLiteral("Update Kavlora"), QStringLiteral("Version 1.2.0 · Build 48"),
         QStringLiteral("<b>Fixes</b>"),
         QStringLiteral("The app may close and reopen to complete installation."),
         QStringLiteral("Close")},
        {"ar", QStringLiteral("تحديث كافلورا"),
         QStringLiteral("الإصدار \u20661.2.0\u2069 · البناء \u206648\u2069"),
         QStringLiteral("إصلاحات"),
         QStringLiteral("بعد التنزيل، قد يُغلق التطبيق ويُفتح من جديد لإكمال التثبيت."),
         QStringLiteral("إغلاق")},
        {"ur", QStringLiteral("كافلورا اپ ڈیٹ کریں"),
         QStringLiteral("ورژن \u20661.2.0\u2069 · بلڈ \u206648\u2069"),
         QStringLiteral("<b>Fixes</b>"),
         QStringLiteral("ڈاؤن لوڈ کے بعد تنصیب مکمل کرنے کے لیے ایپ بند ہو کر دوبارہ کھل سکتی ہے۔"),
         QStringLiteral("بند کریں")},
    };
    // Notes that look like markup stay the text they are.
    feed.serveBuild(48, Json{{"ar", "إصلاحات"}, {"en", "<b>Fixes</b>"}});
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        setAppLanguage(QString::fromLatin1(language.code));
        // Which build has already popped up is remembered by the surface, so a new surface opens
        // the dialog again for the same build 48.
        makeSurface();
        UpdateDialog* d = dialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->titleLabel()->text(), language.title);
        EXPECT_EQ(d->versionLabel()->text(), language.version);
        EXPECT_EQ(d->notesLabel()->text(), language.notes);
        // A QLabel left to detect the format itself would take <b>Fixes</b> for rich text and show
        // it without its tags.
        EXPECT_EQ(d->notesLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(d->versionLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(d->notesLabel()->isVisible());
        EXPECT_EQ(d->hintLabel()->text(), language.hint);
        EXPECT_EQ(d->closeButton()->text(), language.close);
        EXPECT_FALSE(d->progressBar()->isVisible());
        EXPECT_FALSE(d->failureLabel()->isVisible());
        EXPECT_FALSE(d->startedLabel()->isVisible());
        EXPECT_EQ(d->layoutDirection(),
                  layoutDirectionForLanguage(QString::fromLatin1(language.code)));
    }
    // Changes the language of the open Urdu dialog in place; the rest of the test works with this
    // same dialog.
    setLanguage(window.get(), QStringLiteral("en"));
    UpdateDialog* d = dialog();
    ASSERT_TRUE(d);

    // A tap outside never closes it; Escape (back) does, unless an install runs.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    deliverPostedEvents();
    EXPECT_EQ(dialog(), d);

    // An install that hangs at the head: installing, with the progress.
    FakeResponse silent;
    silent.stall = true;
    feed.fake.on("GET", UpdateFeed::installerPath(48), silent);
    d->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller()->installing(); }));
    EXPECT_FALSE(d->mainButton()->isEnabled());
    EXPECT_FALSE(d->closeButton()->isEnabled());
    EXPECT_TRUE(d->progressBar()->isVisible());
    EXPECT_EQ(d->progressLabel()->text(), QStringLiteral("0%"));
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    deliverPostedEvents();
    EXPECT_EQ(dialog(), d);

    QSignalSpy redraws(controller(), &UpdateController::changed);
    // As whole percents cut downwards these are 0, 0 and 1, so three reports cost one redraw, and
    // the bar then shows the value that caused it.
    for (double value : {0.004, 0.008, 0.011})
        controller()->reportProgress(value);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(d->progressLabel()->text(), QStringLiteral("1%"));
    EXPECT_EQ(d->progressBar()->value(), std::optional<qreal>(0.011));
    controller()->reportProgress(1.0);
    controller()->reportProgress(1.0);
    // Both reports of 1.0 redraw, which takes the count from 1 to 3. At 1.0 the download is over,
    // so the label changes and the bar loses its value.
    EXPECT_EQ(redraws.count(), 3);
    EXPECT_EQ(d->progressLabel()->text(), QStringLiteral("Opening installer…"));
    EXPECT_EQ(d->progressBar()->value(), std::nullopt);

    // The server goes away: the install fails, and may be tried again.
    feed.fake.stop();
    ASSERT_TRUE(waitUntil([&] { return !controller()->installing(); }, 20s));
    // The controller keeps the origin it was built with, so the second try relies on the fake
    // answering there again.
    feed.fake.restart();
    EXPECT_TRUE(controller()->installFailed());
    EXPECT_TRUE(d->failureLabel()->isVisible());
    EXPECT_EQ(d->failureLabel()->text(), QStringLiteral("Could not start update."));
    EXPECT_TRUE(d->mainButton()->isEnabled());
    EXPECT_FALSE(d->progressBar()->isVisible());

    // Replaces the stalling answer for the installer; otherwise the second try would hang like the
    // first.
    feed.serveBuild(48);
    d->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller()->installed(); }, 20s));
    EXPECT_TRUE(d->startedLabel()->isVisible());
    EXPECT_EQ(d->startedLabel()->text(), QStringLiteral("The installer has started."));
    EXPECT_FALSE(d->failureLabel()->isVisible());
    // After a successful start the same dialog cannot install twice, but it can be closed again.
    EXPECT_FALSE(d->mainButton()->isEnabled());
    EXPECT_TRUE(d->closeButton()->isEnabled());
    ASSERT_EQ(feed.launcher->exits.size(), 1);

    QTest::keyClick(d, Qt::Key_Escape);
    deliverPostedEvents();
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(controller()->dialogOpen());
}

TEST_F(UpdateSurfaceTest, TileShowsTheVersionChecksAndTellsTheOutcome) {
    // Outside a surface there is nothing to show.
    {
        // No surface is among the parents here, so the tile finds no controller and takes up no
        // room.
        QWidget bare;
        auto* layout = new QVBoxLayout(&bare);
        auto* alone = new UpdateCheckTile(&bare);
        layout->addWidget(alone);
        bare.show();
        deliverPostedEvents();
        EXPECT_EQ(alone->controller(), nullptr);
        EXPECT_FALSE(alone->tile()->isVisible());
        EXPECT_EQ(alone->height(), 0);
    }

    feed.serveBuild(47);
    makeSurface();
    EXPECT_EQ(tile->controller(), controller());
    EXPECT_TRUE(tile->tile()->isVisible());
    EXPECT_EQ(tile->tile()->subtitleLabel()->text(), QStringLiteral("\u200E1.1.0 · Build 47"));

    // A spinner in place of the icon, and no taps, while the check runs; a manual check 10 s
    // after the automatic one at start runs all the same.
    const auto gate = feed.serveHeldBack(feed.feedFor(47));
    feed.advance(10);
    tile->tap();
    // Checked without waiting: the tap itself must put the controller into the checking state, so
    // that a second tap finds the tile disabled.
    ASSERT_TRUE(controller()->isChecking());
    EXPECT_TRUE(tile->spinner()->isVisible());
    EXPECT_FALSE(tile->tile()->iconView()->isVisible());
    EXPECT_FALSE(tile->tile()->isEnabled());
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return !controller()->isChecking(); }));
    EXPECT_FALSE(tile->spinner()->isVisible());
    EXPECT_TRUE(tile->tile()->isEnabled());
    SnackBarHost* snack = SnackBarHost::forWidget(tile);
    // The message may come a little after the check has ended, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return snack->isShowing(); }));
    EXPECT_EQ(snack->currentText(), QStringLiteral("App is up to date."));
    EXPECT_EQ(snack->currentDuration(), 4000ms);

    // The part in brackets is the controller's error and is the same in each language. The Urdu
    // row expects the English sentence but an Urdu subtitle.
    const struct {
        const char* code;
        QString text;
        QString subtitle;
    } failures[] = {
        {"en", QStringLiteral("Could not check for updates. (Release feed unavailable)"),
         QStringLiteral("\u200E1.1.0 · Build 47")},
        {"ur", QStringLiteral("Could not check for updates. (Release feed unavailable)"),
         QStringLiteral("\u200F\u20661.1.0\u2069 · بلڈ \u206647\u2069")},
        {"ar", QStringLiteral("تعذّر التحقق من التحديثات. (Release feed unavailable)"),
         QStringLiteral("\u200F\u20661.1.0\u2069 · البناء \u206647\u2069")},
    };
    feed.fake.on("GET", UpdateFeed::kFeedPath, FakeResponse::text(404, ""));
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.code);
        setLanguage(window.get(), QString::fromLatin1(failure.code));
        EXPECT_EQ(tile->tile()->subtitleLabel()->text(), failure.subtitle);
        // The previous message stays for 4 s; if it were still up, the wait below would end at
        // once and read the old text.
        snack->hideCurrent();
        tile->tap();
        ASSERT_TRUE(waitUntil([&] { return snack->isShowing(); }));
        EXPECT_EQ(snack->currentText(), failure.text);
        EXPECT_EQ(snack->currentDuration(), 4000ms);
    }
}

// Checks the mirrored layout and saves pictures of dialog and banner for each look that is drawn.
TEST_F(UpdateSurfaceTest, BannerAndDialogReadInBothDirections) {
    feed.serveBuild(48);
    for (const pictures::Look& look : pictures::kLooks) {
        if (!pictures::drawn(look))
            continue;
        SCOPED_TRACE(look.name());
        const QString code = QString::fromLatin1(look.language);
        setAppLanguage(code);
        kittest::applyTheme(look.mode, code);
        // Language and theme are set before this, so the window is built with them from the start.
        makeSurface();
        ASSERT_TRUE(dialog());
        const bool rightToLeft = code != QLatin1String("en");
        UpdateBanner* banner = surface->banner();
        if (code != QLatin1String("ur"))
            EXPECT_EQ(banner->textLabel()->text(),
                      rightToLeft ? QStringLiteral("تحديث متاح · \u20661.2.0\u2069")
                                  : QStringLiteral("Update · 1.2.0"));
        // The close button at the end of the reading direction.
        const int laterX = banner->laterButton()->geometry().center().x();
        const int textX = banner->textLabel()->geometry().center().x();
        // In English the button lies to the right of the text, so the comparison is false; in the
        // other languages it must be true.
        EXPECT_EQ(laterX < textX, rightToLeft);
        // Once its fade-in has ended, so the picture shows it.
        ASSERT_TRUE(waitUntil([&] { return dialog()->graphicsEffect() == nullptr; }));
        saveShots(QStringLiteral("update-dialog"), look);
        // The dialog would otherwise cover the banner in the second set of pictures.
        closeDialog();
        saveShots(QStringLiteral("update-banner"), look);
    }
    // The theme is shared by the whole test program, so it is put back for the tests that follow.
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
}
