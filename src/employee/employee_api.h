#pragma once

#include "shared/json.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

// The employee workspace's web client ("/api/v1/employee/"). It keeps its own limits: 10 s to
// connect, 15 s for the response, 262,144 bytes, only 200, no server message.
class EmployeeApi {
public:
    // Raises ArgumentError("A store origin is required.") unless the origin is http or https
    // with a host and without user info, query, fragment or a path other than "/".
    explicit EmployeeApi(const QUrl& origin);

    const QUrl& origin() const { return origin_; }

    // POST "switch-store" {"store_id": storeId}; the answer's JSON object.
    QCoro::Task<Json> switchStore(QString token, qint64 storeId) const;

private:
    QUrl origin_;
};
