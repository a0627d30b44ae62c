#pragma once

#include <QString>
#include <Qt>

class QLabel;

// QLabel aligns plain text by the direction of the text itself, so a Latin name in a
// right-to-left card would sit at the left while the Arabic around it starts at the right.
// This gives the label a fixed side taken from its layout direction instead (leading is the
// right in right to left) and keeps it on that side when the direction changes. Call it again
// to change the alignment; a plain setAlignment() is undone at the next direction change.
void alignToReading(QLabel* label, Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter);

// A date ("2025-01-31") or another run of digits and dashes inside right-to-left text: Qt reads
// the dashes as neutral there and shows "31-01-2025". Wrapped in a left-to-right embedding it
// keeps its order; in a left-to-right layout the text comes back as it is.
QString leftToRightRun(const QString& text, Qt::LayoutDirection direction);
