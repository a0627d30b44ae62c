#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The staff directory as the staff service sends it. Every value must have its type (no
// coercion: a salary of 1500.0 or "1500" fails the parse with TypeError); a missing key and
// a null one both take the default.

// A store the employee belongs to.
struct StaffStoreAffiliation {
    qint64 id = 0;
    QString name;
    bool active = true;

    static StaffStoreAffiliation fromJson(const Json& json);
    bool operator==(const StaffStoreAffiliation&) const = default;
};

// One employee; fields bear the names of their JSON keys.
struct StaffMember {
    qint64 id = 0;
    QString name;
    QString email;
    QString role = QStringLiteral("employee");
    QString role_label;
    QString commissary_scope = QStringLiteral("all");
    QStringList commissary_actions{QStringLiteral("dispatch"), QStringLiteral("procure"),
                                   QStringLiteral("items_manage")};
    bool is_platform_admin = false;
    bool active = true;
    bool has_portrait = false;
    bool has_id_front = false;
    bool has_id_back = false;
    std::optional<QString> phone;
    std::optional<QString> job_title;
    std::optional<QString> joined_at;
    std::optional<QString> portrait_url;
    std::optional<QString> id_front_url;
    std::optional<QString> id_back_url;
    std::optional<QString> notes;
    std::optional<QString> deleted_at;
    std::optional<QString> created_at;
    std::optional<qint64> salary; // monthly, Iraqi dinars
    QList<StaffStoreAffiliation> stores;

    static StaffMember fromJson(const Json& json);
    bool operator==(const StaffMember&) const = default;

    // A non-empty "deleted_at": the employee is in the trash.
    bool isTrashed() const { return deleted_at && !deleted_at->isEmpty(); }
    // The profile's salary text: grouped digits and " د.ع" in every language, or "لم يحدد".
    QString formattedSalary() const;
};

struct StaffRole {
    QString key;
    QString name;

    static StaffRole fromJson(const Json& json);
};

struct StaffStore {
    qint64 id = 0;
    QString name;

    static StaffStore fromJson(const Json& json);
};

struct StaffCounts {
    qint64 total = 0;
    qint64 trashed = 0;

    static StaffCounts fromJson(const Json& json);
};

// The answer of the directory call.
struct StaffDirectoryResponse {
    QList<StaffStore> stores; // the stores a new employee may be given
    QList<StaffRole> roles;   // the roles a new employee may be given
    StaffCounts counts;
    QList<StaffMember> employees; // in the server's order

    static StaffDirectoryResponse fromJson(const Json& json);
};

// The digits of `amount` grouped by three with ",", the sign (if any) in front of them:
// 1500000 gives "1,500,000", -150 gives "-150".
QString groupedDigits(qint64 amount);

// The avatar letter of a name: its first character (whole outside the basic plane), "؟" for
// an empty name.
QString staffInitial(const QString& name);

// A whole amount as typed: thousands commas dropped, an optional sign, decimal digits
// (Arabic-Indic ones too). None for anything else, and for an amount beyond 64 bits.
std::optional<qint64> parseWholeAmount(const QString& typed);
