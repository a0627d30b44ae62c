#pragma once

#include <QFuture>
#include <QPromise>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Runs asynchronous critical sections strictly in the order `run` is called. Not
// re-entrant: an action must not call run on the same lock.
class AsyncLock {
public:
    template <typename Action>
    auto run(Action action) -> decltype(action());

private:
    struct Signal;
    std::shared_ptr<Signal> current_;
};
