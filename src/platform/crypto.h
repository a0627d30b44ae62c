#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Thin, checked wrappers over OpenSSL. Every failure raises (FormatError for data that
// does not authenticate, StateError for a failing library call); nothing returns garbage.
namespace crypto {

constexpr int kAesKeyBytes = 32;
constexpr int kGcmNonceBytes = 12;
constexpr int kGcmTagBytes = 16;

// Bytes from the operating system's secure random source.
QByteArray randomBytes(int count);

QByteArray sha256(QByteArrayView data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// AES-256-GCM. The sealed form is nonce (12) + ciphertext + tag (16). `nonce` empty means
// a fresh random nonce; a fixed nonce is for tests and known-answer checks only.
QByteArray aesGcmSeal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData,
                      QByteArrayView nonce = {});
// Opens the sealed form; a wrong key, a changed byte or other associated data raise
// FormatError("Authentication failed.").
QByteArray aesGcmOpen(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData);

// Ed25519 signature check of a 32-byte public key over `message` with a 64-byte signature.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// Constant-time comparison of two byte strings.
bool equalConstantTime(QByteArrayView a, QByteArrayView b);

} // namespace crypto
