#pragma once

#include <QFuture>
#include <QPromise>

// A value given once to whoever waits on its future. Going away unanswered gives the empty
// value (false, none), so the waiting side is never left hanging.
template <class T> class OneShotPromise {
public:
    OneShotPromise()
        : future_(promise_.future()) {
        promise_.start();
    }
    ~OneShotPromise() { settle(T{}); }
    OneShotPromise(const OneShotPromise&) = delete;
    OneShotPromise& operator=(const OneShotPromise&) = delete;

    QFuture<T> future() const { return future_; }
    bool isSettled() const { return done_; }
    // False when the value was already given.
    bool settle(const T& value) {
        if (done_)
            return false;
        done_ = true;
        promise_.addResult(value);
        promise_.finish();
        return true;
    }

private:
    QPromise<T> promise_;
    QFuture<T> future_;
    bool done_ = false;
};
