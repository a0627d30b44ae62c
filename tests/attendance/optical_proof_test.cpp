/*
 * Fixes the byte, hex, JSON and proof-text forms of OpticalProofEnvelope against a worked example
 * and at the limits of each field. An envelope can be built with any values: the checks run when
 * headerBytes or toBytes writes it out. An unsigned envelope gives its header, which is signed,
 * and withSignature then returns the complete one. The readers return an empty optional for
 * refused input, while the writers throw ArgumentError or RangeError.
 */
#include "attendance/optical_proof.h"
#include "attendance/standard_station_code.h"
#include "shared/errors.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using station_codes::str;
using station_codes::workedExample;

namespace {

// Read in order: version 02, station 00000001, branch 00000002, key 0003, window 0000000000000004,
// sequence 00000005, then the 16-byte signature. The header takes 1 + 4 + 4 + 2 + 8 + 4 = 23 bytes
// and the whole record 39.
constexpr char kExampleHex[] =
    "0200000001000000020003000000000000000400000005000102030405060708090a0b0c0d0e0f";
// The prefix TV2: followed by the 39 bytes in Base64. Since 39 divides by 3 there is no = padding:
// 39 / 3 × 4 = 52 characters, plus 4 for the prefix, makes 56.
constexpr char kExampleText[] = "TV2:AgAAAAEAAAACAAMAAAAAAAAABAAAAAUAAQIDBAUGBwgJCgsMDQ4P";

TEST(OpticalProofEnvelope, WorkedExampleReproducesExactly) {
    const OpticalProofEnvelope e = workedExample();
    EXPECT_EQ(str(e.toHex()), kExampleHex);
    EXPECT_EQ(e.toBytes().toHex().toStdString(), kExampleHex);
    EXPECT_EQ(e.headerBytes(), e.toBytes().first(23));
    EXPECT_EQ(str(encodeStandardStationCode(e)), kExampleText);
    EXPECT_EQ(std::string(kExampleText).size(), 56u);

    EXPECT_EQ(OpticalProofEnvelope::fromHex(QString::fromLatin1(kExampleHex)), e);
    EXPECT_EQ(parseStandardStationCode(QString::fromLatin1(kExampleText)), e);
}

TEST(OpticalProofEnvelope, FieldsAreBigEndianAtTheirOffsets) {
    // Nearly every header byte differs from its neighbours, so a swapped field, a wrong offset or
    // a reversed byte order changes the hex text.
    const OpticalProofEnvelope e(2, 0x01020304, 0xA1B2C3D4, 0xBEEF, 0x0102030405060708, 0xCAFEF00D,
                                 QStringLiteral("ffeeddccbbaa99887766554433221100"));
    EXPECT_EQ(str(e.toHex()), "02"
                              "01020304"
                              "a1b2c3d4"
                              "beef"
                              "0102030405060708"
                              "cafef00d"
                              "ffeeddccbbaa99887766554433221100");
    // The largest values survive the wire without wrapping or turning negative.
    const OpticalProofEnvelope top(2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF,
                                   std::numeric_limits<qint64>::max(), 0xFFFFFFFF,
                                   QStringLiteral("ffffffffffffffffffffffffffffffff"));
    // The window starts with 7f and not ff because it is a signed 64-bit number, whose largest
    // value has its top bit clear.
    EXPECT_EQ(str(top.toHex()), "02ffffffffffffffffffff7fffffffffffffffffffffff"
                                "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(OpticalProofEnvelope::fromBytes(top.toBytes()), top);
}

TEST(OpticalProofEnvelope, JsonHasTheWireKeysInOrder) {
    // Compares the dumped text and not the parsed object, because only the text shows a change in
    // key order.
    EXPECT_EQ(workedExample().toJson().dump(),
              R"({"version":2,"station_id":1,"branch_id":2,"key_id":3,"window_id":4,)"
              R"("sequence":5,"signature":"000102030405060708090a0b0c0d0e0f"})");
    const OpticalProofEnvelope big(2, 4294967295, 1, 1, std::numeric_limits<qint64>::max(), 0);
    // The window and station are read back as 64-bit numbers: 4294967295 would not fit a signed
    // 32-bit integer. This envelope is unsigned, which toJson accepts and writes as an empty
    // signature.
    EXPECT_EQ(big.toJson()["window_id"].get<qint64>(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(big.toJson()["station_id"].get<qint64>(), 4294967295);
    EXPECT_EQ(big.toJson()["signature"], "");
}

TEST(OpticalProofEnvelope, UnsignedHeaderIsTheMacInput) {
    // The signer builds the header first, with no signature at all.
    const OpticalProofEnvelope unsignedEnvelope(2, 1, 2, 3, 4, 5);
    // The header must not depend on whether a signature is present, or a signature made over the
    // unsigned header would not match the finished envelope.
    EXPECT_EQ(unsignedEnvelope.headerBytes(), workedExample().headerBytes());
    EXPECT_EQ(unsignedEnvelope.headerBytes().size(), 23);
    EXPECT_THROW(unsignedEnvelope.toBytes(), ArgumentError);

    const OpticalProofEnvelope signedEnvelope =
        unsignedEnvelope.withSignature(QStringLiteral("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(signedEnvelope, workedExample());
    // withSignature works on a copy, so the unsigned envelope can still be used afterwards.
    EXPECT_EQ(unsignedEnvelope.signature(), QString());
    // withSignature takes any text; toBytes is where it is judged.
    EXPECT_EQ(str(unsignedEnvelope.withSignature(QStringLiteral("not hex")).signature()),
              "not hex");
}

TEST(OpticalProofEnvelope, HeaderChecksStopAtTheFirstBadFieldInLayoutOrder) {
    // Every later field is bad too, so the message shows which check ran first.
    struct Case {
        OpticalProofEnvelope envelope;
        bool isRange;
        const char* message;
    };
    // The order is version, station, branch, key, window, sequence. For example {2, 0, 0, 0, -1,
    // -1} must name stationId although four later fields are wrong too. Values just outside a
    // limit, such as 65536 for the key, show where the range ends.
    const Case cases[] = {
        {{3, 0, 0, 0, -1, -1}, false, "version must be 2, got 3."},
        {{0, 1, 1, 1, 0, 0}, false, "version must be 2, got 0."},
        {{2, 0, 0, 0, -1, -1}, true, "stationId must be in 1..4294967295, got 0."},
        {{2, 4294967296, 1, 1, 0, 0}, true, "stationId must be in 1..4294967295, got 4294967296."},
        {{2, -1, 1, 1, 0, 0}, true, "stationId must be in 1..4294967295, got -1."},
        {{2, 1, 0, 0, -1, -1}, true, "branchId must be in 1..4294967295, got 0."},
        {{2, 1, 4294967296, 1, 0, 0}, true, "branchId must be in 1..4294967295, got 4294967296."},
        {{2, 1, 1, 0, -1, -1}, true, "keyId must be in 1..65535, got 0."},
        {{2, 1, 1, 65536, 0, 0}, true, "keyId must be in 1..65535, got 65536."},
        {{2, 1, 1, 1, -1, -1}, true, "windowId must be in 0..9223372036854775807, got -1."},
        {{2, 1, 1, 1, std::numeric_limits<qint64>::min(), 0},
         true,
         "windowId must be in 0..9223372036854775807, got -9223372036854775808."},
        {{2, 1, 1, 1, 0, -1}, true, "sequence must be in 0..4294967295, got -1."},
        {{2, 1, 1, 1, 0, 4294967296}, true, "sequence must be in 0..4294967295, got 4294967296."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.envelope.headerBytes();
            // Does not stop the test, unlike FAIL, so the remaining cases still run.
            ADD_FAILURE() << "headerBytes accepted the envelope";
        } catch (const RangeError& e) {
            // Handlers are tried in order, so this one must stay first in case a RangeError can
            // also be caught as an ArgumentError.
            EXPECT_TRUE(c.isRange);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const ArgumentError& e) {
            EXPECT_FALSE(c.isRange);
            EXPECT_STREQ(e.what(), c.message);
        }
        // The writers built on the header fail the same way, even with a good signature.
        const auto signedEnvelope =
            c.envelope.withSignature(QStringLiteral("000102030405060708090a0b0c0d0e0f"));
        // The signature is well formed here, so the refusal can come only from the header fields.
        EXPECT_ANY_THROW(signedEnvelope.toBytes());
        EXPECT_ANY_THROW(signedEnvelope.toHex());
        EXPECT_ANY_THROW(encodeStandardStationCode(signedEnvelope));
    }
}

TEST(OpticalProofEnvelope, SignatureIsJudgedBeforeTheHeader) {
    // Both are wrong; the signature message wins.
    const OpticalProofEnvelope e(3, 0, 0, 0, -1, -1, QStringLiteral("00"));
    try {
        // The signature 00 is one byte long and version 3 is wrong too. toBytes looks at the
        // signature before it builds the header, so the version is not reported.
        e.toBytes();
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "A 16-byte hexadecimal signature is required.");
    }
}

TEST(OpticalProofEnvelope, ProofTextRefusesWindowZeroThatBytesAndHexAccept) {
    const OpticalProofEnvelope first(2, 1, 2, 3, 0, 0,
                                     QStringLiteral("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(OpticalProofEnvelope::fromBytes(first.toBytes()), first);
    EXPECT_EQ(OpticalProofEnvelope::fromHex(first.toHex()), first);
    const QString text = encodeStandardStationCode(first);
    EXPECT_EQ(text.size(), 56);
    // Window 0 is within the header's range and the encoder writes it, but the proof-text reader
    // refuses it. The same envelope with window 1 passes below, so the window alone decides.
    EXPECT_EQ(parseStandardStationCode(text), std::nullopt);
    EXPECT_EQ(parseStandardStationCode(encodeStandardStationCode(
                  OpticalProofEnvelope(2, 1, 2, 3, 1, 0, first.signature()))),
              OpticalProofEnvelope(2, 1, 2, 3, 1, 0, first.signature()));
}

TEST(OpticalProofEnvelope, ListReaderTakesEveryByteValue) {
    QList<int> bytes;
    // The cast matters where char is signed: without it, bytes from 0x80 upwards would enter the
    // list as negative numbers.
    for (const char b : workedExample().toBytes())
        bytes.append(quint8(b));
    EXPECT_EQ(OpticalProofEnvelope::fromBytes(bytes), workedExample());
    // Byte 38 is the last of the signature and byte 23 its first, right after the 23 header bytes.
    // They carry the largest and smallest byte values through the reader.
    bytes[38] = 255;
    bytes[23] = 0;
    const auto read = OpticalProofEnvelope::fromBytes(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(str(read->signature()), "000102030405060708090a0b0c0d0eff");
}

} // namespace
