#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_local_store.h"

#include <QWidget>
#include <functional>
#include <memory>

class KitButton;

// The home of a signed-in session without a store of its own: the user's name and role, a
// sign-out, and the places the user may open, each as a page above the sign-in screen.
class SignedInActions : public QWidget {
    Q_OBJECT
public:
    SignedInActions(MobileAuthApi api, MobileSession session, bool busy,
                    std::function<void()> onSignOut, std::shared_ptr<EmployeeLocalStore> localStore,
                    QWidget* parent = nullptr);

    // The role line under the user's name.
    static QString roleLabel(const MobileSession& session);
    // Platform administrators, and the roles "owner" and "manager" exactly as written.
    static bool hasManagerRights(const MobileSession& session);

    KitButton* signOutButton() const { return signOut_; }

private:
    KitButton* signOut_;
};
