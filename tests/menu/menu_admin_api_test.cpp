// The menu administration client against the loopback fake service.
#include "auth/mobile_auth_failure.h"
#include "menu/menu_admin_api.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// The session carries just a token and leaves its other fields at their defaults. The tests below
// look for this value again in the request header, as "Bearer tok-1".
MobileSession sessionWithToken() {
    MobileSession session;
    session.token = QStringLiteral("tok-1");
    return session;
}

// Stands in for the client's random source so that the multipart boundary can be predicted. The
// bytes are captured by copy and returned on each call, and the count check runs inside the
// lambda, at the moment the client asks for them.
MenuAdminApi::RandomSource fixedBytes(QByteArray bytes) {
    return [bytes](int count) {
        EXPECT_EQ(count, 18);
        return bytes;
    };
}

// An accepted path is appended to the origin unchanged. The refused rows stay close to the good
// path, so a loosened check shows up under the name of the row it lets through.
TEST(MenuAdminApiImage, OnlyAWholeMediaPathBecomesAnAddress) {
    const MenuAdminApi api(QUrl(QStringLiteral("https://shop.example")), sessionWithToken());
    const QString hex40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    const QString good = QStringLiteral("/media/") + hex40 + QStringLiteral(".webp");
    EXPECT_EQ(api.imageUrl(good).toString(), QStringLiteral("https://shop.example") + good);
    QString upper = good;
    // Index 7 is the length of "/media/", so 7 + 10 hits the eleventh hex digit, an 'a'. The path
    // then differs from the good one in letter case alone.
    upper[7 + 10] = u'A';
    // The line feed rows matter because a pattern that ends in $ can match before a final line
    // feed, and one without a start anchor would accept text in front of the path.
    const struct {
        const char* name;
        QString path;
    } refused[] = {
        {"uppercase digit", upper},
        {"39 digits", QStringLiteral("/media/") + hex40.left(39) + QStringLiteral(".webp")},
        {"41 digits", QStringLiteral("/media/") + hex40 + QStringLiteral("a.webp")},
        {".png", QStringLiteral("/media/") + hex40 + QStringLiteral(".png")},
        {"query", good + QStringLiteral("?x=1")},
        {"trailing line feed", good + QStringLiteral("\n")},
        {"leading line feed", QStringLiteral("\n") + good},
        {"empty", QString()},
        {"full address", QStringLiteral("https://evil.example") + good},
        {"other folder", QStringLiteral("/api/") + hex40 + QStringLiteral(".webp")},
    };
    // A refused path neither throws nor gives an empty address. It turns into /404 on the shop's
    // own origin, even when the path names another host.
    for (const auto& c : refused)
        EXPECT_EQ(api.imageUrl(c.path).toString(), QStringLiteral("https://shop.example/404"))
            << c.name;
}

// Each byte becomes hex without a leading zero: 5 gives "5", 255 gives "ff", 16 gives "10" and the
// fifteen ones give "1" each. The length therefore varies with the bytes, from 18 characters when
// all are below 16 up to 36 when none is. Byte 255 also has to be read as unsigned, since char may
// be signed.
TEST(MenuAdminApiUpload, BoundaryDigitsWithoutPadding) {
    QByteArray bytes(18, char(1));
    bytes[0] = char(5);
    bytes[1] = char(255);
    bytes[2] = char(16);
    EXPECT_EQ(MenuAdminApi::boundaryOf(bytes), QStringLiteral("5ff10") + QString(15, u'1'));
    EXPECT_EQ(MenuAdminApi::boundaryOf(QByteArray(18, char(9))).size(), 18);
    EXPECT_EQ(MenuAdminApi::boundaryOf(QByteArray(18, char(200))).size(), 36);
}

// Checks the body twice: first as built by multipartBody from a given boundary, then as received
// by the service, where the boundary comes from the injected bytes 5, 255 and sixteen threes.
TEST(MenuAdminApiUpload, BodyByteForByteAndStatuses) {
    FakeService service;
    QByteArray bytes(18, char(3));
    bytes[0] = char(5);
    bytes[1] = char(255);
    const MenuAdminApi api(service.origin(), sessionWithToken(), fixedBytes(bytes));
    const std::string boundary = "5ff" + std::string(16, '3');
    // The length is explicit because the data starts with a zero byte, where a plain C string
    // would end. The escapes write eight bytes and the literal's own terminator is the ninth. The
    // line break followed by "--x" resembles a delimiter and must pass through untouched.
    const QByteArray image("\x00\x01\xff\r\n--x", 9);
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"alt\"\r\n\r\nقهوة \"x\"\r\n" +
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"menu-image\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        image.toStdString() + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(MenuAdminApi::multipartBody(QString::fromStdString(boundary),
                                          QStringLiteral("قهوة \"x\""), image)
                  .toStdString(),
              expected);
    for (int status : {201, 200}) {
        // Without this the second round would count the first round's request as well, and the
        // size check of 1 would fail.
        service.clearRequests();
        service.on("POST", "/api/v1/admin/menu/media",
                   FakeResponse::json(status, Json{{"id", 4}, {"path", "/media/x.webp"}}));
        const Json row =
            runTask(api.upload(QStringLiteral("media"), QStringLiteral("قهوة \"x\""), image));
        EXPECT_EQ(row.value("id", 0), 4) << status;
        const auto sent = service.requestsTo("POST", "/api/v1/admin/menu/media");
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].parts.size(), 2u);
        EXPECT_EQ(sent[0].parts[0].name, "alt");
        EXPECT_EQ(sent[0].parts[0].content, "قهوة \"x\"");
        EXPECT_EQ(sent[0].parts[1].name, "image");
        EXPECT_EQ(sent[0].parts[1].filename, "menu-image");
        EXPECT_EQ(sent[0].parts[1].contentType, "application/octet-stream");
        EXPECT_EQ(sent[0].parts[1].content, image.toStdString());
        EXPECT_EQ(sent[0].header("content-type"), "multipart/form-data; boundary=" + boundary);
        // The length counts bytes, not characters. The four Arabic letters take eight bytes in
        // UTF-8, so a count of characters would come out too small.
        EXPECT_EQ(sent[0].header("content-length"), std::to_string(expected.size()));
        EXPECT_EQ(sent[0].header("authorization"), "Bearer tok-1");
    }
    // 202 and 204 are success codes in HTTP, yet upload treats them as failures like the 4xx and
    // 5xx ones. The failure must carry the status that was received.
    for (int status : {202, 204, 400, 422, 500}) {
        service.on("POST", "/api/v1/admin/menu/media",
                   FakeResponse::json(status, Json{{"message", "no"}}));
        try {
            runTask(api.upload(QStringLiteral("media"), QStringLiteral("a"), image));
            ADD_FAILURE() << status;
        } catch (const MobileAuthFailure& failure) {
            EXPECT_EQ(failure.statusCode(), status);
        }
    }
}

TEST(MenuAdminApiCalls, PrefixTokenBodiesAndAnswers) {
    FakeService service;
    const MenuAdminApi api(service.origin(), sessionWithToken());
    service.on("GET", "/api/v1/admin/menu/setup",
               FakeResponse::text(200, R"({"zeta":1,"permissions":["products.view"]})"));
    const Json setup = runTask(api.get(QStringLiteral("setup")));
    // Comparing the dumped text also checks key order: a sorted object would put "permissions"
    // before "zeta".
    EXPECT_EQ(setup.dump(), R"({"zeta":1,"permissions":["products.view"]})");
    EXPECT_EQ(service.requestsTo("GET", "/api/v1/admin/menu/setup").at(0).header("authorization"),
              "Bearer tok-1");

    // A record goes back with its keys in their order, the server's own ones included.
    service.on("POST", "/api/v1/admin/menu/categories/3", FakeResponse::text(200, "{}"));
    // Sorted keys would come out as id, name, x_server, so the text comparison below fails if the
    // order is lost as well as if the unknown key is dropped.
    Json row = Json::parse(R"({"id":3,"x_server":{"a":[1]},"name":"Tea"})");
    runTask(api.post(QStringLiteral("categories/3"), row));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/admin/menu/categories/3").at(0).body,
              R"({"id":3,"x_server":{"a":[1]},"name":"Tea"})");

    service.on("DELETE", "/api/v1/admin/menu/categories/3", FakeResponse::text(200, "{}"));
    runTask(api.del(QStringLiteral("categories/3")));
    runTask(api.del(QStringLiteral("categories/3"), Json{{"mode", "delete_all"}}));
    const auto deletes = service.requestsTo("DELETE", "/api/v1/admin/menu/categories/3");
    ASSERT_EQ(deletes.size(), 2u);
    // Without a second argument the request has no body at all, not "{}" or "null".
    EXPECT_EQ(deletes[0].body, "");
    EXPECT_EQ(deletes[1].body, R"({"mode":"delete_all"})");

    // Every answer must be an object.
    for (const char* body : {"", "[]", "12", "not json"}) {
        // The status is 200 each time, so the failure must come from the content. "[]" and "12"
        // are valid JSON, which shows that parsing alone is not enough.
        service.on("GET", "/api/v1/admin/menu/setup", FakeResponse::text(200, body));
        try {
            runTask(api.get(QStringLiteral("setup")));
            ADD_FAILURE() << body;
        } catch (const MobileAuthFailure&) {
            // Handlers are tried in order, so this one stands first to catch a MobileAuthFailure
            // even if AppError would match it too. An unusable answer must not be reported as a
            // refused request.
            ADD_FAILURE() << body;
        } catch (const AppError&) {
        }
    }
    service.on("GET", "/api/v1/admin/menu/setup",
               FakeResponse::json(403, Json{{"message", " Not allowed "}}));
    try {
        runTask(api.get(QStringLiteral("setup")));
        ADD_FAILURE();
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 403);
        // The blanks around the server's text are trimmed. With value_or a missing message fails
        // the comparison instead of throwing.
        EXPECT_EQ(failure.serverMessage().value_or(QString()), QStringLiteral("Not allowed"));
    }
}

// The client is built outside the throw checks, so an unacceptable origin must surface as
// ArgumentError from the call, not from the constructor.
TEST(MenuAdminApiCalls, UncheckedOriginIsRefusedBeforeSending) {
    FakeService service;
    // A working answer is registered so that a request which did go out would succeed, and the
    // missing exception would be noticed.
    service.on("GET", "/api/v1/admin/menu/setup", FakeResponse::text(200, "{}"));
    QUrl withUser = service.origin();
    withUser.setUserName(QStringLiteral("u"));
    QUrl withPath = service.origin();
    withPath.setPath(QStringLiteral("/x"));
    QUrl plainPublic(QStringLiteral("http://shop.example"));
    for (const QUrl& origin : {withUser, withPath, plainPublic, QUrl()}) {
        const MenuAdminApi api(origin, sessionWithToken());
        EXPECT_THROW(runTask(api.get(QStringLiteral("setup"))), ArgumentError)
            << origin.toString().toStdString();
        EXPECT_THROW(runTask(api.upload(QStringLiteral("media"), QStringLiteral("a"), "b")),
                     ArgumentError);
    }
    // Two of the origins point at this very service with a user or a path added, so a request sent
    // before the check could be recorded here.
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
