/*
 * Writes and parses station code texts, and searches a picture for them. A proof becomes a
 * fixed-length Base64 text and is read back by a parser that takes that one form; a live token is
 * tried in three forms, the link last. StandardCodeReading joins the parts: it searches the
 * picture upright, then turned, keeps each result and hands the text to the matching parser. Text
 * that does not fit yields an empty optional.
 */
#include "attendance/standard_station_code.h"

#include "attendance/link_payload.h"
#include "shared/codecs.h"

#include <QStringDecoder>

namespace {

constexpr QStringView kPrefix = u"TV2:";
constexpr qsizetype kProofTextLength = 56;

} // namespace

QString encodeStandardStationCode(const OpticalProofEnvelope& envelope) {
    return kPrefix.toString() + codecs::encodeBase64(envelope.toBytes(),
                                                     codecs::Base64Alphabet::UrlSafe,
                                                     codecs::Base64Padding::Omitted);
}

std::optional<OpticalProofEnvelope> parseStandardStationCode(QStringView text) {
    if (text.size() != kProofTextLength || !text.startsWith(kPrefix))
        return std::nullopt;
    // 52 characters are 312 bits, exactly 39 bytes: no padding and no spare bits, so the
    // strict decoder accepts every text of the URL-safe alphabet and nothing else.
    const auto bytes =
        codecs::tryDecodeBase64(text.sliced(kPrefix.size()), codecs::Base64Alphabet::UrlSafe,
                                codecs::Base64Padding::Omitted);
    if (!bytes)
        return std::nullopt;
    auto envelope = OpticalProofEnvelope::fromBytes(QByteArrayView(*bytes));
    if (!envelope || envelope->stationId() == 0 || envelope->branchId() == 0 ||
        envelope->keyId() == 0 || envelope->windowId() <= 0)
        return std::nullopt;
    return envelope;
}

namespace {

constexpr QStringView kTokenPrefix = u"tuvani:";

std::optional<QString> prefixedToken(QStringView text) {
    // The length test comes first because first() needs that many characters. It also fixes the
    // total at 7 + 24 = 31.
    if (text.size() != kTokenPrefix.size() + kLinkTokenDigits ||
        !text.first(kTokenPrefix.size()).startsWith(kTokenPrefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = text.sliced(kTokenPrefix.size());
    if (!codecs::isHex(digits, kLinkTokenDigits, codecs::HexCase::Any))
        return std::nullopt;
    return digits.toString().toLower();
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless: a cut-off sequence at the end is an error, not state kept for more input.
    // A leading BOM stays a character, so it cannot hide in front of the prefix.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString is what runs the decoder, so hasError has an answer only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// URI component rules: every "%" starts two hex digits, the decoded bytes must be UTF-8,
// and "+" stays "+".
std::optional<QString> percentDecode(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            // A run is converted as a whole: one character at a time, the two halves of a
            // surrogate pair would be encoded apart and lost.
            qsizetype end = i;
            while (end < text.size() && text[end] != u'%')
                ++end;
            bytes.append(text.sliced(i, end - i).toUtf8());
            i = end - 1;
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1].unicode());
        const int low = hexDigit(text[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        // "C3" gives 12 * 16 + 3 = 195, which may be only part of a character, so UTF-8 is checked
        // once all bytes are gathered.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return strictUtf8(bytes);
}

// Peels the layers in order: percent escapes, Base64, UTF-8, prefixed form. The 31 characters make
// 44 of Base64 ending in "==", which a link may carry as "%3D%3D", so unescaping has to precede
// the padding check.
std::optional<QString> linkToken(QStringView text) {
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0)
        return std::nullopt;
    const auto fragment = percentDecode(text.sliced(hash + 1));
    if (!fragment)
        return std::nullopt;
    const auto bytes = codecs::tryDecodeBase64(*fragment, codecs::Base64Alphabet::Either,
                                               codecs::Base64Padding::Required);
    if (!bytes)
        return std::nullopt;
    const auto decoded = strictUtf8(*bytes);
    if (!decoded)
        return std::nullopt;
    return prefixedToken(*decoded);
}

// Turned 90 degrees clockwise: pixel (x, y) of the result is pixel (y, H − 1 − x) of the
// source.
barcode::LuminanceImage turnedClockwise(const barcode::LuminanceImage& source) {
    barcode::LuminanceImage out;
    out.width = source.height;
    out.height = source.width;
    out.pixels.resize(source.pixels.size());
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* row = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
        // Row y is the source's column y read from the bottom up. For a source 3 wide and 2 high,
        // pixel (0, 0) comes from index (2 - 1 - 0) * 3 + 0 = 3, the start of the bottom row.
        for (int x = 0; x < out.width; ++x)
            row[x] = source.pixels[std::size_t(source.height - 1 - x) * std::size_t(source.width) +
                                   std::size_t(y)];
    }
    return out;
}

} // namespace

std::optional<QString> extractStationToken(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (codecs::isHex(trimmed, kLinkTokenDigits, codecs::HexCase::Any))
        return trimmed.toString().toLower();
    if (auto token = prefixedToken(trimmed))
        return token;
    return linkToken(trimmed);
}

StandardCodeReading::StandardCodeReading(const OpticalImage& image)
    : upright_{image.width(), image.height(), image.luminance()} {}

// An empty outer optional means not searched yet; an empty inner one means searched and nothing
// found, so a fruitless search is not repeated. The orientation must be 0 or 1, as the index is
// unchecked.
const std::optional<QString>& StandardCodeReading::text(int orientation) {
    auto& slot = texts_[std::size_t(orientation)];
    if (!slot)
        slot =
            orientation == 0 ? barcode::read(upright_) : barcode::read(turnedClockwise(upright_));
    return *slot;
}

// A text that is no token does not end the search; the turned picture is still tried.
std::optional<QString> StandardCodeReading::token() {
    for (int orientation = 0; orientation < 2; ++orientation)
        if (const auto& found = text(orientation))
            if (auto token = extractStationToken(*found))
                return token;
    return std::nullopt;
}

// Unlike token(), this stops at the first decoded text even when it is no proof. The turned
// picture is searched only if the upright one gave no text.
std::optional<OpticalProofEnvelope> StandardCodeReading::proof() {
    for (int orientation = 0; orientation < 2; ++orientation)
        if (const auto& found = text(orientation))
            return parseStandardStationCode(*found);
    return std::nullopt;
}

std::optional<QString> readStandardStationToken(const OpticalImage& image) {
    return StandardCodeReading(image).token();
}

std::optional<OpticalProofEnvelope> readStandardStationCode(const OpticalImage& image) {
    return StandardCodeReading(image).proof();
}
