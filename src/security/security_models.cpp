/*
 * Turns the report's JSON into typed models, strictly on types but leniently on presence. An
 * absent or null member takes its fallback, while a member of the wrong type raises FormatError.
 * The report reads its policy and then hands each alert to the item's own parser.
 */
#include "security/security_models.h"

#include "shared/errors.h"

#include <limits>

namespace {

[[noreturn]] void invalid() {
    throw FormatError(QStringLiteral("Invalid security report."));
}

// The member, or none when absent or null.
const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    const Json* value = present(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        invalid();
    return QString::fromStdString(value->get<std::string>());
}

bool flagOr(const Json& object, const char* key, bool fallback) {
    const Json* value = present(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        invalid();
    return value->get<bool>();
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    const Json* value = present(object, key);
    if (!value)
        return fallback;
    // 72.0 is a fraction on the wire, not an integer.
    const std::optional<qint64> number = json::wholeNumber(*value);
    if (!number)
        invalid();
    return *number;
}

} // namespace

SecurityAlertItem SecurityAlertItem::fromJson(const Json& object) {
    if (!object.is_object())
        invalid();
    // Read only for the type check and then dropped: a number here rejects the alert, an absent
    // member passes.
    textOr(object, "type", {});
    textOr(object, "detected_at", {});
    SecurityAlertItem item;
    // The fallback is the item's own default, so that default stays defined in one place.
    item.severity = textOr(object, "severity", item.severity);
    item.title = textOr(object, "title", {});
    item.description = textOr(object, "description", {});
    return item;
}

SecurityPolicyReport SecurityPolicyReport::fromJson(const Json& object) {
    if (!object.is_object())
        invalid();
    SecurityPolicyReport report;
    // Checked to be a whole number if present, but not kept in the report.
    integerOr(object, "cafe_id", 0);
    if (const Json* policy = present(object, "policy")) {
        if (!policy->is_object())
            invalid();
        // Without a policy object this block is skipped and the report keeps its defaults; a
        // partial policy replaces just the members it names.
        report.offlineGracePeriodHours =
            integerOr(*policy, "offline_grace_period_hours", report.offlineGracePeriodHours);
        report.independentUploadAllowed =
            flagOr(*policy, "independent_upload_allowed", report.independentUploadAllowed);
        report.blockingAttendanceOnAlert =
            flagOr(*policy, "blocking_attendance_on_alert", report.blockingAttendanceOnAlert);
    }
    if (const Json* alerts = present(object, "alerts")) {
        if (!alerts->is_array())
            invalid();
        // One malformed alert throws out of the loop and so rejects the whole report, never
        // yielding a shortened list.
        for (const Json& alert : *alerts)
            report.alerts.append(SecurityAlertItem::fromJson(alert));
    }
    return report;
}
