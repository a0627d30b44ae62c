#pragma once

class QWidget;

// A drop-down, spin box or slider that the mouse wheel changes only once it has the focus:
// Qt's default (Qt::WheelFocus) lets a wheel turn over a form both take the focus and change
// the value under the pointer, which then is what gets sent. The control gets Qt::StrongFocus
// (a click or Tab), and a wheel turn over it while unfocused goes on to the page, which
// scrolls. Calling it again on the same control changes nothing.
void takeWheelOnlyWithFocus(QWidget* control);
