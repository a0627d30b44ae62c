#pragma once

#include "shared/json.h"

#include <QString>
#include <QStringView>
#include <chrono>
#include <initializer_list>
#include <optional>

// An instant on the UTC time line with the microsecond precision that capture records keep.
// QDateTime stops at milliseconds, which would lose the canonical form's last three digits.
using UtcInstant = std::chrono::sys_time<std::chrono::microseconds>;

// The current wall-clock time.
UtcInstant utcNow();

// Unix milliseconds, rounded toward minus infinity (what the outbox columns hold).
qint64 unixMillis(UtcInstant instant);
UtcInstant fromUnixMillis(qint64 millis);

// The one timestamp form of capture records: milliseconds always, microseconds only when
// not zero, "Z". Years outside 0..9999 carry a sign (four digits down to -9999, else six).
QString canonicalUtc(UtcInstant instant);

// Reads an ISO-8601 date and time that carries a zone designator ("Z" or a numeric offset).
// Accepts the basic and extended forms and any number of fraction digits (beyond
// microseconds they are cut off); gives none for anything else, an impossible date included.
std::optional<UtcInstant> parseIsoInstant(QStringView text);

// Only canonical texts pass: FormatError "A canonical UTC timestamp is required." for a
// value that is not a text of at most 32 characters ending in "Z", "Invalid capture
// timestamp." for one that does not read back to exactly the same text.
UtcInstant captureUtc(const Json& value);

// The object must have exactly these keys; a missing and an extra key fail alike with
// FormatError "Unexpected capture fields.".
void captureKeys(const Json& object, std::initializer_list<const char*> keys);

// A JSON integer that fits 64 signed bits (nlohmann keeps larger ones unsigned, and reading
// those as qint64 would wrap).
std::optional<qint64> jsonInt64(const Json& value);
