#pragma once

#include "app/translated_tile.h"
#include "auth/mobile_auth_api.h"

// The entry of the account deletion page: the administrators' queue of requests, or the
// user's own request (in the error colour).
class AccountDeletionEntry : public TranslatedTile {
    Q_OBJECT
public:
    AccountDeletionEntry(MobileSession session, bool admin, QWidget* parent = nullptr);
    bool isAdmin() const { return admin_; }

private:
    MobileSession session_;
    bool admin_;
};
