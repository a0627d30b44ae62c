/*
 * Reads a stored punch back from its signed JSON text and compares it with the operation stored
 * beside it. parse() works from cheap to detailed checks: size and signature form, JSON shape,
 * field types, then values. A DeviceCapture can only be built by parse(), apart from copies, so
 * matchesProjection() compares fields that have passed those checks.
 */
#include "attendance/capture/device_capture.h"

#include "attendance/capture/capture_clock.h"
#include "shared/codecs.h"
#include "shared/errors.h"

bool isOperationId(QStringView text) {
    if (text.isEmpty() || text.size() > 128)
        return false;
    // Compares code units with ASCII ranges, so letters of other scripts fail: "punch-01" passes,
    // "punch 01" does not.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

DeviceCapture::DeviceCapture(QString id, QString action, qint64 cafeId, qint64 userId,
                             OpticalProofEnvelope proof, UtcInstant occurredAt,
                             CaptureLocation location)
    : id_(std::move(id))
    , action_(std::move(action))
    , cafeId_(cafeId)
    , userId_(userId)
    , proof_(std::move(proof))
    , occurredAt_(occurredAt)
    , location_(std::move(location)) {}

DeviceCapture DeviceCapture::parse(const QString& payload, const QString& signature) {
    const QByteArray utf8 = payload.toUtf8();
    // The limit counts UTF-8 bytes, not characters: an Arabic letter takes two. Exactly 4096 bytes
    // pass, 4097 fail before the JSON parser runs.
    if (utf8.size() > kMaxPayloadBytes || !codecs::isHex(signature, 64))
        throw FormatError(QStringLiteral("Invalid device capture envelope."));

    const Json object = json::parse(utf8);
    if (!object.is_object())
        throw FormatError(QStringLiteral("Invalid capture object."));
    // Has to come before the lookups below: on a const nlohmann object, operator[] with an absent
    // key is undefined behaviour.
    captureKeys(object, {"v", "id", "cafe_id", "user_id", "device_id", "proof", "action",
                         "occurred_at", "clock", "location"});

    const auto identityError = [] {
        return FormatError(QStringLiteral("Invalid capture identity."));
    };
    const auto version = jsonInt64(object["v"]);
    const auto cafeId = jsonInt64(object["cafe_id"]);
    const auto userId = jsonInt64(object["user_id"]);
    const auto deviceId = jsonInt64(object["device_id"]);
    // An empty version also compares unequal to 1, so one test covers both a wrong type and a
    // wrong number. The types are settled here so that the get calls below cannot throw a type
    // error.
    if (version != 1 || !object["id"].is_string() || !cafeId || !userId || !deviceId ||
        !object["proof"].is_string() || !object["action"].is_string() ||
        !object["clock"].is_object() || !object["location"].is_object())
        throw identityError();
    const auto proof =
        OpticalProofEnvelope::fromHex(QString::fromStdString(object["proof"].get<std::string>()));
    const QString id = QString::fromStdString(object["id"].get<std::string>());
    const QString action = QString::fromStdString(object["action"].get<std::string>());
    if (!proof || *cafeId <= 0 || *userId <= 0 || *deviceId <= 0 || !isOperationId(id) ||
        (action != QLatin1String("in") && action != QLatin1String("out")))
        throw identityError();

    const UtcInstant occurredAt = captureUtc(object["occurred_at"]);
    // Called only for its errors; the parsed clock is dropped.
    CaptureClock::fromJson(object["clock"]);
    CaptureLocation location = CaptureLocation::fromJson(object["location"]);
    return DeviceCapture(id, action, *cafeId, *userId, *proof, occurredAt, std::move(location));
}

bool DeviceCapture::matchesProjection(const Json& operation) const {
    if (!operation.is_object())
        return false;
    const auto same = [&](const char* key, const Json& expected) {
        const auto it = operation.find(key);
        // nlohmann compares integers and reals by value, texts exactly.
        return it != operation.end() && *it == expected;
    };
    // The signature compared is the station proof's, not the device's. The time is compared as
    // canonical text, so the same instant written in another form counts as different.
    return same("id", id_.toStdString()) && same("cafe_id", cafeId_) && same("user_id", userId_) &&
           same("station_id", proof_.stationId()) && same("branch_id", proof_.branchId()) &&
           same("key_id", proof_.keyId()) && same("window_id", proof_.windowId()) &&
           same("sequence", proof_.sequence()) &&
           same("signature", proof_.signature().toStdString()) &&
           same("action", action_.toStdString()) &&
           same("occurred_at", canonicalUtc(occurredAt_).toStdString());
}
