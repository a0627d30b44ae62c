#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

#include <functional>

// Turns this machine into an attendance station. Until the station screens land this page
// shows its title and, in kiosk mode, the root's sign-out.
class StationSetupScreen : public PlaceholderPage {
    Q_OBJECT
public:
    StationSetupScreen(MobileAuthApi api, MobileSession session,
                       std::function<void()> onSignOut = {},
                       std::function<void()> onChangeLanguage = {},
                       std::function<void()> onChangeAppearance = {}, QWidget* parent = nullptr);

    const MobileAuthApi& api() const { return api_; }
    const MobileSession& session() const { return session_; }
    // Kiosk mode: a kiosk session, or a sign-out callback was given.
    bool isKioskMode() const { return session_.isKiosk || bool(onSignOut_); }

private:
    MobileAuthApi api_;
    MobileSession session_;
    std::function<void()> onSignOut_;
};
