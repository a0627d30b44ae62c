#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_local_store.h"

#include <QWidget>
#include <functional>
#include <memory>

class KitButton;

// The platform administrator's home when the session carries no store: a header with the
// sign-out, the way into the stores, and the administrator's account entries.
class PlatformDashboard : public QWidget {
    Q_OBJECT
public:
    PlatformDashboard(MobileAuthApi api, MobileSession session, bool busy,
                      std::function<void()> onSignOut,
                      std::shared_ptr<EmployeeLocalStore> localStore, QWidget* parent = nullptr);

    KitButton* signOutButton() const { return signOut_; }

private:
    KitButton* signOut_;
};
