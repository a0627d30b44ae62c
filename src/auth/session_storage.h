#pragma once

#include "platform/storage_options.h"

#include <QString>
#include <optional>

struct SavedCredentials {
    QString email;
    QString password;
};

// The bearer token and the remembered sign-in credentials. Never raises: reads give none,
// writes and deletions end silently.
class PlatformSessionStorage {
public:
    static constexpr const char* kTokenKey = "kavelora.session_token";
    static constexpr const char* kEmailKey = "kavelora.saved_email";
    static constexpr const char* kPasswordKey = "kavelora.saved_password";

    explicit PlatformSessionStorage(StorageOptions storage) : storage_(std::move(storage)) {}

    std::optional<QString> readToken() const;
    void writeToken(const QString& token) const;
    void deleteToken() const;

    std::optional<SavedCredentials> readSavedCredentials() const;
    void writeSavedCredentials(const QString& email, const QString& password) const;
    void deleteSavedCredentials() const;

private:
    StorageOptions storage_;
};
