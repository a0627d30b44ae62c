/*
 * Wraps OpenSSL for random bytes, SHA-256, HMAC-SHA-256, AES-256-GCM, Ed25519 verification and
 * constant-time comparison. Sealing packs nonce, ciphertext and tag into one array, and opening
 * takes that same layout apart, so the two must change together. Unusable arguments raise
 * ArgumentError, a failed step of hashing, sealing or opening raises StateError, and sealed data
 * that does not authenticate raises FormatError. The functions keep no state between calls.
 */
#include "platform/crypto.h"

#include "shared/errors.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace crypto {
namespace {

// OpenSSL treats a null pointer with a zero length inconsistently across calls; an empty
// view is mapped to a real (unused) byte so every call sees a valid pointer.
const unsigned char kEmpty = 0;

const unsigned char* bytes(QByteArrayView view) {
    return view.isEmpty() ? &kEmpty : reinterpret_cast<const unsigned char*>(view.data());
}

// The non-const `data()` detaches a shared array first, so writes through this pointer cannot
// reach another copy.
unsigned char* bytes(QByteArray& array) {
    return reinterpret_cast<unsigned char*>(array.data());
}

// These deleters free the OpenSSL objects on every way out, including the exceptions thrown
// halfway through an operation.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[noreturn]] void libraryFailure(const char* what) {
    // Leave no stale entries behind for the next caller's diagnostics.
    ERR_clear_error();
    throw StateError(QString::fromLatin1(what));
}

// One message serves both input that is too short and a tag that does not match, so the caller
// cannot tell them apart.
[[noreturn]] void authenticationFailed() {
    ERR_clear_error();
    throw FormatError(QStringLiteral("Authentication failed."));
}

// OpenSSL takes these lengths as int. A plain cast of 2147483648 bytes would turn negative, so
// larger views are refused first.
int checkedLength(QByteArrayView view) {
    if (view.size() > std::numeric_limits<int>::max())
        throw ArgumentError(QStringLiteral("Input is too large."));
    return int(view.size());
}

// The cipher set-up takes the key as a pointer without a length, so a shorter key would be read
// past its end.
void checkAesKey(QByteArrayView key) {
    if (key.size() != kAesKeyBytes)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key."));
}

CipherCtx newCipherCtx() {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        libraryFailure("Cipher context could not be created.");
    return ctx;
}

} // namespace

QByteArray randomBytes(int count) {
    if (count < 0)
        throw ArgumentError(QStringLiteral("Random byte count must not be negative."));
    QByteArray out(count, Qt::Uninitialized);
    // RAND_bytes reports success only as 1; its failures can be 0 or -1, so testing for non-zero
    // would let -1 through. A count of 0 gives an empty array.
    if (count > 0 && RAND_bytes(bytes(out), count) != 1)
        libraryFailure("Secure random source failed.");
    return out;
}

QByteArray sha256(QByteArrayView data) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes(data), size_t(data.size()), bytes(out), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != 32)
        libraryFailure("SHA-256 failed.");
    return out;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    // Only the key length has to fit an int; the data length is passed as size_t. HMAC returns
    // null on failure.
    if (!HMAC(EVP_sha256(), bytes(key), checkedLength(key), bytes(data), size_t(data.size()),
              bytes(out), &length) ||
        length != 32)
        libraryFailure("HMAC-SHA-256 failed.");
    return out;
}

// With a 5-byte plaintext the result holds the nonce at offsets 0 to 11, the ciphertext at 12 to
// 16 and the tag from 17 on. The associated data is authenticated but not stored, so the opener
// must supply the same bytes again.
QByteArray aesGcmSeal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData,
                      QByteArrayView nonce) {
    checkAesKey(key);
    if (!nonce.isEmpty() && nonce.size() != kGcmNonceBytes)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 12-byte nonce."));
    const int plainLength = checkedLength(plaintext);
    const int aadLength = checkedLength(associatedData);
    // The constants are subtracted from the limit instead of added to the length, since that sum
    // could itself overflow int.
    if (plainLength > std::numeric_limits<int>::max() - kGcmNonceBytes - kGcmTagBytes)
        throw ArgumentError(QStringLiteral("Input is too large."));

    // An empty nonce means a fresh random one. A caller that passes its own must never repeat it
    // under the same key, as GCM loses both secrecy and authenticity then.
    const QByteArray iv = nonce.isEmpty() ? randomBytes(kGcmNonceBytes) : nonce.toByteArray();
    QByteArray out(kGcmNonceBytes + plainLength + kGcmTagBytes, Qt::Uninitialized);
    std::copy(iv.cbegin(), iv.cend(), out.begin());
    unsigned char* cipherOut = bytes(out) + kGcmNonceBytes;

    CipherCtx ctx = newCipherCtx();
    int length = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce. The
    // null cipher in the last call keeps the one already chosen.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        libraryFailure("Encryption failed.");
    // A null output marks the input as associated data, which GCM needs before any plaintext.
    // `length` is overwritten here, so `written` counts ciphertext only.
    if (aadLength > 0 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData), aadLength) != 1)
        libraryFailure("Encryption failed.");
    int written = 0;
    if (plainLength > 0) {
        if (EVP_EncryptUpdate(ctx.get(), cipherOut, &length, bytes(plaintext), plainLength) != 1)
            libraryFailure("Encryption failed.");
        written = length;
    }
    // For GCM this adds no bytes but completes the tag, which can be fetched only afterwards.
    if (EVP_EncryptFinal_ex(ctx.get(), cipherOut + written, &length) != 1)
        libraryFailure("Encryption failed.");
    written += length;
    // The length test comes first, so the tag is written only when it lands exactly in the space
    // reserved behind the ciphertext.
    if (written != plainLength || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes,
                                                      cipherOut + written) != 1)
        libraryFailure("Encryption failed.");
    return out;
}

QByteArray aesGcmOpen(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData) {
    checkAesKey(key);
    // Too short to hold a nonce and a tag: it cannot authenticate either.
    if (sealed.size() < kGcmNonceBytes + kGcmTagBytes)
        authenticationFailed();
    const int sealedLength = checkedLength(sealed);
    const int aadLength = checkedLength(associatedData);
    // Cannot go negative after the size check above. Input of just a nonce and a tag gives 0, and
    // opens to an empty array if the tag matches.
    const int cipherLength = sealedLength - kGcmNonceBytes - kGcmTagBytes;
    const unsigned char* nonce = bytes(sealed);
    const unsigned char* cipherText = nonce + kGcmNonceBytes;
    // Copied because the control call that sets the tag takes a non-const pointer, while the view
    // is read-only.
    QByteArray tag = sealed.sliced(kGcmNonceBytes + cipherLength).toByteArray();

    QByteArray out(cipherLength, Qt::Uninitialized);
    CipherCtx ctx = newCipherCtx();
    int length = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) != 1)
        libraryFailure("Decryption failed.");
    if (aadLength > 0 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData), aadLength) != 1)
        libraryFailure("Decryption failed.");
    int written = 0;
    // The bytes written here are not yet authenticated and stay in `out` until the final call has
    // accepted the tag.
    if (cipherLength > 0) {
        if (EVP_DecryptUpdate(ctx.get(), bytes(out), &length, cipherText, cipherLength) != 1)
            libraryFailure("Decryption failed.");
        written = length;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tag.data()) != 1)
        libraryFailure("Decryption failed.");
    // The tag is checked here; nothing decrypted leaves this function unless it matches.
    if (EVP_DecryptFinal_ex(ctx.get(), bytes(out) + written, &length) != 1) {
        // Freeing the array would leave the unauthenticated plaintext in memory, so it is wiped
        // before the exception leaves.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        authenticationFailed();
    }
    written += length;
    if (written != cipherLength)
        libraryFailure("Decryption failed.");
    return out;
}

// A public key of the wrong size counts as a caller's mistake and raises, while an unusable key or
// signature value just gives false.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    if (publicKey.size() != 32)
        throw ArgumentError(QStringLiteral("Ed25519 needs a 32-byte public key."));
    // A signature of another size is untrusted input that simply does not verify.
    if (signature.size() != 64)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), 32));
    if (!key) {
        // Not every 32-byte string is a valid curve point.
        ERR_clear_error();
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        libraryFailure("Digest context could not be created.");
    // The digest stays null because Ed25519 does its own hashing; OpenSSL therefore takes the
    // whole message in one call, not in pieces.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        libraryFailure("Signature check failed to start.");
    // Gives 1 for a match, 0 for a mismatch and possibly a negative value on error, so only
    // exactly 1 may count as verified.
    const int result = EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()),
                                        bytes(message), size_t(message.size()));
    ERR_clear_error();
    return result == 1;
}

// The time taken does not show where the contents differ, but a difference in length returns at
// once and is not hidden.
bool equalConstantTime(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    // Two empty views are equal; returning here keeps their possibly null pointers out of the
    // library call.
    if (a.isEmpty())
        return true;
    return CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace crypto
