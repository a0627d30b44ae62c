#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Wire and stored JSON keep key order and tell 12 from 12.0, which Qt's JSON types do not.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQt(const std::string& s) { return QString::fromStdString(s); }

// Parses JSON text; malformed text raises FormatError with `errorMessage`.
Json parse(const QString& text, const QString& errorMessage = QStringLiteral("Invalid JSON."));
Json parse(const QByteArray& utf8, const QString& errorMessage = QStringLiteral("Invalid JSON."));

// Compact text, as the service expects (only quote, backslash and control characters escaped).
QString dump(const Json& value);
QByteArray dumpUtf8(const Json& value);

// Typed reads of an object member; none when absent or of another type.
std::optional<QString> text(const Json& object, const char* key);
std::optional<qint64> integer(const Json& object, const char* key);
// A flag counts only when it is exactly true.
bool isTrue(const Json& object, const char* key);

// A member that is there and not null, or none: null counts as absent.
const Json* present(const Json& object, const char* key);
// Strict reads of a member that may be absent or null (none); a value of another type raises
// TypeError "<invalid>: "<key>" is not a text." (or "... is not an integer.").
std::optional<QString> optionalText(const Json& object, const char* key, const QString& invalid);
std::optional<qint64> optionalInteger(const Json& object, const char* key,
                                      const QString& invalid);
// The same for a flag: true or false, else TypeError "<invalid>: "<key>" is not a flag.".
std::optional<bool> optionalFlag(const Json& object, const char* key, const QString& invalid);

} // namespace json
