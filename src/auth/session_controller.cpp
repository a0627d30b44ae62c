/*
 * Runs restoring, signing in and signing out as one server call each, followed by the matching
 * change to the token store and the identity store. Signing in writes both stores and signing out
 * clears both, in each case after the server's answer, so a server call that raises leaves them as
 * they were. Restoring starts from the stored token and can fall back on the stored identity.
 */
#include "auth/session_controller.h"

#include "auth/mobile_auth_failure.h"

// The coroutines copy what they need before the first suspension: a controller is often a
// temporary that is gone by the time the answer arrives.

QCoro::Task<std::optional<MobileSession>> SessionController::restoreSession() const
{
    const MobileAuthApi api = api_;
    const PlatformSessionStorage storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;

    const std::optional<QString> token = storage.readToken();
    // Without a token no request is sent, and the stored identity is not consulted either.
    if (!token || token->isEmpty())
        co_return std::nullopt;

    bool unauthorised = false;
    try {
        MobileSession session = co_await api.restoreSession(*token);
        // A session that names no origin is recorded under the one the client called.
        identityStore.saveCurrent(
            LocalIdentityRecord::fromSession(session, session.origin.value_or(api.origin())));
        co_return session;
    } catch (const MobileAuthFailure& failure) {
        // A 500, for example, leaves the flag false and goes on to the stored identity below, as
        // does an exception from saving the identity.
        unauthorised = failure.statusCode() == 401;
    } catch (const std::exception&) {
    }
    if (unauthorised) {
        storage.deleteToken();
        identityStore.clearCurrent();
        co_return std::nullopt;
    }
    const auto record = identityStore.loadCurrent();
    if (record && !record->token.isEmpty())
        co_return record->toSession();
    co_return std::nullopt;
}

QCoro::Task<MobileSession> SessionController::signIn(QString code, QString email,
                                                     QString password) const
{
    const MobileAuthApi api = api_;
    const PlatformSessionStorage storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;

    MobileSession session = co_await api.signIn(code, email, password);
    storage.writeToken(session.token);
    identityStore.saveCurrent(
        LocalIdentityRecord::fromSession(session, session.origin.value_or(api.origin())));
    co_return session;
}

QCoro::Task<> SessionController::signOut(MobileSession session) const
{
    const MobileAuthApi api = api_;
    const PlatformSessionStorage storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;

    co_await api.signOut(session);
    storage.deleteToken();
    identityStore.clearCurrent();
}
