#pragma once

#include "attendance/attendance_operation.h"
#include "auth/service_request.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>

// The time limits of the two outbox calls. Tests shorten them; the application keeps these.
struct AttendanceUploadLimits {
    std::chrono::milliseconds uploadConnect{10'000};
    std::chrono::milliseconds uploadOverall{20'000}; // connecting, sending and reading
    std::chrono::milliseconds statusConnect{10'000};
    std::chrono::milliseconds statusOverall{12'000};
};

// Both answers are capped at this many bytes.
inline constexpr qint64 kOutboxAnswerBytes = 16'384;

// The web calls of the outbox: the upload of one stored punch and the query about punches
// that the service holds for review. Holds only the validated origin; every call runs on a
// connection of its own that ends with the call.
class AttendanceUpload {
public:
    // ArgumentError "A secure store origin is required." for an unacceptable origin.
    explicit AttendanceUpload(const QUrl& origin, AttendanceUploadLimits limits = {});

    const QUrl& origin() const { return origin_; }

    // Posts the punch's capture JSON, byte for byte as the outbox sealed it, and returns the
    // receipt in its stored form. FormatError "Device evidence required." for a legacy
    // operation (or the evidence check's own error), FormatError "Oversized receipt." for an
    // answer over the cap, MobileAuthFailure for a status other than 200 and 201 (with the
    // answer's "message" only), decodeAttendanceReceipt's errors and the engine's.
    QCoro::Task<QString> send(AttendanceOperation operation, QString token) const;

    // Operation id -> status text for at most the first 50 ids. Never fails: any failure
    // gives an empty map.
    QCoro::Task<QMap<QString, QString>> fetchOutboxStatuses(QStringList operationIds,
                                                            QString token) const;

    ServicePolicy uploadPolicy() const;
    ServicePolicy statusPolicy() const;

private:
    QUrl origin_;
    AttendanceUploadLimits limits_;
};

// The receipt of an upload answer: "review:" + receipt when the service holds the punch for
// review (and that fits 247 characters), else the receipt as it came. FormatError "Missing or
// mismatched server acknowledgement." unless the answer is an object naming this operation
// with a receipt of 1 to 256 characters that is not blank; TypeError for a "state" that is
// neither a text nor null.
QString decodeAttendanceReceipt(const QString& body, const QString& operationId);
