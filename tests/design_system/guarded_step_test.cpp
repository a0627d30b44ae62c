/*
 * Drives GuardedStep through one run at a time: its busy and error state, the text a failure turns
 * into, and results that arrive after the screen has closed or moved on. Tests that look at the
 * state in mid-wait hold the operation open with a Gate, then open or fail it and collect the bool
 * through runTask; failingWith supplies failures that need no wait. True means the operation
 * succeeded and its result still counts, while a refused, failed or outdated run gives false. The
 * wait tests also follow the busy state into buttons and pages, and the last test checks
 * ownFailureText without a step.
 */
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>

namespace {

// An operation that waits until the test lets it finish, with success or a failure.
class Gate {
public:
    // Started at once, so an operation can already wait on the future before the test has decided
    // how it ends.
    Gate() { promise_->start(); }
    void open() { promise_->finish(); }
    // The exception has to go in before finish(), because a QPromise ignores one that is set after
    // it has finished.
    void fail(std::exception_ptr failure) {
        promise_->setException(failure);
        promise_->finish();
    }
    // The count goes up before the wait, so it tells whether the operation was started, not
    // whether it ended. The captures live in the lambda object and not in the coroutine frame, so
    // the Operation must outlive any use of them by the body.
    GuardedStep::Operation operation(std::shared_ptr<int> calls = std::make_shared<int>(0)) const {
        return [future = promise_->future(), calls]() -> QCoro::Task<> {
            ++*calls;
            co_await future;
        };
    }

private:
    std::shared_ptr<QPromise<void>> promise_ = std::make_shared<QPromise<void>>();
};

GuardedStep::Operation failingWith(std::exception_ptr failure) {
    // Fails before its first suspension, the hardest case for the step to catch.
    return [failure]() -> QCoro::Task<> {
        std::rethrow_exception(failure);
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being kept in the task and rethrown to whoever awaits it.
        co_return;
    };
}

// The sign-in screen's rule: the status is named, 422 has its own text, no status a generic one.
QString signInFallback(const std::exception& e) {
    if (const auto* f = dynamic_cast<const MobileAuthFailure*>(&e))
        return f->statusCode() == 422 ? QStringLiteral("Check details.")
                                      : QStringLiteral("Failed (%1).").arg(f->statusCode());
    // A thrown int ends here too, as the case table below expects, although this function only
    // accepts a std::exception: the step has to pass one in for it.
    return QStringLiteral("Could not sign in. Try again.");
}

// The calls are counted per gate and the busy signals per step, so a refused run shows as no call
// and no extra signal.
TEST(GuardedStep, SecondRunWhileBusyIsIgnored) {
    QWidget screen;
    auto* step = new GuardedStep(&screen);
    QSignalSpy busy(step, &GuardedStep::busyChanged);
    Gate first;
    auto firstCalls = std::make_shared<int>(0);
    QCoro::Task<bool> running = step->run(first.operation(firstCalls), signInFallback);
    EXPECT_TRUE(step->isBusy());
    ASSERT_EQ(busy.count(), 1);
    EXPECT_TRUE(busy.at(0).at(0).toBool());

    Gate second;
    auto secondCalls = std::make_shared<int>(0);
    QCoro::Task<bool> ignored = step->run(second.operation(secondCalls), signInFallback);
    // Asserted before runTask, since the second gate is never opened and a run that waited on it
    // would have nothing to end it.
    ASSERT_TRUE(ignored.isReady()) << "an ignored run must not wait for anything";
    EXPECT_FALSE(runTask(std::move(ignored)));
    EXPECT_EQ(*secondCalls, 0) << "the ignored operation must never start";
    EXPECT_TRUE(step->isBusy());

    first.open();
    EXPECT_TRUE(runTask(std::move(running)));
    EXPECT_EQ(*firstCalls, 1);
    EXPECT_FALSE(step->isBusy());
    // One signal for the start of the first run and one for its end; the ignored run adds none.
    EXPECT_EQ(busy.count(), 2);

    // Free again: the next run starts.
    Gate third;
    auto thirdCalls = std::make_shared<int>(0);
    QCoro::Task<bool> next = step->run(third.operation(thirdCalls), signInFallback);
    // Checked before the gate opens: run() enters the operation within the call itself, without a
    // turn of the event loop.
    EXPECT_EQ(*thirdCalls, 1);
    third.open();
    EXPECT_TRUE(runTask(std::move(next)));
}

TEST(GuardedStep, FailureShowsServerMessageOrTheScreensFallback) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool useServerMessage;
        QString expected;
    };
    // The server's message wins only if it is switched on and not blank after trimming; otherwise
    // signInFallback decides. So a 500 with three spaces gives "Failed (500).", and a 403 with
    // "Forbidden" gives "Failed (403)." when the screen has switched server messages off.
    const Case cases[] = {
        {"server message, trimmed",
         std::make_exception_ptr(MobileAuthFailure(500, QStringLiteral("  Store is closed. "))),
         true, QStringLiteral("Store is closed.")},
        {"blank server message",
         std::make_exception_ptr(MobileAuthFailure(500, QStringLiteral("   "))), true,
         QStringLiteral("Failed (500).")},
        {"422 without a message", std::make_exception_ptr(MobileAuthFailure(422)), true,
         QStringLiteral("Check details.")},
        {"server message not shown by this screen",
         std::make_exception_ptr(MobileAuthFailure(403, QStringLiteral("Forbidden"))), false,
         QStringLiteral("Failed (403).")},
        {"no status at all", std::make_exception_ptr(FormatError("Invalid session response.")),
         true, QStringLiteral("Could not sign in. Try again.")},
        {"not even a std::exception", std::make_exception_ptr(42), true,
         QStringLiteral("Could not sign in. Try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget screen;
        auto* step = new GuardedStep(&screen);
        step->setUseServerMessage(c.useServerMessage);
        QSignalSpy errors(step, &GuardedStep::errorChanged);
        EXPECT_FALSE(runTask(step->run(failingWith(c.failure), signInFallback)));
        EXPECT_EQ(step->error(), c.expected);
        EXPECT_FALSE(step->isBusy()) << "busy is cleared after a failure";
        // Asserted because last() must not be called on an empty list. Only the last signal is
        // compared, so the test does not fix how many come before it.
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.last().at(0).toString(), c.expected);
    }
}

TEST(GuardedStep, ErrorIsClearedAtTheStartAndBusyAtTheEnd) {
    QWidget screen;
    auto* step = new GuardedStep(&screen);
    // Gives the run an old error to clear; without it the check for an empty error would prove
    // nothing.
    step->setError(QStringLiteral("Enter email and password."));
    Gate gate;
    QCoro::Task<bool> running = step->run(gate.operation(), signInFallback);
    EXPECT_TRUE(step->error().isEmpty()) << "the old error goes while the step runs";
    EXPECT_TRUE(step->isBusy());
    gate.open();
    EXPECT_TRUE(runTask(std::move(running)));
    EXPECT_FALSE(step->isBusy());
    EXPECT_FALSE(step->hasError());
}

// The screen closes while its operation is still out. Whatever the outcome, nothing of the
// screen is touched afterwards: no fallback, no signal, no crash (run under ASan).
TEST(GuardedStep, ScreenClosedMidOperationIsNeverTouched) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "success");
        // On the heap so that it can be deleted in mid-operation. The step is its child and goes
        // with it, while the task stays with the test in running.
        auto* screen = new QWidget;
        auto* step = new GuardedStep(screen, QStringLiteral("Test"));
        auto touched = std::make_shared<int>(0);
        // Slots and the fallback reach into the screen, as a real screen's would.
        QObject::connect(step, &GuardedStep::busyChanged, screen, [screen, touched](bool) {
            screen->setEnabled(true);
            ++*touched;
        });
        Gate gate;
        QCoro::Task<bool> running =
            step->run(gate.operation(), [screen, touched](const std::exception&) {
                ++*touched;
                return screen->objectName();
            });
        *touched = 0; // the start touched it while it was still shown
        // Taken while the screen is alive and asked again after the delete, so the guard has to
        // answer without reaching into the step or the screen.
        const ScreenGuard guard = step->guard();
        EXPECT_TRUE(guard.alive());
        delete screen;
        EXPECT_FALSE(guard.alive());
        if (fails)
            gate.fail(std::make_exception_ptr(MobileAuthFailure(500)));
        else
            gate.open();
        EXPECT_FALSE(runTask(std::move(running))) << "a result for a closed screen does not count";
        EXPECT_EQ(*touched, 0);
    }
}

TEST(GuardedStep, InvalidateDropsTheResultsOfRunningOperations) {
    QWidget screen;
    auto* step = new GuardedStep(&screen);
    auto fallbackCalls = std::make_shared<int>(0);
    Gate old;
    QCoro::Task<bool> stale = step->run(old.operation(), [fallbackCalls](const std::exception&) {
        ++*fallbackCalls;
        return QStringLiteral("stale");
    });
    // Belongs to the time before invalidate(), which ends it although the screen and the step both
    // live on.
    const ScreenGuard oldGuard = step->guard();
    step->invalidate();
    EXPECT_FALSE(step->isBusy()) << "the screen that moved on is free at once";
    EXPECT_FALSE(oldGuard.alive());

    Gate fresh;
    QCoro::Task<bool> current = step->run(fresh.operation(), signInFallback);
    EXPECT_TRUE(step->isBusy());
    // Fails the old operation while the new one is still waiting. This order matters: after the
    // new one had ended, a wrongly cleared busy state could not be seen.
    old.fail(std::make_exception_ptr(MobileAuthFailure(500)));
    EXPECT_FALSE(runTask(std::move(stale)));
    EXPECT_EQ(*fallbackCalls, 0);
    EXPECT_TRUE(step->isBusy()) << "the old operation's end must not clear the new one's busy";
    EXPECT_FALSE(step->hasError());
    fresh.open();
    EXPECT_TRUE(runTask(std::move(current)));
    EXPECT_FALSE(step->isBusy());
}

TEST(GuardedStep, FailuresAreLoggedUnderTheScreensTag) {
    // Static because a message handler is a plain function pointer, so its lambda cannot capture a
    // local. Being static it also keeps its lines between repeated runs, hence the clear.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
    QWidget screen;
    auto* step = new GuardedStep(&screen, QStringLiteral("SignIn"));
    runTask(
        step->run(failingWith(std::make_exception_ptr(MobileAuthFailure(500))), signInFallback));
    auto* quiet = new GuardedStep(&screen);
    runTask(
        quiet->run(failingWith(std::make_exception_ptr(MobileAuthFailure(401))), signInFallback));
    // The handler is put back before the comparison. The whole list is compared, so the step
    // without a tag must log nothing, and any other Qt message in between would fail the test as
    // well.
    qInstallMessageHandler(previous);
    EXPECT_EQ(lines, QStringList{QStringLiteral("[SignIn] error: MobileAuthFailure(500)")});
}

} // namespace

// A wait shows where the user looks: a ring in the kit button whose click started it (also in
// the button the screen builds anew for its busy state, found by its name) and the bar under
// the page's top bar. Both end with the step, whichever way it ends.
TEST(GuardedStep, AWaitShowsInThePressedButtonAndUnderTheTopBar) {
    struct Case {
        const char* name;
        bool rebuildOnBusy;
        bool fail;
    };
    const Case cases[] = {
        {"kept button, success", false, false},
        {"button rebuilt for the busy state, failure", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget screen;
        auto* page = new GlassPage(&screen);
        page->setTopBar(new GlassTopBar(QStringLiteral("Title")));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        auto* other = new KitButton(QStringLiteral("Other"));
        other->setObjectName(QStringLiteral("Other"));
        column->addWidget(other);
        // A QPointer turns null when the button is deleted, and the rebuild below points it at the
        // new one, so the later checks read whichever button is on screen.
        QPointer<KitButton> button = new KitButton(QStringLiteral("Send"));
        button->setObjectName(QStringLiteral("Send"));
        column->addWidget(button);
        page->setBody(body);
        screen.resize(400, 300);
        page->resize(400, 300);
        screen.show();

        auto* step = new GuardedStep(&screen);
        if (c.rebuildOnBusy)
            QObject::connect(step, &GuardedStep::busyChanged, body, [&button, column](bool busy) {
                if (!busy)
                    return;
                delete button;
                button = new KitButton(QStringLiteral("Send"));
                button->setObjectName(QStringLiteral("Send"));
                column->addWidget(button);
                // A layout shows a widget added to a visible parent only through a queued call.
                // Showing it here makes the ring's visibility testable without running the event
                // loop.
                button->show();
            });
        Gate gate;
        // Optional because the task first comes into being inside the clicked slot, and has to
        // outlive that slot to be finished further down.
        std::optional<QCoro::Task<bool>> running;
        QObject::connect(button, &QPushButton::clicked, &screen,
                         [&] { running.emplace(step->run(gate.operation(), signInFallback)); });
        button->click();
        ASSERT_TRUE(running.has_value());
        ASSERT_TRUE(step->isBusy());
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isBusy());
        ASSERT_NE(button->busyRing(), nullptr);
        EXPECT_TRUE(button->busyRing()->isVisible());
        // The ring's geometry is in its parent's coordinates, so this compares it with the
        // button's own rectangle, which starts at 0, 0.
        EXPECT_TRUE(button->rect().contains(button->busyRing()->geometry()));
        EXPECT_FALSE(other->isBusy());
        EXPECT_TRUE(page->isBusy());
        EXPECT_TRUE(page->busyBar()->isVisible());
        EXPECT_EQ(page->busyBar()->y(), page->topBar()->height());

        if (c.fail)
            gate.fail(std::make_exception_ptr(MobileAuthFailure(500)));
        else
            gate.open();
        EXPECT_EQ(runTask(std::move(*running)), !c.fail);
        EXPECT_FALSE(button->isBusy());
        EXPECT_FALSE(button->busyRing()->isVisible());
        EXPECT_FALSE(page->isBusy());
        EXPECT_FALSE(page->busyBar()->isVisible());
    }
}

// A run that no kit button started (a timer, a restore) shows only the page's bar; a step
// that goes with its screen mid-wait leaves no bar running on a page that outlives it.
TEST(GuardedStep, AWaitWithoutAButtonAndAStepThatGoesMidWait) {
    GlassPage page;
    page.setTopBar(new GlassTopBar(QStringLiteral("Title")));
    auto* screen = new QWidget;
    auto* button = new KitButton(QStringLiteral("Send"));
    auto* column = new QVBoxLayout(screen);
    column->addWidget(button);
    page.setBody(screen);
    page.resize(400, 300);
    page.show();
    auto* step = new GuardedStep(screen);
    Gate gate;
    // Called directly and not from a click, which is why the button stays idle although it sits in
    // the same screen.
    QCoro::Task<bool> running = step->run(gate.operation(), signInFallback);
    EXPECT_TRUE(page.isBusy());
    EXPECT_FALSE(button->isBusy());
    // Only the step goes; the screen and the page stay. The bar therefore has to stop through the
    // step's own destruction, since the gate is still shut at this point.
    delete step;
    EXPECT_FALSE(page.isBusy());
    gate.open();
    EXPECT_FALSE(runTask(std::move(running)));
}

TEST(OwnFailureText, ServerMessageStatusOrErrorTextNeverBlank) {
    setAppLanguage(QStringLiteral("en"));
    // The general text depends on the language, so the language is set first and this copy stays
    // English for the table.
    const QString general = generalFailureText();
    EXPECT_TRUE(general.startsWith(QStringLiteral("The request could not be completed")));
    struct Case {
        const char* what;
        std::exception_ptr failure;
        QString expected;
    };
    // No message and a blank one differ: MobileAuthFailure(500) yields its own error text, while a
    // 422 with two spaces yields the general text. An error whose text is empty falls back to the
    // general text too.
    const Case cases[] = {
        {"server message", std::make_exception_ptr(MobileAuthFailure(422, QStringLiteral("e1"))),
         QStringLiteral("e1")},
        {"no message", std::make_exception_ptr(MobileAuthFailure(500)),
         QStringLiteral("MobileAuthFailure(500)")},
        {"blank message", std::make_exception_ptr(MobileAuthFailure(422, QStringLiteral("  "))),
         general},
        {"another error", std::make_exception_ptr(TimeoutError("Request timed out.")),
         QStringLiteral("Request timed out.")},
        {"an oversized answer", std::make_exception_ptr(FormatError("")), general},
        {"not a std::exception", std::make_exception_ptr(42), general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ownFailureText(c.failure), c.expected);
    }
    // Compared with a literal because general still holds the English text; a single space counts
    // as blank here as well.
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(ownFailureText(std::make_exception_ptr(FormatError(" "))),
              QStringLiteral("تعذّر إكمال الطلب. تحقّق من الاتصال وحاول مجددًا."));
}
