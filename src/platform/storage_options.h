#pragma once

#include "platform/preferences.h"
#include "platform/secure_storage.h"

#include <memory>

// The two local stores that the session, identity and credential stores work over. Opened
// once at start and lent to every store object; the stores hold nothing else.
struct StorageOptions {
    std::shared_ptr<SecureStorage> secure;
    std::shared_ptr<Preferences> preferences;
};
