#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shared/json_object_map.h"

// Wire and stored JSON keep key order and tell 12 from 12.0, which Qt's JSON types do not.
// The members of an object keep the order they came in, as nlohmann::ordered_json keeps them.
using Json = nlohmann::basic_json<json::detail::IndexedObjectMap>;

namespace json {

inline std::string toStd(const QString& s) {
    return s.toStdString();
}
inline QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

// Lists and objects nested deeper than this refuse the whole text. Nothing the service or the
// app writes comes near it, and a tree of it stays far inside any thread's stack, where
// copying and writing out a value take a frame for each level.
inline constexpr int kMaxDepth = 128;

// Every read of JSON text goes through these. The value of UTF-8 text, or none when it is not
// JSON or nests deeper than kMaxDepth.
std::optional<Json> tryParse(std::string_view utf8);
std::optional<Json> tryParse(const QByteArray& utf8);
std::optional<Json> tryParse(const QString& text);
// The same; text that gives none raises FormatError with `errorMessage`.
Json parse(const QString& text, const QString& errorMessage = QStringLiteral("Invalid JSON."));
Json parse(const QByteArray& utf8, const QString& errorMessage = QStringLiteral("Invalid JSON."));
namespace detail {
// tryParse with its long-text reading spelled out: a text whose largest list spans at least
// 2 * `partBytes` is read in up to `mostParts` parts at once.
std::optional<Json> tryParse(std::string_view utf8, std::size_t partBytes, int mostParts);
} // namespace detail

// Compact text, as the service expects (only quote, backslash and control characters escaped).
QString dump(const Json& value);
QByteArray dumpUtf8(const Json& value);

// Typed reads of an object member; none when absent or of another type.
std::optional<QString> text(const Json& object, const char* key);
// An integer member inside the 64-bit signed range: one above it (the parser keeps those
// unsigned) is not an integer here.
std::optional<qint64> integer(const Json& object, const char* key);
// A JSON integer as a 64-bit signed integer; none for any other value and for an integer
// outside that range (from 2^63 on), which a plain get<qint64> would wrap to a negative.
std::optional<qint64> wholeNumber(const Json& value);
// A flag counts only when it is exactly true.
bool isTrue(const Json& object, const char* key);

// A member that is there and not null, or none: null counts as absent.
const Json* present(const Json& object, const char* key);
// Strict reads of a member that may be absent or null (none); a value of another type raises
// TypeError "<invalid>: "<key>" is not a text." (or "... is not an integer.").
std::optional<QString> optionalText(const Json& object, const char* key, const QString& invalid);
std::optional<qint64> optionalInteger(const Json& object, const char* key, const QString& invalid);
// The same for a flag: true or false, else TypeError "<invalid>: "<key>" is not a flag.".
std::optional<bool> optionalFlag(const Json& object, const char* key, const QString& invalid);

} // namespace json
