/*
 * Turns show, hide and minimise events of the window holding a widget into Resumed and Paused
 * signals, using one filter on the widget to notice reparenting and another that attach() moves to
 * the new window.
 */
#include "platform/app_lifecycle.h"

#include <QEvent>
#include <QWidget>

AppLifecycleWatcher::AppLifecycleWatcher(QWidget* widget)
    : QObject(widget)
    , widget_(widget) {
    widget->installEventFilter(this);
    attach();
}

void AppLifecycleWatcher::attach() {
    QWidget* window = widget_ ? widget_->window() : nullptr;
    if (window != window_) {
        // A widget that is its own window uses the constructor's filter; removing that would also
        // lose its ParentChange events.
        if (window_ && window_ != widget_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != widget_)
            window_->installEventFilter(this);
    }
    state_ = current();
}

AppLifecycleState AppLifecycleWatcher::current() const {
    if (!window_ || window_->isHidden() || window_->isMinimized())
        return AppLifecycleState::Paused;
    return AppLifecycleState::Resumed;
}

bool AppLifecycleWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::ParentChange)
        attach();
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // Several events can report one change, so only a differing state is signalled.
            if (const AppLifecycleState now = current(); now != state_) {
                state_ = now;
                Q_EMIT stateChanged(now);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
