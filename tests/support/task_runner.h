#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <type_traits>

// Runs a task to its end on the test's thread: spins an event loop until the task is done
// or `limit` runs out, then returns its value or rethrows its failure. A task that does not
// finish in time fails the test instead of hanging it (QCoro::waitFor can hang).
class TaskTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace taskRunnerDetail {

template <class T> struct Outcome {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <class T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace taskRunnerDetail

template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<taskRunnerDetail::Outcome<T>>();
    // The driver may outlive this call when the task times out; it only holds the outcome.
    taskRunnerDetail::drive<T>(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        outcome->loop = &loop;
        timer.start(limit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw TaskTimedOut("runTask: the task did not finish within " +
                           std::to_string(limit.count()) + " ms");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Spins the event loop for `duration` (for tests that must let queued work run).
inline void spinEventLoop(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// A task started without waiting for it: the test looks at `done` (with waitUntil) while the
// task runs, then at its value or failure.
template <class T> struct StartedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
};

namespace taskRunnerDetail {
template <class T>
QCoro::Task<> driveStarted(QCoro::Task<T> task, std::shared_ptr<StartedTask<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace taskRunnerDetail

template <class T> std::shared_ptr<StartedTask<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<StartedTask<T>>();
    taskRunnerDetail::driveStarted<T>(std::move(task), outcome);
    return outcome;
}
