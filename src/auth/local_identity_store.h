#pragma once

#include "auth/mobile_auth_api.h"
#include "platform/storage_options.h"
#include "shared/json.h"

#include <QString>
#include <QUrl>
#include <optional>

// The persisted identity of the signed-in user, from which the app starts without a network.
struct LocalIdentityRecord {
    QString token;
    QString name;
    qint64 userId = 0; // 0: none
    qint64 cafeId = 0; // 0: none
    QString origin;    // origin text; empty: none
    std::optional<QString> role;
    bool isPlatformAdmin = false;
    bool isKiosk = false;
    bool canViewMenu = false;
    bool canManageMenu = false;

    // Raises TypeError for a member of the wrong type.
    static LocalIdentityRecord fromJson(const Json& map);
    Json toJson() const;
    static LocalIdentityRecord fromSession(const MobileSession& session, const QUrl& origin);
    MobileSession toSession() const;
};

// Loads, saves and clears the current identity record under "kavlora.local_identity.v1".
// Never raises.
class SecureLocalIdentityStore {
public:
    static constexpr const char* kKey = "kavlora.local_identity.v1";

    explicit SecureLocalIdentityStore(StorageOptions storage) : storage_(std::move(storage)) {}

    std::optional<LocalIdentityRecord> loadCurrent() const;
    void saveCurrent(const LocalIdentityRecord& record) const;
    // Also starts emptying the private image cache, whose files belong to this identity.
    void clearCurrent() const;

private:
    StorageOptions storage_;
};

// Reads a secret that earlier versions kept in the plain preferences. A copy found there is
// moved into secure storage and the plain copy deleted, so it does not stay in the clear;
// when the move cannot be made the plain copy is kept, so nothing is lost.
std::optional<QString> readSecretWithLegacyCopy(const StorageOptions& storage, const QString& key);
// Removes a leftover plain copy of a secret that secure storage now holds.
void removePlainCopy(const StorageOptions& storage, const QString& key);
// Removes a key from both stores, ignoring failures.
void deleteSecretEverywhere(const StorageOptions& storage, const QString& key);
