#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

#include <QUrl>

// The managers' staff directory; a plain page until it lands.
class StaffDirectoryScreen : public PlaceholderPage {
    Q_OBJECT
public:
    StaffDirectoryScreen(MobileSession session, QUrl origin, bool embedded,
                         QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    bool isEmbedded() const { return embedded_; }

private:
    MobileSession session_;
    QUrl origin_;
    bool embedded_;
};
