#include "shared/json.h"

#include "shared/errors.h"

#include <cstdint>
#include <limits>

namespace json {

Json parse(const QByteArray& utf8, const QString& errorMessage)
{
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::exception&) {
        throw FormatError(errorMessage);
    }
}

Json parse(const QString& text, const QString& errorMessage)
{
    return parse(text.toUtf8(), errorMessage);
}

QString dump(const Json& value) { return QString::fromStdString(value.dump()); }

QByteArray dumpUtf8(const Json& value) { return QByteArray::fromStdString(value.dump()); }

std::optional<QString> text(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

bool isTrue(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json* present(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalText(const Json& object, const char* key, const QString& invalid)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a text.").arg(invalid, QLatin1String(key)));
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key, const QString& invalid)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    // The parser keeps integers above the signed range as unsigned: no 64-bit integer
    // either, and get<qint64> would wrap them.
    const bool tooLarge =
        value->is_number_unsigned() &&
        value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max());
    if (!value->is_number_integer() || tooLarge)
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not an integer.").arg(invalid, QLatin1String(key)));
    return value->get<qint64>();
}

std::optional<bool> optionalFlag(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a flag.").arg(invalid, QLatin1String(key)));
    return value->get<bool>();
}

} // namespace json
