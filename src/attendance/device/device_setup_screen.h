#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

// Enrols this machine as the user's attendance device; a plain page until it lands.
class DeviceSetupScreen : public PlaceholderPage {
    Q_OBJECT
public:
    DeviceSetupScreen(MobileAuthApi api, MobileSession session, QWidget* parent = nullptr);

    const MobileAuthApi& api() const { return api_; }
    const MobileSession& session() const { return session_; }

private:
    MobileAuthApi api_;
    MobileSession session_;
};
