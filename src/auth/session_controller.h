#pragma once

#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "auth/session_storage.h"

#include <optional>
#include <qcoro/qcorotask.h>

// Ties the token and identity stores to the sign-in calls. A value: the sign-in screen makes
// a fresh one per operation over its current client.
class SessionController {
public:
    SessionController(MobileAuthApi api, PlatformSessionStorage storage,
                      SecureLocalIdentityStore identityStore)
        : api_(std::move(api)), storage_(std::move(storage)),
          identityStore_(std::move(identityStore))
    {
    }

    // Never raises. Online: the answer's session, saved as the identity. A 401: both stores
    // cleared, none. Any other failure: the stored identity's session, if any.
    QCoro::Task<std::optional<MobileSession>> restoreSession() const;
    QCoro::Task<MobileSession> signIn(QString code, QString email, QString password) const;
    // Raises the server sign-out's failure before anything local is removed.
    QCoro::Task<> signOut(MobileSession session) const;

private:
    MobileAuthApi api_;
    PlatformSessionStorage storage_;
    SecureLocalIdentityStore identityStore_;
};
