/*
 * Tests when an update check runs, what it leaves behind and how a release is put off, using a
 * fake feed and a clock that the tests move by hand. A test serves a build, lets a controller
 * check it, and then reads the outcome, the stored release, the snooze and the number of feed
 * requests. Snoozes live in the preferences, which controllers of one test share, so a second
 * controller can play the next run of the program. Automatic checks need 120 seconds between them,
 * which is why the clock is moved before most repeated checks.
 */
#include "updates/update_controller.h"

#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "update_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UpdateControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<UpdateController> controller() {
        return std::make_unique<UpdateController>(preferences, feed.client(), feed.options());
    }
    // Runs a check to its end. An empty result means that no outcome was produced, for example
    // because the check came too early; it differs from UpdateCheck::unavailable, which is a
    // failed check.
    std::optional<UpdateCheck> check(UpdateController& c, bool manual = false) {
        return runTask(c.check(manual));
    }

    UpdateFeed feed;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
};

// Captures the debug log of one test.
struct LogCapture {
    // Qt takes a plain function as message handler, so the lambda cannot capture the object and
    // the lines have to be static. The constructor empties them for each new capture.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    LogCapture() {
        lines().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { lines().append(m); });
    }
    // Puts the earlier handler back, so the capture lasts exactly as long as the object's scope.
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

TEST_F(UpdateControllerTest, AutomaticChecksKeepTheirSpacingAndManualOnesAlwaysRun) {
    feed.serveBuild(48);
    auto c = controller();
    EXPECT_EQ(check(*c), UpdateCheck::available);
    ASSERT_TRUE(c->release());
    EXPECT_EQ(c->release()->build(), 48);
    EXPECT_EQ(c->lastCheckAt(), *feed.now);

    // One second short of the spacing: the check returns nothing and the request count stays at 1.
    feed.advance(119);
    EXPECT_EQ(check(*c), std::nullopt);
    EXPECT_EQ(feed.feedRequests(), 1u);
    feed.advance(1); // 120 s after the first
    EXPECT_EQ(check(*c), UpdateCheck::available);
    EXPECT_EQ(feed.feedRequests(), 2u);

    // A manual check 10 s after an automatic one runs, and lifts the snooze of what it finds.
    preferences->setInt(QStringLiteral("update.snooze.windows.48"), feed.nowMs() + 100000);
    // A snooze for another build, there to show that a manual check removes the key of the release
    // it finds and leaves others alone.
    preferences->setInt(QStringLiteral("update.snooze.windows.47"), feed.nowMs() + 100000);
    // After 10 seconds an automatic check would still be refused, so a third request proves that
    // the manual one ignores the spacing.
    feed.advance(10);
    EXPECT_EQ(check(*c, true), UpdateCheck::available);
    EXPECT_EQ(feed.feedRequests(), 3u);
    EXPECT_FALSE(preferences->contains(QStringLiteral("update.snooze.windows.48")));
    EXPECT_TRUE(preferences->contains(QStringLiteral("update.snooze.windows.47")));
    EXPECT_FALSE(c->snoozed());

    // Nothing newer than the installed build.
    feed.serveBuild(47);
    feed.advance(10);
    EXPECT_EQ(check(*c, true), UpdateCheck::current);
    EXPECT_FALSE(c->release());
}

TEST_F(UpdateControllerTest, ACallDuringARunningCheckSharesItsResult) {
    const auto gate = feed.serveHeldBack(feed.feedFor(48));
    auto c = controller();
    QSignalSpy changes(c.get(), &UpdateController::changed);
    auto first = startTask(c->check());
    auto second = startTask(c->check(true)); // joins; its "manual" is not applied
    EXPECT_TRUE(c->isChecking());
    // Waits until the request has reached the feed. The answer is still held back, so neither call
    // can be done yet.
    ASSERT_TRUE(waitUntil([&] { return feed.feedRequests() == 1; }));
    EXPECT_FALSE(first->done || second->done);
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value, std::optional<UpdateCheck>(UpdateCheck::available));
    EXPECT_EQ(second->value, std::optional<UpdateCheck>(UpdateCheck::available));
    EXPECT_EQ(feed.feedRequests(), 1u);
    EXPECT_FALSE(c->isChecking());
    EXPECT_EQ(changes.count(), 2); // started, ended
}

TEST_F(UpdateControllerTest, LaterPutsTheReleaseOffForADayAcrossRuns) {
    feed.serveBuild(48);
    {
        auto c = controller();
        check(*c);
        c->later();
        EXPECT_TRUE(c->snoozed());
        // The snooze is stored as an end time in milliseconds; 86,400,000 is 24 hours.
        EXPECT_EQ(preferences->getInt(QStringLiteral("update.snooze.windows.48")),
                  feed.nowMs() + 86400000);
    }
    // The next run, within the day: the automatic check keeps it off; a manual one lifts it.
    feed.advance(23 * 3600);
    // A new controller over the same preferences knows about the snooze only from what was stored.
    auto next = controller();
    // A snooze does not change the outcome: the release is still reported as available, and only
    // snoozed() tells that it is put off.
    EXPECT_EQ(check(*next), UpdateCheck::available);
    EXPECT_TRUE(next->snoozed());
    feed.advance(10);
    EXPECT_EQ(check(*next, true), UpdateCheck::available);
    EXPECT_FALSE(next->snoozed());

    // Once the day is over it shows again by itself.
    next->later();
    // One second past the 24 hours, so the stored end time lies behind the clock.
    feed.advance(86400 + 1);
    EXPECT_EQ(check(*next), UpdateCheck::available);
    EXPECT_FALSE(next->snoozed());
}

TEST_F(UpdateControllerTest, FailedChecksKeepWhatWasFoundAndSayWhy) {
    feed.serveBuild(48);
    auto c = controller();
    check(*c);
    c->later();

    // The body is valid JSON, so it is the status 500 that makes the check fail.
    feed.fake.on("GET", UpdateFeed::kFeedPath, FakeResponse::text(500, "{}"));
    feed.advance(120);
    EXPECT_EQ(check(*c), UpdateCheck::unavailable);
    EXPECT_EQ(c->error(), QStringLiteral("Release feed unavailable"));
    ASSERT_TRUE(c->release());
    EXPECT_EQ(c->release()->build(), 48);
    EXPECT_TRUE(c->snoozed());

    // A stored snooze that is not an integer fails the check.
    feed.serveBuild(48);
    // Text and a fraction are two ways for the stored value not to be an integer. Either has to
    // end as an unavailable check with some error text, not as an exception that reaches the test.
    for (const char* kind : {"text", "fraction"}) {
        SCOPED_TRACE(kind);
        if (QLatin1String(kind) == QLatin1String("text"))
            preferences->setString(QStringLiteral("update.snooze.windows.48"),
                                   QStringLiteral("tomorrow"));
        else
            preferences->setDouble(QStringLiteral("update.snooze.windows.48"), 1.5);
        feed.advance(120);
        EXPECT_EQ(check(*c), UpdateCheck::unavailable);
        EXPECT_TRUE(c->error() && !c->error()->isEmpty());
    }
    // The next check clears the error of the last.
    preferences->remove(QStringLiteral("update.snooze.windows.48"));
    feed.advance(120);
    EXPECT_EQ(check(*c), UpdateCheck::available);
    EXPECT_EQ(c->error(), std::nullopt);
}

TEST_F(UpdateControllerTest, ASnoozeThatCannotBeStoredHoldsForTheRunAndIsLoggedOnce) {
    // Preferences whose file cannot be written: its folder would have to be inside a file.
    QTemporaryDir temp;
    QFile blocker(QDir(temp.path()).filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    preferences = Preferences::open(QDir(blocker.fileName()).filePath(QStringLiteral("p.json")));
    // Proves the precondition: if this write succeeded, the rest of the test would not exercise a
    // failing store.
    ASSERT_THROW(preferences->setInt(QStringLiteral("probe"), 1), StorageError);

    feed.serveBuild(48);
    auto c = controller();
    check(*c);
    {
        // The capture covers later() alone, so the count of one line is not disturbed by messages
        // from the checks around it.
        LogCapture log;
        EXPECT_NO_THROW(c->later());
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_TRUE(LogCapture::lines()[0].startsWith(
            QStringLiteral("[UpdateController] snooze write error: ")))
            << LogCapture::lines()[0].toStdString();
    }
    EXPECT_TRUE(c->snoozed());
    // The write failed, so the snooze can only come from the controller's memory, and it has to
    // survive another automatic check.
    feed.advance(120);
    EXPECT_EQ(check(*c), UpdateCheck::available);
    EXPECT_TRUE(c->snoozed());
}

TEST_F(UpdateControllerTest, NothingRunsDuringAnInstallOrADialogOrOnceDisposed) {
    feed.serveBuild(48);
    auto c = controller();
    check(*c);
    // An hour rules out the spacing as the reason for the empty result; the open dialog stops even
    // a manual check.
    feed.advance(3600);
    c->setDialogOpen(true);
    EXPECT_EQ(check(*c, true), std::nullopt);
    c->setDialogOpen(false);

    // A check that ends after the dispose changes nothing and tells nobody.
    const auto gate = feed.serveHeldBack(feed.feedFor(49));
    QSignalSpy changes(c.get(), &UpdateController::changed);
    auto pending = startTask(c->check(true));
    // The second request overall: the first check sent one and the check refused by the dialog
    // sent none.
    ASSERT_TRUE(waitUntil([&] { return feed.feedRequests() == 2; }));
    c->dispose();
    // Counted after dispose() and before the answer is released, so a signal caused by the late
    // answer would show.
    const int before = changes.count();
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    // There are two layers of optional here: the outer one says that the task returned, the inner
    // one that it had no outcome.
    ASSERT_TRUE(pending->value.has_value());
    EXPECT_EQ(*pending->value, std::nullopt);
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(c->release()->build(), 48);
    EXPECT_EQ(check(*c, true), std::nullopt);
}

TEST_F(UpdateControllerTest, ProgressKeepsOnlyStepsOfAHundredth) {
    auto c = controller();
    QSignalSpy changes(c.get(), &UpdateController::changed);
    // 0.004 and 0.008 are dropped and 0.011 is kept, though it is just 0.003 above the value
    // before it. The step is measured from the last value kept, not the last one reported. 0.015
    // is then only 0.004 further and is dropped too.
    for (double value : {0.004, 0.008, 0.011})
        c->reportProgress(value);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(c->progress(), 0.011);
    c->reportProgress(0.015);
    EXPECT_EQ(changes.count(), 1);
    // 1.0 gets through both times, although the second call brings no step at all, which takes the
    // count from 1 to 3.
    c->reportProgress(1.0);
    c->reportProgress(1.0);
    EXPECT_EQ(changes.count(), 3);
    c->reportProgress(std::nan(""));
    EXPECT_EQ(changes.count(), 4);
    c->dispose();
    c->reportProgress(1.0);
    // The 1.0 reported after dispose() is ignored, so the NaN stays. It needs isnan() because NaN
    // is not equal to itself.
    EXPECT_TRUE(std::isnan(c->progress()));
}
