#include "employee/attendance_export_client.h"

#include "auth/mobile_auth_failure.h"
#include "auth/service_request.h"
#include "platform/atomic_file.h"
#include "platform/http_engine.h"

#include <memory>

QCoro::Task<> downloadAttendanceExport(QUrl origin, QString token, QString query, QString path,
                                       AttendanceExportLimits limits) {
    HttpRequest request;
    request.method = "GET";
    request.url = serviceUrl(origin, QStringLiteral("/api/v1/"),
                             QStringLiteral("admin/attendance/export?") + query);
    request.headers.emplaceBack("authorization", "Bearer " + token.toUtf8());

    HttpPolicy policy;
    policy.connectTimeout = limits.connect;
    policy.headTimeout = limits.head;
    policy.headTimeoutFromSend = true;
    policy.idleTimeout = limits.idle;
    policy.followRedirects = false;
    policy.readBodyOnlyFor = QList<int>{200};

    // Opened before the request so that a file that cannot be written fails the export
    // before anything is downloaded; the twin goes away with the stream on every failure.
    auto file = std::make_shared<atomicFile::Stream>(path, QStringLiteral("The Excel file"));
    // Named first: g++ 12 destroys temporaries of a co_await expression too early.
    HttpBodySink sink = [file](QByteArrayView chunk) { file->append(chunk); };
    const HttpResponse response =
        co_await httpSend(std::move(request), std::move(policy), std::move(sink));
    if (response.status != 200)
        throw MobileAuthFailure(response.status, QStringLiteral("HTTP %1").arg(response.status));
    file->commit();
}
