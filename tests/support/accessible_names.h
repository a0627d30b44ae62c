#pragma once

// What a screen reader says for the controls of a screen: every control that the keyboard can
// reach needs a name.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace accessible {

// The name a screen reader reads for `widget`: its own, else what its kind derives (a
// button's text, a field's label).
inline QString nameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : widget->accessibleName();
}

// The controls of `root` in view that take the keyboard's focus and have no name, each as
// its class and object name with those of its parents.
inline QStringList unnamedControls(QWidget* root) {
    QStringList out;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        // A scrolling pane holds controls; it is not one (a reader says its role and items).
        if (qobject_cast<QAbstractScrollArea*>(widget))
            continue;
        if (!nameOf(widget).trimmed().isEmpty())
            continue;
        QStringList path;
        for (QWidget* w = widget; w && w != root; w = w->parentWidget())
            path.prepend(QString::fromLatin1(w->metaObject()->className()) +
                         (w->objectName().isEmpty() ? QString() : '#' + w->objectName()));
        out << path.join(QStringLiteral(" > "));
    }
    return out;
}

} // namespace accessible
