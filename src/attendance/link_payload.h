#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The 112-bit picture of the ring code: a 96-bit token and its CRC-16, byte 0 first and the
// most significant bit of each byte first. Bit k sits on ring k / 28, sector k % 28.

constexpr int kLinkTokenDigits = 24;
constexpr int kLinkPayloadBits = 112;

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
quint16 crc16(QByteArrayView bytes);

// 24 lowercase hex digits to 112 values of 0 or 1; anything else raises
// ArgumentError "A 96-bit hexadecimal token is required.".
QList<int> encodeLinkPayload(QStringView token);

// The token back, in lowercase; none unless there are exactly 112 values, each 0 or 1,
// and the CRC matches. Runs on every camera frame, so it never throws.
std::optional<QString> decodeLinkPayload(const QList<int>& bits);
