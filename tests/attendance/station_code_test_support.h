#pragma once

#include "attendance/optical_proof.h"

#include <QString>
#include <limits>
#include <ostream>
#include <random>
#include <string>

// Shared by the station-code tests: readable failure output and seeded random envelopes.

inline void PrintTo(const OpticalProofEnvelope& e, std::ostream* os) {
    *os << "{version " << e.version() << ", station " << e.stationId() << ", branch "
        << e.branchId() << ", key " << e.keyId() << ", window " << e.windowId() << ", sequence "
        << e.sequence() << ", signature \"" << e.signature().toStdString() << "\"}";
}

namespace station_codes {

inline std::string str(const QString& s) {
    return s.toStdString();
}

// The worked example the station formats are pinned to.
inline OpticalProofEnvelope workedExample() {
    return OpticalProofEnvelope(2, 1, 2, 3, 4, 5,
                                QStringLiteral("000102030405060708090a0b0c0d0e0f"));
}

// Valid envelopes with a bias towards the field limits, where width and sign mistakes show.
class EnvelopeGenerator {
public:
    explicit EnvelopeGenerator(std::uint64_t seed)
        : random_(seed) {}

    OpticalProofEnvelope next() {
        const qint64 window = pick(0, std::numeric_limits<qint64>::max());
        return OpticalProofEnvelope(2, pick(1, 0xFFFFFFFFLL), pick(1, 0xFFFFFFFFLL),
                                    pick(1, 0xFFFFLL), window, pick(0, 0xFFFFFFFFLL), signature());
    }

    std::mt19937_64& engine() { return random_; }

private:
    qint64 pick(qint64 low, qint64 high) {
        switch (random_() % 6) {
        case 0:
            return low;
        case 1:
            return high;
        default:
            return std::uniform_int_distribution<qint64>(low, high)(random_);
        }
    }

    QString signature() {
        static constexpr char kDigits[] = "0123456789abcdef";
        QString text;
        for (int i = 0; i < 32; ++i)
            text.append(QLatin1Char(kDigits[random_() % 16]));
        return text;
    }

    std::mt19937_64 random_;
};

} // namespace station_codes
