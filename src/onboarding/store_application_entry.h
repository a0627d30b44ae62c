#pragma once

#include "auth/mobile_auth_api.h"
#include "platform/secure_storage.h"

#include <QUrl>
#include <optional>

// The remembered sign-in store, kept in secure storage only under "kavelora.sign_in_store".
class StoreApplicationEntry {
public:
    static constexpr const char* kSignInStoreKey = "kavelora.sign_in_store";

    // A client bound to the remembered store, or none (nothing stored, or anything invalid).
    static std::optional<MobileAuthApi> savedStoreApi(SecureStorage& storage);
    // Remembers the origin; never fails.
    static void saveStore(SecureStorage& storage, const QUrl& origin);
};
