/*
 * Runs one asynchronous operation at a time for a screen and looks after what surrounds it: the
 * busy state, the page's bar and the pressed button's progress mark, the keyboard focus and the
 * error text. run() hands over to runGuarded(), which notes the button and focus, turns busy on,
 * awaits the operation, then sets the error, turns busy off and gives the focus back. Slots and
 * the wait itself can end the screen, so a ScreenGuard is asked again before each use of the step.
 * invalidate() raises the generation, which makes a running operation's result count for nothing.
 */
#include "design_system/guarded_step.h"

#include "auth/mobile_auth_failure.h"
#include "design_system/glass_page.h"
#include "design_system/kit_button.h"
#include "design_system/glass_overlay.h"
#include "design_system/kit_main_action.h"
#include "l10n/app_tr.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>
#include <stdexcept>

ScreenGuard::ScreenGuard(QObject* screen)
    : object_(screen) {}

ScreenGuard::ScreenGuard(const GuardedStep* step, quint64 generation)
    : object_(step)
    , step_(step)
    , generation_(generation) {}

bool ScreenGuard::alive() const {
    if (!object_)
        return false;
    // A guard made at generation 4 is dead once invalidate() has moved the step to 5, although the
    // step still exists. A guard without a step asks only for its object.
    return !step_ || step_->generation_ == generation_;
}

GuardedStep::GuardedStep(QObject* screen, QString logTag)
    : QObject(screen)
    , logTag_(std::move(logTag)) {}

GuardedStep::~GuardedStep() {
    // GlassPage counts its waits, so a step destroyed while busy must take back its own, or the
    // bar would run on.
    if (barPage_)
        barPage_->setBusy(false);
    for (const QPointer<KitButton>& button : ringed_)
        if (button)
            button->setBusy(false);
}

void GuardedStep::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    Q_EMIT errorChanged(error_);
}

namespace {

// The glass page the screen shows: the one around it, else the first of its own on screen.
GlassPage* pageForScreen(QWidget* screen) {
    for (QWidget* w = screen; w; w = w->parentWidget())
        if (auto* page = qobject_cast<GlassPage*>(w))
            return page;
    // A hidden page serves only if none is visible, so a screen not shown yet still gets its bar.
    GlassPage* first = nullptr;
    for (GlassPage* page : screen->findChildren<GlassPage*>()) {
        if (page->isVisible())
            return page;
        if (!first)
            first = page;
    }
    return first;
}

} // namespace

void GuardedStep::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    // A slot may delete this step. It may also change the state: if it calls invalidate() during
    // busyChanged(true), busy_ is false on return, and passing busy_ rather than the argument
    // keeps the progress marks off.
    const QPointer<GuardedStep> self(this);
    Q_EMIT busyChanged(busy_);
    // After the screen has rendered its busy state: the buttons to mark are the new ones.
    if (self)
        showProgress(busy_);
}

void GuardedStep::showProgress(bool busy) {
    // The marks of the previous call are taken back first, so each setBusy(true) on a page or
    // button is matched by one false.
    if (barPage_)
        barPage_->setBusy(false);
    barPage_ = nullptr;
    for (const QPointer<KitButton>& button : ringed_)
        if (button)
            button->setBusy(false);
    ringed_.clear();
    auto* screen = qobject_cast<QWidget*>(parent());
    if (!busy || !screen)
        return;
    barPage_ = pageForScreen(screen);
    if (barPage_)
        barPage_->setBusy(true);
    // A button without a name can only be marked itself, if it is still in the screen. A named one
    // is looked up again, because rendering the busy state may have replaced it; each button of
    // that name is marked.
    if (pressedName_.isEmpty()) {
        if (pressed_ && screen->isAncestorOf(pressed_))
            ringed_ << pressed_;
    } else {
        for (KitButton* button : screen->findChildren<KitButton*>(pressedName_))
            ringed_ << button;
    }
    for (const QPointer<KitButton>& button : ringed_)
        button->setBusy(true);
}

namespace {

bool inside(const QWidget* root, const QWidget* w) {
    return root && w && (w == root || root->isAncestorOf(w));
}

bool inOverlay(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const GlassOverlay*>(w))
            return true;
    return false;
}

bool canTakeFocus(const QWidget* screen, const QWidget* w) {
    // The screen passes whatever its focus policy, since it is where the focus is parked.
    return w && w->isVisible() && w->isEnabled() &&
           (w == screen || w->focusPolicy() != Qt::NoFocus || w->focusProxy());
}

} // namespace

void GuardedStep::rememberFocus() {
    // Cleared first: when the focus is outside the screen both stay empty, and restoreFocus() then
    // leaves it there. The name comes from the control or its nearest named ancestor below the
    // screen, so an unnamed field inside a widget named "email" is remembered as "email".
    focusBefore_.clear();
    focusName_.clear();
    auto* screen = qobject_cast<QWidget*>(parent());
    QWidget* now = QApplication::focusWidget();
    if (!inside(screen, now))
        return;
    focusBefore_ = now;
    // A screen that renders anew replaces the control; its successor carries the same name.
    for (const QWidget* w = now; w && w != screen && focusName_.isEmpty(); w = w->parentWidget())
        focusName_ = w->objectName();
}

void GuardedStep::parkFocus() {
    auto* before = qobject_cast<QWidget*>(focusBefore_.data());
    QWidget* now = QApplication::focusWidget();
    // Disabled or hidden while focused, the control handed the focus on; the screen itself
    // holds it meanwhile, where Enter and Space do nothing and Escape still goes back.
    auto* screen = qobject_cast<QWidget*>(parent());
    // Focus inside an overlay is left alone. If the control was destroyed by the render, nothing
    // is parked, and restoreFocus() looks for its successor by name.
    if (before && now != before && !inOverlay(now) && screen && screen->isVisible())
        screen->setFocus(Qt::OtherFocusReason);
}

void GuardedStep::restoreFocus(bool failed) {
    auto* screen = qobject_cast<QWidget*>(parent());
    if (!screen || !screen->isVisible())
        return;
    // After a failure a field in error comes first, even if the focus was elsewhere at the start.
    if (failed && KitMainAction::focusFirstFieldInError(screen))
        return;
    auto* before = qobject_cast<QWidget*>(focusBefore_.data());
    if (!before && focusName_.isEmpty())
        return; // the focus was elsewhere when the step began
    QWidget* now = QApplication::focusWidget();
    if (now == before && canTakeFocus(screen, before))
        return;
    const bool onBack = now && now->objectName() == QLatin1String("kitBackButton");
    // Focus in an overlay or on another control of the screen is left where it is. On the screen
    // itself, or on the back button, it does not count as moved by the user and is taken back.
    if (inOverlay(now) || (inside(screen, now) && now != screen && !onBack))
        return;
    QWidget* target = canTakeFocus(screen, before) ? before : nullptr;
    if (!target && !focusName_.isEmpty())
        for (QWidget* w : screen->findChildren<QWidget*>(focusName_))
            if (canTakeFocus(screen, w)) {
                target = w;
                break;
            }
    // Gone for good (the content changed): the screen keeps the focus, so keys still reach it.
    (target ? target : screen)->setFocus(Qt::OtherFocusReason);
}

void GuardedStep::invalidate() {
    // Raised before the signals, so the running operation's guard is already dead when slots run.
    // A new run can then start at once: the old one, when it ends, returns false and leaves the
    // new one's busy state and error alone.
    ++generation_;
    QPointer<GuardedStep> self(this);
    setBusy(false);
    if (self)
        clearError();
}

QString GuardedStep::failureText(const std::exception& failure, bool useServerMessage,
                                 const Fallback& fallback) {
    // A server message is used only if it is more than blanks, and is shown trimmed. Otherwise the
    // fallback decides, and without one the text is empty.
    if (useServerMessage) {
        if (const auto* service = dynamic_cast<const MobileAuthFailure*>(&failure)) {
            if (service->serverMessage()) {
                const QString message = service->serverMessage()->trimmed();
                if (!message.isEmpty())
                    return message;
            }
        }
    }
    return fallback ? fallback(failure) : QString();
}

QCoro::Task<bool> GuardedStep::run(Operation operation, Fallback fallback) {
    // Not a member coroutine: `this` may be gone by the time the operation ends.
    return runGuarded(QPointer<GuardedStep>(this), std::move(operation), std::move(fallback));
}

QCoro::Task<bool> GuardedStep::runGuarded(QPointer<GuardedStep> self, Operation operation,
                                          Fallback fallback) {
    // A second press during a run ends here with false and changes nothing.
    if (!self || self->busy_ || !operation)
        co_return false;
    // The guard, tag and flag are copied now because the step may be gone after the wait. The
    // operation and fallback are parameters held by the coroutine, so their captures last until it
    // ends.
    const ScreenGuard guard = self->guard();
    const QString logTag = self->logTag_;
    const bool useServerMessage = self->useServerMessage_;
    KitButton* pressed = KitButton::clickedNow();
    auto* screen = qobject_cast<QWidget*>(self->parent());
    if (pressed && screen && screen->isAncestorOf(pressed)) {
        self->pressed_ = pressed;
        self->pressedName_ = pressed->objectName();
    } else {
        // A run not started by a button of this screen must not mark the one from an earlier run.
        self->pressed_ = nullptr;
        self->pressedName_.clear();
    }
    // Before busy is turned on, because slots on busyChanged may disable or replace the focused
    // control.
    self->rememberFocus();
    self->setBusy(true);
    if (self && guard)
        self->parkFocus();
    // A slot on busyChanged may have closed the screen already.
    if (guard)
        self->clearError();

    std::exception_ptr failure;
    // If the screen ended during the signals above, the operation is never started and the result
    // is false.
    if (guard) {
        try {
            co_await operation();
        } catch (...) {
            // Kept for later, so the awaiting block stays short and the failure is sorted by type
            // below.
            failure = std::current_exception();
        }
    }

    if (failure) {
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            if (!logTag.isEmpty())
                qDebug().noquote()
                    << QStringLiteral("[%1] error: %2").arg(logTag, QString::fromUtf8(e.what()));
            // The failure is logged in either case, but the fallback runs only for a live guard,
            // as it may use the screen.
            if (guard)
                text = failureText(e, useServerMessage, fallback);
        } catch (...) {
            if (!logTag.isEmpty())
                qDebug().noquote() << QStringLiteral("[%1] error: unknown failure").arg(logTag);
            // Something thrown that is no std::exception is wrapped, so the fallback still gets
            // one to read.
            if (guard)
                text =
                    failureText(std::runtime_error("unknown failure"), useServerMessage, fallback);
        }
        // Set before busy ends, so slots on busyChanged(false) can already read the error.
        if (guard)
            self->setError(text);
    }
    if (guard)
        self->setBusy(false);
    // Last, because a control disabled during the wait can take the focus only once
    // busyChanged(false) has enabled it.
    if (self && guard)
        self->restoreFocus(bool(failure));
    // True means that the operation succeeded and the screen still wants its result; success after
    // invalidate() gives false.
    co_return !failure && guard.alive();
}

QString generalFailureText() {
    return appTr(QStringLiteral("تعذّر إكمال الطلب. تحقّق من الاتصال وحاول مجددًا."),
                 QStringLiteral("The request could not be completed. Check the connection and "
                                "try again."));
}

QString ownFailureText(const std::exception& failure) {
    QString text;
    if (const auto* service = dynamic_cast<const MobileAuthFailure*>(&failure))
        text = service->text();
    else
        text = QString::fromUtf8(failure.what());
    // A blank text would show the user nothing, so the general one takes its place.
    return text.trimmed().isEmpty() ? generalFailureText() : text;
}

QString ownFailureText(const std::exception_ptr& failure) {
    try {
        // Rethrowing a null pointer is undefined; without a failure, or with one of an unknown
        // type, the general text is returned.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ownFailureText(e);
    } catch (...) {
    }
    return generalFailureText();
}
