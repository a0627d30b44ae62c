/*
 * Splits a signed envelope into seven frame tokens and checks that OpticalFrameCollector rebuilds
 * it from them, exactly once and only from a complete, consistent set. Tokens go through
 * encodeLinkPayload first, because the collector takes the bits a reader would deliver and not
 * text. The collector keeps state between add calls: it gathers parts for one digest prefix at a
 * time, and a frame with another prefix restarts it. The order of the calls is therefore what most
 * scenarios vary, each with a fresh collector. The last test fixes which texts count as frame
 * tokens at all.
 */
#include "attendance/link_payload.h"
#include "attendance/optical_frames.h"
#include "platform/crypto.h"
#include "shared/errors.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <set>

using station_codes::str;
using station_codes::workedExample;

namespace {

// A token is 12 bytes in hex: marker a2, four digest bytes, the index, then six envelope bytes.
// The envelope has 39 bytes, 6 × 6 + 3, so the frame with index 06 carries 0d0e0f and three zero
// bytes of padding.
const char* const kExampleFrames[] = {
    "a24eb2394d00020000000100", "a24eb2394d01000002000300", "a24eb2394d02000000000000",
    "a24eb2394d03040000000500", "a24eb2394d04010203040506", "a24eb2394d050708090a0b0c",
    "a24eb2394d060d0e0f000000",
};

QList<int> bitsOf(const QString& token) {
    return encodeLinkPayload(token);
}
QList<int> bitsOf(const char* token) {
    return encodeLinkPayload(QString::fromLatin1(token));
}

TEST(OpticalFrames, WorkedExampleGivesTheSevenTokens) {
    const QStringList frames = encodeOpticalFrames(workedExample());
    ASSERT_EQ(frames.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(str(frames[i]), kExampleFrames[i]) << i;
        // Characters 2 to 9 are the digest prefix, which must be the same in all seven frames for
        // the collector to join them.
        EXPECT_EQ(str(frames[i].mid(2, 8)), "4eb2394d");
        EXPECT_TRUE(isOfflineFrameToken(frames[i]));
    }
}

TEST(OpticalFrames, EncoderRefusesAnUnsignedEnvelope) {
    // Without a signature there is no full record to split. The second envelope carries a good
    // signature, so its RangeError can come only from station 0.
    EXPECT_THROW(encodeOpticalFrames(OpticalProofEnvelope(2, 1, 2, 3, 4, 5)), ArgumentError);
    EXPECT_THROW(
        encodeOpticalFrames(OpticalProofEnvelope(2, 0, 2, 3, 4, 5, workedExample().signature())),
        RangeError);
}

TEST(OpticalFrameCollector, EveryOrderCompletesOnTheSeventhFrameOnly) {
    // Must start sorted: next_permutation steps upwards and returns false after the last order, so
    // a sorted start visits all 7! = 5040.
    std::array<int, 7> order = {0, 1, 2, 3, 4, 5, 6};
    int orders = 0;
    do {
        OpticalFrameCollector collector;
        for (int step = 0; step < 6; ++step)
            ASSERT_EQ(collector.add(bitsOf(kExampleFrames[order[step]])), std::nullopt);
        // Whatever the order, the seventh distinct index completes the set. Six frames are never
        // enough, as the loop above checks.
        ASSERT_EQ(collector.add(bitsOf(kExampleFrames[order[6]])), workedExample());
        // Given once: the set stays done for this digest.
        for (const char* frame : kExampleFrames)
            ASSERT_EQ(collector.add(bitsOf(frame)), std::nullopt);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 5040);
}

TEST(OpticalFrameCollector, RepeatedFramesDoNotCountTwice) {
    OpticalFrameCollector collector;
    // Eighteen frames arrive but index 6 is still missing, so a collector that counted arrivals
    // instead of distinct indexes would finish too early.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(collector.add(bitsOf(kExampleFrames[i])), std::nullopt);
    }
    EXPECT_EQ(collector.add(bitsOf(kExampleFrames[6])), workedExample());
}

TEST(OpticalFrameCollector, NonFramesAndDamagedPayloadsLeaveTheSetAlone) {
    const char* const notFrames[] = {
        "a24eb2394d07000000000000", // index 7
        "a2000000000700000000000a", // index 7, other digest
        "a2000000000a000000000000", // index 10, other digest
        "a2ffffffffff000000000000", // index 255
        "b24eb2394d00020000000100", // wrong marker, same digest
        "0123456789abcdef01234567", // a live token
    };
    QList<int> damaged = bitsOf(kExampleFrames[6]);
    // Flips one bit of the very frame that is missing below. Were it accepted, it would fill the
    // last place in the set.
    damaged[50] ^= 1;

    OpticalFrameCollector collector;
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(collector.add(bitsOf(kExampleFrames[i])), std::nullopt);
    // The set already holds six parts here. A wrongly accepted token could restart it or take a
    // place in it, and the final good frame would then no longer complete it.
    for (const char* token : notFrames)
        EXPECT_EQ(collector.add(bitsOf(token)), std::nullopt) << token;
    EXPECT_EQ(collector.add(damaged), std::nullopt);
    // A payload of the wrong length, or an empty one, is answered with nothing and must not raise.
    EXPECT_EQ(collector.add(QList<int>(111, 0)), std::nullopt);
    EXPECT_EQ(collector.add({}), std::nullopt);
    // Had any of them reset or filled the set, this would not complete it.
    EXPECT_EQ(collector.add(bitsOf(kExampleFrames[6])), workedExample());
}

TEST(OpticalFrameCollector, BadFullSetIsRepairedByTheNextGoodReading) {
    // Same digest and index but a non-zero padding byte. Its CRC is good, so only the
    // collector's own checks can catch it.
    const char* badPadding = "a24eb2394d060d0e0f000001";
    // A part whose envelope bytes were changed: the digest prefix no longer fits.
    const char* badPart = "a24eb2394d02000000000001";

    struct Case {
        const char* bad;
        int index;
    };
    // The two cases need different checks. The padding byte lies outside the 39 envelope bytes, so
    // the digest still fits and the padding itself must be tested. The changed part lies inside
    // them, so the rebuilt bytes no longer match the digest prefix.
    for (const Case c : {Case{badPadding, 6}, Case{badPart, 2}}) {
        SCOPED_TRACE(c.bad);
        OpticalFrameCollector collector;
        for (int i = 0; i < 7; ++i) {
            const char* frame = i == c.index ? c.bad : kExampleFrames[i];
            ASSERT_EQ(collector.add(bitsOf(frame)), std::nullopt);
        }
        // The full set stays; a repeat of a good frame re-tests it and still fails.
        EXPECT_EQ(collector.add(bitsOf(kExampleFrames[(c.index + 1) % 7])), std::nullopt);
        // The good reading must replace the stored part of the same index. If the collector kept
        // the first reading, one bad frame would block this envelope for as long as its digest was
        // shown.
        EXPECT_EQ(collector.add(bitsOf(kExampleFrames[c.index])), workedExample());
    }
}

TEST(OpticalFrameCollector, FramesWithAMatchingDigestButAnInvalidEnvelopeGiveNothing) {
    // Hand-built frames of a 39-byte record with station 0: the digest fits, the envelope
    // reader refuses it, and the collector must not report it as done.
    QByteArray bytes = workedExample().toBytes();
    // The station id is a big-endian number in bytes 1 to 4, so byte 4 is its lowest byte.
    bytes[4] = 0; // station 1 -> 0
    // Taken after the change, so the prefix fits the altered bytes and only the range check on the
    // station can refuse them.
    const QByteArray prefix = crypto::sha256(bytes).first(4);
    OpticalFrameCollector collector;
    for (int index = 0; index < 7; ++index) {
        QByteArray frame;
        frame.append(char(0xA2)).append(prefix).append(char(index));
        // For index 6, mid(36, 6) returns just the last three bytes, and leftJustified fills them
        // up to six with zeros.
        frame.append(bytes.mid(index * 6, 6).leftJustified(6, '\0'));
        ASSERT_EQ(collector.add(bitsOf(QString::fromLatin1(frame.toHex()))), std::nullopt);
    }
    // The real station's set then completes normally.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(collector.add(bitsOf(kExampleFrames[i])), std::nullopt);
    EXPECT_EQ(collector.add(bitsOf(kExampleFrames[6])), workedExample());
}

TEST(OpticalFrameCollector, InterleavedEnvelopesCompleteOnlyOnSevenFramesOfOne) {
    const OpticalProofEnvelope a = workedExample();
    const OpticalProofEnvelope b(2, 1, 2, 3, 5, 0,
                                 QStringLiteral("ffeeddccbbaa99887766554433221100"));
    const QStringList framesA = encodeOpticalFrames(a);
    const QStringList framesB = encodeOpticalFrames(b);
    // The scenarios below need different prefixes, since the prefix is what tells the collector
    // that two frames belong to different envelopes.
    ASSERT_NE(framesA[0].mid(2, 8), framesB[0].mid(2, 8));

    {
        // Every frame here has another digest than the one before it, so the set restarts each
        // time and never holds more than one part.
        SCOPED_TRACE("alternating never completes");
        OpticalFrameCollector collector;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 7; ++i) {
                ASSERT_EQ(collector.add(bitsOf(framesA[i])), std::nullopt);
                ASSERT_EQ(collector.add(bitsOf(framesB[i])), std::nullopt);
            }
        }
    }
    {
        SCOPED_TRACE("one foreign frame before the last restarts the set");
        OpticalFrameCollector collector;
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(collector.add(bitsOf(framesA[i])), std::nullopt);
        // Drops the six parts of A. The next frame, A's index 6, then starts a new set, indexes 0
        // to 4 bring it to six parts, and index 5 completes it.
        ASSERT_EQ(collector.add(bitsOf(framesB[3])), std::nullopt);
        ASSERT_EQ(collector.add(bitsOf(framesA[6])), std::nullopt);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(collector.add(bitsOf(framesA[i])), std::nullopt);
        EXPECT_EQ(collector.add(bitsOf(framesA[5])), a);
    }
    {
        SCOPED_TRACE("change-over: old window's tail, then the new window");
        OpticalFrameCollector collector;
        // The three parts of A are discarded when the first frame of B arrives, so B needs all
        // seven of its own.
        for (int i = 4; i < 7; ++i)
            ASSERT_EQ(collector.add(bitsOf(framesA[i])), std::nullopt);
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(collector.add(bitsOf(framesB[i])), std::nullopt);
        EXPECT_EQ(collector.add(bitsOf(framesB[6])), b);
    }

    // Random interleavings: the collector gives an envelope exactly when the latest run of
    // frames of one digest has just covered all seven indexes, and it gives that envelope.
    station_codes::EnvelopeGenerator generator(0x1E7);
    for (int trial = 0; trial < 400; ++trial) {
        const OpticalProofEnvelope envelopes[2] = {generator.next(), generator.next()};
        const QStringList frames[2] = {encodeOpticalFrames(envelopes[0]),
                                       encodeOpticalFrames(envelopes[1])};
        OpticalFrameCollector collector;
        int runOf = -1;
        std::set<int> seen;
        bool done = false;
        for (int step = 0; step < 60; ++step) {
            // Switches envelope in about one step of five, so that runs are often long enough to
            // cover seven indexes. Before the first step runOf is -1, which max turns into 0 to
            // keep the result a valid array index.
            const int which =
                int(generator.engine()() % 5 == 0 ? 1 - std::max(runOf, 0) : std::max(runOf, 0));
            const int index = int(generator.engine()() % 7);
            if (which != runOf) {
                // Clears done along with the indexes: after a foreign frame the collector may give
                // the same envelope a second time.
                runOf = which;
                seen.clear();
                done = false;
            }
            seen.insert(index);
            // Worked out after the index is added and before the collector is asked, so the model
            // and the collector have seen the same frames.
            const bool expectEnvelope = !done && seen.size() == 7;
            const auto got = collector.add(bitsOf(frames[which][index]));
            if (expectEnvelope) {
                ASSERT_EQ(got, envelopes[which]) << "trial " << trial << " step " << step;
                done = true;
            } else {
                ASSERT_EQ(got, std::nullopt) << "trial " << trial << " step " << step;
            }
        }
    }
}

TEST(OpticalFrames, FrameTokenTest) {
    struct Case {
        const char16_t* token;
        bool isFrame;
    };
    // Index 06 is the last valid one; 07, 10 and ff are refused. So are a wrong marker, a capital
    // A in it, and one digit too few or too many. The token with z digits has a good marker, index
    // and length, which shows that the other digits are checked as well.
    const Case cases[] = {
        {u"a20000000006000000000000", true},  {u"a20000000000000000000000", true},
        {u"a2ffffffff05ffffffffffff", true},  {u"a20000000007000000000000", false},
        {u"a200000000ff000000000000", false}, {u"a20000000010000000000000", false},
        {u"b20000000000000000000000", false}, {u"A20000000000000000000000", false},
        {u"a2000000000000000000000", false},  {u"a200000000000000000000000", false},
        {u"0123456789abcdef01234567", false}, {u"a2000000000-100000000000", false},
        {u"a2zzzzzzzz00zzzzzzzzzzzz", false}, {u"", false},
    };
    for (const auto& c : cases) {
        const QString token = QString::fromUtf16(c.token);
        EXPECT_EQ(isOfflineFrameToken(token), c.isFrame) << str(token);
        // Whatever passes can be fed to the collector without raising.
        if (c.isFrame)
            EXPECT_NO_THROW(encodeLinkPayload(token));
    }
}

} // namespace
