#pragma once

#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

// Runs one function on its own copy of the input in a new short-lived thread and hands the
// result, or the exception it raised, back through a QFuture (awaitable with QCoro). The
// function must touch no QObject and nothing the caller still uses: it gets the input by
// value and returns its result by value.
namespace background {

template <typename Function, typename Input>
auto run(Function function, Input input) -> QFuture<std::invoke_result_t<Function&, const Input&>> {
    using Result = std::invoke_result_t<Function&, const Input&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::thread([promise, function = std::move(function), input = std::move(input)]() mutable {
        try {
            promise->addResult(function(std::as_const(input)));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }).detach();
    return future;
}

} // namespace background
