#pragma once

class QWidget;

// The mouse wheel over a form's controls. Qt's default (Qt::WheelFocus) lets a wheel turn over
// a form both take the focus and change the value under the pointer, which then is what gets
// sent. The control gets Qt::StrongFocus (a click or Tab), and the wheel turn goes on to the
// page, which scrolls:
// - a closed drop-down never takes it, focused or not (it keeps the focus after a pick, and one
//   turn while scrolling past it would choose again); the keyboard and a click still choose,
//   and an open list scrolls as usual;
// - a spin box or slider takes it only once it has the focus.
// Calling it again on the same control changes nothing.
void takeWheelOnlyWithFocus(QWidget* control);
