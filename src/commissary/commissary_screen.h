#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

#include <QUrl>

// The commissary workspace of the session's store; a plain page until it lands.
class CommissaryScreen : public PlaceholderPage {
    Q_OBJECT
public:
    CommissaryScreen(MobileSession session, QUrl baseAddress, bool offline,
                     QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }
    const QUrl& baseAddress() const { return baseAddress_; }
    bool isOffline() const { return offline_; }

private:
    MobileSession session_;
    QUrl baseAddress_;
    bool offline_;
};
