#include "design_system/kit_main_action.h"

#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// Rides on the form as a child, so the link goes with the form and a deleted button is seen.
class MainActionLink : public QObject {
    Q_OBJECT
public:
    explicit MainActionLink(QWidget* form)
        : QObject(form) {
        setObjectName(QStringLiteral("kitMainActionLink"));
    }
    QPointer<KitButton> button;
    QMetaObject::Connection focusErrors;
};

MainActionLink* linkOf(const QWidget* form) {
    return form->findChild<MainActionLink*>(QStringLiteral("kitMainActionLink"),
                                            Qt::FindDirectChildrenOnly);
}

bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

class CtrlEnterFilter : public QObject {
    Q_OBJECT
public:
    explicit CtrlEnterFilter(QPlainTextEdit* edit)
        : QObject(edit)
        , edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == edit_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (isEnter(key) && mods == Qt::ControlModifier) {
                KitMainAction::trigger(edit_);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* edit_;
};

} // namespace

namespace KitMainAction {

void set(QWidget* form, KitButton* button) {
    if (!form)
        return;
    MainActionLink* link = linkOf(form);
    if (!link)
        link = new MainActionLink(form);
    QObject::disconnect(link->focusErrors);
    link->button = button;
    if (!button)
        return;
    // After the form's own handler has checked its fields (connected before this one), the
    // focus goes to the first field it marked; a click that went on to a step leaves none.
    const QPointer<QWidget> guard(form);
    link->focusErrors = QObject::connect(button, &QAbstractButton::clicked, link, [guard] {
        if (guard)
            focusFirstFieldInError(guard);
    });
}

KitButton* of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const MainActionLink* link = linkOf(w); link && link->button)
            return link->button;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool trigger(const QWidget* from) {
    KitButton* button = of(from);
    if (!button || !button->isVisible() || !button->isEnabled() || button->isBusy())
        return false;
    // From the keyboard: the button's focus ring shows where the focus went.
    button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
}

void submitOnCtrlEnter(QPlainTextEdit* edit) {
    if (edit && !edit->findChild<CtrlEnterFilter*>(QString(), Qt::FindDirectChildrenOnly))
        edit->installEventFilter(new CtrlEnterFilter(edit));
}

QWidget* parkFocus(QWidget* control) {
    for (QWidget* w = control ? control->parentWidget() : nullptr; w && !w->isWindow();
         w = w->parentWidget()) {
        if (w->isEnabled() && w->isVisible() && !w->focusProxy()) {
            w->setFocus(Qt::OtherFocusReason);
            return w;
        }
    }
    return nullptr;
}

bool focusFirstFieldInError(QWidget* root) {
    if (!root)
        return false;
    // The window's Tab chain gives the order a person reads the fields in.
    QWidget* start = root->window();
    QWidget* w = start;
    do {
        if (auto* field = qobject_cast<KitTextField*>(w);
            field && root->isAncestorOf(field) && field->isVisible() && field->isEnabled() &&
            !field->errorText().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    } while (w && w != start);
    return false;
}

} // namespace KitMainAction

#include "kit_main_action.moc"
