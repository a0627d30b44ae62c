#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>

class GlassPage;
class GuardedStep;
class KitButton;

// Tells whether the screen that started an operation is still the one shown: its object
// still exists and it has not moved on (GuardedStep::invalidate) since the guard was taken.
// Check it after every co_await before touching the screen.
class ScreenGuard {
public:
    ScreenGuard() = default;
    // Alive as long as `screen` exists.
    explicit ScreenGuard(QObject* screen);

    bool alive() const;
    explicit operator bool() const { return alive(); }

private:
    friend class GuardedStep;
    ScreenGuard(const GuardedStep* step, quint64 generation);

    QPointer<const QObject> object_;
    QPointer<const GuardedStep> step_;
    quint64 generation_ = 0;
};

// The one way a screen runs a user operation:
//   ignored while busy; busy on and the error cleared; the operation awaited; on failure the
//   error text becomes the server's message (a MobileAuthFailure with a message that is not
//   blank) or the screen's fallback text; busy off in every case.
// After the operation the screen is touched only while it is still shown, so a screen closed
// mid-operation is never reached. Make it a child of the screen.
// While busy the wait shows where the user looks: the running bar under the screen's top bar,
// and a ring in the kit button whose click started it (found again by its object name when
// the screen rebuilds its buttons for the busy state).
// A screen widget keeps the keyboard focus where the person left it: while busy the focus is
// held by the screen itself rather than passed on to whatever control follows a disabled
// one (the top bar's back button, where the next Enter or Space would leave the page);
// afterwards it goes to the first field in error after a failure, else back to the control
// that had it (or the one of the same name that a re-render put in its place), else stays
// with the screen.
class GuardedStep : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<>()>;
    // Called only while the screen is still shown; gets the failure to name (for example
    // the HTTP status) in the user's language.
    using Fallback = std::function<QString(const std::exception& failure)>;

    // `logTag` names the screen in the debug line written for every failure,
    // "[<logTag>] error: <failure>"; empty writes none.
    explicit GuardedStep(QObject* screen, QString logTag = {});
    // A wait it was showing ends with it.
    ~GuardedStep() override;

    bool isBusy() const { return busy_; }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }
    void setError(const QString& error);
    void clearError() { setError({}); }

    // Screens that show only their own texts (the server's message never) turn this off.
    void setUseServerMessage(bool use) { useServerMessage_ = use; }
    bool usesServerMessage() const { return useServerMessage_; }

    ScreenGuard guard() const { return ScreenGuard(this, generation_); }
    // The screen has moved on (closed, rebuilt for another session): operations still
    // running finish without touching it; busy and the error are reset now.
    void invalidate();

    // True when the operation ran and succeeded while the screen stayed shown; false when it
    // was ignored (busy), failed, or finished after the screen moved on. Never throws.
    // The operation is called only after the busy check, and is kept alive until it ends,
    // so a lambda may capture values (never `this` or references to the screen).
    QCoro::Task<bool> run(Operation operation, Fallback fallback);

    // The text shown for `failure`: its server message when it is a MobileAuthFailure whose
    // message is not blank (and server messages are in use), else the fallback's text.
    static QString failureText(const std::exception& failure, bool useServerMessage,
                               const Fallback& fallback);

Q_SIGNALS:
    void busyChanged(bool busy);
    void errorChanged(const QString& error);

private:
    friend class ScreenGuard;
    void setBusy(bool busy);
    void showProgress(bool busy);
    void rememberFocus();
    void parkFocus();
    void restoreFocus(bool failed);
    static QCoro::Task<bool> runGuarded(QPointer<GuardedStep> self, Operation operation,
                                        Fallback fallback);

    QPointer<QObject> focusBefore_;
    QString focusName_;
    QString logTag_;
    QString error_;
    quint64 generation_ = 0;
    bool busy_ = false;
    bool useServerMessage_ = true;
    // The button that started the running operation, and what shows the wait.
    QPointer<KitButton> pressed_;
    QString pressedName_;
    QList<QPointer<KitButton>> ringed_;
    QPointer<GlassPage> barPage_;
};

// The failure's own text, as the managers' screens (team attendance, approvals, staff) show
// it: a MobileAuthFailure's server message, else "MobileAuthFailure(<status>)", else the
// text of any other error. A text that is empty or blank (an oversized answer carries none)
// gives the app's general failure text instead, so no snack bar or banner is ever blank.
QString ownFailureText(const std::exception& failure);
// The same for a failure caught as an exception_ptr; an unknown kind gives the general text.
QString ownFailureText(const std::exception_ptr& failure);
// "The request could not be completed …" in the user's language.
QString generalFailureText();
