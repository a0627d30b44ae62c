/*
 * Takes generated envelopes through the byte, hex, proof-text and ring-frame forms and back, then
 * damages ring payloads one bit at a time. Each envelope becomes seven frame tokens; each token
 * becomes a 112-value payload that is fed to a collector, which yields the envelope only once all
 * seven have arrived. The generators have fixed seeds, so a failing round can be repeated.
 */
#include "attendance/link_payload.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_proof.h"
#include "attendance/standard_station_code.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using station_codes::EnvelopeGenerator;
using station_codes::str;

namespace {

// Every form of a random envelope comes back as the same envelope, and every single-bit
// error in a ring frame is caught rather than turned into another envelope.
TEST(StationCodeRoundTrip, RandomEnvelopesSurviveEveryForm) {
    EnvelopeGenerator generator(0x5EED2120);
    int windowZero = 0;
    for (int round = 0; round < 1500; ++round) {
        const OpticalProofEnvelope e = generator.next();
        SCOPED_TRACE(::testing::PrintToString(e));

        const QByteArray bytes = e.toBytes();
        // 39 bytes are the 23-byte header plus a 16-byte signature. The sizes below follow from
        // it: 78 hex digits, and 4 + 52 characters of proof text.
        ASSERT_EQ(bytes.size(), 39);
        ASSERT_EQ(bytes.first(23), e.headerBytes());
        ASSERT_EQ(OpticalProofEnvelope::fromBytes(bytes), e);

        const QString hex = e.toHex();
        ASSERT_EQ(hex.size(), 78);
        ASSERT_EQ(OpticalProofEnvelope::fromHex(hex), e);

        const QString text = encodeStandardStationCode(e);
        ASSERT_EQ(text.size(), 56);
        ASSERT_TRUE(text.startsWith(u"TV2:"));
        // Proof text refuses window 0 although the other forms carry it, so both outcomes are
        // checked and counted.
        if (e.windowId() > 0) {
            ASSERT_EQ(parseStandardStationCode(text), e);
        } else {
            ++windowZero;
            ASSERT_EQ(parseStandardStationCode(text), std::nullopt);
        }

        const QStringList frames = encodeOpticalFrames(e);
        ASSERT_EQ(frames.size(), 7);
        std::array<int, 7> order;
        std::iota(order.begin(), order.end(), 0);
        // Frames may arrive in any order; the collector must stay silent for six and answer on the
        // seventh.
        std::shuffle(order.begin(), order.end(), generator.engine());
        OpticalFrameCollector collector;
        for (int step = 0; step < 7; ++step) {
            const QString& token = frames[order[step]];
            ASSERT_TRUE(isOfflineFrameToken(token)) << str(token);
            const auto got = collector.add(encodeLinkPayload(token));
            if (step < 6)
                ASSERT_EQ(got, std::nullopt) << "step " << step;
            else
                ASSERT_EQ(got, e);
        }
    }
    // The generator leans on the limits, so window 0 must have come up.
    EXPECT_GT(windowZero, 0);
}

TEST(StationCodeRoundTrip, AnyFlippedPayloadBitIsCaught) {
    EnvelopeGenerator generator(0xF11B);
    for (int round = 0; round < 60; ++round) {
        const OpticalProofEnvelope e = generator.next();
        const QStringList frames = encodeOpticalFrames(e);
        // The damaged frame is picked at random and always sent last, so the other six are already
        // in place.
        const int last = int(generator.engine()() % 7);
        for (int bit = 0; bit < 112; ++bit) {
            QList<int> damaged = encodeLinkPayload(frames[last]);
            damaged[bit] ^= 1;
            ASSERT_EQ(decodeLinkPayload(damaged), std::nullopt) << "bit " << bit;

            // A damaged last frame neither completes nor spoils the set.
            OpticalFrameCollector collector;
            for (int i = 0; i < 7; ++i) {
                if (i != last)
                    ASSERT_EQ(collector.add(encodeLinkPayload(frames[i])), std::nullopt);
            }
            ASSERT_EQ(collector.add(damaged), std::nullopt) << "bit " << bit;
            // Sending the intact frame afterwards must still complete the set.
            ASSERT_EQ(collector.add(encodeLinkPayload(frames[last])), e) << "bit " << bit;
        }
    }
}

} // namespace
