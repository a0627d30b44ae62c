#pragma once

#include "app/placeholder_page.h"
#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "employee/employee_api.h"
#include "employee/employee_local_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The signed-in workspace of a store user. Until the workspace lands this page shows the
// session it was given and offers the sign-out that its opener owns.
class EmployeeShell : public PlaceholderPage {
    Q_OBJECT
public:
    // Awaited after a store switch; a failure it raises reports the switch as failed.
    using SessionChanged = std::function<QCoro::Task<>(MobileSession session)>;

    EmployeeShell(MobileSession session, std::function<void()> onSignOut,
                  std::optional<EmployeeApi> api, std::shared_ptr<EmployeeLocalStore> localStore,
                  std::optional<SecureLocalIdentityStore> identityStore = std::nullopt,
                  SessionChanged onSessionChanged = {}, std::function<void()> onChangeLanguage = {},
                  std::function<void()> onChangeAppearance = {},
                  std::function<void()> onCapture = {}, QWidget* parent = nullptr);

    const MobileSession& session() const { return session_; }
    const std::optional<EmployeeApi>& api() const { return api_; }
    const std::shared_ptr<EmployeeLocalStore>& localStore() const { return localStore_; }
    bool hasIdentityStore() const { return identityStore_.has_value(); }
    bool hasSessionChanged() const { return bool(onSessionChanged_); }
    bool hasLanguageAction() const { return bool(onChangeLanguage_); }
    bool hasCapture() const { return bool(onCapture_); }
    // What the account view's sign-out runs.
    void signOut();
    // A store switch has produced `session`: saved and handed to the opener, as the
    // workspace will do after its switch call.
    QCoro::Task<> adoptSwitchedSession(MobileSession session);

private:
    void openPage(QWidget* page);
    QWidget* scanPage() const;
    QWidget* deviceSetupPage() const;
    QWidget* stationSetupPage() const;
    // Managers, platform administrators and kiosks may set up a station.
    static bool hasStationAccess(const MobileSession& session);
    // Runs onCapture when given, else opens the offline capture page of this session's outbox.
    void openCapture();
    QWidget* capturePage() const;
    QWidget* attendanceReviewsPage() const;

    MobileSession session_;
    std::function<void()> onSignOut_;
    std::optional<EmployeeApi> api_;
    std::shared_ptr<EmployeeLocalStore> localStore_;
    std::optional<SecureLocalIdentityStore> identityStore_;
    SessionChanged onSessionChanged_;
    std::function<void()> onChangeLanguage_;
    std::function<void()> onChangeAppearance_;
    std::function<void()> onCapture_;
};
