/*
 * Converts bytes to Base64 or hexadecimal text and back, accepting only one spelling of the
 * digits' unused bits and padding. Each pair of decoders shares one worker that fills a buffer and
 * returns an error message, empty on success; the throwing form raises that message and the
 * optional form drops it. The encoders cannot fail.
 */
#include "shared/codecs.h"

#include "shared/errors.h"

namespace codecs {
namespace {

constexpr char kStandardDigits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafeDigits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kHexDigits[] = "0123456789abcdef";

// Gives the digit's value from 0 to 63, or -1 for a character outside the alphabet. Either passes
// both tests below, so it takes all four special characters.
int base64Value(char16_t c, Base64Alphabet alphabet) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    const bool standard = alphabet != Base64Alphabet::UrlSafe;
    const bool urlSafe = alphabet != Base64Alphabet::Standard;
    if ((c == '+' && standard) || (c == '-' && urlSafe))
        return 62;
    if ((c == '/' && standard) || (c == '_' && urlSafe))
        return 63;
    return -1;
}

int hexValue(char16_t c, HexCase letterCase) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (letterCase == HexCase::Any && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Both decoders report through a message so the throwing and the optional forms share one
// path and the hot reader loops never pay for an exception.
QString base64Error(QStringView text, Base64Alphabet alphabet, Base64Padding padding,
                    QByteArray& out) {
    // Counts the characters that carry data. With required padding the trailing "=" are taken off:
    // "QQ==" has size 4 and dataLength 2. Empty text passes and decodes to no bytes.
    qsizetype dataLength = text.size();
    if (padding == Base64Padding::Required) {
        if (text.size() % 4 != 0)
            return QStringLiteral("Base64 text length must be a multiple of 4.");
        while (dataLength > 0 && text[dataLength - 1] == u'=')
            --dataLength;
        if (text.size() - dataLength > 2 || (dataLength % 4 == 0 && dataLength != text.size()))
            return QStringLiteral("Invalid Base64 padding.");
    } else if (dataLength % 4 == 1) {
        // One character left over, as in a text of 5, carries 6 bits and cannot complete a byte.
        return QStringLiteral("Invalid Base64 length.");
    }

    out.clear();
    out.reserve(dataLength * 3 / 4);
    // Only the lowest `bits` bits are still waiting for output; older ones shift out of the
    // unsigned value harmlessly. For "QUI=" the values 16, 20 and 8 give 18 bits: the bytes 0x41
    // and 0x42, with 2 zero bits left over.
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const char16_t c = text[i].unicode();
        const int value = base64Value(c, alphabet);
        if (value < 0) {
            // Trailing padding was already cut off when it is required, so an "=" met here stands
            // among the data.
            if (c == u'=')
                return padding == Base64Padding::Omitted
                           ? QStringLiteral("Base64 padding is not allowed here.")
                           : QStringLiteral("Invalid Base64 padding.");
            return QStringLiteral("Invalid Base64 character at offset %1.").arg(i);
        }
        accumulator = (accumulator << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((accumulator >> bits) & 0xFF));
        }
    }
    // A canonical encoder leaves the bits past the last byte zero; anything else is a
    // second spelling of the same bytes, or damage.
    if ((accumulator & ((1u << bits) - 1)) != 0)
        return QStringLiteral("Base64 text has non-zero bits after its last byte.");
    return {};
}

QString hexError(QStringView text, HexCase letterCase, QByteArray& out) {
    if (text.size() % 2 != 0)
        return QStringLiteral("Hexadecimal text must have an even number of digits.");
    out.clear();
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        // The even length checked above keeps i + 1 inside the text.
        const int high = hexValue(text[i].unicode(), letterCase);
        const int low = hexValue(text[i + 1].unicode(), letterCase);
        if (high < 0 || low < 0) {
            // Names the first bad digit of the pair: "4g" reports offset 1.
            const qsizetype at = high < 0 ? i : i + 1;
            const char16_t c = text[at].unicode();
            if (letterCase == HexCase::Lower && c >= 'A' && c <= 'F')
                return QStringLiteral("Hexadecimal digits must be lowercase (offset %1).").arg(at);
            return QStringLiteral("Invalid hexadecimal digit at offset %1.").arg(at);
        }
        out.append(char(high << 4 | low));
    }
    return {};
}

} // namespace

QString encodeBase64(QByteArrayView bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const char* digits = alphabet == Base64Alphabet::UrlSafe ? kUrlSafeDigits : kStandardDigits;
    QString text;
    // Rounds up to whole groups of four, so 4 bytes reserve 8 characters; without padding this is
    // slightly more than needed.
    text.reserve((bytes.size() + 2) / 3 * 4);
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The quint8 casts stop a byte of 0x80 or above from being sign-extended over its
        // neighbours. "ABC" becomes 0x414243, whose 6-bit values 16, 20, 9 and 3 give "QUJD".
        const quint32 group = quint32(quint8(bytes[i])) << 16 | quint32(quint8(bytes[i + 1])) << 8 |
                              quint32(quint8(bytes[i + 2]));
        text.append(QLatin1Char(digits[group >> 18]));
        text.append(QLatin1Char(digits[(group >> 12) & 63]));
        text.append(QLatin1Char(digits[(group >> 6) & 63]));
        text.append(QLatin1Char(digits[group & 63]));
    }
    const qsizetype rest = bytes.size() - i;
    // One leftover byte gives two digits and two give three. The missing bytes count as zero,
    // which yields the zero trailing bits the decoder insists on: "A" becomes "QQ==".
    if (rest > 0) {
        quint32 group = quint32(quint8(bytes[i])) << 16;
        if (rest == 2)
            group |= quint32(quint8(bytes[i + 1])) << 8;
        text.append(QLatin1Char(digits[group >> 18]));
        text.append(QLatin1Char(digits[(group >> 12) & 63]));
        if (rest == 2)
            text.append(QLatin1Char(digits[(group >> 6) & 63]));
        if (padding == Base64Padding::Required)
            text.append(rest == 2 ? QStringLiteral("=") : QStringLiteral("=="));
    }
    return text;
}

QByteArray decodeBase64(QStringView text, Base64Alphabet alphabet, Base64Padding padding) {
    QByteArray out;
    // After an error the buffer may hold the bytes decoded so far; neither form hands them out.
    const QString error = base64Error(text, alphabet, padding, out);
    if (!error.isEmpty())
        throw FormatError(error);
    return out;
}

std::optional<QByteArray> tryDecodeBase64(QStringView text, Base64Alphabet alphabet,
                                          Base64Padding padding) {
    QByteArray out;
    if (!base64Error(text, alphabet, padding, out).isEmpty())
        return std::nullopt;
    return out;
}

QString encodeHex(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // The cast keeps the table index from going negative for bytes of 0x80 and above; 0xA7
        // gives "a7".
        text.append(QLatin1Char(kHexDigits[quint8(byte) >> 4]));
        text.append(QLatin1Char(kHexDigits[quint8(byte) & 0x0F]));
    }
    return text;
}

QByteArray decodeHex(QStringView text, HexCase letterCase) {
    QByteArray out;
    const QString error = hexError(text, letterCase, out);
    if (!error.isEmpty())
        throw FormatError(error);
    return out;
}

std::optional<QByteArray> tryDecodeHex(QStringView text, HexCase letterCase) {
    QByteArray out;
    if (!hexError(text, letterCase, out).isEmpty())
        return std::nullopt;
    return out;
}

// Here `digits` counts characters, not bytes: 32 bytes need 64. Unlike the decoders, it also
// accepts an odd count.
bool isHex(QStringView text, qsizetype digits, HexCase letterCase) {
    if (text.size() != digits)
        return false;
    for (const QChar c : text) {
        if (hexValue(c.unicode(), letterCase) < 0)
            return false;
    }
    return true;
}

} // namespace codecs
