/*
 * Runs one table of malformed and borderline inputs through the readers and writers of the byte,
 * hex, proof-text and ring-payload forms. Each row starts from a single worked example and usually
 * changes one thing, so a refusal can be traced to that change. Small factories wrap the call
 * under test in a closure, and outcomeOf() or raised() turns what happens into a string that the
 * final loop compares with the expected one. Valid examples sit among the bad rows to show that
 * the readers do not simply refuse everything.
 */
#include "attendance/link_payload.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_proof.h"
#include "attendance/standard_station_code.h"
#include "shared/errors.h"
#include "station_code_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using station_codes::workedExample;

namespace {

// Malformed input across the station-code formats. Readers must give none (and never
// raise); writers must raise the error kind and message listed.

constexpr char kHex[] =
    "0200000001000000020003000000000000000400000005000102030405060708090a0b0c0d0e0f";
// The same 39 bytes as kHex. Since 39 is 13 times 3, base64 gives 52 digits with no padding, and
// the four-character prefix makes 56, so the last index is 55.
constexpr char kText[] = "TV2:AgAAAAEAAAACAAMAAAAAAAAABAAAAAUAAQIDBAUGBwgJCgsMDQ4P";
// 24 hexadecimal digits, or 96 bits. The leading "a" is binary 1010, which is why the first
// payload value is a 1.
constexpr char kToken[] = "a24eb2394d00020000000100";

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The list holds int rather than bytes so that rows can carry values no byte can hold, such as 256
// or -1. The cast keeps bytes from 0x80 up positive where char is signed.
QList<int> exampleList() {
    QList<int> list;
    for (const char b : workedExample().toBytes())
        list.append(quint8(b));
    return list;
}
// The index is a byte position in the big-endian layout: 0 version, 1-4 station, 5-8 branch, 9-10
// key, 11-18 window, 19-22 sequence, 23-38 signature. The example's numbers are small, so clearing
// a field's last byte zeroes the field: listWith(4, 0) makes the station 0.
QList<int> listWith(int at, int value) {
    QList<int> list = exampleList();
    list[at] = value;
    return list;
}
// Cuts from the end when shorter and pads with zeros when longer, so the first 39 values stay
// valid and only the length is wrong.
QList<int> listResized(int size) {
    QList<int> list = exampleList();
    list.resize(size, 0);
    return list;
}
// The index counts digits, twice the byte position: hexWith(36, "00") clears byte 18, the last
// byte of the window.
QString hexWith(int at, const char* digits) {
    return text(kHex).replace(at, 2, text(digits));
}
// Builds proof text without going through the encoder, so that it can carry fields the encoder
// might refuse, such as station 0.
QString textOfBytes(const QByteArray& b) {
    return "TV2:" + QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding));
}
QString proofText(const OpticalProofEnvelope& e) {
    return encodeStandardStationCode(e);
}
// The index includes the four prefix characters. Replacing a character keeps the length at 56, so
// these rows test the alphabet and not the length check.
QString exampleTextWith(int at, char16_t c) {
    QString t = text(kText);
    t[at] = QChar(c);
    return t;
}
// A payload is 112 values: the token's 96 bits, highest first, and then 16 CRC bits. Position 100
// is therefore inside the CRC, and position 0 is a 1 that the 255 row replaces with another
// non-zero value.
QList<int> payloadWith(int at, int value) {
    QList<int> bits = encodeLinkPayload(text(kToken));
    bits[at] = value;
    return bits;
}
// The other fields stay those of the valid example, so an error can only be about the signature.
OpticalProofEnvelope signedWith(const char* signature) {
    return workedExample().withSignature(text(signature));
}

// Readers must not raise. If one does, the "raised ..." string equals neither "none" nor "value",
// so the row fails and shows the message. T has to be named by the caller because it cannot be
// deduced from a lambda.
template <class T> std::string outcomeOf(const std::function<std::optional<T>()>& read) {
    try {
        return read() ? "value" : "none";
    } catch (const std::exception& e) {
        return std::string("raised ") + e.what();
    }
}

// Puts the error kind in front of the message so that both are compared at once. The two expected
// kinds are tried before std::exception; anything else is labelled "other" and matches no row.
std::string raised(const std::function<void()>& write) {
    try {
        write();
        return "no error";
    } catch (const RangeError& e) {
        return std::string("RangeError: ") + e.what();
    } catch (const ArgumentError& e) {
        return std::string("ArgumentError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

using Envelope = std::optional<OpticalProofEnvelope>;

// The call is stored and not made while the table is built, so it runs inside the loop, where its
// outcome is paired with the row's name.
struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

// The outer closure must own its copy of the list, because it runs long after this function has
// returned. The inner one may capture by reference, as it is finished before the outer one
// returns.
std::function<std::string()> fromBytes(QList<int> list) {
    return [list] {
        return outcomeOf<OpticalProofEnvelope>(
            [&] { return OpticalProofEnvelope::fromBytes(list); });
    };
}
// Goes through the overload that takes a view. A view owns nothing, so the captured array is what
// keeps the bytes alive during the read.
std::function<std::string()> fromRaw(QByteArray bytes) {
    return [bytes] {
        return outcomeOf<OpticalProofEnvelope>(
            [&] { return OpticalProofEnvelope::fromBytes(QByteArrayView(bytes)); });
    };
}
std::function<std::string()> fromHex(QString hex) {
    return [hex] {
        return outcomeOf<OpticalProofEnvelope>([&] { return OpticalProofEnvelope::fromHex(hex); });
    };
}
std::function<std::string()> parse(QString t) {
    return [t] {
        return outcomeOf<OpticalProofEnvelope>([&] { return parseStandardStationCode(t); });
    };
}
std::function<std::string()> decodePayload(QList<int> bits) {
    return [bits] { return outcomeOf<QString>([&] { return decodeLinkPayload(bits); }); };
}
// The encoded result is dropped; a good token shows up as "no error".
std::function<std::string()> encodePayload(QString token) {
    return [token] { return raised([&] { encodeLinkPayload(token); }); };
}
std::function<std::string()> raisedBy(std::function<void()> f) {
    return [f] { return raised(f); };
}

const std::string kNone = "none";
const std::string kValue = "value";
// The prefix is the one raised() adds, so these constants fix the error kind as well as the
// wording.
const std::string kBadSignature = "ArgumentError: A 16-byte hexadecimal signature is required.";
const std::string kBadToken = "ArgumentError: A 96-bit hexadecimal token is required.";

TEST(StationCodeRejection, MalformedInputTable) {
    const QByteArray bytes = workedExample().toBytes();
    // 0xff signature bytes come out as "/" or "_" depending on the alphabet.
    const QByteArray slashes = signedWith("ffffffffffffffffffffffffffffffff").toBytes();
    // Works on a copy, leaving the shared example bytes unchanged for the other rows.
    const auto bytesWith = [&](int at, char value) {
        QByteArray changed = bytes;
        changed[at] = value;
        return changed;
    };
    // Window 0 is the borderline case: the byte and hex readers accept it, the proof-text reader
    // refuses it and takes 1 as its lowest. Version 0x82 shows that the high bit is not masked off
    // to give 2. In the proof text the digits "Ag" start with byte 02 and "Aw" with 03, so
    // replacing two characters changes the version and nothing else. 4294967296 is 2^32, one past
    // the largest sequence.
    const Case cases[] = {
        // Byte form.
        {"bytes: the example", fromBytes(exampleList()), kValue},
        {"bytes: 38 long", fromBytes(listResized(38)), kNone},
        {"bytes: 40 long", fromBytes(listResized(40)), kNone},
        {"bytes: empty", fromBytes({}), kNone},
        {"bytes: raw 38 long", fromRaw(bytes.first(38)), kNone},
        {"bytes: raw with a trailing byte", fromRaw(bytes + '\0'), kNone},
        {"bytes: a value of 256", fromBytes(listWith(30, 256)), kNone},
        {"bytes: a value of -1", fromBytes(listWith(30, -1)), kNone},
        {"bytes: version 1", fromBytes(listWith(0, 1)), kNone},
        {"bytes: version 3", fromBytes(listWith(0, 3)), kNone},
        {"bytes: version 0x82", fromBytes(listWith(0, 0x82)), kNone},
        {"bytes: station 0", fromBytes(listWith(4, 0)), kNone},
        {"bytes: branch 0", fromBytes(listWith(8, 0)), kNone},
        {"bytes: key 0", fromBytes(listWith(10, 0)), kNone},
        {"bytes: window top bit set", fromBytes(listWith(11, 0x80)), kNone},
        {"bytes: window 0", fromBytes(listWith(18, 0)), kValue},
        // Hex form.
        {"hex: the example", fromHex(text(kHex)), kValue},
        {"hex: upper case", fromHex(text(kHex).toUpper()), kNone},
        {"hex: one upper-case digit", fromHex(hexWith(76, "0F")), kNone},
        {"hex: leading space", fromHex(" " + text(kHex)), kNone},
        {"hex: trailing space", fromHex(text(kHex) + " "), kNone},
        {"hex: trailing line feed", fromHex(text(kHex) + "\n"), kNone},
        {"hex: 76 digits", fromHex(text(kHex).left(76)), kNone},
        {"hex: 80 digits", fromHex(text(kHex) + "00"), kNone},
        {"hex: 77 digits", fromHex(text(kHex).left(77)), kNone},
        {"hex: a non-digit", fromHex(hexWith(40, "0g")), kNone},
        {"hex: version 03", fromHex(hexWith(0, "03")), kNone},
        {"hex: window 0", fromHex(hexWith(36, "00")), kValue},
        // Proof text.
        {"text: the example", parse(text(kText)), kValue},
        {"text: prefix in lower case", parse(text(kText).replace(0, 3, "tv2")), kNone},
        {"text: prefix TV1", parse(text(kText).replace(0, 3, "TV1")), kNone},
        {"text: no colon", parse(text(kText).replace(3, 1, "-")), kNone},
        {"text: trailing line feed", parse(text(kText) + "\n"), kNone},
        {"text: leading space", parse(" " + text(kText)), kNone},
        {"text: trailing space instead of a digit", parse(exampleTextWith(55, u' ')), kNone},
        {"text: 55 characters", parse(text(kText).left(55)), kNone},
        {"text: 57 characters", parse(text(kText) + "A"), kNone},
        {"text: a '+' in it", parse(exampleTextWith(20, u'+')), kNone},
        {"text: a '/' in it", parse(exampleTextWith(20, u'/')), kNone},
        {"text: padding '='", parse(exampleTextWith(55, u'=')), kNone},
        {"text: a non-ASCII letter", parse(exampleTextWith(30, u'\u00c4')), kNone},
        {"text: standard alphabet", parse("TV2:" + QString::fromLatin1(slashes.toBase64())), kNone},
        {"text: same bytes, URL-safe",
         parse("TV2:" + QString::fromLatin1(slashes.toBase64(QByteArray::Base64UrlEncoding))),
         kValue},
        {"text: station 0", parse(textOfBytes(bytesWith(4, 0))), kNone},
        {"text: key 0", parse(textOfBytes(bytesWith(10, 0))), kNone},
        {"text: version 2 written as 0x82", parse(textOfBytes(bytesWith(0, char(0x82)))), kNone},
        {"text: version 3",
         parse(proofText(OpticalProofEnvelope(2, 1, 2, 3, 4, 5, workedExample().signature()))
                   .replace(4, 2, "Aw")),
         kNone},
        {"text: window 0",
         parse(proofText(OpticalProofEnvelope(2, 1, 2, 3, 0, 5, workedExample().signature()))),
         kNone},
        {"text: window 1",
         parse(proofText(OpticalProofEnvelope(2, 1, 2, 3, 1, 5, workedExample().signature()))),
         kValue},
        // Writers of the envelope.
        {"toBytes: signature in upper case",
         raisedBy([] { signedWith("000102030405060708090A0B0C0D0E0F").toBytes(); }), kBadSignature},
        {"toBytes: 30 digits",
         raisedBy([] { signedWith("000102030405060708090a0b0c0d0e").toBytes(); }), kBadSignature},
        {"toBytes: 34 digits",
         raisedBy([] { signedWith("000102030405060708090a0b0c0d0e0f10").toBytes(); }),
         kBadSignature},
        {"toBytes: 31 digits",
         raisedBy([] { signedWith("000102030405060708090a0b0c0d0e0").toBytes(); }), kBadSignature},
        {"toBytes: empty signature", raisedBy([] { signedWith("").toBytes(); }), kBadSignature},
        {"toBytes: signature with a line feed",
         raisedBy([] { signedWith("000102030405060708090a0b0c0d0e0f\n").toBytes(); }),
         kBadSignature},
        {"toBytes: signature with a space",
         raisedBy([] { signedWith(" 00102030405060708090a0b0c0d0e0f").toBytes(); }), kBadSignature},
        {"toHex: empty signature", raisedBy([] { signedWith("").toHex(); }), kBadSignature},
        {"proof text: empty signature", raisedBy([] { encodeStandardStationCode(signedWith("")); }),
         kBadSignature},
        {"frames: empty signature", raisedBy([] { encodeOpticalFrames(signedWith("")); }),
         kBadSignature},
        {"header: version 1",
         raisedBy([] { OpticalProofEnvelope(1, 1, 2, 3, 4, 5).headerBytes(); }),
         "ArgumentError: version must be 2, got 1."},
        {"header: keyId 65536",
         raisedBy([] { OpticalProofEnvelope(2, 1, 2, 65536, 4, 5).headerBytes(); }),
         "RangeError: keyId must be in 1..65535, got 65536."},
        {"header: sequence 2^32",
         raisedBy([] { OpticalProofEnvelope(2, 1, 2, 3, 4, 4294967296).headerBytes(); }),
         "RangeError: sequence must be in 0..4294967295, got 4294967296."},
        {"header: stationId 0",
         raisedBy([] { OpticalProofEnvelope(2, 0, 2, 3, 4, 5).headerBytes(); }),
         "RangeError: stationId must be in 1..4294967295, got 0."},
        // Ring payload.
        {"payload: the example", decodePayload(encodeLinkPayload(text(kToken))), kValue},
        {"payload: 111 values", decodePayload(encodeLinkPayload(text(kToken)).first(111)), kNone},
        {"payload: 113 values", decodePayload(encodeLinkPayload(text(kToken)) << 0), kNone},
        {"payload: empty", decodePayload({}), kNone},
        {"payload: a 2", decodePayload(payloadWith(5, 2)), kNone},
        {"payload: a -1", decodePayload(payloadWith(5, -1)), kNone},
        {"payload: a 2 in the CRC", decodePayload(payloadWith(100, 2)), kNone},
        {"payload: a 255 where a 1 was", decodePayload(payloadWith(0, 255)), kNone},
        {"token: the example", encodePayload(text(kToken)), "no error"},
        {"token: upper case", encodePayload(text(kToken).toUpper()), kBadToken},
        {"token: 23 digits", encodePayload(text(kToken).left(23)), kBadToken},
        {"token: 25 digits", encodePayload(text(kToken) + "0"), kBadToken},
        {"token: with a space", encodePayload(text(kToken).replace(11, 1, " ")), kBadToken},
        {"token: trailing line feed", encodePayload(text(kToken) + "\n"), kBadToken},
        {"token: empty", encodePayload({}), kBadToken},
        {"token: a non-digit", encodePayload(text(kToken).replace(0, 1, "g")), kBadToken},
    };
    // EXPECT rather than ASSERT, so that one failing row does not hide the ones after it.
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
}

} // namespace
