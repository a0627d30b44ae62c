#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <optional>

// The store's team shift definitions as "admin/staff-schedules" sends them. Every value
// must have its type (a fractional number in an integer key fails the whole overview with
// TypeError); a missing key and a null one both take the default; a flag counts only when
// it is exactly true.

// One recurring shift of one employee at one branch.
struct StaffScheduleDefinition {
    // A "days" entry beyond 0..6, kept in place and skipped by the screens.
    static constexpr int kOutsideWeek = -1;

    qint64 id = 0;
    QString user_name = QStringLiteral("—");
    std::optional<QString> job_title;
    qint64 branch_id = 0;
    QString branch_name = QStringLiteral("—");
    QString date_from;
    QString date_to;
    QList<int> days; // 0 = Sunday, in the service's order
    QString start_time = QStringLiteral("09:00");
    QString end_time = QStringLiteral("17:00");
    qint64 grace_minutes = 10;
    qint64 early_minutes = 30;
    QString late_policy = QStringLiteral("after_grace");
    QString state = QStringLiteral("active");
    std::optional<QString> effective_from;

    bool isActive() const { return state == QLatin1String("active"); }
    bool operator==(const StaffScheduleDefinition&) const = default;

    static StaffScheduleDefinition fromJson(const Json& json);
};

// A branch a definition can be given, with the values a new definition there starts from.
struct ScheduleBranchOption {
    qint64 id = 0;
    QString name = QStringLiteral("—");
    QString default_start = QStringLiteral("09:00");
    QString default_end = QStringLiteral("17:00");
    qint64 grace_minutes = 10;
    qint64 early_minutes = 30;
    QString late_policy = QStringLiteral("after_grace");

    static ScheduleBranchOption fromJson(const Json& json);
};

// An employee who can be given a team shift.
struct EligibleScheduleEmployee {
    qint64 id = 0;
    QString name = QStringLiteral("—");
    QString role_label;
    std::optional<QString> job_title;
    bool has_active_schedule = false;

    bool operator==(const EligibleScheduleEmployee&) const = default;

    static EligibleScheduleEmployee fromJson(const Json& json);
};

struct StaffSchedulesCounts {
    qint64 schedules = 0;
    qint64 active_schedules = 0;
    qint64 unscheduled = 0;
};

// The answer of "admin/staff-schedules". The counters are the service's; nobody recounts.
struct StaffSchedulesOverview {
    QString today;      // YYYY-MM-DD
    QString default_to; // YYYY-MM-DD
    bool can_manage = false;
    QList<ScheduleBranchOption> branches;
    QList<StaffScheduleDefinition> schedules;
    QList<EligibleScheduleEmployee> unscheduled_employees;
    QList<EligibleScheduleEmployee> eligible_employees;
    StaffSchedulesCounts counts;

    static StaffSchedulesOverview fromJson(const Json& json);
};
