#pragma once

#include "shared/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The signed station proof a kiosk shows for one 15-second window. 39 bytes, big-endian:
// version (1), station (4), branch (4), key (2), window (8), sequence (4), signature (16).
// The first 23 bytes are the header the station's MAC covers; this side never checks the
// MAC, the service does.
//
// Creating a value checks nothing; the writers check and raise, the readers check and give
// none. Integers are held wider than their wire fields so a bad value can be reported
// rather than wrapped. Pure and thread-safe.
class OpticalProofEnvelope {
public:
    static constexpr qint64 kVersion = 2;
    static constexpr int kHeaderSize = 23;
    static constexpr int kSize = 39;
    static constexpr int kSignatureDigits = 32;

    OpticalProofEnvelope(qint64 version, qint64 stationId, qint64 branchId, qint64 keyId,
                         qint64 windowId, qint64 sequence, QString signature = {});

    qint64 version() const { return version_; }
    qint64 stationId() const { return stationId_; }
    qint64 branchId() const { return branchId_; }
    qint64 keyId() const { return keyId_; }
    qint64 windowId() const { return windowId_; }
    qint64 sequence() const { return sequence_; }
    const QString& signature() const { return signature_; }

    // The MAC input. ArgumentError for the version, RangeError naming the first field out
    // of range.
    QByteArray headerBytes() const;
    // ArgumentError "A 16-byte hexadecimal signature is required." unless the signature is
    // 32 lowercase hex digits; then as headerBytes.
    QByteArray toBytes() const;
    // 78 lowercase hex digits; fails as toBytes.
    QString toHex() const;

    // The signature is not checked here: the signer fills in what its MAC gave.
    OpticalProofEnvelope withSignature(const QString& signature) const;

    Json toJson() const;

    // Readers: any malformed input gives none. Window 0 is accepted here.
    static std::optional<OpticalProofEnvelope> fromBytes(QByteArrayView bytes);
    // For values that may lie outside 0..255 (decoded bit lists, stored lists).
    static std::optional<OpticalProofEnvelope> fromBytes(const QList<int>& bytes);
    // Exactly 78 lowercase hex digits, nothing before or after.
    static std::optional<OpticalProofEnvelope> fromHex(QStringView text);

    bool operator==(const OpticalProofEnvelope&) const = default;

private:
    qint64 version_;
    qint64 stationId_;
    qint64 branchId_;
    qint64 keyId_;
    qint64 windowId_;
    qint64 sequence_;
    QString signature_;
};
