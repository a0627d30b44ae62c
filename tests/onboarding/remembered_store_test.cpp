// The remembered sign-in store and the store-host rule.
#include "auth/store_origin.h"
#include "onboarding/store_application_api.h"
#include "onboarding/store_application_entry.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <gtest/gtest.h>

namespace {

// One platform origin for the whole binary: the class keeps it for the run.
void usePlatformOrigin()
{
    // A static initializer runs once, so later calls only repeat the check below.
    static const bool done = [] {
        Settings settings = appSettings();
        settings.serviceOrigin = QUrl("https://kavlora.test");
        setAppSettings(settings);
        return true;
    }();
    (void)done;
    // A failed ASSERT leaves this helper only; the calling test still carries on.
    ASSERT_EQ(StoreApplicationApi::platformOrigin(), QUrl("https://kavlora.test"));
}

} // namespace

TEST(StoreOriginRule, SubdomainsOfThePlatformHostOnly)
{
    const StoreApplicationApi api(QUrl("https://kavlora.test"));
    struct Case {
        const char* host;
        const char* origin; // nullptr: refused
    };
    // "evilkavlora.test" ends in the platform host but has no dot before it, and ".kavlora.test"
    // has nothing before the dot. Ports, schemes, paths, spaces and capitals are refused too, not
    // tidied up.
    const Case cases[] = {
        {"cafe-7.kavlora.test", "https://cafe-7.kavlora.test"},
        {"a.b.kavlora.test", "https://a.b.kavlora.test"},
        {"kavlora.test", nullptr},
        {".kavlora.test", nullptr},
        {"Cafe.kavlora.test", nullptr},
        {"cafe.kavlora.test:8443", nullptr},
        {"https://cafe.kavlora.test", nullptr},
        {"cafe.other.test", nullptr},
        {"cafe.kavlora.test/x", nullptr},
        {"ca fe.kavlora.test", nullptr},
        {"evilkavlora.test", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        if (c.origin) {
            EXPECT_EQ(api.storeOrigin(c.host), QUrl(c.origin));
            continue;
        }
        // A refusal has to be a `FormatError` with this message; another exception would leave the
        // loop and fail the test.
        try {
            api.storeOrigin(c.host);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid store address");
        }
    }
}

TEST(RememberedSignInStore, SavedValuesAndWhatTheyGive)
{
    // Needed first, since a stored bare host is judged against the platform origin.
    usePlatformOrigin();
    MemorySecureStorage storage;
    EXPECT_FALSE(StoreApplicationEntry::savedStoreApi(storage));

    struct Case {
        const char* stored;
        const char* origin; // nullptr: none
    };
    const Case cases[] = {
        {"https://shop.example", "https://shop.example"},
        {"cafe.kavlora.test", "https://cafe.kavlora.test"},
        {"http://shop.example", nullptr},
        {"http://10.0.0.5:8080", "http://10.0.0.5:8080"},
        {"Cafe.kavlora.test", nullptr},
        {"::not a url::", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each round overwrites the same key, so no case sees the value of the one before.
        storage.write(StoreApplicationEntry::kSignInStoreKey, c.stored);
        const auto api = StoreApplicationEntry::savedStoreApi(storage);
        if (c.origin) {
            // ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(api);
            EXPECT_EQ(api->origin(), QUrl(c.origin));
        } else {
            EXPECT_FALSE(api);
        }
    }

    // The port must survive being saved and read back.
    StoreApplicationEntry::saveStore(storage, QUrl("https://shop.example:8443"));
    EXPECT_EQ(storage.read(StoreApplicationEntry::kSignInStoreKey), "https://shop.example:8443");
    EXPECT_EQ(StoreApplicationEntry::savedStoreApi(storage)->origin(),
              QUrl("https://shop.example:8443"));

    // The key still holds the address saved above, so an empty result here comes from the failing
    // read and not from a missing value.
    storage.setFailing(true);
    EXPECT_FALSE(StoreApplicationEntry::savedStoreApi(storage));
    StoreApplicationEntry::saveStore(storage, QUrl("https://x.example")); // never fails
}
