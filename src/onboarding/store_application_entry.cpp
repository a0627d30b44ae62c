#include "onboarding/store_application_entry.h"

#include "auth/store_origin.h"
#include "onboarding/store_application_api.h"

std::optional<MobileAuthApi> StoreApplicationEntry::savedStoreApi(SecureStorage& storage)
{
    try {
        const std::optional<QString> value = storage.read(QString::fromLatin1(kSignInStoreKey));
        if (!value)
            return std::nullopt;
        const QUrl parsed(*value, QUrl::StrictMode);
        if (!parsed.isValid())
            return std::nullopt;
        QUrl candidate = parsed;
        if (parsed.scheme().isEmpty()) {
            const StoreApplicationApi platform(
                validateStoreOrigin(StoreApplicationApi::platformOrigin()));
            candidate = platform.storeOrigin(*value);
        }
        return MobileAuthApi(validateStoreOrigin(candidate));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void StoreApplicationEntry::saveStore(SecureStorage& storage, const QUrl& origin)
{
    try {
        storage.write(QString::fromLatin1(kSignInStoreKey), originText(origin));
    } catch (const std::exception&) {
    }
}
