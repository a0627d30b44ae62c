#pragma once

#include "attendance/attendance_notification_service.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_workspace.h"
#include "attendance/outbox_files.h"

#include <chrono>
#include <functional>

// How the workspace's outbox watch is built; tests point it at a temporary folder, a
// scripted reminder facility, their own clock and a timer that never fires on its own.
struct OutboxWatchOptions {
    OutboxOpenOptions outbox; // empty folder: the application-support folder
    CaptureWorkspaceOptions workspace;
    std::chrono::milliseconds interval{15'000};
    std::function<UtcInstant()> now;                    // empty: the system clock
    AttendanceNotificationService* reminders = nullptr; // empty: the process-wide service
};

// Who asks for a check. A tick, a resume or a load that finds a check under way is dropped;
// the end of a store switch and the close of the capture screen must see their own outbox
// checked, so they run once after the check in flight (at most one such re-run is queued).
enum class OutboxCheckCause { Droppable, AfterCurrent };
