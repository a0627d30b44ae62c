/*
 * Reads members of a JSON object by type and raises a TypeError that starts with the reader's name
 * when a member has another type. The optional reads treat absent and null alike as none; the "Or"
 * reads, the checks and requiredId() are built on them, so they share that rule and the same
 * messages.
 */
#include "shared/json_reader.h"

namespace json {

// Returns the error for the caller to throw. The three-argument arg() fills all places in one
// pass, so a "%2" inside the name is left as it is.
TypeError Reader::wrongType(const char* key, const char* what) const {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(name_, QLatin1String(key), QLatin1String(what)));
}

void Reader::requireObject(const Json& value, const char* what) const {
    if (value.is_object())
        return;
    if (!what)
        throw TypeError(QStringLiteral("%1: not an object.").arg(name_));
    throw TypeError(QStringLiteral("%1: %2 is not an object.").arg(name_, QLatin1String(what)));
}

std::optional<QString> Reader::optionalText(const Json& object, const char* key) const {
    return json::optionalText(object, key, name_);
}

std::optional<qint64> Reader::optionalInteger(const Json& object, const char* key) const {
    return json::optionalInteger(object, key, name_);
}

std::optional<bool> Reader::optionalFlag(const Json& object, const char* key) const {
    return json::optionalFlag(object, key, name_);
}

// An integer such as 12 is accepted and gives 12.0; integers beyond 2^53 may lose their last
// digits in a double.
std::optional<double> Reader::optionalNumber(const Json& object, const char* key) const {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw wrongType(key, "a number");
    return value->get<double>();
}

// The fallback stands in only for absent or null: an empty text that is there is returned as it
// is, and another type still throws.
QString Reader::textOr(const Json& object, const char* key, const QString& fallback) const {
    return optionalText(object, key).value_or(fallback);
}

qint64 Reader::integerOr(const Json& object, const char* key, qint64 fallback) const {
    return optionalInteger(object, key).value_or(fallback);
}

bool Reader::flagOr(const Json& object, const char* key, bool fallback) const {
    return optionalFlag(object, key).value_or(fallback);
}

double Reader::numberOr(const Json& object, const char* key, double fallback) const {
    return optionalNumber(object, key).value_or(fallback);
}

qint64 Reader::requiredId(const Json& object) const {
    const std::optional<qint64> id = optionalInteger(object, "id");
    // Another type has already thrown inside optionalInteger(); this catches absent and null with
    // the wording for a wrong type.
    if (!id)
        throw wrongType("id", "an integer");
    return *id;
}

// The values are dropped on purpose: the throw on a wrong type is the whole effect, and absent or
// null members pass.
void Reader::checkTexts(const Json& object, std::initializer_list<const char*> keys) const {
    for (const char* key : keys)
        optionalText(object, key);
}

void Reader::checkIntegers(const Json& object, std::initializer_list<const char*> keys) const {
    for (const char* key : keys)
        optionalInteger(object, key);
}

// The pointer leads into `object`, so it must not outlive it.
const Json* Reader::optionalList(const Json& object, const char* key) const {
    const Json* value = present(object, key);
    if (value && !value->is_array())
        throw wrongType(key, "a list");
    return value;
}

const Json* Reader::optionalObject(const Json& object, const char* key) const {
    const Json* value = present(object, key);
    if (value && !value->is_object())
        throw wrongType(key, "an object");
    return value;
}

const Json& Reader::objectOrEmpty(const Json& object, const char* key) const {
    // One empty object shared by all calls and kept until the program ends, so the returned
    // reference does not dangle.
    static const Json empty = Json::object();
    const Json* value = optionalObject(object, key);
    return value ? *value : empty;
}

void Reader::checkEntry(const Json& entry, const char* key, Entries entries) const {
    if (entries == Entries::AsTheyCome || entry.is_object())
        return;
    // The entry is known not to be an object here, so requireObject() throws and the line below is
    // reached only for ObjectsOfList.
    if (entries == Entries::Objects)
        requireObject(entry, "an entry");
    throw wrongType(key, "a list of objects");
}

} // namespace json
