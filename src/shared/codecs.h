#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Strict Base64 and hexadecimal codecs. Unlike QByteArray::fromBase64/fromHex, which skip
// characters they do not know, these refuse anything that is not exactly the canonical form,
// so a damaged code or stored value is noticed instead of silently turned into other bytes.
// The throwing decoders raise FormatError with a message that says what was wrong; the try*
// forms give none instead. Pure functions, safe on any thread.
namespace codecs {

enum class Base64Alphabet {
    Standard, // "+" and "/"
    UrlSafe,  // "-" and "_"
    Either,   // decoding only: both sets are accepted, even mixed in one text
};

enum class Base64Padding {
    Required, // length a multiple of 4, "=" filling the last group
    Omitted,  // no "=" at all
};

// Encodes bytes; `Either` encodes with the standard alphabet.
QString encodeBase64(QByteArrayView bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                     Base64Padding padding = Base64Padding::Required);

// Decodes canonical Base64: only characters of the alphabet, padding exactly as asked, and
// the unused bits of the last character zero. No white space is skipped.
QByteArray decodeBase64(QStringView text, Base64Alphabet alphabet = Base64Alphabet::Standard,
                        Base64Padding padding = Base64Padding::Required);
std::optional<QByteArray> tryDecodeBase64(QStringView text,
                                          Base64Alphabet alphabet = Base64Alphabet::Standard,
                                          Base64Padding padding = Base64Padding::Required);

enum class HexCase {
    Lower, // only 0-9 and a-f
    Any,   // A-F as well
};

// Two lowercase digits per byte, most significant first, no separators.
QString encodeHex(QByteArrayView bytes);

// Decodes hexadecimal digits, two per byte; nothing else is allowed, not even white space.
QByteArray decodeHex(QStringView text, HexCase letterCase = HexCase::Lower);
std::optional<QByteArray> tryDecodeHex(QStringView text, HexCase letterCase = HexCase::Lower);

// Whether `text` is exactly `digits` hexadecimal digits of the given case.
bool isHex(QStringView text, qsizetype digits, HexCase letterCase = HexCase::Lower);

} // namespace codecs
