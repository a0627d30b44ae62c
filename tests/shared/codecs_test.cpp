/*
 * Checks the Base64 and hexadecimal codecs in both directions: known vectors, random bytes
 * compared with Qt's own encoders, and malformed texts with the exact reason for their refusal.
 * The refusal tables run each text through the throwing decoder, whose outcome is flattened into
 * one string, and then through the try variant, which must succeed for the same texts. Alphabet,
 * padding and letter case are chosen by the caller, so the same text can be valid under one choice
 * and refused under another.
 */
#include "shared/codecs.h"
#include "shared/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace codecs;

namespace {

// Turns a QString into a std::string so that GoogleTest prints a readable text when a comparison
// fails.
std::string str(const QString& s) {
    return s.toStdString();
}

// The generator is passed by reference and moves on with each byte, so repeated calls give
// different data while a fixed seed keeps the whole run repeatable.
QByteArray randomBytes(std::mt19937_64& random, int size) {
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(random() & 0xFF);
    return bytes;
}

// The outcome of a throwing decoder as one comparable text.
std::string decodeOutcome(const std::function<QByteArray()>& decode) {
    // The prefix keeps the two outcomes apart: an empty result gives "ok:", while a refusal gives
    // "FormatError:" and its message. Other exception types are not caught and fail the test.
    try {
        return "ok:" + decode().toHex().toStdString();
    } catch (const FormatError& e) {
        return "FormatError:" + std::string(e.what());
    }
}

TEST(Base64, Rfc4648VectorsInEveryForm) {
    struct Vector {
        const char* bytes;
        const char* padded;
    };
    // The lengths 0 to 6 go through each remainder of three twice: one byte left over needs two
    // padding signs, two need one, and none needs none.
    const Vector vectors[] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.bytes);
        const QByteArray bytes(v.bytes);
        const QString padded = QString::fromLatin1(v.padded);
        // Removing the signs from the padded form gives the expected unpadded one. The URL-safe
        // alphabet can share these vectors because none of them contains a digit for 62 or 63.
        const QString unpadded = QString(padded).remove(u'=');
        EXPECT_EQ(str(encodeBase64(bytes)), str(padded));
        EXPECT_EQ(str(encodeBase64(bytes, Base64Alphabet::UrlSafe, Base64Padding::Omitted)),
                  str(unpadded));
        EXPECT_EQ(decodeBase64(padded), bytes);
        EXPECT_EQ(decodeBase64(unpadded, Base64Alphabet::UrlSafe, Base64Padding::Omitted), bytes);
    }
}

TEST(Base64, AlphabetsDifferOnlyInTheLastTwoDigits) {
    // The first three bytes, fb ef be, split into four groups of 111110, which is 62 and thus "+"
    // or "-". The last byte, 3f, gives 15 and 48, "Pw", in both alphabets.
    const QByteArray bytes = QByteArray::fromHex("fbefbe3f");
    EXPECT_EQ(str(encodeBase64(bytes)), "++++Pw==");
    EXPECT_EQ(str(encodeBase64(bytes, Base64Alphabet::UrlSafe)), "----Pw==");
    // Three ff bytes are four groups of 111111, so this covers the digit for 63.
    const QByteArray slashes = QByteArray::fromHex("ffffff");
    EXPECT_EQ(str(encodeBase64(slashes)), "////");
    EXPECT_EQ(str(encodeBase64(slashes, Base64Alphabet::UrlSafe)), "____");
    // Encoding with "either" picks the standard alphabet.
    EXPECT_EQ(str(encodeBase64(slashes, Base64Alphabet::Either)), "////");

    // The bytes fb ff bf hold the digits 62, 63, 62, 63. Either reads both spellings, even mixed
    // within one text.
    EXPECT_EQ(decodeBase64(u"-_-_", Base64Alphabet::Either), QByteArray::fromHex("fbffbf"));
    EXPECT_EQ(decodeBase64(u"+/-_", Base64Alphabet::Either), QByteArray::fromHex("fbffbf"));
    // The length is right in both texts, so the alphabet alone is what refuses them.
    EXPECT_FALSE(tryDecodeBase64(u"-_-_", Base64Alphabet::Standard));
    EXPECT_FALSE(tryDecodeBase64(u"+/+/", Base64Alphabet::UrlSafe));
}

TEST(Base64, RandomBytesMatchQtsEncoderAndComeBack) {
    std::mt19937_64 random(0xB64);
    struct Form {
        Base64Alphabet alphabet;
        Base64Padding padding;
        QByteArray::Base64Options qtOptions;
    };
    const Form forms[] = {
        {Base64Alphabet::Standard, Base64Padding::Required, QByteArray::Base64Encoding},
        {Base64Alphabet::Standard, Base64Padding::Omitted,
         QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals},
        {Base64Alphabet::UrlSafe, Base64Padding::Required, QByteArray::Base64UrlEncoding},
        {Base64Alphabet::UrlSafe, Base64Padding::Omitted,
         QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals},
    };
    // The sizes run through all remainders of three many times and include the empty input.
    for (int size = 0; size <= 70; ++size) {
        for (int round = 0; round < 8; ++round) {
            const QByteArray bytes = randomBytes(random, size);
            for (const auto& form : forms) {
                const QString text = encodeBase64(bytes, form.alphabet, form.padding);
                // Comparing with Qt catches an error that the encoder and decoder share, which a
                // round trip alone would not show.
                ASSERT_EQ(text.toLatin1(), bytes.toBase64(form.qtOptions)) << size;
                ASSERT_EQ(decodeBase64(text, form.alphabet, form.padding), bytes) << str(text);
                ASSERT_EQ(decodeBase64(text, Base64Alphabet::Either, form.padding), bytes);
            }
        }
    }
}

TEST(Base64, MalformedTextIsRefusedWithItsReason) {
    const auto std_ = Base64Alphabet::Standard;
    const auto url = Base64Alphabet::UrlSafe;
    const auto either = Base64Alphabet::Either;
    const auto pad = Base64Padding::Required;
    const auto bare = Base64Padding::Omitted;
    struct Case {
        const char16_t* text;
        Base64Alphabet alphabet;
        Base64Padding padding;
        const char* expected;
    };
    // The messages fix the order of the checks. "Zm9v Zg==" has nine characters and is refused for
    // its length before its space is seen. Five digits without padding fail as well, as the fifth
    // holds only six bits, less than a byte. In "Zh" the digit h is 33, or 100001: two bits
    // complete the "f" and the remaining 0001 is not zero.
    const Case cases[] = {
        {u"Zm9", std_, pad, "FormatError:Base64 text length must be a multiple of 4."},
        {u"Zg", std_, pad, "FormatError:Base64 text length must be a multiple of 4."},
        {u"Zg=", std_, pad, "FormatError:Base64 text length must be a multiple of 4."},
        {u"Zg===", std_, pad, "FormatError:Base64 text length must be a multiple of 4."},
        {u"Z===", std_, pad, "FormatError:Invalid Base64 padding."},
        {u"====", std_, pad, "FormatError:Invalid Base64 padding."},
        {u"Zg==Zg==", std_, pad, "FormatError:Invalid Base64 padding."},
        {u"Z=g=", std_, pad, "FormatError:Invalid Base64 padding."},
        {u"Zg==", std_, bare, "FormatError:Base64 padding is not allowed here."},
        {u"Zm8=", url, bare, "FormatError:Base64 padding is not allowed here."},
        {u"Zm9vY", std_, bare, "FormatError:Invalid Base64 length."},
        {u"Z", url, bare, "FormatError:Invalid Base64 length."},
        {u"Zm9v Zg==", std_, pad, "FormatError:Base64 text length must be a multiple of 4."},
        {u"Zm9v\nZm9", std_, bare, "FormatError:Invalid Base64 character at offset 4."},
        {u" Zm9", std_, pad, "FormatError:Invalid Base64 character at offset 0."},
        {u"Zm9v-A==", std_, pad, "FormatError:Invalid Base64 character at offset 4."},
        {u"Zm9v/A==", url, pad, "FormatError:Invalid Base64 character at offset 4."},
        {u"Zm9v.A==", either, pad, "FormatError:Invalid Base64 character at offset 4."},
        {u"Zm9\u00e9", std_, pad, "FormatError:Invalid Base64 character at offset 3."},
        // Second spellings of "f" and "fo": the bits past the last byte must be zero.
        {u"Zh==", std_, pad, "FormatError:Base64 text has non-zero bits after its last byte."},
        {u"Zm9=", std_, pad, "FormatError:Base64 text has non-zero bits after its last byte."},
        {u"Zh", url, bare, "FormatError:Base64 text has non-zero bits after its last byte."},
        {u"", std_, pad, "ok:"},
        {u"", url, bare, "ok:"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(str(text));
        EXPECT_EQ(decodeOutcome([&] { return decodeBase64(text, c.alphabet, c.padding); }),
                  c.expected);
        // The try variant must agree with the throwing one on each row; an empty text yields a
        // value that holds no bytes, not an empty optional.
        EXPECT_EQ(tryDecodeBase64(text, c.alphabet, c.padding).has_value(),
                  std::string(c.expected).starts_with("ok:"));
    }
}

TEST(Hex, EncodesLowercaseLikeQt) {
    std::mt19937_64 random(0x4E);
    for (int size = 0; size <= 40; ++size) {
        const QByteArray bytes = randomBytes(random, size);
        const QString text = encodeHex(bytes);
        ASSERT_EQ(text.toLatin1(), bytes.toHex());
        ASSERT_EQ(decodeHex(text), bytes);
        // Uppercase input is read only because HexCase::Any is asked for; the call above it uses
        // the default.
        ASSERT_EQ(decodeHex(text.toUpper(), HexCase::Any), bytes);
    }
    // Leading zeros and the byte 00 have to keep both of their digits.
    EXPECT_EQ(str(encodeHex(QByteArray::fromHex("00ff10ab"))), "00ff10ab");
}

TEST(Hex, MalformedTextIsRefusedWithItsReason) {
    struct Case {
        const char16_t* text;
        HexCase letterCase;
        const char* expected;
    };
    // The even length is checked before the digits, so "abc" fails for its length. Signs and the
    // "0x" prefix, which number parsers often accept, are refused, and so is U+FF10, a full-width
    // zero that counts as a digit in Unicode but not here. Offsets count characters from zero.
    const Case cases[] = {
        {u"abc", HexCase::Lower,
         "FormatError:Hexadecimal text must have an even number of digits."},
        {u"0", HexCase::Any, "FormatError:Hexadecimal text must have an even number of digits."},
        {u"00Ab", HexCase::Lower, "FormatError:Hexadecimal digits must be lowercase (offset 2)."},
        {u"00aB", HexCase::Lower, "FormatError:Hexadecimal digits must be lowercase (offset 3)."},
        {u"00aB", HexCase::Any, "ok:00ab"},
        {u"0g", HexCase::Any, "FormatError:Invalid hexadecimal digit at offset 1."},
        {u" 0a0", HexCase::Lower, "FormatError:Invalid hexadecimal digit at offset 0."},
        {u"0a0\n", HexCase::Lower, "FormatError:Invalid hexadecimal digit at offset 3."},
        {u"+1", HexCase::Any, "FormatError:Invalid hexadecimal digit at offset 0."},
        {u"0x1f", HexCase::Any, "FormatError:Invalid hexadecimal digit at offset 1."},
        {u"\uff10\uff10", HexCase::Any, "FormatError:Invalid hexadecimal digit at offset 0."},
        {u"", HexCase::Lower, "ok:"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(str(text));
        EXPECT_EQ(decodeOutcome([&] { return decodeHex(text, c.letterCase); }), c.expected);
        EXPECT_EQ(tryDecodeHex(text, c.letterCase).has_value(),
                  std::string(c.expected).starts_with("ok:"));
    }
}

TEST(Hex, IsHexChecksLengthAndCase) {
    // The number is the exact count of digits, not of bytes, and lowercase is the default.
    EXPECT_TRUE(isHex(u"0123456789abcdef", 16));
    EXPECT_FALSE(isHex(u"0123456789abcdef", 15));
    EXPECT_FALSE(isHex(u"0123456789abcdef", 17));
    EXPECT_FALSE(isHex(u"0123456789ABCDEF", 16));
    EXPECT_TRUE(isHex(u"0123456789ABCDEF", 16, HexCase::Any));
    EXPECT_FALSE(isHex(u"0123456789abcdeg", 16, HexCase::Any));
    // An empty text passes when zero digits are asked for.
    EXPECT_TRUE(isHex(u"", 0));
}

} // namespace
