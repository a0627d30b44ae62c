#include "shared/json.h"

#include "shared/errors.h"

#include <cstdint>
#include <limits>

namespace json {

namespace {

// The deepest nesting of lists and objects outside strings, counted before any tree is built.
// It sees strings end where the parser does, so a text it passes cannot nest deeper in the
// parser either, even when the text turns out malformed further on.
bool nestsWithinBound(std::string_view utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<Json> tryParse(std::string_view utf8) {
    if (!nestsWithinBound(utf8))
        return std::nullopt;
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> tryParse(const QByteArray& utf8) {
    return tryParse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<Json> tryParse(const QString& text) {
    return tryParse(text.toUtf8());
}

Json parse(const QByteArray& utf8, const QString& errorMessage) {
    std::optional<Json> value = tryParse(utf8);
    if (!value)
        throw FormatError(errorMessage);
    return std::move(*value);
}

Json parse(const QString& text, const QString& errorMessage) {
    return parse(text.toUtf8(), errorMessage);
}

QString dump(const Json& value) {
    return QString::fromStdString(value.dump());
}

QByteArray dumpUtf8(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

std::optional<QString> text(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return wholeNumber(*it);
}

std::optional<qint64> wholeNumber(const Json& value) {
    if (!value.is_number_integer())
        return std::nullopt;
    // The parser keeps integers above the signed range as unsigned.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.get<qint64>();
}

bool isTrue(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalText(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a text.").arg(invalid, QLatin1String(key)));
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = wholeNumber(*value);
    if (!number)
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not an integer.").arg(invalid, QLatin1String(key)));
    return number;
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
