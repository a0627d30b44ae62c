#include "commissary/commissary_records.h"

#include "shared/errors.h"
#include "shared/whole_numbers.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// Opens the TypeError messages built below and is also handed to json::optionalText.
const QString kInvalid = QStringLiteral("Invalid commissary record");

// Builds messages such as: Invalid commissary record: "items" is not a list. Being noreturn, it
// lets callers use the value straight after their check. All three arguments go into one arg call,
// so a key that happened to contain %3 would not be substituted again.
[[noreturn]] void wrongKind(const char* key, const char* kind) {
    throw TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                        .arg(kInvalid, QLatin1String(key), QLatin1String(kind)));
}

// Runs first in each fromJson, because the member lookups that follow are written for an object.
void requireObject(const Json& json) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("%1: not an object.").arg(kInvalid));
}

// The member when it is there and not null.
const Json* member(const Json& object, const char* key) {
    return json::present(object, key);
}

// "A, else B": A when it holds a non-null value.
const Json* memberElse(const Json& object, const char* first, const char* second) {
    // Only absence or null moves on to the second key. A first member holding 0, false or an empty
    // text still wins: with dispatched_count 0 and dispatched 5 the result is the 0.
    const Json* value = member(object, first);
    return value ? value : member(object, second);
}

std::optional<QString> optText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

// The fallback stands in only when optText has no value at all, not when it returns an empty text.
QString text(const Json& object, const char* key, const QString& fallback = {}) {
    return optText(object, key).value_or(fallback);
}

// Null means the member is missing or null, which callers treat as "use the defaults". A member of
// another kind raises instead of being taken as missing.
const Json* object(const Json& parent, const char* key) {
    const Json* value = member(parent, key);
    if (value && !value->is_object())
        wrongKind(key, "an object");
    return value;
}

const Json* array(const Json& parent, const char* key) {
    const Json* value = member(parent, key);
    if (value && !value->is_array())
        wrongKind(key, "a list");
    return value;
}

// Builds one Record per entry, keeping order and duplicates. A null list pointer gives an empty
// result, while a single bad entry raises and discards everything read so far. The key serves only
// the error message, so it need not be the member the list came from.
template <class Record> QList<Record> recordsOf(const Json* list, const char* key) {
    QList<Record> records;
    if (!list)
        return records;
    if (!list->is_array())
        wrongKind(key, "a list");
    for (const Json& entry : *list) {
        // Checked ahead of Record::fromJson, whose own check would raise without naming the list
        // at fault.
        if (!entry.is_object())
            wrongKind(key, "a list of objects");
        records.append(Record::fromJson(entry));
    }
    return records;
}

template <class Record> QList<Record> records(const Json& parent, const char* key) {
    return recordsOf<Record>(member(parent, key), key);
}

// Copies the entries as raw JSON for lists that have no record type, so the result does not depend
// on the parsed document staying alive.
QList<Json> objects(const Json& parent, const char* key) {
    QList<Json> list;
    if (const Json* entries = array(parent, key)) {
        for (const Json& entry : *entries) {
            if (!entry.is_object())
                wrongKind(key, "a list of objects");
            list.append(entry);
        }
    }
    return list;
}

double real(const Json& object, const char* key, double fallback = 0) {
    const Json* value = member(object, key);
    return value ? toDouble(*value) : fallback;
}

// Keeps "not sent" apart from zero. A present but unreadable value comes back as an engaged 0, not
// as nullopt.
std::optional<double> optReal(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    return toDouble(*value);
}

qint64 integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? toInt(*value) : 0;
}

// Accepts the boolean true and the number 1 (also 1.0). Texts such as "1" or "true", and other
// numbers such as 2, give false without raising.
bool trueOrOne(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() == 1.0;
}

// The name inside an object member, none without the object or its name.
std::optional<QString> nameOf(const Json& parent, const char* key) {
    // A member that is neither null nor an object raises here, so "driver": 7 fails the record
    // instead of counting as a missing name.
    const Json* inner = object(parent, key);
    return inner ? optText(*inner, "name") : std::nullopt;
}

template <class Value, class Read>
QMap<QString, Value> valueMap(const Json& parent, const char* key, Read read) {
    QMap<QString, Value> map;
    if (const Json* values = object(parent, key)) {
        for (auto it = values->begin(); it != values->end(); ++it)
            map.insert(QString::fromStdString(it.key()), read(it.value()));
    }
    return map;
}

// Text that may carry a real number: optional sign, digits, optional fraction and exponent.
const QRegularExpression& realPattern() {
    // A function-local static, so the expression is built on first use and then shared. It accepts
    // "5.", ".5" and "-1e3", and rejects an empty text, "1,500" and "nan". Without the Unicode
    // option, \d covers ASCII digits only.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    return pattern;
}

// Decides in toInt whether a text takes the exact 64-bit route; "1500" does, "1500.00" and "1e3"
// do not.
const QRegularExpression& integerPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    return pattern;
}

// A JSON string gives its bare content; anything else gives its serialised form. That is how
// booleans, lists and objects end as 0 in the number readers: "true" or "[5]" matches neither
// pattern.
QString textForm(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

qint64 truncated(double value) {
    // Outside the 64-bit range (or not finite) there is no integer to give.
    return wholeNumbers::checked(value).value_or(0);
}

// Starts from an explicit object so that an empty map is written as {}; a default-constructed Json
// would be null.
Json realsJson(const QMap<QString, double>& map) {
    Json object = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

} // namespace

double toDouble(const Json& value) {
    if (value.is_null())
        return 0;
    if (value.is_number()) {
        const double number = value.get<double>();
        // The one way a non-finite number could enter a record from a JSON number is closed here,
        // so later comparisons and sums need not expect NaN.
        return std::isfinite(number) ? number : 0;
    }
    const QString text = textForm(value).trimmed();
    if (!realPattern().match(text).hasMatch())
        return 0;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A text can match the pattern and still have no finite double: "1e999" ends here as 0.
    return ok && std::isfinite(number) ? number : 0;
}

// Tries the routes from most to least exact: JSON integer, JSON float, whole-number text, then
// decimal text. The integer test precedes the others so that large ids never pass through a double
// and lose their low digits.
qint64 toInt(const Json& value) {
    if (value.is_null())
        return 0;
    if (value.is_number_integer())
        return json::wholeNumber(value).value_or(0);
    if (value.is_number_float())
        return truncated(value.get<double>());
    const QString text = textForm(value).trimmed();
    if (integerPattern().match(text).hasMatch()) {
        // Whole literals are read exactly, beyond what a double holds.
        bool ok = false;
        // "9007199254740993" keeps its last digit here, where a double would round it to ...992. A
        // text too long for 64 bits sets ok to false and reads 0; it does not go on to the decimal
        // route.
        const qint64 whole = text.toLongLong(&ok);
        return ok ? whole : 0;
    }
    // A decimal text reads as the same number sent as a JSON number would.
    if (!realPattern().match(text).hasMatch())
        return 0;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // "12.5" gives 12 and "1e3" gives 1000, while "1e30" passes the pattern but lies outside the
    // 64-bit range and gives 0.
    return ok ? truncated(number) : 0;
}

CommissaryStats CommissaryStats::fromJson(const Json& json) {
    requireObject(json);
    // Takes the *_count key before the short one; with neither present the count is 0.
    auto read = [&](const char* first, const char* second) {
        const Json* value = memberElse(json, first, second);
        return value ? toInt(*value) : 0;
    };
    // Positional: the order must match the field order in CommissaryStats. All four fields share
    // one type, so swapping two would still compile and mix up the counts.
    return CommissaryStats{read("dispatched_count", "dispatched"),
                           read("in_transit_count", "in_transit"),
                           read("variance_count", "variance"), read("items_count", "items")};
}

CommissaryLocation CommissaryLocation::fromJson(const Json& json) {
    requireObject(json);
    CommissaryLocation location;
    location.id = integer(json, "id");
    location.name = text(json, "name");
    location.code = text(json, "code");
    location.type = text(json, "type", QStringLiteral("commissary"));
    // cafeId stays empty only when the member is missing or null; an unreadable value gives an
    // engaged 0.
    if (const Json* cafeId = member(json, "cafe_id"))
        location.cafeId = toInt(*cafeId);
    location.cafeName = optText(json, "cafe_name");
    if (!location.cafeName) {
        // Only an object under "cafe" names the store; anything else there is not kept.
        const Json* cafe = member(json, "cafe");
        if (cafe && cafe->is_object())
            location.cafeName = optText(*cafe, "name");
    }
    if (const Json* shared = member(json, "is_shared")) {
        // Wider than trueOrOne, since the text "1" counts as well. Any other value, the text
        // "true" included, leaves the flag false without raising.
        location.isShared = (shared->is_boolean() && shared->get<bool>()) ||
                            (shared->is_number() && shared->get<double>() == 1.0) ||
                            (shared->is_string() && shared->get<std::string>() == "1");
    }
    return location;
}

// Writes the keys that fromJson tries first. A café name that came from the nested "cafe" object
// goes out as the flat cafe_name, and empty optionals are left out so that they read back as
// empty.
Json CommissaryLocation::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["code"] = code.toStdString();
    json["type"] = type.toStdString();
    if (cafeId)
        json["cafe_id"] = *cafeId;
    if (cafeName)
        json["cafe_name"] = cafeName->toStdString();
    json["is_shared"] = isShared;
    return json;
}

// The shared mark takes precedence over a café name. Otherwise café "North" with location "Store"
// shows as "North • Store", and an empty café name falls through to the bare name so that no stray
// separator leads the text.
QString CommissaryLocation::displayName() const {
    if (isShared)
        return QStringLiteral("🏢 موحد • ") + name;
    if (cafeName && !cafeName->isEmpty())
        return *cafeName + QStringLiteral(" • ") + name;
    return name;
}

CommissaryUnitOption CommissaryUnitOption::fromJson(const Json& json) {
    requireObject(json);
    CommissaryUnitOption option;
    // The key is chosen by presence, not by content, so an empty unit_name is kept even when name
    // holds something.
    const char* nameKey = member(json, "unit_name") ? "unit_name" : "name";
    option.unitName = text(json, nameKey);
    // The default multiplier of 1 survives only when both keys are missing. An unreadable one is
    // stored as 0, which availableUnits later turns into 1.
    if (const Json* multiplier = memberElse(json, "multiplier_to_base", "multiplier"))
        option.multiplierToBase = toDouble(*multiplier);
    return option;
}

// Output uses unit_name and multiplier_to_base whichever keys the option was read from; fromJson
// looks for these first.
Json CommissaryUnitOption::toJson() const {
    return Json{{"unit_name", unitName.toStdString()}, {"multiplier_to_base", multiplierToBase}};
}

CommissaryRawReadings CommissaryRawReadings::fromJson(const Json& json) {
    requireObject(json);
    // Missing cartons become 0, while missing pieces and weight stay empty and are then left out
    // by toJson.
    return CommissaryRawReadings{real(json, "cartons"), optReal(json, "pieces"),
                                 optReal(json, "weight_kg")};
}

Json CommissaryRawReadings::toJson() const {
    Json json = Json::object();
    json["cartons"] = cartons;
    if (pieces)
        json["pieces"] = *pieces;
    if (weightKg)
        json["weight_kg"] = *weightKg;
    return json;
}

CommissaryItem CommissaryItem::fromJson(const Json& json) {
    requireObject(json);
    CommissaryItem item;
    item.id = integer(json, "id");
    item.name = text(json, "name");
    item.brandName = optText(json, "brand_name");
    item.category = text(json, "category", QStringLiteral("food_raw"));
    item.baseUnit = text(json, "base_unit", QStringLiteral("piece"));
    item.purchaseUnit = text(json, "purchase_unit", QStringLiteral("carton"));
    // Only a missing factor gives 1; a present one that does not read gives 0.
    item.conversionFactor = real(json, "conversion_factor", 1);
    item.cartonPieces = optReal(json, "carton_pieces");
    item.cartonWeightKg = optReal(json, "carton_weight_kg");
    // Goes through toInt, so a fractional cost is cut, not rounded: 12.75 is stored as 12.
    if (const Json* cost = memberElse(json, "cost_per_purchase_unit", "cost"))
        item.costPerPurchaseUnit = toInt(*cost);
    // The keys are location ids as text, in the form stockAt and baseStockAt look them up.
    item.stocks = valueMap<double>(json, "stocks", [](const Json& v) { return toDouble(v); });
    item.baseStocks =
        valueMap<double>(json, "base_stocks", [](const Json& v) { return toDouble(v); });
    if (const Json* readings = object(json, "raw_readings")) {
        for (auto it = readings->begin(); it != readings->end(); ++it) {
            // More lenient than the record lists: an entry that is not an object is skipped and
            // the rest are kept. The container itself must still be an object, or the call above
            // raises.
            if (it.value().is_object())
                item.rawReadings.insert(QString::fromStdString(it.key()),
                                        CommissaryRawReadings::fromJson(it.value()));
        }
    }
    item.units = records<CommissaryUnitOption>(json, "units");
    return item;
}

// Mirrors fromJson key for key. The maps and the unit list are written even when empty, whereas an
// optional without a value is omitted, so reading the result back restores the same absence.
Json CommissaryItem::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    if (brandName)
        json["brand_name"] = brandName->toStdString();
    json["category"] = category.toStdString();
    json["base_unit"] = baseUnit.toStdString();
    json["purchase_unit"] = purchaseUnit.toStdString();
    json["conversion_factor"] = conversionFactor;
    if (cartonPieces)
        json["carton_pieces"] = *cartonPieces;
    if (cartonWeightKg)
        json["carton_weight_kg"] = *cartonWeightKg;
    json["cost_per_purchase_unit"] = costPerPurchaseUnit;
    json["stocks"] = realsJson(stocks);
    json["base_stocks"] = realsJson(baseStocks);
    Json readings = Json::object();
    for (auto it = rawReadings.begin(); it != rawReadings.end(); ++it)
        readings[it.key().toStdString()] = it.value().toJson();
    json["raw_readings"] = readings;
    Json unitList = Json::array();
    for (const CommissaryUnitOption& unit : units)
        unitList.push_back(unit.toJson());
    json["units"] = unitList;
    return json;
}

// The first use of a name wins, so the order of the add calls sets the priority. Base "piece",
// purchase "carton" with factor 24, and extra units " carton " x12 and "box" x0 give piece 1,
// carton 24, box 1.
QList<CommissaryUnitOption> CommissaryItem::availableUnits() const {
    QList<CommissaryUnitOption> options;
    QStringList used;
    auto add = [&](const QString& rawName, double multiplier) {
        // Trimming comes before the duplicate check, so names differing only in outer spaces count
        // as one. The comparison is case-sensitive.
        const QString unitName = rawName.trimmed();
        if (unitName.isEmpty() || used.contains(unitName))
            return;
        used.append(unitName);
        // A NaN fails the comparison too.
        options.append({unitName, multiplier > 0 ? multiplier : 1});
    };
    add(baseUnit, 1);
    add(purchaseUnit, conversionFactor > 0 ? conversionFactor : 1);
    for (const CommissaryUnitOption& unit : units)
        add(unit.unitName, unit.multiplierToBase);
    return options;
}

double CommissaryItem::stockAt(qint64 locationId) const {
    // The id is turned into plain decimal text, so 7 finds the key "7" but not "07". A location
    // without an entry reads 0, the same as one with no stock.
    return stocks.value(QString::number(locationId), 0);
}

double CommissaryItem::baseStockAt(std::optional<qint64> locationId) const {
    // No chosen location reads as no stock, which spares callers a check of their own.
    if (!locationId)
        return 0;
    return baseStocks.value(QString::number(*locationId), 0);
}

std::optional<CommissaryRawReadings> CommissaryItem::readingsAt(qint64 locationId) const {
    const auto it = rawReadings.constFind(QString::number(locationId));
    // Returns nullopt instead of a zeroed record, so callers can tell "no reading for this
    // location" from a reading of 0 cartons.
    if (it == rawReadings.constEnd())
        return std::nullopt;
    return *it;
}

CommissaryCategory CommissaryCategory::fromJson(const Json& json) {
    requireObject(json);
    CommissaryCategory category;
    category.id = integer(json, "id");
    category.key = text(json, "key", QStringLiteral("other"));
    category.name = text(json, "name", QStringLiteral("أخرى"));
    category.icon = text(json, "icon", QStringLiteral("category"));
    category.color = text(json, "color", QStringLiteral("#8B5CF6"));
    category.sortOrder = integer(json, "sort_order");
    // Read with trueOrOne, so the text "1" gives false here, unlike a location's is_shared. toJson
    // writes a real boolean, which reads back unchanged.
    category.isDefault = trueOrOne(json, "is_default");
    category.itemsCount = integer(json, "items_count");
    return category;
}

Json CommissaryCategory::toJson() const {
    return Json{{"id", id},
                {"key", key.toStdString()},
                {"name", name.toStdString()},
                {"icon", icon.toStdString()},
                {"color", color.toStdString()},
                {"sort_order", sortOrder},
                {"is_default", isDefault},
                {"items_count", itemsCount}};
}

CommissaryManifestItem CommissaryManifestItem::fromJson(const Json& json) {
    requireObject(json);
    CommissaryManifestItem line;
    line.id = integer(json, "id");
    line.itemId = integer(json, "item_id");
    // The presence of the item object decides the source of the name. Once it is there, item_name
    // and the default are not consulted, so an item without a name leaves itemName empty.
    if (const Json* item = object(json, "item"))
        line.itemName = text(*item, "name");
    else
        line.itemName = text(json, "item_name", QStringLiteral("صنف"));
    // Tries three keys in turn, with the base quantity last. The number is stored as sent; no
    // conversion factor is applied, whichever key supplied it.
    const Json* dispatched = memberElse(json, "quantity_dispatched", "qty_dispatched_raw");
    if (!dispatched)
        dispatched = member(json, "qty_dispatched_base");
    line.quantityDispatched = dispatched ? toDouble(*dispatched) : 0;
    const Json* damaged = memberElse(json, "quantity_damaged", "qty_damaged_raw");
    line.quantityDamaged = damaged ? toDouble(*damaged) : 0;
    // Taken from the message and not worked out from the dispatched and damaged quantities.
    const Json* variance = memberElse(json, "variance", "variance_base");
    line.variance = variance ? toDouble(*variance) : 0;
    return line;
}

CommissaryManifest CommissaryManifest::fromJson(const Json& json) {
    requireObject(json);
    CommissaryManifest manifest;
    manifest.id = integer(json, "id");
    manifest.manifestNo = text(json, "manifest_no");
    manifest.status = text(json, "status", QStringLiteral("dispatched"));
    // Without a source_location the header's default name stays; with one that has no name,
    // sourceName becomes empty.
    if (const Json* source = object(json, "source_location"))
        manifest.sourceName = text(*source, "name");
    if (const Json* destination = object(json, "dest_location")) {
        const QString name = text(*destination, "name");
        const QString cafeName = text(*destination, "cafe_name");
        // With a café name the two parts are joined, as in "North • Store". Without one the
        // location's own name is used, and the default branch name applies only if that is
        // missing.
        if (!cafeName.isEmpty())
            manifest.destinationName = cafeName + QStringLiteral(" • ") + name;
        else
            manifest.destinationName =
                optText(*destination, "name").value_or(QStringLiteral("الفرع"));
    }
    manifest.driverName = nameOf(json, "driver");
    manifest.createdAt = text(json, "created_at");
    static const QStringList lockedStatuses{QStringLiteral("in_transit"),
                                            QStringLiteral("received_with_variance"),
                                            QStringLiteral("completed")};
    // Either the flag or the status locks a manifest, so is_locked false does not unlock one that
    // is "completed". This has to follow the reading of status; the default status, "dispatched",
    // is not in the list.
    manifest.isLocked = json::isTrue(json, "is_locked") || lockedStatuses.contains(manifest.status);
    manifest.items = records<CommissaryManifestItem>(json, "items");
    return manifest;
}

CommissaryConversionRule CommissaryConversionRule::fromJson(const Json& json) {
    requireObject(json);
    CommissaryConversionRule rule;
    rule.id = integer(json, "id");
    if (const Json* raw = object(json, "raw_item")) {
        // Passes the field's current value as the fallback, so the default text is kept in one
        // place, the header. The prepared item's name below works the same way.
        rule.rawItemName = text(*raw, "name", rule.rawItemName);
        rule.rawBrandName = optText(*raw, "brand_name");
    }
    rule.rawUnitMode = text(json, "raw_unit_mode", QStringLiteral("piece"));
    // A quantity of 1 stands for a missing member only; an unreadable one gives 0, so code
    // dividing by it has to allow for that.
    rule.rawQty = real(json, "raw_qty", 1);
    rule.preparedItemId = integer(json, "prepared_item_id");
    rule.preparedItemName = nameOf(json, "prepared_item").value_or(rule.preparedItemName);
    rule.preparedUnitMode = text(json, "prepared_unit_mode", QStringLiteral("piece"));
    rule.preparedQty = real(json, "prepared_qty", 1);
    return rule;
}

QString CommissaryConversionRule::preparedUnitLabel() const {
    // Only the exact mode "kg" gets the weight label; any other mode, an empty one included, is
    // shown as pieces.
    return preparedUnitMode == QLatin1String("kg") ? QStringLiteral("كغ مجهّز")
                                                   : QStringLiteral("قطعة مجهّزة");
}

CommissaryPrepTemplateItem CommissaryPrepTemplateItem::fromJson(const Json& json) {
    requireObject(json);
    // Positional initialisation: the values must follow the field order in the header. The same
    // holds for the other records returned as one braced list.
    return CommissaryPrepTemplateItem{text(json, "role", QStringLiteral("input_primary")),
                                      integer(json, "item_id"), text(json, "unit_name"),
                                      real(json, "ratio_qty", 1), optReal(json, "net_weight_kg")};
}

CommissaryPrepTemplate CommissaryPrepTemplate::fromJson(const Json& json) {
    requireObject(json);
    return CommissaryPrepTemplate{integer(json, "id"), text(json, "name"),
                                  optReal(json, "expected_yield_min_pct"),
                                  records<CommissaryPrepTemplateItem>(json, "items")};
}

CommissaryPrepBatchInput CommissaryPrepBatchInput::fromJson(const Json& json) {
    requireObject(json);
    // The default name covers a missing item object as well as an item without a name.
    return CommissaryPrepBatchInput{nameOf(json, "item").value_or(QStringLiteral("مادة")),
                                    text(json, "role", QStringLiteral("primary")),
                                    text(json, "unit_name"), real(json, "quantity_raw"),
                                    optReal(json, "net_weight_kg")};
}

CommissaryPrepBatchOutput CommissaryPrepBatchOutput::fromJson(const Json& json) {
    requireObject(json);
    return CommissaryPrepBatchOutput{nameOf(json, "item").value_or(QStringLiteral("منتج")),
                                     text(json, "unit_name"), real(json, "quantity_raw"),
                                     optReal(json, "net_weight_kg"),
                                     integer(json, "unit_cost_computed")};
}

CommissaryPrepBatch CommissaryPrepBatch::fromJson(const Json& json) {
    requireObject(json);
    CommissaryPrepBatch batch;
    batch.id = integer(json, "id");
    batch.batchNo = text(json, "batch_no");
    batch.locationName = nameOf(json, "location").value_or(QString());
    // The template name stays optional so that a batch without a template can be told from a named
    // one; location and preparer fall back to empty text.
    batch.templateName = nameOf(json, "template");
    batch.preparedByName = nameOf(json, "prepared_by").value_or(QString());
    batch.status = text(json, "status", QStringLiteral("completed"));
    batch.wasteWeightKg = real(json, "waste_weight_kg");
    batch.yieldPct = optReal(json, "yield_pct");
    // The alert is the service's own verdict. It is not derived here from yieldPct or from a
    // template's minimum.
    batch.yieldAlert = trueOrOne(json, "yield_alert");
    batch.totalInputCost = integer(json, "total_input_cost");
    batch.inputs = records<CommissaryPrepBatchInput>(json, "inputs");
    batch.outputs = records<CommissaryPrepBatchOutput>(json, "outputs");
    return batch;
}

CommissaryCustodyAlert CommissaryCustodyAlert::fromJson(const Json& json) {
    requireObject(json);
    return CommissaryCustodyAlert{text(json, "manifest_no"), text(json, "employee_name"),
                                  text(json, "summary")};
}

ProcurementRecord ProcurementRecord::fromJson(const Json& json) {
    requireObject(json);
    return ProcurementRecord{integer(json, "id"),
                             optText(json, "invoice_no"),
                             optText(json, "supplier_name"),
                             text(json, "type", QStringLiteral("scheduled_monthly")),
                             integer(json, "total_amount"),
                             nameOf(json, "location").value_or(QStringLiteral("المستودع"))};
}

ProcurementItemDetail ProcurementItemDetail::fromJson(const Json& json) {
    requireObject(json);
    ProcurementItemDetail detail;
    const std::optional<QString> itemName = nameOf(json, "item");
    // Falls back step by step: the nested item's name, then the flat name, then the default.
    // Unlike a manifest line, an item object without a name still lets the flat name through.
    detail.name = itemName ? *itemName : text(json, "name", QStringLiteral("مادة"));
    detail.unitName = text(json, "unit_name");
    const Json* quantity = memberElse(json, "quantity", "total_qty");
    detail.quantity = quantity ? toDouble(*quantity) : 0;
    const Json* price = memberElse(json, "total_price", "total_spend");
    detail.totalPrice = price ? toInt(*price) : 0;
    return detail;
}

CommissaryAnalytics CommissaryAnalytics::fromJson(const Json& json) {
    requireObject(json);
    // Must outlive the two references below, which bind to it when a part is missing. Each reader
    // then finds nothing, so an absent part yields zeros and empty lists without separate
    // branches.
    const Json empty = Json::object();
    const Json* procurementPart = object(json, "procurement");
    const Json* dispatchPart = object(json, "dispatch");
    const Json& procurement = procurementPart ? *procurementPart : empty;
    const Json& dispatch = dispatchPart ? *dispatchPart : empty;
    auto count = [](const Json& v) { return toInt(v); };
    CommissaryAnalytics analytics;
    analytics.totalSpend = integer(procurement, "total_spend");
    analytics.invoicesCount = integer(procurement, "invoices_count");
    analytics.averageInvoice = integer(procurement, "average_invoice");
    analytics.byType = valueMap<qint64>(procurement, "by_type", count);
    // Suppliers, branches and drivers stay raw JSON objects; only the fact that each entry is an
    // object is checked.
    analytics.topSuppliers = objects(procurement, "top_suppliers");
    analytics.topItems = records<ProcurementItemDetail>(procurement, "top_items");
    analytics.recentProcurements = records<ProcurementRecord>(procurement, "recent_procurements");
    analytics.totalManifests = integer(dispatch, "total_manifests");
    analytics.byStatus = valueMap<qint64>(dispatch, "by_status", count);
    analytics.byBranch = objects(dispatch, "by_branch");
    analytics.byDriver = objects(dispatch, "by_driver");
    analytics.totalVarianceCount = integer(dispatch, "total_variance_count");
    analytics.recentManifests = records<CommissaryManifest>(dispatch, "recent_manifests");
    return analytics;
}

QStringList CommissaryDashboardData::defaultActions() {
    return {QStringLiteral("dispatch"), QStringLiteral("procure"), QStringLiteral("items_manage")};
}

CommissaryDashboardData CommissaryDashboardData::fromJson(const Json& json) {
    requireObject(json);
    CommissaryDashboardData data;
    const Json* stats = object(json, "stats");
    // An empty object stands in for missing stats, which passes the object check and gives
    // all-zero counts.
    data.stats = CommissaryStats::fromJson(stats ? *stats : Json::object());
    // Either key may supply the list, but an error names active_manifests in both cases.
    data.activeManifests = recordsOf<CommissaryManifest>(
        memberElse(json, "active_manifests", "manifests"), "active_manifests");
    data.locations = records<CommissaryLocation>(json, "locations");
    data.items = records<CommissaryItem>(json, "items");
    data.categories = records<CommissaryCategory>(json, "categories");
    // Left empty when the member is missing, so "no analytics sent" differs from analytics full of
    // zeros.
    if (const Json* analytics = object(json, "analytics"))
        data.analytics = CommissaryAnalytics::fromJson(*analytics);

    const Json* user = object(json, "user");
    const Json* actions = user ? array(*user, "commissary_actions") : nullptr;
    // Tests whether a list was sent, not whether it has entries: an empty list grants no actions,
    // while a missing user or list grants the defaults.
    if (actions) {
        for (const Json& entry : *actions)
            data.commissaryActions.append(textForm(entry));
    } else {
        data.commissaryActions = defaultActions();
    }
    // Must come after commissaryActions is filled, because canDispatch looks there. Being able to
    // dispatch implies being able to prepare, so the default actions also set canPrep, even if
    // can_prep is false.
    data.canPrep = (user && json::isTrue(*user, "can_prep")) || data.canDispatch();

    data.prepTemplates = records<CommissaryPrepTemplate>(json, "prep_templates");
    data.recentPrepBatches = records<CommissaryPrepBatch>(json, "recent_prep_batches");
    data.conversionRules = records<CommissaryConversionRule>(json, "conversion_rules");
    data.custodyAlerts = records<CommissaryCustodyAlert>(json, "custody_alerts");
    return data;
}
