#include "auth/store_origin.h"
#include "shared/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(ValidateStoreOrigin, AcceptsSecureAndPrivatePlainOriginsOnly) {
    struct Case {
        const char* address;
        const char* origin; // nullptr: refused
    };
    const Case cases[] = {
        {"https://example.com", "https://example.com"},
        {"HTTPS://Example.COM:443/", "https://example.com"},
        {"https://example.com:8443/", "https://example.com:8443"},
        {"https://shop.example.com/", "https://shop.example.com"},
        {"http://192.168.1.20:8000", "http://192.168.1.20:8000"},
        {"http://localhost:3000/", "http://localhost:3000"},
        {"http://LOCALHOST:80", "http://localhost"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://10.0.0.1", "http://10.0.0.1"},
        {"http://10.255.255.255/", "http://10.255.255.255"},
        {"http://172.16.0.1", "http://172.16.0.1"},
        {"http://172.31.255.1", "http://172.31.255.1"},
        {"http://192.168.0.0", "http://192.168.0.0"},
        // Plain http for anything that is not loopback or a real private IPv4 literal.
        {"http://172.32.0.1", nullptr},
        {"http://172.15.0.1", nullptr},
        {"http://192.169.1.1", nullptr},
        {"http://11.0.0.1", nullptr},
        {"http://example.com", nullptr},
        {"http://10.999.0.1", nullptr},
        {"http://192.168.1.256", nullptr},
        {"http://172.16.300.1", nullptr},
        {"http://10.0.0.1.example.com", nullptr},
        {"http://192.168.1.20.", nullptr},
        {"http://[::1]:8080", nullptr},
        // Other schemes, user info, query, fragment, path, no host.
        {"ftp://example.com", nullptr},
        {"ws://localhost", nullptr},
        {"https://user@example.com", nullptr},
        {"https://user:pass@example.com", nullptr},
        {"https://example.com/api", nullptr},
        {"https://example.com//", nullptr},
        {"https://example.com?", nullptr},
        {"https://example.com/?a=1", nullptr},
        {"https://example.com#", nullptr},
        {"https://example.com/#top", nullptr},
        {"https:///", nullptr},
        {"https:example.com", nullptr},
        {"//example.com", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
        {"https://example.com:99999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl uri(QString::fromUtf8(c.address));
        if (c.origin) {
            EXPECT_EQ(validateStoreOrigin(uri).toString(), QString(c.origin));
        } else {
            try {
                validateStoreOrigin(uri);
                ADD_FAILURE() << "accepted";
            } catch (const ArgumentError& error) {
                EXPECT_EQ(error.message(), "A secure store origin is required.");
            }
        }
    }
}

TEST(ValidateStoreOrigin, ResultIsBareAndStable) {
    const QUrl first = validateStoreOrigin(QUrl("HTTPS://Example.COM:443/"));
    EXPECT_EQ(first, validateStoreOrigin(QUrl("https://example.com")));
    EXPECT_EQ(validateStoreOrigin(first), first);
    EXPECT_TRUE(first.path().isEmpty());
    EXPECT_EQ(first.port(), -1);
}

TEST(OriginText, DropsOnlyTheDefaultPort) {
    EXPECT_EQ(originText(QUrl("https://example.com:443")), "https://example.com");
    EXPECT_EQ(originText(QUrl("https://example.com:80")), "https://example.com:80");
    EXPECT_EQ(originText(QUrl("http://example.com:80/x")), "http://example.com");
    EXPECT_EQ(originText(QUrl("http://[::1]:8080")), "http://[::1]:8080");
}

} // namespace
