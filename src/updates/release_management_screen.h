#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

// The platform administrators' release publishing; a plain page until it lands.
class ReleaseManagementScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ReleaseManagementScreen(MobileSession session, QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }

private:
    MobileSession session_;
};
