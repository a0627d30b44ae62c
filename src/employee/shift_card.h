#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QLabel;
class QWidget;

// The lateness line of a shift, from the service's "late_minutes": none for 0 or fewer.
// Chosen by `arabic` alone (Urdu reads the English line).
std::optional<QString> shiftLatenessText(qint64 minutes, bool arabic);

// The same line as a small semi-bold label, amber in the dark appearance and brown in the
// light one (following appearance changes); none when there is nothing to show.
QLabel* ShiftLateness(qint64 minutes, bool arabic, QWidget* parent = nullptr);
