#pragma once

#include "approvals/approvals_records.h"
#include "shared/json.h"
#include "staff/staff_models.h"

#include <QList>
#include <QString>
#include <optional>

// One employee's detail as the staff service sends it for "admin/staff/<id>" (and answers an
// update with). Every value must have its type; a missing key and a null one both take the
// default; a wrong type fails the whole answer with TypeError.

struct StaffBranch {
    qint64 id = 0;
    QString name;

    static StaffBranch fromJson(const Json& json);
};

// One working day of the employee.
struct StaffAttendanceItem {
    QString work_date;
    QString branch_name = QStringLiteral("الفرع الرئيسي");
    QString state;
    QString status;
    std::optional<QString> clock_in;
    std::optional<QString> clock_out;
    qint64 late_minutes = 0;
    QList<ApprovalAttendanceItem> location_reviews;

    bool isLate() const { return late_minutes > 0; }
    static StaffAttendanceItem fromJson(const Json& json);
    bool operator==(const StaffAttendanceItem&) const = default;
};

// One weekly schedule of the employee.
struct StaffScheduleItem {
    qint64 id = 0;
    QString branch_name = QStringLiteral("الفرع الرئيسي");
    QString start_time;
    QString end_time;
    QString state = QStringLiteral("active");
    qint64 grace_minutes = 15;
    // Week days, 0 for Sunday; a number far outside the week is kept as kOutsideWeek.
    QList<int> days;

    static constexpr int kOutsideWeek = -1;
    static StaffScheduleItem fromJson(const Json& json);
    bool operator==(const StaffScheduleItem&) const = default;
};

// A week day from any JSON number, truncated: 0..6, or kOutsideWeek for every other number
// (one beyond the integer range too, never converted with undefined behaviour); none for a
// value that is no number.
std::optional<int> truncatedWeekDay(const Json& value);

// A shift or leave request of the employee.
struct StaffRequestItem {
    qint64 id = 0;
    QString kind;
    QString reason;
    QString status = QStringLiteral("pending");

    static StaffRequestItem fromJson(const Json& json);
};

// A change of profile data the employee asked for.
struct StaffProfileRequestItem {
    qint64 id = 0;
    QString status = QStringLiteral("pending");
    std::optional<QString> phone;
    std::optional<QString> job_title;
    std::optional<QString> review_note;

    static StaffProfileRequestItem fromJson(const Json& json);
};

struct StaffDetailData {
    StaffMember employee;
    QList<StaffAttendanceItem> attendance;
    QList<StaffScheduleItem> schedules;
    QList<StaffRequestItem> requests;
    QList<StaffProfileRequestItem> profile_requests;
    QList<StaffRole> available_roles;
    QList<StaffStore> available_stores;
    QList<StaffBranch> available_branches;

    static StaffDetailData fromJson(const Json& json);
};
