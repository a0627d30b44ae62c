#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <optional>

// The employee overview and its parts, as GET "employee/overview" sends them and as the
// overview cache stores them. Values only: each is read by `fromJson`, which raises TypeError
// for a value of the wrong JSON type, and written back by `toJson` in a fixed key order.
// A key that is absent or null takes the field's default; fields bear their JSON key's name.

struct EmployeeStore {
    qint64 id = 0;
    QString name = QStringLiteral("Kavlora");

    static EmployeeStore fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeStore&) const = default;
};

struct EmployeeUser {
    qint64 id = 0;
    QString name;
    QString email;
    QString role = QStringLiteral("employee");
    std::optional<QString> phone;
    std::optional<QString> job_title;
    std::optional<QString> joined_at;
    std::optional<qint64> salary;
    bool is_platform_admin = false;
    std::optional<QString> notes;
    std::optional<QString> portrait_url;

    static EmployeeUser fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeUser&) const = default;
};

struct EmployeeShift {
    qint64 id = 0;
    QString branch_name;
    QString work_date;
    QString status;
    QString state = QStringLiteral("scheduled");
    std::optional<QString> starts_at;
    std::optional<QString> ends_at;
    std::optional<QString> clock_in;
    std::optional<QString> clock_out;
    qint64 late_minutes = 0;

    static EmployeeShift fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeShift&) const = default;
};

struct EmployeeRequest {
    qint64 id = 0;
    QString kind;
    QString reason;
    QString status = QStringLiteral("pending");
    std::optional<QString> created_at;

    static EmployeeRequest fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeRequest&) const = default;
};

struct EmployeeProfileRequestItem {
    qint64 id = 0;
    QString status = QStringLiteral("pending");
    std::optional<QString> phone;
    std::optional<QString> review_note;
    std::optional<QString> reviewed_at;
    std::optional<QString> created_at;

    static EmployeeProfileRequestItem fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeProfileRequestItem&) const = default;
};

struct EmployeeProfileData {
    std::optional<QString> phone;
    std::optional<QString> job_title;
    std::optional<QString> joined_at;
    std::optional<QString> portrait_url;
    std::optional<QString> id_front_url;
    std::optional<QString> id_back_url;
    std::optional<qint64> salary;
    bool has_portrait = false;
    bool has_id_front = false;
    bool has_id_back = false;
    qint64 pending_requests = 0;
    QList<EmployeeProfileRequestItem> requests;

    static EmployeeProfileData fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeProfileData&) const = default;
};

// Counters of the home statistics.
struct EmployeeAggregated {
    qint64 total_stores = 0;
    qint64 total_employees = 0;
    qint64 today_shifts_count = 0;
    qint64 pending_approvals_count = 0;
    qint64 on_duty_count = 0;
    qint64 store_employees_count = 0;
    qint64 store_today_shifts_count = 0;
    qint64 store_on_duty_count = 0;

    static EmployeeAggregated fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeAggregated&) const = default;
};

struct EmployeeStoreItem {
    qint64 id = 0;
    QString name;
    QString slug;
    QString role = QStringLiteral("staff");
    bool is_current = false;

    static EmployeeStoreItem fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const EmployeeStoreItem&) const = default;
};

struct EmployeeOverview {
    EmployeeStore store;
    EmployeeUser user;
    QList<EmployeeShift> today_shifts;
    QList<EmployeeShift> recent_shifts;
    QList<EmployeeRequest> requests;
    std::optional<EmployeeProfileData> profile;
    QList<EmployeeStoreItem> stores;
    std::optional<EmployeeAggregated> aggregated;
    // Absent and 0 differ: the badge and the quick actions treat them apart.
    std::optional<qint64> pending_attendance_reviews;
    std::optional<qint64> pending_attendance_count;
    // These three count only when exactly the JSON true; any other value reads false.
    bool can_view_menu_admin = false;
    bool can_export_attendance = false;
    bool can_view_team_attendance = false;

    static EmployeeOverview fromJson(const Json& object);
    // The cached form. "can_view_menu_admin" is left out: a cached overview is only shown
    // offline, where the Menu tab does not exist, so it reads back false.
    Json toJson() const;
    bool operator==(const EmployeeOverview&) const = default;
};
