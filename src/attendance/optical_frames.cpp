/*
 * Splits a signed envelope into ring frames and joins it again from readings that may come in any
 * order. The frames of one envelope carry the same digest prefix; the collector uses it first to
 * tell sets apart and, once every part is there, to check the joined bytes. Only then is the
 * envelope parsed, and after a success further frames are ignored until another digest appears.
 */
#include "attendance/optical_frames.h"

#include "attendance/link_payload.h"
#include "platform/crypto.h"
#include "shared/codecs.h"

#include <algorithm>

namespace {

// isOfflineFrameToken spells this as the text "a2", so the two must change together.
constexpr quint8 kFrameMarker = 0xA2;
constexpr int kDigestPrefixBytes = 4;
constexpr int kPartBytes = 6;
constexpr int kIndexByte = 5;
constexpr int kPartOffset = 6;

} // namespace

QStringList encodeOpticalFrames(const OpticalProofEnvelope& envelope) {
    const QByteArray bytes = envelope.toBytes();
    const QByteArray prefix = crypto::sha256(bytes).first(kDigestPrefixBytes);
    QStringList tokens;
    tokens.reserve(kOpticalFrameCount);
    for (int index = 0; index < kOpticalFrameCount; ++index) {
        QByteArray frame;
        frame.reserve(12);
        frame.append(char(kFrameMarker));
        frame.append(prefix);
        frame.append(char(index));
        for (int i = 0; i < kPartBytes; ++i) {
            const int at = index * kPartBytes + i;
            // Frame 6 runs past the 39 envelope bytes from i = 3 (at = 39) and is padded with
            // zeros.
            frame.append(at < bytes.size() ? bytes[at] : '\0');
        }
        tokens.append(codecs::encodeHex(frame));
    }
    return tokens;
}

bool isOfflineFrameToken(QStringView token) {
    if (!codecs::isHex(token, kLinkTokenDigits) || !token.startsWith(u"a2"))
        return false;
    const auto index = codecs::tryDecodeHex(token.sliced(kIndexByte * 2, 2));
    return index && quint8(index->at(0)) < kOpticalFrameCount;
}

std::optional<OpticalProofEnvelope> OpticalFrameCollector::add(const QList<int>& bits) {
    const auto token = decodeLinkPayload(bits);
    if (!token)
        return std::nullopt;
    const QByteArray frame = codecs::decodeHex(*token);
    // Read unsigned: as a signed char 0xFF would be -1, pass the upper check and index before the
    // array.
    const int index = quint8(frame[kIndexByte]);
    // Not a frame (a live token on the ring): leave the set being gathered alone.
    if (quint8(frame[0]) != kFrameMarker || index >= kOpticalFrameCount)
        return std::nullopt;

    const QByteArray prefix = frame.sliced(1, kDigestPrefixBytes);
    // An empty optional differs from any prefix, so the first frame starts a set here as well.
    if (digestPrefix_ != prefix) {
        digestPrefix_ = prefix;
        parts_.fill(std::nullopt);
        completed_ = false;
    }
    if (completed_)
        return std::nullopt;

    // A later reading of the same index replaces a misread one.
    std::array<char, kPartBytes> part;
    std::copy_n(frame.constData() + kPartOffset, kPartBytes, part.begin());
    parts_[index] = part;
    if (!std::all_of(parts_.begin(), parts_.end(), [](const auto& p) { return p.has_value(); }))
        return std::nullopt;

    QByteArray joined;
    joined.reserve(kOpticalFrameCount * kPartBytes);
    for (const auto& p : parts_)
        joined.append(p->data(), kPartBytes);
    // The digest covers only the first 39 bytes, so the three padding bytes need their own check.
    const QByteArrayView padding = QByteArrayView(joined).sliced(OpticalProofEnvelope::kSize);
    if (std::any_of(padding.begin(), padding.end(), [](char c) { return c != 0; }))
        return std::nullopt;
    const QByteArrayView envelopeBytes = QByteArrayView(joined).first(OpticalProofEnvelope::kSize);
    // On a mismatch the parts stay; each further frame of the set replaces its part and runs the
    // check again.
    if (crypto::sha256(envelopeBytes).first(kDigestPrefixBytes) != *digestPrefix_)
        return std::nullopt;
    auto envelope = OpticalProofEnvelope::fromBytes(envelopeBytes);
    if (envelope)
        completed_ = true;
    return envelope;
}
