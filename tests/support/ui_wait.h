#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <functional>

// Delivers what is already posted: queued calls (a layout shows a widget it was given only
// from the next pass of the event loop) and deferred deletes. Events that these post in turn
// wait for the next pass.
inline void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets queued work run until `done` holds or `limit` runs out; true when it held. For screen
// tests whose effects arrive from the event loop (network answers, deferred deletes).
// Each round is one pass of the event loop, on a fast machine as on a loaded one; once `done`
// holds, what the work that made it hold has posted is delivered too, so the widgets it
// created or replaced are shown (or gone) when the test looks at them.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const QDeadlineTimer deadline(limit);
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    deliverPostedEvents();
    return true;
}
