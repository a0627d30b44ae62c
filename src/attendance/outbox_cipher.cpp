/*
 * Turns one attendance operation into an encrypted payload with a fingerprint, and turns a payload
 * back into an operation. Both directions rebuild the associated data from the operation id, so
 * the caller must pass the id under which the row is stored.
 */
#include "attendance/outbox_cipher.h"

#include "shared/codecs.h"
#include "shared/errors.h"
#include "shared/json.h"

OutboxCipher::OutboxCipher(QByteArray key, QString scopeId, OutboxEnvironment environment)
    : key_(std::move(key))
    , scopeId_(std::move(scopeId))
    , environment_(std::move(environment)) {
    // Checks the member because the parameter has already been moved from.
    if (key_.size() != crypto::kAesKeyBytes)
        throw ArgumentError(QStringLiteral("Invalid outbox key."));
}

QByteArray OutboxCipher::associatedData(const QString& operationId) const {
    // JSON quoting keeps the parts apart: "a" with "bc" gives other bytes than "ab" with "c".
    return json::dumpUtf8(
        Json::array({std::string(kLabel), scopeId_.toStdString(), operationId.toStdString()}));
}

QByteArray OutboxCipher::plaintext(const AttendanceOperation& operation) {
    return json::dumpUtf8(operation.captureJson());
}

SealedOperation OutboxCipher::seal(const AttendanceOperation& operation) const {
    const QByteArray clear = plaintext(operation);
    const QByteArray nonce = environment_.random(crypto::kGcmNonceBytes);
    if (nonce.size() != crypto::kGcmNonceBytes)
        throw StateError(QStringLiteral("The random source gave a short nonce."));
    return {crypto::aesGcmSeal(key_, clear, associatedData(operation.id), nonce),
            codecs::encodeHex(crypto::sha256(clear))};
}

AttendanceOperation OutboxCipher::open(const QByteArray& sealed, const QString& operationId) const {
    if (sealed.size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes)
        throw FormatError(QStringLiteral("Truncated encrypted operation."));
    const QByteArray clear = crypto::aesGcmOpen(key_, sealed, associatedData(operationId));
    // nlohmann refuses ill-formed UTF-8 inside strings, so this is a strict decode.
    const Json object = json::parse(clear, QStringLiteral("Invalid encrypted operation."));
    // Well-formed JSON such as [] or 7 gets past the parser, but the operation reader is only
    // handed an object.
    if (!object.is_object())
        throw FormatError(QStringLiteral("Invalid encrypted operation."));
    return AttendanceOperation::fromJson(object);
}
