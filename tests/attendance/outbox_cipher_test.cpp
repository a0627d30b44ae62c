/*
 * Pins the sealed format of the outbox cipher byte for byte, then checks its round trip and its
 * refusals. A fixed key and a random source that hands out a known nonce make the output
 * predictable, so a separate AES-256-GCM computation can reproduce it. That same reference
 * function also makes payloads that authenticate correctly but hold unacceptable plaintext, which
 * separates decryption failures from parsing failures.
 */
#include "attendance/outbox_cipher.h"
#include "outbox_test_support.h"
#include "shared/errors.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace outboxTest;

namespace {

const QByteArray kKey =
    QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray kNonce = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab");

// AES-256-GCM straight through OpenSSL's EVP interface, sharing nothing with the wrapper.
QByteArray referenceSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& clear,
                         const QByteArray& aad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    auto u = [](const QByteArray& b) {
        return reinterpret_cast<const unsigned char*>(b.constData());
    };
    // GCM adds no padding, so the ciphertext is exactly as long as the plaintext.
    QByteArray out(clear.size(), '\0');
    QByteArray tag(16, '\0');
    int len = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
    // The IV length has to be set after the cipher is chosen and before the nonce is passed, which
    // is why initialisation takes two calls.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, u(key), u(nonce)), 1);
    // A null output buffer makes EVP take the input as associated data, authenticated but not
    // encrypted. It has to go in before the plaintext.
    EXPECT_EQ(EVP_EncryptUpdate(ctx, nullptr, &len, u(aad), aad.size()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, u(clear),
                                clear.size()),
              1);
    // Finishing computes the tag, so the tag can be read only after this call.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len),
              1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data()), 1);
    EVP_CIPHER_CTX_free(ctx);
    return nonce + out + tag;
}

OutboxCipher fixedNonceCipher(const QString& scopeId) {
    OutboxEnvironment env;
    env.randomBytes = [](int count) { return kNonce.left(count); };
    return OutboxCipher(kKey, scopeId, env);
}

} // namespace

TEST(OutboxCipher, SealedBytesEqualAnIndependentComputation) {
    const QString scopeId = scope().id();
    const AttendanceOperation op = signedOperation();
    const SealedOperation sealed = fixedNonceCipher(scopeId).seal(op);

    const QByteArray clear = QByteArray::fromStdString(op.captureJson().dump());
    const QByteArray aad = "[\"kavelora.outbox.row1\",\"" + scopeId.toLatin1() + "\",\"op-1\"]";
    EXPECT_EQ(sealed.payload.toHex(), referenceSeal(kKey, kNonce, clear, aad).toHex());
    EXPECT_EQ(
        sealed.fingerprint,
        QString::fromLatin1(QCryptographicHash::hash(clear, QCryptographicHash::Sha256).toHex()));
    // The nonce in front and the tag behind add 28 bytes to the plaintext.
    EXPECT_EQ(sealed.payload.size(), 12 + clear.size() + 16);
    EXPECT_EQ(QByteArray(OutboxCipher::kLabel).size(), 20);
}

TEST(OutboxCipher, OpensWhatItSealedAndNothingMoved) {
    const QString scopeId = scope().id();
    const OutboxCipher cipher(kKey, scopeId);
    const AttendanceOperation op = signedOperation();
    const SealedOperation first = cipher.seal(op);
    const SealedOperation second = cipher.seal(op);
    EXPECT_NE(first.payload, second.payload); // a fresh nonce every time
    // The fingerprint hashes the plaintext, so the changing nonce leaves it alone.
    EXPECT_EQ(first.fingerprint, second.fingerprint);
    EXPECT_EQ(cipher.open(first.payload, op.id), op);

    QByteArray flipped = first.payload;
    // Offset 20 lies behind the 12-byte nonce, so this flips one bit of the ciphertext's ninth
    // byte.
    flipped[20] = char(flipped[20] ^ 1);
    QByteArray otherKey = kKey;
    otherKey[0] = 'x';
    struct Row {
        const char* name;
        OutboxCipher cipher;
        QByteArray sealed;
        QString id;
    } rows[] = {
        {"other operation id", cipher, first.payload, QStringLiteral("op-2")},
        {"other scope", OutboxCipher(kKey, scope(12, 35).id()), first.payload, op.id},
        {"other key", OutboxCipher(otherKey, scopeId), first.payload, op.id},
        {"changed byte", cipher, flipped, op.id},
    };
    // Operation id and scope are part of the associated data, so a payload moved to another row or
    // scope fails just like one with a wrong key or a changed byte, and with the same message.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.cipher.open(row.sealed, row.id);
            ADD_FAILURE() << "opened";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Authentication failed."));
        }
    }
}

TEST(OutboxCipher, TruncatedAndNonObjectPlaintexts) {
    const OutboxCipher cipher = fixedNonceCipher(scope().id());
    try {
        // One byte less than the 28 that nonce and tag need even for an empty plaintext.
        cipher.open(QByteArray(27, 'x'), QStringLiteral("op-1"));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Truncated encrypted operation."));
    }
    // An authentic payload whose plaintext is not an operation object.
    const QByteArray aad = cipher.associatedData(QStringLiteral("op-1"));
    for (const QByteArray& clear :
         {QByteArray("[1,2]"), QByteArray("{\"id\":1}"), QByteArray("\xff")}) {
        const QByteArray sealed = referenceSeal(kKey, kNonce, clear, aad);
        // The tag is valid here, so the error has to come from reading the plaintext: an array, an
        // object with a numeric id, and a byte that is not valid UTF-8.
        EXPECT_THROW(cipher.open(sealed, QStringLiteral("op-1")), AppError) << clear.toStdString();
    }
    // AES-256 needs 32 key bytes; the constructor itself refuses 31.
    EXPECT_THROW(OutboxCipher(QByteArray(31, 'k'), scope().id()), ArgumentError);
}
