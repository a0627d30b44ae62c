#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

// The security center; a plain page until it lands.
class SecurityScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SecurityScreen(MobileSession session, QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }

private:
    MobileSession session_;
};
