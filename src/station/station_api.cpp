/*
 * Turns the JSON of a station list into items. Each element goes through the single-station
 * reader, and those without a positive id are then dropped. A missing or null id therefore removes
 * just its own entry, while an id of the wrong type throws and ends the whole list.
 */
#include "station/station_api.h"

#include "shared/errors.h"

#include <cmath>

namespace {

const QString kInvalid = QStringLiteral("Invalid station");

qint64 idOf(const Json& station) {
    const auto it = station.find("id");
    if (it == station.end() || it->is_null()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return json::wholeNumber(*it).value_or(0);
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The upper bound is 2^63, one past the largest qint64, so it is refused, while -2^63
        // still fits. Converting a double outside that range is undefined behaviour.
        if (!std::isfinite(value) || value >= 9223372036854775808.0 ||
            value < -9223372036854775808.0) {
            return 0;
        }
        return qint64(value);
    }
    throw TypeError(QStringLiteral("Invalid station: \"id\" is not a number."));
}

} // namespace

StationItem StationItem::fromJson(const Json& station) {
    if (!station.is_object()) {
        throw TypeError(QStringLiteral("Invalid station: not an object."));
    }
    StationItem item;
    item.id = idOf(station);
    item.name = json::optionalText(station, "name", kInvalid).value_or(QString());
    item.branchName = json::optionalText(station, "branch_name", kInvalid).value_or(QString());
    return item;
}

QList<StationItem> StationItem::listFrom(const std::vector<Json>& stations) {
    QList<StationItem> items;
    for (const Json& station : stations) {
        StationItem item = fromJson(station);
        if (item.id > 0) {
            items.append(std::move(item));
        }
    }
    return items;
}
