#pragma once

#include "approvals/approvals_records.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// The day answer of the team board. Each key is read with its type checked: absent or null
// takes the default, another JSON type fails the whole answer with a TypeError; a flag counts
// only when it is exactly true (any other value reads as false).

struct TeamAttendanceSummary {
    qint64 total = 0;
    qint64 present = 0;
    qint64 late = 0;
    qint64 absent = 0;
    qint64 incomplete = 0;

    static TeamAttendanceSummary fromJson(const Json& json);
};

// What the signed-in manager may do on the board.
struct TeamAttendancePermissions {
    bool canManual = false;
    bool canReview = false;
    bool canCancel = false;
    bool canViewStaff = false;

    static TeamAttendancePermissions fromJson(const Json& json);
    bool operator==(const TeamAttendancePermissions&) const = default;
};

struct TeamBranchOption {
    qint64 id = 0;
    QString name = QStringLiteral("—");

    static TeamBranchOption fromJson(const Json& json);
};

// One shift of a team member on the day.
struct TeamAttendanceShift {
    std::optional<qint64> shiftId;
    std::optional<qint64> scheduleId;
    qint64 userId = 0;
    QString userName = QStringLiteral("—");
    QString userRoleLabel;
    std::optional<QString> jobTitle;
    qint64 branchId = 0;
    QString branchName = QStringLiteral("—");
    QString workDate;
    bool isExtra = false;
    QString state = QStringLiteral("scheduled");
    std::optional<QString> startsAt;
    std::optional<QString> endsAt;
    std::optional<QString> clockIn;
    std::optional<QString> clockOut;
    qint64 lateMinutes = 0;
    QString status;
    QString statusKey;
    bool hasPendingRequest = false;
    QList<ApprovalAttendanceItem> pendingRequests;

    bool hasPunch() const { return clockIn || clockOut; }

    static TeamAttendanceShift fromJson(const Json& json);
    bool operator==(const TeamAttendanceShift&) const = default;
};

struct TeamAttendanceResponse {
    QString date;
    QString today;
    qint64 pendingCount = 0;
    TeamAttendanceSummary summary;
    TeamAttendancePermissions permissions;
    QList<TeamBranchOption> branches;
    QList<ApprovalAttendanceItem> pendingReviews;
    QList<TeamAttendanceShift> shifts;

    // A value that is not an object fails with FormatError "Invalid team attendance response".
    static TeamAttendanceResponse fromJson(const Json& json);
};

// Time limits of the team client. The whole call is bounded too, as for the approvals
// client: a stalled service would otherwise leave the board loading or busy for ever.
struct TeamAttendanceLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds overall{30000};
};

// The team board's client, bound to a base address and the session's token. Only 200 is
// accepted; the answer is read up to 1,048,576 bytes before its status is looked at (more:
// FormatError "Response too large"), decoded as strict UTF-8, and a refusal's message is its
// first validation error, else its "message". Every call has its own HTTP client.
class TeamAttendanceApi {
public:
    static constexpr qint64 kMaxAnswerBytes = 1048576;
    using Query = QList<std::pair<QString, QString>>;

    TeamAttendanceApi(QUrl baseAddress, QString token, TeamAttendanceLimits limits = {});

    const QUrl& baseAddress() const { return base_; }
    const QString& token() const { return token_; }
    const TeamAttendanceLimits& limits() const { return limits_; }

    // GET "admin/attendance/team" with "date" (when not empty) and "branch_id" (when above 0),
    // in that order; no query at all when neither applies.
    QCoro::Task<TeamAttendanceResponse> fetchTeam(std::optional<qint64> branchId,
                                                  std::optional<QString> date) const;
    // POST "admin/attendance/team/cancel-shift" {"shift_id"?, "schedule_id"?, "date", "reason"}.
    QCoro::Task<> cancelShift(QString date, QString reason, std::optional<qint64> scheduleId,
                              std::optional<qint64> shiftId) const;
    // POST "admin/attendance/team/manual" with the body as given.
    QCoro::Task<> saveManualAttendance(Json body) const;
    // Handed to the approvals client on the same base address, with this client's token.
    QCoro::Task<> reviewRequest(qint64 requestId, QString decision,
                                std::optional<QString> note) const;

    // The routine under the first three: the answer's text on a 200. Query pairs with an
    // empty value are left out.
    QCoro::Task<QString> request(QByteArray method, QString path, Query query = {},
                                 std::optional<Json> body = std::nullopt) const;

private:
    QUrl base_;
    QString token_;
    TeamAttendanceLimits limits_;
};
