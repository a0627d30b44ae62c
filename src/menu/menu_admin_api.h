#pragma once

#include "auth/mobile_auth_api.h"

#include <QUrl>

// The client of the store's menu administration ("admin/menu/..." under the store origin).
// It holds the origin and the session only; making one sends nothing and cannot fail.
class MenuAdminApi {
public:
    MenuAdminApi(QUrl origin, MobileSession session)
        : origin_(std::move(origin))
        , session_(std::move(session)) {}

    const QUrl& origin() const { return origin_; }
    const MobileSession& session() const { return session_; }

private:
    QUrl origin_;
    MobileSession session_;
};
