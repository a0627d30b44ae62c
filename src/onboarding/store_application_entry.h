#pragma once

#include "auth/mobile_auth_api.h"
#include "platform/secure_storage.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class KitButton;

// The sign-in panel's way into the store application flow, and the class-level keeper of the
// remembered sign-in store (secure storage only, under "kavelora.sign_in_store").
// `storage` is where the application page keeps the applicant's tracking value.
class StoreApplicationEntry : public QWidget {
    Q_OBJECT
public:
    StoreApplicationEntry(std::shared_ptr<SecureStorage> storage,
                          std::function<void(const QUrl& origin)> onStoreSelected, bool enabled,
                          QWidget* parent = nullptr);

    static constexpr const char* kSignInStoreKey = "kavelora.sign_in_store";

    // A client bound to the remembered store, or none (nothing stored, or anything invalid).
    static std::optional<MobileAuthApi> savedStoreApi(SecureStorage& storage);
    // Remembers the origin; never fails.
    static void saveStore(SecureStorage& storage, const QUrl& origin);

protected:
    void changeEvent(QEvent* event) override;

private:
    void open();

    std::shared_ptr<SecureStorage> storage_;
    std::function<void(const QUrl& origin)> onStoreSelected_;
    KitButton* button_ = nullptr;
};
