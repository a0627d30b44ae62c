/*
 * Pins down how a 24-digit hex token becomes 112 bits and back: 96 token bits followed by a 16-bit
 * CRC over them. Known CRC values and single set bits fix the layout, then round trips and damaged
 * payloads show that the reader returns a token only when the CRC agrees.
 */
#include "attendance/link_payload.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <random>

namespace {

QString token(const char* hex) {
    return QString::fromLatin1(hex);
}

TEST(LinkPayload, Crc16CheckValues) {
    struct Case {
        QByteArray bytes;
        quint16 crc;
    };
    // Empty input gives 0xFFFF, the start value of the CRC register.
    const Case cases[] = {
        {QByteArray("123456789"), 0x29B1},
        {QByteArray(12, '\0'), 0x84F9},
        {QByteArray(), 0xFFFF},
        {QByteArray::fromHex("a24eb2394d00020000000100"), 0xE883},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc16(c.bytes), c.crc) << c.bytes.toHex().toStdString();
}

TEST(LinkPayload, BitsRunFromTheFirstByteMostSignificantBitFirst) {
    const QList<int> high = encodeLinkPayload(token("800000000000000000000000"));
    ASSERT_EQ(high.size(), 112);
    EXPECT_EQ(high[0], 1);
    for (int k = 1; k < 96; ++k)
        EXPECT_EQ(high[k], 0) << k;

    // The low bit of byte 0 lands at index 7, and that of byte 11 at 11 * 8 + 7 = 95.
    const QList<int> low = encodeLinkPayload(token("010000000000000000000001"));
    for (int k = 0; k < 96; ++k)
        EXPECT_EQ(low[k], k == 7 || k == 95 ? 1 : 0) << k;
}

TEST(LinkPayload, LastSixteenBitsAreTheCrcHighByteFirst) {
    const QList<int> bits = encodeLinkPayload(token("a24eb2394d00020000000100"));
    int crc = 0;
    for (int k = 96; k < 112; ++k)
        crc = crc << 1 | bits[k];
    EXPECT_EQ(crc, 0xE883);
}

TEST(LinkPayload, RoundTripAndEverySingleBitFlipIsCaught) {
    // A fixed seed, so a failing token comes up again on the next run.
    std::mt19937_64 random(0x112);
    for (int round = 0; round < 300; ++round) {
        QByteArray raw(12, '\0');
        for (char& b : raw)
            b = char(random() & 0xFF);
        const QString t = QString::fromLatin1(raw.toHex());
        const QList<int> bits = encodeLinkPayload(t);
        ASSERT_EQ(decodeLinkPayload(bits), t);
        for (int k = 0; k < 112; ++k) {
            QList<int> damaged = bits;
            // The flip also covers indexes 96 to 111, so damage to the CRC itself is caught too.
            damaged[k] ^= 1;
            ASSERT_EQ(decodeLinkPayload(damaged), std::nullopt)
                << "bit " << k << " of " << t.toStdString();
        }
    }
}

TEST(LinkPayload, ReaderAcceptsOnlyAConsistentPayload) {
    const QList<int> good = encodeLinkPayload(token("0123456789abcdef01234567"));
    EXPECT_EQ(decodeLinkPayload(good), token("0123456789abcdef01234567"));
    // A payload of all zeros fails its CRC (0x84F9), so a dark picture is never a token.
    EXPECT_EQ(decodeLinkPayload(QList<int>(112, 0)), std::nullopt);
    QList<int> swapped = good;
    std::swap(swapped[96], swapped[97]);
    // Swapping two equal bits changes nothing, so the refusal is expected only when they differ.
    if (swapped != good)
        EXPECT_EQ(decodeLinkPayload(swapped), std::nullopt);
}

} // namespace
