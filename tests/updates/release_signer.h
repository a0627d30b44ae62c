/*
 * Builds signed release-feed entries for tests. Each signer generates its own Ed25519 key, signs
 * payload bytes with it, and returns payload and signature as Base64 text in one JSON object.
 * Whatever verifies an entry needs publicKeyBase64() from the same signer, because another
 * instance holds another key. windowsRecord() signs nothing: it returns plain JSON, which has to
 * be turned into bytes before entry() can take it. OpenSSL failures checked here are raised as
 * std::runtime_error.
 */
#pragma once

#include "shared/codecs.h"
#include "shared/json.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

// A throw-away Ed25519 key pair standing in for the publisher's signing tool.
class ReleaseSigner {
public:
    ReleaseSigner()
        : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        if (!key_)
            throw std::runtime_error("Ed25519 key generation failed");
    }

    QString publicKeyBase64() const {
        unsigned char raw[32];
        size_t length = sizeof raw;
        // length goes in as the buffer size and comes back as the number of bytes written, hence
        // the second check for 32.
        if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != 32)
            throw std::runtime_error("Ed25519 public key export failed");
        return codecs::encodeBase64(QByteArray(reinterpret_cast<const char*>(raw), 32));
    }

    QByteArray sign(const QByteArray& payload) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
        unsigned char signature[64];
        size_t length = sizeof signature;
        // The digest argument stays null because Ed25519 does its own hashing, and the whole
        // message is signed in one call.
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature, &length,
                           reinterpret_cast<const unsigned char*>(payload.constData()),
                           size_t(payload.size())) != 1)
            throw std::runtime_error("Ed25519 signing failed");
        return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length));
    }

    // The feed's windows entry for exactly these payload bytes.
    Json entry(const QByteArray& payload) const {
        // The signature covers the raw payload bytes, not their Base64 text, so a verifier has to
        // decode the payload first.
        return Json{{"payload", codecs::encodeBase64(payload).toStdString()},
                    {"signature", codecs::encodeBase64(sign(payload)).toStdString()}};
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// A consistent windows release record on the test release host (127.0.0.1).
inline Json windowsRecord(const std::string& version = "1.2.3", qint64 build = 48) {
    // Version and build appear both as fields and inside the url, with the defaults as
    // kavelora-1.2.3+48-windows-x64.exe. Changing a field on the returned record leaves the url as
    // it was.
    return Json{
        {"package", "kavelora"},
        {"version", version},
        {"build", build},
        {"url", "https://127.0.0.1/releases/windows/kavelora-" + version + "+" +
                    std::to_string(build) + "-windows-x64.exe"},
        {"notes", {{"ar", "إصلاحات"}, {"en", "Fixes"}}},
        {"architecture", "x64"},
        {"sha256", std::string(64, 'a')},
        {"size", 1000},
    };
}
