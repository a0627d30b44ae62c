#pragma once

#include "shared/json.h"
#include "staff/staff_detail_models.h"
#include "staff/staff_models.h"
#include "staff/staff_schedule_models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// Time limits of the staff client. The whole call is bounded too: staff calls carry
// document photos, but a stalled service must not leave a screen loading for ever.
struct StaffLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds overall{60000};
};

using StaffQuery = QList<std::pair<QString, QString>>;

// The staff administration client: an immutable value of base address and bearer token,
// so copies are interchangeable and several calls may run at once.
//
// Success is exactly the status each call expects (201 for creating, 200 otherwise; one
// never stands for the other). The answer is read up to 524,288 bytes before its status is
// looked at (more: FormatError with an empty message) and decoded as strict UTF-8; a
// refusal's message is its "message", else its first validation error.
class StaffApi {
public:
    static constexpr qint64 kMaxAnswerBytes = 524288;

    StaffApi(QUrl baseAddress, QString token, StaffLimits limits = {});

    const QUrl& baseAddress() const { return base_; }
    const QString& token() const { return token_; }
    const StaffLimits& limits() const { return limits_; }

    // GET "admin/staff" with "cafe_id" (given and above 0), "search" (trimmed, not empty) and
    // "status" (given and not empty); no query at all when none applies.
    QCoro::Task<StaffDirectoryResponse> fetchDirectory(std::optional<qint64> storeId,
                                                       QString search,
                                                       std::optional<QString> status) const;
    // POST "admin/staff", 201; the decoded object.
    QCoro::Task<Json> createStaff(Json body) const;
    // DELETE "admin/staff/<id>": the employee moves to the trash.
    QCoro::Task<> deleteStaff(qint64 staffId) const;
    // POST "admin/staff/<id>/restore" without a body.
    QCoro::Task<> restoreStaff(qint64 staffId) const;
    // GET "admin/staff/<id>".
    QCoro::Task<StaffDetailData> fetchStaffDetail(qint64 staffId) const;
    // POST "admin/staff/<id>": the changed employee's detail.
    QCoro::Task<StaffDetailData> updateStaff(qint64 staffId, Json body) const;
    // POST "admin/staff/<id>/document" {"type": type, "image": Base64}: the stored file's
    // address, empty when the answer names none. TypeError for an answer that is no object
    // or whose "url" is no text.
    QCoro::Task<QString> uploadStaffDocument(qint64 staffId, QString type, QString image) const;

    // POST "admin/staff/<id>/manual-punch" with the dialog's body.
    QCoro::Task<> recordManualPunch(qint64 staffId, Json body) const;
    // POST "admin/staff/<id>/schedules" with the schedule form's body.
    QCoro::Task<> createSchedule(qint64 staffId, Json body) const;
    // POST "admin/staff/<id>/schedules/<schedule id>/toggle" without a body.
    QCoro::Task<> toggleSchedule(qint64 staffId, qint64 scheduleId) const;
    // POST "admin/approvals/profile-request/<id>" {"decision", "review_note"}; the note is
    // always sent, possibly empty.
    QCoro::Task<> reviewProfileRequest(qint64 requestId, QString decision, QString note) const;
    // A shift or leave request's decision, through the approvals client on this base address
    // with this token: "note" only when not empty.
    QCoro::Task<> reviewRequest(qint64 requestId, QString decision, QString note) const;
    // GET "admin/staff-schedules": the team shift definitions.
    QCoro::Task<StaffSchedulesOverview> fetchSchedulesOverview() const;
    // POST "admin/staff-schedules", exactly 201: one definition for every id in "user_ids".
    QCoro::Task<> createTeamSchedules(Json body) const;
    // PUT "admin/staff-schedules/<id>", exactly 200.
    QCoro::Task<> updateTeamSchedule(qint64 definitionId, Json body) const;

    // The routine under every call: the answer's text when its status is `expectedStatus`.
    QCoro::Task<QString> request(QByteArray method, QString path,
                                 std::optional<Json> body = std::nullopt, int expectedStatus = 200,
                                 StaffQuery query = {}) const;

private:
    QUrl base_;
    QString token_;
    StaffLimits limits_;
};
