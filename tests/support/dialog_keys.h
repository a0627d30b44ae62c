#pragma once

// The keyboard on a dialog that a screen opens: waits until the dialog shows in the window and
// presses a key where the focus is, as a person does right after it opened.
#include "support/ui_wait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

// The dialog of type `T` shown in `window` now, or none.
template <class T> T* visibleDialog(QWidget* window) {
    for (T* dialog : window->window()->findChildren<T*>())
        if (dialog->isVisible() && !dialog->isClosing())
            return dialog;
    return nullptr;
}

// The dialog of type `T` shown in `window`, once it shows; none when none did.
template <class T> T* shownDialog(QWidget* window) {
    T* found = nullptr;
    waitUntil([&] { return (found = visibleDialog<T>(window)) != nullptr; });
    return found;
}

// Presses `key` on the focused control; false when nothing has the focus.
inline bool pressOnFocus(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    QTest::keyClick(focused, key);
    return true;
}
