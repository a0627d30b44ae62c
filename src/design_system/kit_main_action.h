#pragma once

class KitButton;
class QPlainTextEdit;
class QWidget;

// The main action of a form: Enter in one of its one-line kit text fields presses it, so a
// form is submitted from the keyboard without wiring each field. A form is any widget around
// the fields and the button (a card, a dialog); the nearest one with a main action wins.
namespace KitMainAction {

// Marks `button` as the main action of `form`; a null button clears it.
void set(QWidget* form, KitButton* button);
// The main action of the nearest form around `widget` (itself included), or none.
KitButton* of(const QWidget* widget);
// Presses the main action of the nearest form around `from` while it is shown and enabled.
// The focus goes to the button first, so a failed submit leaves it there and not on a
// control that happens to follow. True when the button was pressed.
bool trigger(const QWidget* from);
// In `edit` Enter keeps making a new line and Ctrl+Enter presses the main action.
void submitOnCtrlEnter(QPlainTextEdit* edit);
// Moves the focus to the first shown, enabled kit text field under `root` that shows an
// error, in Tab order; true when there was one.
bool focusFirstFieldInError(QWidget* root);
// For a kit control that is being disabled or hidden while it has the focus: puts the focus
// on its nearest enabled, shown ancestor instead of the control that follows in Tab order
// (the top bar's back button, where the next Enter or Space would leave the page). Returns
// that ancestor, or none.
QWidget* parkFocus(QWidget* control);

} // namespace KitMainAction
