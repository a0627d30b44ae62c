#pragma once

#include "design_system/glass_overlay.h"
#include "design_system/guarded_step.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

// A see-through scroll area, without frame or horizontal bar, around a column of its own:
// for a form that may be taller than the window. `column` is the content's layout, without
// margins; the caller sets its spacing and places the area.
QScrollArea* kitScrolledColumn(QWidget* parent, QVBoxLayout** column);

// The request of a form sheet: awaits `send` with the body, then, only while the form is still
// shown (neither gone nor closing), calls `sent`, or `refused` with the failure's own text.
template <class Body>
QCoro::Task<> kitSubmitForm(QPointer<GlassOverlay> form, std::function<QCoro::Task<>(Body)> send,
                            Body body, std::function<void()> sent,
                            std::function<void(const QString&)> refused) {
    std::exception_ptr failure;
    try {
        if (send)
            co_await send(std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!form || form->isClosing())
        co_return;
    if (!failure)
        sent();
    else
        refused(ownFailureText(failure));
}
