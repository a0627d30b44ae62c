#pragma once

#include "auth/mobile_auth_api.h"

#include <QWidget>

// The platform administrators' entries: store applications, release management and the
// account deletion requests, in that order.
class PlatformAccountEntries : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAccountEntries(MobileSession session, QWidget* parent = nullptr);

private:
    MobileSession session_;
};
