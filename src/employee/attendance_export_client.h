#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>

// The limits of the workbook download. The body has no size cap and no limit in all; it must
// only keep coming.
struct AttendanceExportLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds head{60000};
    std::chrono::milliseconds idle{60000};
};

inline constexpr char kAttendanceWorkbookType[] =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Downloads the workbook of "/api/v1/admin/attendance/export?" + `query` (already encoded) on
// `origin` into `path`: a GET with "authorization" alone, no redirects, only 200. The body is
// written as it arrives into a twin of `path` that replaces `path` only once it is whole, so a
// broken download leaves no partial file and an earlier file of that name as it was. Another
// status raises MobileAuthFailure with "HTTP <status>" (its body is not read); the engine's
// TimeoutError and SocketError and the file's StorageError pass through.
QCoro::Task<> downloadAttendanceExport(QUrl origin, QString token, QString query, QString path,
                                       AttendanceExportLimits limits = {});
