/*
 * Decodes a station's hex secret into key bytes once, then signs the time window holding a given
 * instant with HMAC-SHA256. The constructor checks the key and the ids up front, so signing only
 * has to build an envelope with no signature, run the MAC over its header bytes and return the
 * envelope with the signature attached.
 */
#include "station/optical_proof_signer.h"

#include "platform/crypto.h"
#include "shared/errors.h"

#include <openssl/crypto.h>

namespace {

// Gives -1 for any other character, uppercase A to F included, which the constructor turns into
// its ArgumentError.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// C++ division truncates toward zero, so a negative value with a remainder needs one step down: -1
// by 15,000 gives 0, then -1.
qint64 floorDiv(qint64 value, qint64 divisor) {
    qint64 q = value / divisor;
    if (value % divisor != 0 && value < 0)
        --q;
    return q;
}

} // namespace

OpticalProofSigner::Key::~Key() {
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

OpticalProofSigner::OpticalProofSigner(qint64 stationId, qint64 branchId, qint64 keyId,
                                       const QString& secret)
    : stationId_(stationId)
    , branchId_(branchId)
    , keyId_(keyId) {
    if (secret.size() != 64)
        throw ArgumentError("A 32-byte hexadecimal station key is required.");
    auto key = std::make_shared<Key>();
    for (int i = 0; i < 32; ++i) {
        const int high = hexValue(secret[2 * i]);
        const int low = hexValue(secret[2 * i + 1]);
        if (high < 0 || low < 0)
            throw ArgumentError("A 32-byte hexadecimal station key is required.");
        key->bytes[std::size_t(i)] = std::uint8_t(high << 4 | low);
    }
    // The ids are checked once here; every later window is in range after 1970.
    OpticalProofEnvelope(OpticalProofEnvelope::kVersion, stationId_, branchId_, keyId_, 0, 0)
        .headerBytes();
    key_ = std::move(key);
}

qint64 OpticalProofSigner::windowOf(const QDateTime& instant) {
    return floorDiv(instant.toMSecsSinceEpoch(), kWindowMilliseconds);
}

OpticalProofEnvelope OpticalProofSigner::sign(const QDateTime& now) const {
    const OpticalProofEnvelope unsigned_(OpticalProofEnvelope::kVersion, stationId_, branchId_,
                                         keyId_, windowOf(now.toUTC()), 0);
    const QByteArray mac = crypto::hmacSha256(
        QByteArrayView(reinterpret_cast<const char*>(key_->bytes.data()), qsizetype(32)),
        unsigned_.headerBytes());
    // Half of the 32-byte MAC is kept, which makes 32 hex digits.
    return unsigned_.withSignature(QString::fromLatin1(mac.first(16).toHex()));
}
