/*
 * Checks hashing, keyed hashing, authenticated encryption, random bytes, signature checking and
 * byte comparison, mostly against published test vectors. Sealed data is one byte string made of a
 * 12-byte nonce, the ciphertext and a 16-byte tag, and opening takes it apart again with the same
 * key and associated data. The tests also fix how failures are told apart: an argument of the
 * wrong size throws ArgumentError, sealed data that does not authenticate throws FormatError, and
 * a signature that does not match gives plain false.
 */
#include "platform/crypto.h"

#include "shared/errors.h"

#include <gtest/gtest.h>

namespace {

// Turns the hex text of the vectors into bytes. Qt skips characters that are not hex digits, so a
// typing slip in a vector shows up as a failed comparison and not as an error here.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// One row for either digest function. The name decides which one runs, so the key of a plain
// SHA-256 row is ignored.
struct DigestCase {
    const char* name;
    QByteArray key; // empty: plain SHA-256
    QByteArray data;
    const char* expectedHex;
};

TEST(Crypto, DigestKnownAnswers) {
    const DigestCase cases[] = {
        {"sha256 abc",
         {},
         "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256 empty",
         {},
         "",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // RFC 4231 test cases 1 and 2.
        {"hmac rfc4231 #1", QByteArray(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"hmac rfc4231 #2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // RFC 4231 test case 6: a key longer than the block size is hashed first.
        {"hmac rfc4231 #6", QByteArray(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row whose name starts with "sha256" takes the plain hash and the others the HMAC. A
        // new row must follow this naming or it will test the wrong function.
        const QByteArray got = QByteArray(c.name).startsWith("sha256")
                                   ? crypto::sha256(c.data)
                                   : crypto::hmacSha256(c.key, c.data);
        EXPECT_EQ(got.toHex(), QByteArray(c.expectedHex));
    }
}

TEST(Crypto, HmacWithEmptyKeyIsDefined) {
    // Empty key and empty data: the well-known HMAC-SHA-256("", "") value.
    EXPECT_EQ(crypto::hmacSha256({}, {}).toHex(),
              QByteArray("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"));
}

// The fields hold hex text, and an empty string stands for no bytes. Cipher and tag are kept apart
// here as in the published vectors, while the functions under test join them.
struct GcmCase {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plain;
    const char* aad;
    const char* cipher;
    const char* tag;
};

// AES-256 cases of the published GCM test vectors (13, 14, 15, 16).
const GcmCase kGcmCases[] = {
    {"tc13 empty", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"tc14 one block", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000", "",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"tc15 no aad", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
     "49a6b525b16aedf5aa0de657ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
     "56828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"tc16 with aad", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
     "49a6b525b16aedf5aa0de657ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
     "56828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// Runs each vector in both directions. The nonce is passed in explicitly because a fixed result
// needs a fixed nonce.
TEST(Crypto, AesGcmKnownAnswers) {
    for (const auto& c : kGcmCases) {
        SCOPED_TRACE(c.name);
        const QByteArray key = hex(c.key), nonce = hex(c.nonce), plain = hex(c.plain),
                         aad = hex(c.aad);
        const QByteArray sealed = crypto::aesGcmSeal(key, plain, aad, nonce);
        // Pins the layout as well as the encryption: nonce first, then ciphertext, then tag. Data
        // sealed earlier could not be opened if this order changed.
        EXPECT_EQ(sealed.toHex(), nonce.toHex() + QByteArray(c.cipher) + QByteArray(c.tag));
        EXPECT_EQ(crypto::aesGcmOpen(key, sealed, aad), plain);
    }
}

// Passes only if opening throws a FormatError with this exact message. A normal return is reported
// as a failure, and another exception type escapes and fails the test too.
void expectAuthenticationFailure(const QByteArray& key, const QByteArray& sealed,
                                 const QByteArray& aad) {
    try {
        crypto::aesGcmOpen(key, sealed, aad);
        ADD_FAILURE() << "opened data that should not authenticate";
    } catch (const FormatError& e) {
        // The text is the same for every cause tested below, so it does not reveal whether the
        // key, the data or the associated data was wrong.
        EXPECT_EQ(e.message(), QStringLiteral("Authentication failed."));
    }
}

TEST(Crypto, AesGcmRefusesTamperingWrongKeyAndOtherAssociatedData) {
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray aad = "kavelora.test.v1";
    const QByteArray sealed = crypto::aesGcmSeal(key, "a secret value", aad);
    // 12 bytes of nonce, 14 of "a secret value" and 16 of tag make 42. The ciphertext is as long
    // as the plain text, without padding.
    ASSERT_EQ(sealed.size(), 12 + 14 + 16);
    // Shows that the untouched data opens, so the refusals below come from the change made and not
    // from a bad start.
    ASSERT_EQ(crypto::aesGcmOpen(key, sealed, aad), QByteArray("a secret value"));

    // One flipped bit anywhere: in the nonce, the ciphertext, the tag.
    for (int index : {0, 11, 12, 25, 26, int(sealed.size()) - 1}) {
        SCOPED_TRACE(index);
        QByteArray changed = sealed;
        changed[index] = char(changed[index] ^ 0x01);
        expectAuthenticationFailure(key, changed, aad);
    }
    // The associated data is not stored in the sealed bytes, but it is covered by the tag. Another
    // label or none at all must fail although key and data are right.
    expectAuthenticationFailure(key, sealed, "kavelora.test.v2");
    expectAuthenticationFailure(key, sealed, {});
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x80);
    expectAuthenticationFailure(otherKey, sealed, aad);
    expectAuthenticationFailure(key, sealed.left(sealed.size() - 1), aad);
    // One byte less than the smallest possible sealed value, 12 + 16 = 28 bytes, which is an empty
    // text. Input too short to hold nonce and tag is reported like any other failed
    // authentication.
    expectAuthenticationFailure(key, sealed.left(27), aad);
    expectAuthenticationFailure(key, {}, aad);
}

// Without a nonce argument each call must draw its own. Using one nonce twice under the same key
// breaks the protection GCM gives.
TEST(Crypto, AesGcmFreshNonceEachSeal) {
    const QByteArray key(32, '\x01');
    const QByteArray a = crypto::aesGcmSeal(key, "same", {});
    const QByteArray b = crypto::aesGcmSeal(key, "same", {});
    EXPECT_NE(a.left(12), b.left(12));
    EXPECT_NE(a, b);
    EXPECT_EQ(crypto::aesGcmOpen(key, a, {}), QByteArray("same"));
    // An empty text can be sealed too. Its associated data is still authenticated, and opening
    // returns an empty array instead of failing.
    EXPECT_EQ(crypto::aesGcmOpen(key, crypto::aesGcmSeal(key, {}, "aad"), "aad"), QByteArray());
}

TEST(Crypto, ArgumentErrors) {
    const QByteArray goodKey(32, '\0');
    // One byte below and one above the required 32, so a check in a single direction would not
    // pass.
    EXPECT_THROW(crypto::aesGcmSeal(QByteArray(31, '\0'), "x", {}), ArgumentError);
    EXPECT_THROW(crypto::aesGcmSeal(QByteArray(33, '\0'), "x", {}), ArgumentError);
    // The key is of the right size here, so the nonce length alone causes the error. 16 bytes are
    // refused as well, not cut down to 12.
    EXPECT_THROW(crypto::aesGcmSeal(goodKey, "x", {}, QByteArray(11, '\0')), ArgumentError);
    EXPECT_THROW(crypto::aesGcmSeal(goodKey, "x", {}, QByteArray(16, '\0')), ArgumentError);
    // 40 bytes are enough for a nonce and a tag, so the short key is what is refused, and as a
    // caller's error, not as failed authentication.
    EXPECT_THROW(crypto::aesGcmOpen(QByteArray(16, '\0'), QByteArray(40, '\0'), {}), ArgumentError);
    EXPECT_THROW(crypto::ed25519Verify(QByteArray(31, '\0'), "m", QByteArray(64, '\0')),
                 ArgumentError);
    // A negative count is an error, while zero is a valid request for an empty array.
    EXPECT_THROW(crypto::randomBytes(-1), ArgumentError);
}

TEST(Crypto, RandomBytes) {
    EXPECT_TRUE(crypto::randomBytes(0).isEmpty());
    const QByteArray a = crypto::randomBytes(32), b = crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two equal draws of 32 bytes would be a chance of 1 in 2^256, so equality means the source is
    // not random.
    EXPECT_NE(a, b);
}

TEST(Crypto, Ed25519Verify) {
    // RFC 8032, section 7.1, test 1 (empty message).
    const QByteArray publicKey =
        hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature =
        hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
            "9701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(crypto::ed25519Verify(publicKey, {}, signature));

    // An Ed25519 signature has two halves of 32 bytes. These are the first and last byte of each
    // half.
    for (int index : {0, 31, 32, 63}) {
        SCOPED_TRACE(index);
        QByteArray flipped = signature;
        flipped[index] = char(flipped[index] ^ 0x01);
        EXPECT_FALSE(crypto::ed25519Verify(publicKey, {}, flipped));
    }
    // The signature was made for the empty message, so it must not verify for another one.
    EXPECT_FALSE(crypto::ed25519Verify(publicKey, "x", signature));
    QByteArray otherKey = publicKey;
    otherKey[5] = char(otherKey[5] ^ 0x01);
    EXPECT_FALSE(crypto::ed25519Verify(otherKey, {}, signature));
    // A signature of the wrong size is data that does not verify, not a caller error.
    EXPECT_FALSE(crypto::ed25519Verify(publicKey, {}, signature.left(63)));
    EXPECT_FALSE(crypto::ed25519Verify(publicKey, {}, {}));
}

TEST(Crypto, EqualConstantTime) {
    // Besides plain equality, the rows cover a difference in the last byte, one value being the
    // start of the other, an empty side, and zero bytes, which must count as data and not as the
    // end of the text.
    const struct {
        QByteArray a, b;
        bool equal;
    } cases[] = {
        {{}, {}, true},        {"abc", "abc", true},
        {"abc", "abd", false}, {"abc", "abcd", false},
        {"", "a", false},      {QByteArray(3, '\0'), QByteArray(3, '\0'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crypto::equalConstantTime(c.a, c.b), c.equal) << c.a.toHex().constData();
}

} // namespace
