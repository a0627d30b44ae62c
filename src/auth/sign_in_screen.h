#pragma once

#include "app/page_navigator.h"
#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "employee/employee_local_store.h"
#include "platform/storage_options.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class EmployeeShell;
class GlassPage;
class GuardedStep;
class KitTextField;
class QStackedLayout;
class SignInAppBar;
class SignInBody;

// What the root shows without a usable identity. It restores a session when it opens, else
// asks for e-mail, password and an optional code; once a session exists it becomes that
// user's home in its own place: the workspace for a session with a store, the platform
// dashboard for a platform administrator without one, the signed-in hub otherwise. It owns
// the sign-out of every session it shows and follows the workspace's store switches.
class SignInScreen : public QWidget, public BackGuard {
    Q_OBJECT
public:
    // `storage` holds the token, the remembered credentials and the remembered store.
    SignInScreen(StorageOptions storage, SecureLocalIdentityStore identityStore,
                 std::shared_ptr<EmployeeLocalStore> localStore,
                 std::function<void()> onChangeLanguage, std::function<void()> onChangeAppearance,
                 QWidget* parent = nullptr);

    // The operations of the screen. The tasks end when the step has ended; true when it ran
    // and succeeded while the screen stayed shown.
    QCoro::Task<bool> restore();
    QCoro::Task<bool> signIn();
    QCoro::Task<bool> signOut(MobileSession session);
    // The workspace's store switch. Raises StateError for a session without a store origin.
    QCoro::Task<> storeChanged(MobileSession session);
    void loadSavedCredentials();

    bool canGoBack() const override;

    bool isBusy() const;
    QString error() const;
    const std::optional<MobileSession>& session() const { return session_; }
    const std::optional<MobileAuthApi>& api() const { return api_; }
    bool remember() const { return remember_; }
    void setRemember(bool remember);
    KitTextField* emailField() const { return email_; }
    KitTextField* passwordField() const { return password_; }
    KitTextField* codeField() const { return code_; }
    SignInAppBar* appBar() const { return appBar_; }
    SignInBody* body() const { return body_; }
    EmployeeShell* workspace() const { return workspace_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void detachFields();
    MobileAuthApi currentClient() const;
    std::function<void()> signOutAction(const MobileSession& session);
    void storeSelected();

    StorageOptions storage_;
    SecureLocalIdentityStore identityStore_;
    std::shared_ptr<EmployeeLocalStore> localStore_;
    std::function<void()> onChangeLanguage_;
    std::function<void()> onChangeAppearance_;

    std::optional<MobileAuthApi> api_;
    std::optional<MobileSession> session_;
    bool remember_ = true;

    GuardedStep* step_;
    QStackedLayout* stack_;
    GlassPage* page_;
    SignInAppBar* appBar_;
    SignInBody* body_;
    KitTextField* email_;
    KitTextField* password_;
    KitTextField* code_;
    QPointer<EmployeeShell> workspace_;
};
