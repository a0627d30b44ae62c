#include "design_system/kit_wheel_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

const char* const kName = "kitWheelGuard";

class WheelGuard : public QObject {
public:
    explicit WheelGuard(QWidget* control)
        : QObject(control) {
        setObjectName(QLatin1String(kName));
        control->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto* control = qobject_cast<QWidget*>(watched);
        if (!control || (control->hasFocus() && !qobject_cast<const QComboBox*>(control)))
            return false;
        // Ignored and filtered: the control keeps its value and Qt hands the wheel on to
        // the parents, the scrolling page among them.
        event->ignore();
        return true;
    }
};

} // namespace

void takeWheelOnlyWithFocus(QWidget* control) {
    if (!control)
        return;
    control->setFocusPolicy(Qt::StrongFocus);
    if (!control->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        new WheelGuard(control);
}
