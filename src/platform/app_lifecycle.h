#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

enum class AppLifecycleState { Resumed, Paused };

// The application lifecycle as a desktop window has it: paused while the window that shows
// `widget` is hidden or minimised, resumed when it is shown again. Losing the focus to another
// window is not a pause: the user may still be looking at the camera picture. Follows the
// widget into whatever window it is put in; moving it into a window does not count as a change.
class AppLifecycleWatcher : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleWatcher(QWidget* widget);

    AppLifecycleState state() const { return state_; }

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    AppLifecycleState current() const;

    QPointer<QWidget> widget_;
    QPointer<QWidget> window_;
    AppLifecycleState state_ = AppLifecycleState::Resumed;
};
