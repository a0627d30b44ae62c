#pragma once

#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "design_system/kavelora_theme.h"
#include "employee/employee_local_store.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class MethodMessenger;
class PageNavigator;

// The application root. It holds the language and the appearance for the run, tells the
// host window about them, picks the first screen from the stored identity and owns the
// sign-out and store-switch handling of the screens it opens. Everything is handed down by
// constructor arguments and callbacks.
class KaveloraApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLanguageKey = "app.language";
    static constexpr const char* kDarkModeKey = "app.darkMode";

    enum class Route { Start, SignIn, StationSetup, Workspace };

    // `preferences` and `secure` are opened once by main and held for the whole run;
    // `chrome` carries the window theme to the host (none: nobody listens).
    KaveloraApp(std::shared_ptr<Preferences> preferences, std::shared_ptr<SecureStorage> secure,
                MethodMessenger* chrome, QWidget* parent = nullptr);

    QString locale() const { return locale_; }
    ThemeMode mode() const { return mode_; }
    bool identityChecked() const { return identityChecked_; }
    Route route() const { return route_; }
    PageNavigator* navigator() const { return navigator_; }
    const SecureLocalIdentityStore& identityStore() const { return identityStore_; }
    std::shared_ptr<EmployeeLocalStore> localStore();

    // The callbacks of the screens. The two changes take effect at once; a preference that
    // cannot be stored afterwards raises StorageError to the caller.
    void changeLanguage();
    void changeAppearance();
    // The root's sign-out of a screen it opened from the stored identity: a best-effort
    // server sign-out, then the token and the identity go, and sign-in shows.
    QCoro::Task<> signOut();
    // Stores a switched store's session. Raises StateError for a session without an origin.
    QCoro::Task<> sessionChanged(MobileSession session);

private:
    // The first screen an identity leads to.
    static Route routeOf(const std::optional<LocalIdentityRecord>& identity);
    void loadIdentity();
    void rebuild();
    void applyLook();
    void sendWindowTheme();
    QWidget* buildHome(Route route, const std::optional<MobileSession>& session);
    std::function<void()> languageAction();
    std::function<void()> appearanceAction();
    std::function<void()> signOutAction();

    std::shared_ptr<Preferences> preferences_;
    StorageOptions storage_;
    QPointer<MethodMessenger> chrome_;
    SecureLocalIdentityStore identityStore_;
    std::shared_ptr<SecureEmployeeLocalStore> localStore_;

    QString locale_ = QStringLiteral("ar");
    ThemeMode mode_ = ThemeMode::Light;
    std::optional<LocalIdentityRecord> identity_;
    bool identityChecked_ = false;

    PageNavigator* navigator_ = nullptr;
    Route route_ = Route::Start;
    // The identity the current home page was built for: rebuilding for the same one keeps the
    // page (and its state), as a language change must.
    std::optional<LocalIdentityRecord> shownIdentity_;
};
