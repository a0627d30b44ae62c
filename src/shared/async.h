#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// Starts a task nobody awaits. Its failure is caught and written to the debug log as
// "[component] operation error: <text>" instead of being lost.
void fireAndForget(QCoro::Task<> task, const char* component, const char* operation = "");
