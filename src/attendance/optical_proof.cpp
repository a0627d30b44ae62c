/*
 * Converts a station proof between its fields, a fixed binary layout and hex text, and writes it
 * as JSON. Writing goes from toHex through toBytes to headerBytes, and reading ends in the
 * byte-view form of fromBytes whichever form it starts from. Both directions share one list of
 * header checks: a writer turns a problem into an exception, a reader into an empty result. toJson
 * runs none of these checks.
 */
#include "attendance/optical_proof.h"

#include "shared/codecs.h"
#include "shared/errors.h"

#include <limits>
#include <utility>

namespace {

constexpr qint64 kMaxUint32 = 0xFFFFFFFFLL;
constexpr qint64 kMaxUint16 = 0xFFFFLL;

// isRange picks the exception headerBytes throws: RangeError when set, ArgumentError otherwise.
struct HeaderProblem {
    bool isRange = false;
    QString message;
};

std::optional<HeaderProblem> rangeProblem(const char* field, qint64 value, qint64 low,
                                          qint64 high) {
    if (value >= low && value <= high)
        return std::nullopt;
    // For a keyId of 0 this reads "keyId must be in 1..65535, got 0."
    return HeaderProblem{true, QStringLiteral("%1 must be in %2..%3, got %4.")
                                   .arg(QLatin1String(field))
                                   .arg(low)
                                   .arg(high)
                                   .arg(value)};
}

// One list of checks for writers (which raise) and readers (which give none), in the order
// the fields are laid out, so the first bad field is the one reported.
std::optional<HeaderProblem> headerProblem(const OpticalProofEnvelope& e) {
    if (e.version() != OpticalProofEnvelope::kVersion)
        return HeaderProblem{false, QStringLiteral("version must be 2, got %1.").arg(e.version())};
    if (auto p = rangeProblem("stationId", e.stationId(), 1, kMaxUint32))
        return p;
    if (auto p = rangeProblem("branchId", e.branchId(), 1, kMaxUint32))
        return p;
    if (auto p = rangeProblem("keyId", e.keyId(), 1, kMaxUint16))
        return p;
    // The upper limit is that of the type itself, so only negative windows fail.
    if (auto p = rangeProblem("windowId", e.windowId(), 0, std::numeric_limits<qint64>::max()))
        return p;
    if (auto p = rangeProblem("sequence", e.sequence(), 0, kMaxUint32))
        return p;
    return std::nullopt;
}

// Width 2 and value 0x1234 give shifts 8 and 0, thus the bytes 0x12 and 0x34. Bits above the width
// are dropped without notice, so the range checks must come first.
void appendBigEndian(QByteArray& out, quint64 value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

quint64 readBigEndian(QByteArrayView bytes, int offset, int width) {
    quint64 value = 0;
    // The cast to quint8 matters: a signed 0xFF would be extended to -1 and set all the higher
    // bits of the value.
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(bytes[offset + i]);
    return value;
}

} // namespace

OpticalProofEnvelope::OpticalProofEnvelope(qint64 version, qint64 stationId, qint64 branchId,
                                           qint64 keyId, qint64 windowId, qint64 sequence,
                                           QString signature)
    : version_(version)
    , stationId_(stationId)
    , branchId_(branchId)
    , keyId_(keyId)
    , windowId_(windowId)
    , sequence_(sequence)
    , signature_(std::move(signature)) {}

QByteArray OpticalProofEnvelope::headerBytes() const {
    if (const auto problem = headerProblem(*this)) {
        if (problem->isRange)
            throw RangeError(problem->message);
        throw ArgumentError(problem->message);
    }
    QByteArray out;
    // Leaves room for the signature too, which toBytes appends to this array.
    out.reserve(kSize);
    appendBigEndian(out, quint64(version_), 1);
    appendBigEndian(out, quint64(stationId_), 4);
    appendBigEndian(out, quint64(branchId_), 4);
    appendBigEndian(out, quint64(keyId_), 2);
    appendBigEndian(out, quint64(windowId_), 8);
    appendBigEndian(out, quint64(sequence_), 4);
    return out;
}

QByteArray OpticalProofEnvelope::toBytes() const {
    // Tested before the header, so an envelope with both parts bad reports the signature.
    if (!codecs::isHex(signature_, kSignatureDigits))
        throw ArgumentError("A 16-byte hexadecimal signature is required.");
    QByteArray out = headerBytes();
    out.append(codecs::decodeHex(signature_));
    return out;
}

QString OpticalProofEnvelope::toHex() const {
    return codecs::encodeHex(toBytes());
}

OpticalProofEnvelope OpticalProofEnvelope::withSignature(const QString& signature) const {
    OpticalProofEnvelope copy = *this;
    copy.signature_ = signature;
    return copy;
}

Json OpticalProofEnvelope::toJson() const {
    Json map = Json::object();
    map["version"] = version_;
    map["station_id"] = stationId_;
    map["branch_id"] = branchId_;
    map["key_id"] = keyId_;
    map["window_id"] = windowId_;
    map["sequence"] = sequence_;
    map["signature"] = signature_.toStdString();
    return map;
}

std::optional<OpticalProofEnvelope> OpticalProofEnvelope::fromBytes(QByteArrayView bytes) {
    // The reads below use fixed offsets that together span exactly 39 bytes, and readBigEndian
    // does not check the length itself.
    if (bytes.size() != kSize)
        return std::nullopt;
    // A window with its top bit set reads as negative and fails the windowId check.
    OpticalProofEnvelope envelope(
        qint64(readBigEndian(bytes, 0, 1)), qint64(readBigEndian(bytes, 1, 4)),
        qint64(readBigEndian(bytes, 5, 4)), qint64(readBigEndian(bytes, 9, 2)),
        qint64(readBigEndian(bytes, 11, 8)), qint64(readBigEndian(bytes, 19, 4)),
        codecs::encodeHex(bytes.sliced(kHeaderSize)));
    // Only the header can fail here: any 16 signature bytes give 32 digits, whether or not the MAC
    // is right.
    if (headerProblem(envelope))
        return std::nullopt;
    return envelope;
}

std::optional<OpticalProofEnvelope> OpticalProofEnvelope::fromBytes(const QList<int>& bytes) {
    if (bytes.size() != kSize)
        return std::nullopt;
    QByteArray packed;
    packed.reserve(kSize);
    for (const int value : bytes) {
        // Checked before the cast to char, where 258 would wrap to 2 and could pass for a valid
        // version.
        if (value < 0 || value > 255)
            return std::nullopt;
        packed.append(char(value));
    }
    return fromBytes(QByteArrayView(packed));
}

std::optional<OpticalProofEnvelope> OpticalProofEnvelope::fromHex(QStringView text) {
    if (text.size() != kSize * 2)
        return std::nullopt;
    const auto bytes = codecs::tryDecodeHex(text);
    if (!bytes)
        return std::nullopt;
    return fromBytes(QByteArrayView(*bytes));
}
