// The station's proof signer: windows, the MAC input and its HMAC against OpenSSL itself,
// and the key and id checks.
#include "attendance/optical_proof.h"
#include "shared/errors.h"
#include "station/optical_proof_signer.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QTimeZone>
#include <limits>

namespace {

// 64 lowercase hex digits for the 32 bytes 00 to 1f. The tests below derive their bad secrets from
// it by changing one property at a time.
const QString kSecret =
    QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Keeps the milliseconds, which the window edges depend on, and honours an offset such as +03:00.
// Text that cannot be parsed gives an invalid QDateTime.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// An independent reference for the signer. The buffer fits the largest digest OpenSSL has, and
// length reports the bytes actually written, 32 for SHA-256.
QByteArray openSslMac(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out,
         &length);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

} // namespace

// A window is the number of whole 15000 ms steps since the epoch: 14999 ms is still window 0 and
// 15000 ms opens window 1. The noon case gives 116089920, a window the signature test uses again.
TEST(OpticalProofSigner, WindowsStartEveryFifteenSecondsSinceTheEpoch) {
    const OpticalProofSigner signer(1, 2, 3, kSecret);
    struct Case {
        const char* instant;
        qint64 window;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"1970-01-01T00:00:14.999Z", 0},
        {"1970-01-01T00:00:15.000Z", 1},
        {"1970-01-01T00:00:29.999Z", 1},
        {"2025-03-07T12:00:00.000Z", 1741348800000 / 15000},
        // Another zone names the same instant.
        {"2025-03-07T15:00:00.000+03:00", 1741348800000 / 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instant);
        const QDateTime at = utc(c.instant);
        ASSERT_TRUE(at.isValid());
        EXPECT_EQ(OpticalProofSigner::windowOf(at), c.window);
        const OpticalProofEnvelope proof = signer.sign(at);
        EXPECT_EQ(proof.windowId(), c.window);
        EXPECT_EQ(proof.version(), 2);
        EXPECT_EQ(proof.sequence(), 0);
        EXPECT_EQ(proof.stationId(), 1);
        EXPECT_EQ(proof.branchId(), 2);
        EXPECT_EQ(proof.keyId(), 3);
    }
}

TEST(OpticalProofSigner, OneWindowGivesOneProofSignatureIncluded) {
    const OpticalProofSigner signer(1, 2, 3, kSecret);
    const OpticalProofEnvelope first = signer.sign(utc("2025-03-07T12:00:00.000Z"));
    const OpticalProofEnvelope last = signer.sign(utc("2025-03-07T12:00:14.999Z"));
    // The signature is compared separately as well, so the test holds whether or not equality of
    // envelopes looks at it.
    EXPECT_EQ(first, last);
    EXPECT_EQ(first.signature(), last.signature());
    const OpticalProofEnvelope next = signer.sign(utc("2025-03-07T12:00:15.000Z"));
    EXPECT_NE(next.signature(), first.signature());
    // A copy of the signer signs the same.
    const OpticalProofSigner copy = signer;
    EXPECT_EQ(copy.sign(utc("2025-03-07T12:00:07.000Z")), first);
}

// Builds the expected header by hand and signs it with OpenSSL, so a wrong byte order, field width
// or truncation in the signer shows up.
TEST(OpticalProofSigner, SignatureIsTheFirstHalfOfTheHmacOverTheHeader) {
    const OpticalProofSigner signer(1, 2, 3, kSecret);
    const QByteArray key = QByteArray::fromHex(kSecret.toLatin1());
    // 0x0102030405 needs five bytes, each different, so a window cut to 32 bits or written in the
    // wrong order cannot pass.
    for (const qint64 window : {qint64(0), qint64(1), qint64(116089920), qint64(0x0102030405)}) {
        SCOPED_TRACE(window);
        // Big-endian fields: version 1 byte, station 4, branch 4, key 2, window 8 and sequence 4,
        // together 23. Window 1 is padded to 16 digits, "0000000000000001".
        const QByteArray header = QByteArray::fromHex(
            "02"
            "00000001"
            "00000002"
            "0003" +
            QByteArray::number(window, 16).rightJustified(16, '0') + "00000000");
        ASSERT_EQ(header.size(), 23);
        // Seven seconds into the window, so the signer has to round down: window 1 is signed at
        // 22000 ms, and 22000 / 15000 gives 1 again.
        const OpticalProofEnvelope proof =
            signer.sign(QDateTime::fromMSecsSinceEpoch(window * 15000 + 7000, QTimeZone::utc()));
        EXPECT_EQ(proof.headerBytes(), header);
        const QByteArray mac = openSslMac(key, header);
        ASSERT_EQ(mac.size(), 32);
        EXPECT_EQ(proof.signature(), QString::fromLatin1(mac.first(16).toHex()));
        // mid(23) runs to the end, so the 16 signature bytes must follow the header directly with
        // nothing after them.
        EXPECT_EQ(proof.toBytes().mid(23), mac.first(16));
    }
    // Another key signs differently.
    QString other = kSecret;
    // Turns the last byte from 1f into 1e. This one-bit change at the very end shows that the
    // whole key takes part.
    other[63] = QLatin1Char('e');
    const QDateTime at = utc("2025-03-07T12:00:00.000Z");
    EXPECT_NE(OpticalProofSigner(1, 2, 3, other).sign(at).signature(), signer.sign(at).signature());
}

// Bad secrets are refused, not trimmed or lowercased. Most cases keep the length at 64, so only
// the check of the characters can catch them; the 63 and 65 digit cases and the empty one test the
// length.
TEST(OpticalProofSigner, RefusesSecretsThatAreNotSixtyFourLowercaseHexDigits) {
    const QString message = QStringLiteral("A 32-byte hexadecimal station key is required.");
    QString upper = kSecret;
    upper[10] = QLatin1Char('A');
    QString spaced = kSecret;
    spaced[20] = QLatin1Char(' ');
    QString nonHex = kSecret;
    nonHex[0] = QLatin1Char('g');
    const QString cases[] = {
        upper,
        kSecret.left(63),
        kSecret + QLatin1Char('0'),
        spaced,
        QLatin1Char(' ') + kSecret.left(63),
        kSecret.left(63) + QLatin1Char('\n'),
        nonHex,
        QString(),
        // Arabic-Indic digits are digits, but not hexadecimal ones here.
        kSecret.left(63) + QChar(0x0661),
    };
    for (const QString& secret : cases) {
        SCOPED_TRACE(secret.toStdString());
        const QString error = errorOf<ArgumentError>([&] { OpticalProofSigner(1, 2, 3, secret); });
        EXPECT_EQ(error, message);
        // The refusal never repeats what it was given.
        if (!secret.isEmpty())
            EXPECT_FALSE(error.contains(secret.left(16)));
    }
    // These are the same key bytes in capitals, so it is the spelling that is refused and not the
    // value.
    EXPECT_EQ(errorOf<ArgumentError>([&] { OpticalProofSigner(1, 2, 3, kSecret.toUpper()); }),
              message);
}

// The limits follow the header's field widths: 1 to 65535 for the two-byte key id, 1 to 4294967295
// for the four-byte station and branch ids. The constructor throws, so no signer with a bad id
// ever reaches sign(), and the message names the field.
TEST(OpticalProofSigner, IdsOutOfRangeFailWhenTheSignerIsMade) {
    struct Case {
        qint64 station, branch, key;
        const char* field;
    };
    const Case cases[] = {
        {1, 2, 0, "keyId"},     {1, 2, 65536, "keyId"},
        {0, 2, 3, "stationId"}, {qint64(4294967296), 2, 3, "stationId"},
        {1, 0, 3, "branchId"},  {1, -1, 3, "branchId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const QString error =
            errorOf<RangeError>([&] { OpticalProofSigner(c.station, c.branch, c.key, kSecret); });
        EXPECT_NE(error, QStringLiteral("<not raised>"));
        EXPECT_TRUE(error.contains(QLatin1String(c.field))) << error.toStdString();
    }
    // The largest ids are in range.
    const OpticalProofSigner widest(4294967295, 4294967295, 65535, kSecret);
    // Read back as a positive number: kept in a signed 32-bit field, 4294967295 would come out as
    // -1.
    EXPECT_EQ(widest.sign(utc("2025-03-07T12:00:00.000Z")).stationId(), 4294967295);
}
