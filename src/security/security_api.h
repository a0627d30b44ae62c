#pragma once

#include "security/security_models.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

// The client of "security/alerts". It carries the bearer token, so it follows no redirect
// (a redirect answer is a refused status like any other) and reads at most 1 MiB.
class SecurityApiClient {
public:
    explicit SecurityApiClient(QUrl origin)
        : origin_(std::move(origin)) {}

    static constexpr qint64 kMaxBodyBytes = 1'048'576;

    const QUrl& origin() const { return origin_; }

    // Only 200 is accepted; any other status raises MobileAuthFailure without a server
    // message. A body that is no JSON object of the report's shape raises FormatError.
    QCoro::Task<SecurityPolicyReport> fetchAlerts(QString token) const;

private:
    QUrl origin_;
};
