#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

#include <QUrl>

// The managers' approvals center; a plain page until it lands.
class ApprovalsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    ApprovalsScreen(MobileSession session, QUrl baseAddress, QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }
    const QUrl& baseAddress() const { return baseAddress_; }

private:
    MobileSession session_;
    QUrl baseAddress_;
};
