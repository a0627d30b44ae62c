#pragma once

#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

// Runs asynchronous critical sections strictly in the order `run` is called. Not
// re-entrant: an action must not call run on the same lock. `action` takes no arguments and
// returns a QCoro::Task; run yields its value or raises its failure to this caller only.
class AsyncLock {
public:
    template <typename Action> auto run(Action action) -> decltype(action());

    // True while some caller holds the lock or waits for it.
    bool isHeld() const { return current_ != nullptr; }

private:
    // One-shot completion event; never carries an error. Waiters resume from the event loop,
    // so a long queue of callers does not nest on the stack.
    struct Signal {
        Signal() {
            promise.start();
            future = promise.future();
        }
        void fire() { promise.finish(); }

        QPromise<void> promise;
        QFuture<void> future;
    };

    std::shared_ptr<Signal> current_;
};

template <typename Action> auto AsyncLock::run(Action action) -> decltype(action()) {
    using Value = typename decltype(action())::value_type;
    using Stored = std::conditional_t<std::is_void_v<Value>, bool, Value>;

    // Taken before the first suspension, so the order of calls is the order of service.
    const std::shared_ptr<Signal> previous = current_;
    const auto mine = std::make_shared<Signal>();
    current_ = mine;
    if (previous)
        co_await previous->future;

    std::optional<Stored> value;
    std::exception_ptr failure;
    try {
        // A failure thrown before the action yields lands here too.
        if constexpr (std::is_void_v<Value>) {
            co_await action();
            value = true;
        } else {
            value.emplace(co_await action());
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (current_ == mine)
        current_.reset();
    mine->fire();

    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Value>)
        co_return std::move(*value);
}
