#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <vector>

// One approved station offered to a manager.
struct StationItem {
    qint64 id = 0;
    QString name;
    QString branchName;

    // Reads "id" (a number; a real truncated toward zero, 0 when absent, null, or a real that
    // is not finite or beyond 64 bits), "name" and "branch_name" ("" when absent or null).
    // Another JSON type raises TypeError.
    static StationItem fromJson(const Json& station);
    // The items of a station list whose id is at least 1, in order.
    static QList<StationItem> listFrom(const std::vector<Json>& stations);
};
