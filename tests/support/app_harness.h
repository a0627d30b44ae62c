#pragma once

// What the screen tests of the root, the sign-in screen and the platform screens share: the
// loopback fake as the default service origin, in-memory stores, a recorder of the window
// theme channel, and small finders for the widgets on screen.

#include "auth/local_identity_store.h"
#include "auth/session_storage.h"
#include "onboarding/store_application_entry.h"
#include "platform/method_channel.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "platform/window_chrome.h"
#include "support/fake_service.h"

#include <QAbstractButton>
#include <QList>
#include <QTest>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace harness {

inline const std::string kToken = std::string(64, 'c');

// A sign-in or session answer.
inline Json sessionJson(const std::string& name, const std::string& role,
                        std::optional<long> cafeId, bool platformAdmin = false, bool kiosk = false,
                        const std::string& token = kToken) {
    Json user = {{"id", 42}, {"name", name}, {"role", role}};
    if (platformAdmin)
        user["is_platform_admin"] = true;
    if (kiosk)
        user["is_kiosk"] = true;
    Json answer = {{"token", token}};
    if (cafeId)
        answer["cafe_id"] = *cafeId;
    answer["user"] = user;
    return answer;
}

// An answer with a status and an empty body (204, or a bare refusal).
inline FakeResponse statusOnly(int status) {
    FakeResponse response;
    response.status = status;
    response.body = "";
    return response;
}

struct Stores {
    std::shared_ptr<MemorySecureStorage> secure = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());

    StorageOptions options() const { return {secure, preferences}; }
    SecureLocalIdentityStore identityStore() const { return SecureLocalIdentityStore(options()); }
    std::optional<QString> secret(const char* key) const {
        return secure->read(QString::fromLatin1(key));
    }
};

// Records what the application sends on the window theme channel.
class ChromeRecorder {
public:
    ChromeRecorder() {
        messenger.setHandler(QString::fromLatin1(windowChrome::kChannel),
                             [this](const QString& method, const QVariant& arguments) {
                                 methods.push_back(method);
                                 themes.push_back(arguments.toMap());
                                 return MethodResponse::success();
                             });
    }
    MethodMessenger messenger;
    std::vector<QString> methods;
    std::vector<QVariantMap> themes;
};

// Points the default service origin (and the platform origin) at `origin`.
inline void useServiceOrigin(const QUrl& origin) {
    Settings settings = appSettings();
    settings.serviceOrigin = origin;
    settings.legalSite = QUrl(QStringLiteral("https://legal.kavlora.test"));
    setAppSettings(settings);
}

// The first visible widget of type T under `root` (deleted-later ones linger hidden).
template <class T> T* shown(const QWidget* root, const QString& name = {}) {
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

template <class T> QList<T*> allShown(const QWidget* root) {
    QList<T*> result;
    for (T* widget : root->findChildren<T*>())
        if (widget->isVisible())
            result.append(widget);
    return result;
}

inline bool clickShown(const QWidget* root, const QString& name) {
    auto* button = shown<QAbstractButton>(root, name);
    if (!button)
        return false;
    button->click();
    return true;
}

// A left click in the middle of `widget`, as the mouse would give it (cards and tiles react
// to press and release, not to a click() call).
inline void tap(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace harness
