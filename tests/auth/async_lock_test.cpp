/*
 * Checks that AsyncLock runs the actions given to it one at a time and in call order. Timed
 * sections write their start and end to a shared journal, which shows any overlap or reordering.
 * Other cases cover an action that throws, which must reach its own caller and still free the
 * lock, and actions that finish at once, alone or in a long queue. Tasks are started first and
 * driven to their end with runTask afterwards.
 */
#include "auth/async_lock.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

struct Journal {
    std::vector<std::string> events;
    int inside = 0;
    int mostInside = 0;
};

// Parameters are taken by value because the coroutine is still running after the call returns,
// when references to the caller's temporaries would dangle.
QCoro::Task<int> section(std::shared_ptr<Journal> journal, std::string name,
                         std::chrono::milliseconds duration, bool fail) {
    journal->events.push_back(name + " start");
    // Keeps the highest number of sections ever inside together, so even a brief overlap leaves a
    // 2 behind.
    journal->mostInside = std::max(journal->mostInside, ++journal->inside);
    QTimer timer;
    timer.start(duration);
    co_await timer;
    --journal->inside;
    journal->events.push_back(name + " end");
    // Throws only after leaving is recorded, so a failing section does not keep inside raised for
    // the next one.
    if (fail)
        throw StateError(QString::fromStdString(name + " failed"));
    co_return static_cast<int>(name.size());
}

// Turns a StateError into -1 and keeps its text, so the failing task can be run like the others.
QCoro::Task<int> outcome(QCoro::Task<int> task, std::shared_ptr<std::string> failure) {
    try {
        co_return co_await std::move(task);
    } catch (const StateError& error) {
        *failure = error.what();
        co_return -1;
    }
}

TEST(AsyncLock, ServesInCallOrderOneAtATimeAndPassesFailuresToTheirCallerOnly) {
    AsyncLock lock;
    auto journal = std::make_shared<Journal>();
    auto secondFailure = std::make_shared<std::string>();
    // The first section is the slowest: a lock that let callers overlap or reorder would show.
    auto first = lock.run([journal] { return section(journal, "a", 120ms, false); });
    auto second =
        outcome(lock.run([journal] { return section(journal, "bb", 10ms, true); }), secondFailure);
    auto third = lock.run([journal] { return section(journal, "ccc", 10ms, false); });
    EXPECT_TRUE(lock.isHeld());

    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(runTask(std::move(second)), -1);
    EXPECT_EQ(runTask(std::move(third)), 3);
    EXPECT_EQ(*secondFailure, "bb failed");
    EXPECT_EQ(journal->events, (std::vector<std::string>{"a start", "a end", "bb start", "bb end",
                                                         "ccc start", "ccc end"}));
    EXPECT_EQ(journal->mostInside, 1);
    EXPECT_FALSE(lock.isHeld());
}

TEST(AsyncLock, SynchronousThrowReleasesTheLock) {
    AsyncLock lock;
    // The action fails before it yields a task at all.
    auto broken = lock.run([]() -> QCoro::Task<int> { throw StateError("broken at once"); });
    auto next = lock.run([]() -> QCoro::Task<int> { co_return 7; });
    EXPECT_THROW(runTask(std::move(broken)), StateError);
    EXPECT_EQ(runTask(std::move(next)), 7);
    EXPECT_FALSE(lock.isHeld());
}

TEST(AsyncLock, VoidActionsAndAnIdleLockRunAtOnce) {
    AsyncLock lock;
    bool ran = false;
    auto task = lock.run([&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_TRUE(ran); // nothing to wait for: the action starts inside run
    runTask(std::move(task));
    EXPECT_FALSE(lock.isHeld());

    // A long queue of callers that finish at once neither nests nor reorders.
    auto order = std::make_shared<std::vector<int>>();
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 2000; ++i)
        tasks.push_back(lock.run([order, i]() -> QCoro::Task<> {
            order->push_back(i);
            co_return;
        }));
    // Waiting for the last task is enough: callers are served in order, so the 1999 before it have
    // run by then.
    runTask(std::move(tasks.back()));
    ASSERT_EQ(order->size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ((*order)[i], i);
}

} // namespace
