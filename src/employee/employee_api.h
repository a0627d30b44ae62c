#pragma once

#include "employee/employee_overview.h"
#include "shared/json.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// The time and size limits of the employee client. Tests shorten them; the application keeps
// these.
struct EmployeeApiLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds head{15'000};
    // The whole call, body included: a service that sends the head and then stalls must not
    // keep the workspace loading for ever.
    std::chrono::milliseconds whole{30'000};
    qint64 maxBodyBytes = 262'144;
};

// The fields of a profile-change request; only those given are sent. Images as Base64 text.
struct EmployeeProfileChange {
    std::optional<QString> phone;
    std::optional<QString> portrait;
    std::optional<QString> idFront;
    std::optional<QString> idBack;
};

// The employee workspace's web client ("/api/v1/employee/"). Holds only its origin; the
// token is passed to every call. Only 200 is accepted, the status is tested before the body
// is read and no server message is kept.
class EmployeeApi {
public:
    // Raises ArgumentError("A store origin is required.") unless the origin passes the store
    // origin rule (https; plain http only for loopback and private IPv4 literals) with a
    // host and without user info, query, fragment or a path other than "/". The bearer token
    // must not cross a public network in the clear.
    explicit EmployeeApi(const QUrl& origin, EmployeeApiLimits limits = {});

    const QUrl& origin() const { return origin_; }

    // GET "overview". FormatError "Invalid overview response." for an answer that is not a
    // JSON object; the records' TypeError passes through.
    QCoro::Task<EmployeeOverview> fetchOverview(QString token) const;

    // POST "switch-store" {"store_id": storeId}; the answer's JSON object.
    QCoro::Task<Json> switchStore(QString token, qint64 storeId) const;

    // POST "profile-request" with the given fields in the order "phone", "portrait",
    // "id_front", "id_back" ({} when none). True only for an object whose "success" is
    // exactly true.
    QCoro::Task<bool> requestProfileChange(QString token, EmployeeProfileChange change) const;

    // The one request routine of this client: the answer's text. MobileAuthFailure(status)
    // for any status but 200, FormatError for a body over the cap or not UTF-8,
    // TimeoutError when the head or the whole call takes too long, SocketError.
    QCoro::Task<QString> request(QByteArray method, QString path, QString token,
                                 std::optional<Json> payload = std::nullopt) const;

private:
    QUrl origin_;
    EmployeeApiLimits limits_;
};
