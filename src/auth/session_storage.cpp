/*
 * Keeps the bearer token and the remembered e-mail and password under fixed keys in the storage it
 * was given. The token is read and deleted through helpers that also deal with copies outside the
 * secure store, while the credentials use the secure store alone and are skipped when there is
 * none.
 */
#include "auth/session_storage.h"

#include "auth/local_identity_store.h"

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
} // namespace

std::optional<QString> PlatformSessionStorage::readToken() const
{
    return readSecretWithLegacyCopy(storage_, key(kTokenKey));
}

void PlatformSessionStorage::writeToken(const QString& token) const
{
    if (!storage_.secure)
        return;
    try {
        storage_.secure->write(key(kTokenKey), token);
    } catch (const std::exception&) {
        return;
    }
    // Reached only once the secure write has returned. Removing the plain copy earlier could lose
    // the last stored token if that write failed.
    removePlainCopy(storage_, key(kTokenKey));
}

void PlatformSessionStorage::deleteToken() const { deleteSecretEverywhere(storage_, key(kTokenKey)); }

std::optional<SavedCredentials> PlatformSessionStorage::readSavedCredentials() const
{
    if (!storage_.secure)
        return std::nullopt;
    try {
        const auto email = storage_.secure->read(key(kEmailKey));
        const auto password = storage_.secure->read(key(kPasswordKey));
        // Half a pair counts as none: an e-mail stored beside an empty password gives nothing to
        // fill in.
        if (!email || email->isEmpty() || !password || password->isEmpty())
            return std::nullopt;
        return SavedCredentials{*email, *password};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PlatformSessionStorage::writeSavedCredentials(const QString& email,
                                                   const QString& password) const
{
    if (!storage_.secure)
        return;
    try {
        storage_.secure->write(key(kEmailKey), email);
        storage_.secure->write(key(kPasswordKey), password);
    } catch (const std::exception&) {
    }
}

void PlatformSessionStorage::deleteSavedCredentials() const
{
    if (!storage_.secure)
        return;
    try {
        storage_.secure->remove(key(kEmailKey));
        storage_.secure->remove(key(kPasswordKey));
    } catch (const std::exception&) {
    }
}
