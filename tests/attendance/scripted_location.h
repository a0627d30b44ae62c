/*
 * Plays the device's location service for tests: public fields hold the scripted answers, while
 * counters and last-seen arguments record what the tested code asked for. The fields are read when
 * a call runs, so a test can change them between calls. A current fix can wait on a promise until
 * releaseFix() settles it, and a position stream is fed by hand through the handlers kept from its
 * opening. One held fix and one set of handlers are remembered at a time, and a newer one replaces
 * the older.
 */
#pragma once

#include "platform/location.h"
#include "shared/one_shot_promise.h"

#include <QDateTime>
#include <QList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// A location facility that answers as the test says and records what was asked of it. The
// current fix can be held until the test releases it, and the stream's handlers are kept so
// the test can feed positions, errors or its end.
class ScriptedLocation : public LocationLayer {
public:
    bool enabled = true;
    LocationPermission permission = LocationPermission::WhileInUse;
    // What a permission request turns the state into; none: it stays.
    std::optional<LocationPermission> afterRequest;
    std::optional<LocationFix> fix; // none: the current fix times out
    // Wins over fix when both are set.
    std::optional<LocationError> fixError;
    bool holdFix = false;     // the current fix waits for releaseFix()
    bool settingsOpen = true; // what the settings calls answer

    // The counters go up before an answer is given, so a fix request that is held or ends in an
    // error is counted too.
    int permissionRequests = 0;
    int fixRequests = 0;
    int streamsOpened = 0;
    int streamsCancelled = 0;
    int locationSettingsOpened = 0;
    int appSettingsOpened = 0;
    std::chrono::milliseconds lastFixLimit{0};
    std::chrono::milliseconds lastStreamInterval{0};
    std::optional<LocationAccuracy> lastStreamAccuracy;

    QCoro::Task<bool> isServiceEnabled() override { co_return bool(enabled); }
    QCoro::Task<LocationPermission> checkPermission() override {
        co_return LocationPermission(permission);
    }
    // The new state is written back to permission, so later checkPermission() calls agree with the
    // answer given here.
    QCoro::Task<LocationPermission> requestPermission() override {
        ++permissionRequests;
        if (afterRequest)
            permission = *afterRequest;
        co_return LocationPermission(permission);
    }
    // A held call looks at fixError and fix after its release, so the test can still choose the
    // outcome while the call waits.
    QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds limit) override {
        ++fixRequests;
        lastFixLimit = limit;
        if (holdFix) {
            held_ = std::make_shared<OneShotPromise<bool>>();
            // The local copy keeps this call's promise alive while it is suspended, even if held_
            // is replaced.
            const auto gate = held_;
            co_await gate->future();
        }
        if (fixError)
            throw LocationError(*fixError);
        // No time is measured: the timeout is raised at once, whatever limit was passed.
        if (!fix)
            throw TimeoutError(QStringLiteral("No position in time."));
        co_return LocationFix(*fix);
    }
    void releaseFix() {
        if (held_)
            held_->settle(true);
    }
    bool fixHeld() const { return held_ && !held_->isSettled(); }

    // Keeps a plain pointer to its owner, so the ScriptedLocation must still exist when cancel()
    // is first called.
    class Subscription : public LocationSubscription {
    public:
        explicit Subscription(ScriptedLocation* owner)
            : owner_(owner) {}
        void cancel() override {
            if (cancelled_)
                return;
            cancelled_ = true;
            ++owner_->streamsCancelled;
            // With the handlers gone, streaming() turns false and the stream...() calls do
            // nothing.
            owner_->handlers_ = {};
        }

    private:
        ScriptedLocation* owner_;
        bool cancelled_ = false;
    };

    std::unique_ptr<LocationSubscription> positionStream(LocationAccuracy accuracy,
                                                         std::chrono::milliseconds interval,
                                                         LocationStreamHandlers handlers) override {
        ++streamsOpened;
        lastStreamAccuracy = accuracy;
        lastStreamInterval = interval;
        // Stored before onStreamOpened runs, so that hook can already feed positions, an error or
        // the end, before the caller holds its subscription.
        handlers_ = std::move(handlers);
        if (onStreamOpened)
            onStreamOpened(*this);
        return std::make_unique<Subscription>(this);
    }
    // Runs when a stream opens, to answer at once.
    std::function<void(ScriptedLocation&)> onStreamOpened;

    bool streaming() const { return bool(handlers_.onPosition); }
    void streamPosition(const LocationFix& position) {
        if (handlers_.onPosition)
            handlers_.onPosition(position);
    }
    void streamError(const LocationError& error) {
        if (handlers_.onError)
            handlers_.onError(error);
    }
    void streamDone() {
        if (handlers_.onDone)
            handlers_.onDone();
    }

    QCoro::Task<bool> openLocationSettings() override {
        ++locationSettingsOpened;
        co_return bool(settingsOpen);
    }
    QCoro::Task<bool> openAppSettings() override {
        ++appSettingsOpened;
        co_return bool(settingsOpen);
    }

private:
    std::shared_ptr<OneShotPromise<bool>> held_;
    LocationStreamHandlers handlers_;
};

inline LocationFix baghdadFix() {
    LocationFix fix;
    fix.latitude = 33.3152;
    fix.longitude = 44.3661;
    fix.accuracy = 12.5;
    fix.accuracyReported = true;
    fix.timestamp = QDateTime::fromString(QStringLiteral("2025-03-01T05:15:00Z"), Qt::ISODate);
    return fix;
}
