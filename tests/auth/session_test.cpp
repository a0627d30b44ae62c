// Session values, the identity and token stores, and sign-in / restore / sign-out through
// SessionController against the loopback fake service.
#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "auth/mobile_auth_failure.h"
#include "auth/session_controller.h"
#include "auth/session_storage.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

// Sixty-four lowercase hex digits, one of the accepted token shapes. It is pasted into raw JSON
// text below, so it must stay free of characters that JSON would need escaped.
const std::string kToken(64, 'a');

// Joins the answer as text, so role goes in unescaped and must be plain. The store id sits at the
// top level beside the user, where fromJson looks for it. The default role sets neither the
// administrator nor the kiosk flag; the identity records expected further down repeat the values
// given here.
Json signInAnswer(const std::string& role = "manager")
{
    return Json::parse(R"({"token":")" + kToken +
                       R"(","cafe_id":7,"user":{"id":42,"name":"Salma","role":")" + role +
                       R"(","can_view_menu":true}})");
}

// The two backends a test works on. options() hands out the same shared pointers on each call, so
// stores built separately from one Stores value see each other's writes. Tests use this to plant
// data, to look behind a controller and to play a restart.
struct Stores {
    std::shared_ptr<MemorySecureStorage> secure = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    StorageOptions options() const { return {secure, preferences}; }
};

class SessionControllerTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;

    // Makes a new controller per call, with the fake's origin read at that moment. Nothing can
    // pass from one call to the next inside the controller itself: a restore after a sign-in sees
    // just what the sign-in left in the stores, as after a program start.
    SessionController controller() const
    {
        return SessionController(MobileAuthApi(service.origin()),
                                 PlatformSessionStorage(stores.options()),
                                 SecureLocalIdentityStore(stores.options()));
    }
};

} // namespace

TEST(MobileSessionFromJson, FlagsFollowUserFieldsAndRole)
{
    struct Case {
        const char* user;
        bool platformAdmin;
        bool kiosk;
        bool viewMenu;
    };
    // A flag follows its own field holding a JSON true; the administrator and kiosk flags can also
    // come from the role. The text "true" and the number 1 do not count as true. Rows check the
    // three flags together, so a role that sets one must leave the others off.
    const Case cases[] = {
        {R"({"name":"A","role":"admin"})", true, false, false},
        {R"({"name":"A","role":"platform_admin"})", true, false, false},
        {R"({"name":"A","is_platform_admin":true})", true, false, false},
        {R"({"name":"A","is_platform_admin":"true"})", false, false, false},
        {R"({"name":"A","role":"kiosk"})", false, true, false},
        {R"({"name":"A","is_kiosk":true,"can_view_menu":true})", false, true, true},
        {R"({"name":"A","can_view_menu":1})", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const Json answer = Json::parse(std::string(R"({"token":"t","user":)") + c.user + "}");
        const MobileSession session = MobileSession::fromJson(answer, QUrl("https://a.example"));
        EXPECT_EQ(session.isPlatformAdmin, c.platformAdmin);
        EXPECT_EQ(session.isKiosk, c.kiosk);
        EXPECT_EQ(session.canViewMenu, c.viewMenu);
    }
}

TEST(MobileSessionFromJson, TokenRulesAndMalformedAnswers)
{
    const QUrl origin("https://a.example");
    const std::string upperHex(64, 'A');
    // Accepted: any token without a space, 64 lowercase hex with or without.
    for (const std::string& token : {upperHex, std::string("abc.def-123"), kToken}) {
        const Json answer = {{"token", token}, {"user", {{"name", "N"}}}};
        EXPECT_EQ(MobileSession::fromJson(answer, origin).token.toStdString(), token);
    }
    // An answer of the wrong shape ends in FormatError with one fixed message, whichever part is
    // missing. A name of 5 belongs here as well: it is handled like an absent name, unlike the
    // numeric token further down, which raises TypeError.
    const char* invalid[] = {
        R"({"token":"has space","user":{"name":"N"}})",
        R"({"user":{"name":"N"}})",
        R"({"token":"t"})",
        R"({"token":"t","user":{}})",
        R"({"token":"t","user":{"name":5}})",
        R"({"token":"t","user":"x"})",
        R"([])",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        try {
            MobileSession::fromJson(Json::parse(text), origin);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid session response.");
        }
    }
    // Present values of the wrong type are not converted: "7" is not read as store 7, 1.5 is not
    // cut to 1, and the token 7 does not become text. They raise TypeError, which separates them
    // from the malformed answers above.
    EXPECT_THROW(MobileSession::fromJson(Json::parse(R"({"token":"t","cafe_id":"7","user":{"name":"N"}})"), origin),
                 TypeError);
    EXPECT_THROW(MobileSession::fromJson(Json::parse(R"({"token":"t","user":{"name":"N","id":1.5}})"), origin),
                 TypeError);
    EXPECT_THROW(MobileSession::fromJson(Json::parse(R"({"token":7,"user":{"name":"N"}})"), origin),
                 TypeError);

    // The restore token wins over the answer's; "cafe_id" is read at the top level only.
    const MobileSession restored = MobileSession::fromJson(
        Json::parse(R"({"token":"other","user":{"name":"N","cafe_id":9}})"), origin,
        QStringLiteral("given"));
    EXPECT_EQ(restored.token, "given");
    EXPECT_FALSE(restored.cafeId.has_value());
}

TEST(LocalIdentityRecord, JsonFormAndSessionConversion)
{
    LocalIdentityRecord bare;
    bare.token = "t";
    bare.name = "N";
    // Compared as text, so the key order counts too. Missing numbers are written as 0 and a
    // missing origin as empty text, whereas the role and the flags are left out when unset.
    EXPECT_EQ(bare.toJson().dump(),
              R"({"token":"t","name":"N","user_id":0,"cafe_id":0,"origin":""})");

    MobileSession session = MobileSession::fromJson(signInAnswer("kiosk"), QUrl("https://a.example"));
    // The record's origin comes from the second argument, not from the address the session was
    // parsed with. It is normalised on the way: scheme and host in lower case, the default port
    // 443 dropped.
    const LocalIdentityRecord record =
        LocalIdentityRecord::fromSession(session, QUrl("HTTPS://Shop.Example:443"));
    EXPECT_EQ(record.toJson().dump(),
              R"({"token":")" + kToken +
                  R"(","name":"Salma","user_id":42,"cafe_id":7,"origin":"https://shop.example","role":"kiosk","is_kiosk":true,"can_view_menu":true})");
    EXPECT_EQ(LocalIdentityRecord::fromJson(record.toJson()).toJson(), record.toJson());

    LocalIdentityRecord odd;
    odd.token = "t";
    odd.name = "N";
    odd.userId = 0;
    odd.cafeId = -1;
    // The 0 that stands for an absent id in the JSON must not come back as a real one: 0, -1 and
    // an unset origin turn into empty optionals.
    const MobileSession fromOdd = odd.toSession();
    EXPECT_FALSE(fromOdd.userId);
    EXPECT_FALSE(fromOdd.cafeId);
    EXPECT_FALSE(fromOdd.origin);

    // The role alone implies the flags when a record is read back.
    const LocalIdentityRecord admin =
        LocalIdentityRecord::fromJson(Json::parse(R"({"token":"t","name":"N","role":"admin"})"));
    EXPECT_TRUE(admin.isPlatformAdmin);
    EXPECT_THROW(LocalIdentityRecord::fromJson(Json::parse(R"({"user_id":"1"})")), TypeError);
}

TEST(SecureLocalIdentityStore, LoadRulesAndLegacyCopy)
{
    Stores stores;
    const SecureLocalIdentityStore store(stores.options());
    const QString key = SecureLocalIdentityStore::kKey;

    EXPECT_FALSE(store.loadCurrent());
    stores.secure->write(key, R"({"token":"t","name":""})");
    EXPECT_FALSE(store.loadCurrent()) << "an empty name loads as none";
    stores.secure->write(key, "not json");
    EXPECT_FALSE(store.loadCurrent());

    // An empty secure value with a valid plain copy: the plain record loads, and it moves
    // into secure storage so the secret does not stay in the clear.
    stores.secure->write(key, "");
    const QString plain = R"({"token":"t","name":"N","user_id":3})";
    stores.preferences->setString(key, plain);
    const auto loaded = store.loadCurrent();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->userId, 3);
    // The text is moved unchanged, not rewritten through toJson, which would add the cafe_id and
    // origin fields.
    EXPECT_EQ(stores.secure->read(key), plain);
    EXPECT_FALSE(stores.preferences->contains(key));

    // A broken secure store keeps the plain copy: nothing is lost.
    stores.preferences->setString(key, plain);
    // The plain copy is put back before the failure is switched on. Now the secure read cannot
    // answer and the move cannot be made, so the load has to take the plain record and leave it
    // where it is.
    stores.secure->setFailing(true);
    EXPECT_TRUE(store.loadCurrent());
    EXPECT_TRUE(stores.preferences->contains(key));
    store.saveCurrent(*loaded); // ignored failure
    store.clearCurrent();       // secure delete fails, plain copy still removed
    // Had clearCurrent stopped at the failed secure delete, this record would load again as the
    // current identity.
    EXPECT_FALSE(stores.preferences->contains(key));
}

TEST(PlatformSessionStorage, TokenAndCredentials)
{
    Stores stores;
    const PlatformSessionStorage storage(stores.options());
    EXPECT_FALSE(storage.readToken());
    stores.preferences->setString(PlatformSessionStorage::kTokenKey, "legacy");
    EXPECT_EQ(storage.readToken(), "legacy");
    EXPECT_EQ(stores.secure->read(PlatformSessionStorage::kTokenKey), "legacy");
    EXPECT_FALSE(stores.preferences->contains(PlatformSessionStorage::kTokenKey));
    // A stored empty token and no token are different answers here: the first reads as "", the
    // second as an empty optional. The identity store differs, taking an empty secure value as
    // nothing stored.
    storage.writeToken("");
    EXPECT_EQ(storage.readToken(), "") << "an empty token is returned unchanged";
    storage.deleteToken();
    EXPECT_FALSE(storage.readToken());

    EXPECT_FALSE(storage.readSavedCredentials());
    storage.writeSavedCredentials("a@b.c", "");
    EXPECT_FALSE(storage.readSavedCredentials()) << "both must be non-empty";
    storage.writeSavedCredentials("a@b.c", "pw");
    ASSERT_TRUE(storage.readSavedCredentials());
    EXPECT_EQ(storage.readSavedCredentials()->password, "pw");
    EXPECT_FALSE(stores.preferences->contains(PlatformSessionStorage::kPasswordKey));
    storage.deleteSavedCredentials();
    EXPECT_FALSE(storage.readSavedCredentials());
    stores.secure->setFailing(true);
    EXPECT_FALSE(storage.readToken());
    EXPECT_FALSE(storage.readSavedCredentials());
}

TEST_F(SessionControllerTest, SignInStoresTokenAndIdentityThenRestoresOnline)
{
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, signInAnswer()));
    const MobileSession session = runTask(controller().signIn("", "s@x.iq", "secret"));
    EXPECT_EQ(session.token.toStdString(), kToken);
    EXPECT_EQ(session.origin, service.origin());

    const auto login = service.requestsTo("POST", "/api/v1/auth/login");
    ASSERT_EQ(login.size(), 1u);
    // An empty code is left out of the body instead of being sent as "". The comparison is on
    // text, so the field order matters.
    EXPECT_EQ(login[0].body, R"({"email":"s@x.iq","password":"secret"})");

    // Sign-in writes two entries: the bare token, which restore sends, and the identity record,
    // which restore falls back on without a connection.
    EXPECT_EQ(stores.secure->read(PlatformSessionStorage::kTokenKey)->toStdString(), kToken);
    const std::string origin = service.origin().toString().toStdString();
    EXPECT_EQ(stores.secure->read(SecureLocalIdentityStore::kKey)->toStdString(),
              R"({"token":")" + kToken + R"(","name":"Salma","user_id":42,"cafe_id":7,"origin":")" +
                  origin + R"(","role":"manager","can_view_menu":true})");

    service.on("GET", "/api/v1/auth/session",
               FakeResponse::json(200, Json::parse(R"({"token":"ignored","user":{"id":42,"name":"Salma R."}})")));
    const auto restored = runTask(controller().restoreSession());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->token.toStdString(), kToken) << "the sent token is kept";
    EXPECT_EQ(restored->name, "Salma R.");
    const auto request = service.requestsTo("GET", "/api/v1/auth/session").at(0);
    EXPECT_EQ(request.header("authorization"), "Bearer " + kToken);
    // The online restore rewrites the stored identity, so a later offline start shows the new
    // name.
    EXPECT_EQ(SecureLocalIdentityStore(stores.options()).loadCurrent()->name, "Salma R.");
}

TEST_F(SessionControllerTest, RestoreOfflineUsesStoredIdentityAndUnauthorisedClearsBoth)
{
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, signInAnswer()));
    runTask(controller().signIn("123456", "s@x.iq", "secret"));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/auth/login").at(0).json()["code"], "123456");

    service.stop();
    const auto offline = runTask(controller().restoreSession());
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->name, "Salma");
    EXPECT_EQ(offline->cafeId, 7);
    EXPECT_TRUE(stores.secure->read(PlatformSessionStorage::kTokenKey)) << "token kept offline";

    service.restart();
    // A 500 does not settle whether the token is still good, so it is treated like a lost
    // connection and the stored entries stay.
    service.on("GET", "/api/v1/auth/session", FakeResponse::json(500, Json::object()));
    EXPECT_TRUE(runTask(controller().restoreSession())) << "another status falls back offline";

    service.on("GET", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    EXPECT_FALSE(runTask(controller().restoreSession()));
    EXPECT_FALSE(stores.secure->read(PlatformSessionStorage::kTokenKey));
    EXPECT_FALSE(stores.secure->read(SecureLocalIdentityStore::kKey));
    EXPECT_FALSE(runTask(controller().restoreSession())) << "nothing stored, no call";
    // The 500 and the 401 make two. The attempt against the stopped fake never arrived, and the
    // last restore had no token to send.
    EXPECT_EQ(service.requestsTo("GET", "/api/v1/auth/session").size(), 2u);
}

TEST_F(SessionControllerTest, RestoreWithoutNetworkAndWithoutIdentityGivesNone)
{
    // Stores a token without an identity record, so the failed request has nothing to fall back
    // on. The token must survive that: a later start with a connection can still restore with it.
    PlatformSessionStorage(stores.options()).writeToken("tok");
    service.stop();
    EXPECT_FALSE(runTask(controller().restoreSession()));
    EXPECT_TRUE(stores.secure->read(PlatformSessionStorage::kTokenKey));
}

TEST_F(SessionControllerTest, SignOutClearsOnlyWhenTheServerAgrees)
{
    service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, signInAnswer()));
    const MobileSession session = runTask(controller().signIn("", "s@x.iq", "secret"));

    // Sign-out takes 204 and 401 as done; a 200 is an error here, unlike in sign-in and restore.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(200, Json::object()));
    try {
        runTask(controller().signOut(session));
        ADD_FAILURE() << "a 200 sign-out must fail";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 200);
    }
    // After a failure both entries stay, so the sign-out can be tried again.
    EXPECT_TRUE(stores.secure->read(PlatformSessionStorage::kTokenKey));
    EXPECT_TRUE(stores.secure->read(SecureLocalIdentityStore::kKey));

    // A 401 means the service does not accept this token any more, so there is nothing left to end
    // and the local entries go.
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::json(401, Json::object()));
    runTask(controller().signOut(session));
    EXPECT_FALSE(stores.secure->read(PlatformSessionStorage::kTokenKey));
    EXPECT_FALSE(stores.secure->read(SecureLocalIdentityStore::kKey));

    // The 401 step emptied the stores; without a new token the check after the 204 would pass with
    // nothing to clear.
    PlatformSessionStorage(stores.options()).writeToken("t");
    service.on("DELETE", "/api/v1/auth/session", FakeResponse::text(204, ""));
    runTask(controller().signOut(session));
    EXPECT_FALSE(stores.secure->read(PlatformSessionStorage::kTokenKey));
}

// The token of the sign-in answer is sent back as a header and kept as the identity that
// the next start reads: an empty one, or one with a control character, is refused before
// anything is stored.
TEST_F(SessionControllerTest, SignInTokenTable) {
    struct Case {
        const char* name;
        std::string token;
        bool accepted;
    };
    // The NUL row passes the length 7 because a std::string built from the bare literal would end
    // at "abc", a token that is accepted. The DEL literal is split in two since the \x escape
    // would otherwise swallow the d, e and f that follow, which are hex digits too.
    const Case cases[] = {
        {"empty", "", false},
        {"carriage return", "abc\rdef", false},
        {"line feed", "abc\ndef", false},
        {"trailing line feed", kToken + "\n", false},
        {"NUL", std::string("abc\0def", 7), false},
        {"tab", "abc\tdef", false},
        {"DEL",
         "abc\x7f"
         "def",
         false},
        {"a space", "has space", false},
        {"64 lowercase hex", kToken, true},
        {"64 uppercase hex", std::string(64, 'F'), true},
        {"other text without a space", "abc.def-123_~", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stores fresh;
        const SessionController signInController(MobileAuthApi(service.origin()),
                                                 PlatformSessionStorage(fresh.options()),
                                                 SecureLocalIdentityStore(fresh.options()));
        // Built as a value and not as text: serialising escapes the control characters, so they
        // cross the wire as valid JSON and reach the token check as real characters.
        const Json answer = {{"token", c.token}, {"user", {{"id", 3}, {"name", "N"}}}};
        service.on("POST", "/api/v1/auth/login", FakeResponse::json(200, answer));
        if (!c.accepted) {
            EXPECT_EQ(
                errorOf<FormatError>([&] { runTask(signInController.signIn("", "e@x.iq", "p")); }),
                "Invalid session response.");
            EXPECT_TRUE(fresh.secure->keys().isEmpty());
            continue;
        }
        const MobileSession session = runTask(signInController.signIn("", "e@x.iq", "p"));
        EXPECT_EQ(session.token.toStdString(), c.token);
        EXPECT_EQ(PlatformSessionStorage(fresh.options()).readToken()->toStdString(), c.token);
        // The next start takes the stored identity.
        const auto identity = SecureLocalIdentityStore(fresh.options()).loadCurrent();
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->token.toStdString(), c.token);
    }
}

// The token sent on restore becomes the session's; it follows the same rule.
TEST(MobileSessionFromJson, GivenTokenFollowsTheTokenRule) {
    const Json answer = Json::parse(R"({"user":{"name":"N"}})");
    const QUrl origin("https://a.example");
    // The answer has no token of its own, so the given one alone decides. Being given does not
    // exempt it: an empty one is refused with the same message as one holding a control character
    // or a space.
    for (const QString& token :
         {QString(), QStringLiteral("a\rb"), QStringLiteral("a\nb"),
          QString(QChar(u'\0')) + QStringLiteral("ab"), QStringLiteral("a b")}) {
        SCOPED_TRACE(token.toStdString());
        EXPECT_EQ(errorOf<FormatError>([&] { MobileSession::fromJson(answer, origin, token); }),
                  "Invalid session response.");
    }
    EXPECT_EQ(
        MobileSession::fromJson(answer, origin, QString::fromStdString(kToken)).token.toStdString(),
        kToken);
}

TEST_F(SessionControllerTest, FailedSignInStoresNothing)
{
    service.on("POST", "/api/v1/auth/login",
               FakeResponse::json(422, Json::parse(R"({"message":" Wrong password "})")));
    try {
        runTask(controller().signIn("", "s@x.iq", "bad"));
        ADD_FAILURE();
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 422);
        EXPECT_EQ(failure.serverMessage(), "Wrong password");
    }
    EXPECT_TRUE(stores.secure->keys().isEmpty());
}
