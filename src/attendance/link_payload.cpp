/*
 * Packs a token and its checksum into a list of bits for the ring code, and unpacks and checks
 * such a list. Both directions share crc16 and one bit order, so a change to one must be made in
 * the other.
 */
#include "attendance/link_payload.h"

#include "shared/codecs.h"
#include "shared/errors.h"

#include <QByteArray>

namespace {

constexpr int kTokenBytes = 12;
constexpr int kPayloadBytes = 14;

} // namespace

quint16 crc16(QByteArrayView bytes) {
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16(crc << 1) ^ 0x1021 : quint16(crc << 1);
    }
    return crc;
}

QList<int> encodeLinkPayload(QStringView token) {
    if (!codecs::isHex(token, kLinkTokenDigits))
        throw ArgumentError("A 96-bit hexadecimal token is required.");
    QByteArray payload = codecs::decodeHex(token);
    const quint16 crc = crc16(payload);
    // High byte first, as decodeLinkPayload reads it back.
    payload.append(char(crc >> 8));
    payload.append(char(crc & 0xFF));

    QList<int> bits;
    bits.reserve(kLinkPayloadBits);
    for (const char byte : payload) {
        for (int shift = 7; shift >= 0; --shift)
            bits.append((quint8(byte) >> shift) & 1);
    }
    return bits;
}

std::optional<QString> decodeLinkPayload(const QList<int>& bits) {
    if (bits.size() != kLinkPayloadBits)
        return std::nullopt;
    QByteArray payload(kPayloadBytes, '\0');
    for (int k = 0; k < kLinkPayloadBits; ++k) {
        const int bit = bits[k];
        if (bit != 0 && bit != 1)
            return std::nullopt;
        // Bit 13 goes to byte 1 with mask 0x80 >> 5 = 0x04.
        if (bit)
            payload[k / 8] = char(quint8(payload[k / 8]) | (0x80 >> (k % 8)));
    }
    const QByteArrayView token = QByteArrayView(payload).first(kTokenBytes);
    // Without the quint8 cast, a signed low byte of 0x80 or more would spill ones into the high
    // byte.
    const quint16 sent = quint16(quint8(payload[12])) << 8 | quint8(payload[13]);
    if (crc16(token) != sent)
        return std::nullopt;
    return codecs::encodeHex(token);
}
