#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>

// One station or security alert of the report.
struct SecurityAlertItem {
    QString severity = QStringLiteral("info"); // "warning" marks a warning
    QString title;
    QString description;

    bool isWarning() const { return severity == QLatin1String("warning"); }

    // Absent keys and null take the defaults; a key of another type raises FormatError.
    static SecurityAlertItem fromJson(const Json& object);
};

// The store's offline-work policy and its current alerts, as "security/alerts" reports them.
struct SecurityPolicyReport {
    QList<SecurityAlertItem> alerts;
    qint64 offlineGracePeriodHours = 72;
    bool independentUploadAllowed = true;
    bool blockingAttendanceOnAlert = false;

    // Absent keys and null take the defaults; a key present with another type (a fractional
    // number of hours, alerts that are no list of objects) raises FormatError.
    static SecurityPolicyReport fromJson(const Json& object);
};
