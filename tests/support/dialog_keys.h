#pragma once

// The keyboard on a dialog that a screen opens: waits until the dialog shows in the window and
// presses a key where the focus is, as a person does right after it opened.
#include "design_system/glass_card.h"
#include "design_system/glass_overlay.h"
#include "support/ui_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QStringList>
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

// What a person reaches with Tab in `overlay`: one round of Tab presses over the stops its
// card offers (shown, enabled, taking Tab), each stop named where it does not show that it has
// the focus: the stop drawn with the focus and drawn without it look the same. A stop that
// lets the focus out of the card is named too.
inline QStringList unmarkedFocusStops(GlassOverlay* overlay) {
    QStringList unmarked;
    int stops = 0;
    for (QWidget* w : overlay->card()->findChildren<QWidget*>())
        if (w->isVisibleTo(overlay) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            ++stops;
    const auto describe = [](const QWidget* w) {
        return QStringLiteral("%1 \"%2\" \"%3\"")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                 w->accessibleName());
    };
    for (int i = 0; i < stops; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : overlay, Qt::Key_Tab);
        QWidget* stop = QApplication::focusWidget();
        if (!stop || !overlay->card()->isAncestorOf(stop)) {
            unmarked << QStringLiteral("the focus left the card") +
                            (stop ? QStringLiteral(" for ") + describe(stop) : QString());
            return unmarked;
        }
        const QImage focused = stop->grab().toImage();
        overlay->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = stop->grab().toImage();
        stop->setFocus(Qt::TabFocusReason);
        if (focused == unfocused)
            unmarked << describe(stop);
    }
    return unmarked;
}

// Opens `box` and says what its list showed when it shows fewer entries than the box has
// while the screen has room for more (the room below the box, or above it when that is
// larger); empty when it showed them all or filled the room. Closes it again.
inline QString shortOpenList(QComboBox* box) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    QWidget* popup = view->window();
    const int row = view->visualRect(view->model()->index(0, box->modelColumn())).height();
    const QRect screen = box->screen()->availableGeometry();
    const int below = screen.bottom() - box->mapToGlobal(QPoint(0, box->height())).y();
    const int above = box->mapToGlobal(QPoint(0, 0)).y() - screen.top();
    const int room = qMax(below, above);
    const int shown = row > 0 ? view->viewport()->height() / row : 0;
    const bool all = shown >= box->count();
    const bool filled = popup->height() + row > room;
    QString fault;
    if (!popup->isVisible() || (!all && !filled))
        fault = QStringLiteral("%1 \"%2\": %3 of %4 rows, %5 px of %6")
                    .arg(box->objectName(), box->accessibleName())
                    .arg(shown)
                    .arg(box->count())
                    .arg(popup->height())
                    .arg(room);
    box->hidePopup();
    return fault;
}

// shortOpenList for every shown, enabled drop-down of `overlay` with entries to choose from.
inline QStringList shortOpenLists(GlassOverlay* overlay) {
    QStringList faults;
    for (QComboBox* box : overlay->card()->findChildren<QComboBox*>())
        if (box->isVisible() && box->isEnabled() && box->count() > 1)
            if (const QString fault = shortOpenList(box); !fault.isEmpty())
                faults << fault;
    return faults;
}
