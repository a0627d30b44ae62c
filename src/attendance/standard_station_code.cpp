#include "attendance/standard_station_code.h"

#include "shared/codecs.h"

namespace {

constexpr QStringView kPrefix = u"TV2:";
constexpr qsizetype kProofTextLength = 56;

} // namespace

QString encodeStandardStationCode(const OpticalProofEnvelope& envelope) {
    return kPrefix.toString() + codecs::encodeBase64(envelope.toBytes(),
                                                     codecs::Base64Alphabet::UrlSafe,
                                                     codecs::Base64Padding::Omitted);
}

std::optional<OpticalProofEnvelope> parseStandardStationCode(QStringView text) {
    if (text.size() != kProofTextLength || !text.startsWith(kPrefix))
        return std::nullopt;
    // 52 characters are 312 bits, exactly 39 bytes: no padding and no spare bits, so the
    // strict decoder accepts every text of the URL-safe alphabet and nothing else.
    const auto bytes =
        codecs::tryDecodeBase64(text.sliced(kPrefix.size()), codecs::Base64Alphabet::UrlSafe,
                                codecs::Base64Padding::Omitted);
    if (!bytes)
        return std::nullopt;
    auto envelope = OpticalProofEnvelope::fromBytes(QByteArrayView(*bytes));
    if (!envelope || envelope->stationId() == 0 || envelope->branchId() == 0 ||
        envelope->keyId() == 0 || envelope->windowId() <= 0)
        return std::nullopt;
    return envelope;
}
