#pragma once

#include "approvals/approvals_records.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// Time limits of the approvals client. The whole call is bounded too: without it a stalled
// service would leave a page loading, or a card busy, for ever.
struct ApprovalsLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds overall{30000};
};

// The managers' approvals client: pending approvals, paged attendance reviews and the
// decisions. It holds only the base address; every call takes the bearer token, so one
// instance serves any number of calls at once. Every decision on an attendance request or
// review in the app goes through reviewAttendanceRequest.
//
// Only 200 is accepted; the answer is read up to 131,072 bytes before its status is looked
// at (more: FormatError with an empty message), decoded as strict UTF-8, and a refusal's
// message is its first validation error, else its "message".
class ApprovalsApi {
public:
    static constexpr qint64 kMaxAnswerBytes = 131072;

    explicit ApprovalsApi(QUrl baseAddress, ApprovalsLimits limits = {});

    const QUrl& baseAddress() const { return base_; }
    const ApprovalsLimits& limits() const { return limits_; }

    // GET "admin/approvals".
    QCoro::Task<ApprovalsData> fetchApprovals(QString token) const;
    // GET "admin/approvals/attendance-reviews?page=<page>".
    QCoro::Task<ApprovalsData> fetchAttendanceReviews(QString token, int page) const;
    // POST "admin/approvals/device/<id>" {"action": action}.
    QCoro::Task<> reviewDevice(QString action, qint64 deviceId, QString token) const;
    // POST "admin/approvals/attendance-request/<id>" {"decision": …, "note": …}; the note
    // only when given and not empty.
    QCoro::Task<> reviewAttendanceRequest(QString decision, std::optional<QString> note,
                                          qint64 requestId, QString token) const;
    // POST "admin/approvals/profile-request/<id>" {"decision": …, "review_note": …}; the note
    // only when given and not empty.
    QCoro::Task<> reviewProfileRequest(QString decision, qint64 requestId,
                                       std::optional<QString> note, QString token) const;

    // The routine under all of them: the answer's text on a 200.
    QCoro::Task<QString> request(QByteArray method, QString path, QString token,
                                 std::optional<Json> body = std::nullopt) const;

private:
    QCoro::Task<ApprovalsData> fetch(QString path, QString token) const;

    QUrl base_;
    ApprovalsLimits limits_;
};
