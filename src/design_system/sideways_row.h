#pragma once

class QScrollArea;
class QWidget;

// A row of chips or buttons that scrolls sideways once it is wider than its place, with the
// backdrop showing through: no frame, no vertical bar and no fill behind the row (a scroll
// area turns its widget's fill on, which draws a band of the window colour behind the chips).
// The area keeps the row's height plus `barRoom` for the bar that scrolls a long row; with a
// negative `barRoom` its height is left to the caller (a row filled later).
QScrollArea* sidewaysRow(QWidget* row, QWidget* parent, int barRoom);
