#include "auth/store_origin.h"
#include "shared/errors.h"
#include "support/error_of.h"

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

// Plain http is granted to a literal only when Qt and the C library read it as that very
// address. QUrl folds octal, hex, short and fullwidth forms into dotted decimal; a part it
// leaves with a leading zero is a DNS name, whose answer may be any address. Over https
// every one of these hosts is fine.
TEST(ValidateStoreOrigin, PlainHttpOnlyForCanonicalPrivateLiterals) {
    struct Case {
        const char* host;
        const char* plain;  // the result over http, nullptr: refused
        const char* secure; // the result over https
    };
    const Case cases[] = {
        // Leading zeros that no reader takes as an address.
        {"10.0.09.11", nullptr, "https://10.0.09.11"},
        {"172.019.0.1", nullptr, "https://172.019.0.1"},
        {"192.168.08.1", nullptr, "https://192.168.08.1"},
        {"10.08.0.1", nullptr, "https://10.08.0.1"},
        {"10.0.0.09", nullptr, "https://10.0.0.09"},
        {"192.168.1.099", nullptr, "https://192.168.1.099"},
        // Fullwidth digits that fold into a leading-zero name.
        {"\xef\xbc\x91\xef\xbc\x90.\xef\xbc\x90.\xef\xbc\x90\xef\xbc\x99.\xef\xbc\x91", nullptr,
         "https://10.0.09.1"},
        // Forms that QUrl folds into the address every reader connects to.
        {"10.0.011.1", "http://10.0.9.1", "https://10.0.9.1"},
        {"0x0a.0.0.1", "http://10.0.0.1", "https://10.0.0.1"},
        {"10.1", "http://10.0.0.1", "https://10.0.0.1"},
        {"012.0.0.1", "http://10.0.0.1", "https://10.0.0.1"},
        {"10.00.0.1", "http://10.0.0.1", "https://10.0.0.1"},
        {"167772161", "http://10.0.0.1", "https://10.0.0.1"},
        {"0xa000001", "http://10.0.0.1", "https://10.0.0.1"},
        {"0300.0250.1.1", "http://192.168.1.1", "https://192.168.1.1"},
        {"0254.0x10.0.1", "http://172.16.0.1", "https://172.16.0.1"},
        {"\xef\xbc\x91\xef\xbc\x90.\xef\xbc\x90.\xef\xbc\x90.\xef\xbc\x91", "http://10.0.0.1",
         "https://10.0.0.1"},
        // Folded into a public address: still refused over http.
        {"0x0b.0.0.1", nullptr, "https://11.0.0.1"},
        {"01.2.3.4", nullptr, "https://1.2.3.4"},
        // Canonical private literals.
        {"10.0.0.0", "http://10.0.0.0", "https://10.0.0.0"},
        {"10.200.30.4", "http://10.200.30.4", "https://10.200.30.4"},
        {"172.16.0.1", "http://172.16.0.1", "https://172.16.0.1"},
        {"172.31.0.10", "http://172.31.0.10", "https://172.31.0.10"},
        {"192.168.100.1", "http://192.168.100.1", "https://192.168.100.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const QString host = QString::fromUtf8(c.host);
        const QUrl secure(QStringLiteral("https://") + host);
        EXPECT_EQ(validateStoreOrigin(secure).toString(), QString(c.secure));
        const QUrl plain(QStringLiteral("http://") + host + QStringLiteral("/"));
        if (c.plain) {
            EXPECT_EQ(validateStoreOrigin(plain).toString(), QString(c.plain));
        } else {
            EXPECT_EQ(errorOf<ArgumentError>([&] { validateStoreOrigin(plain); }),
                      "A secure store origin is required.");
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
