/*
 * Checks how the Windows client fetches the release feed, verifies the signed entry in it and
 * decides whether to offer an update. The fixture signs records with a throwaway key, serves them
 * from a fake service and builds clients that hold the matching public key, so a test can spoil
 * one thing at a time. fetch() covers transport, size and feed shape; available() adds the
 * installed build, the signature and the record rules on top. The closing tests call
 * verifyWindowsRelease directly, without a service. Refusals are told apart by exception type and
 * exact message, so rewording an error breaks these tests.
 */
#include "updates/release_client.h"

#include "platform/settings.h"
#include "release_signer.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const std::string kFeedPath = "/releases/kavelora.json";

// Each test gets its own signer and fake service, so neither keys nor recorded requests carry over
// from one test to the next.
class ReleaseClientTest : public ::testing::Test {
protected:
    // A client that reaches the fake and trusts the test key; installed build 47.
    ReleaseClient client(std::optional<QString> installed = QStringLiteral("1.1.0+47")) const {
        ReleaseClient c;
        c.publicKey = signer.publicKeyBase64();
        // Captured by value, because the returned client keeps this function after the parameter
        // has gone out of scope.
        c.installedVersion = [installed] { return installed; };
        // Requests are sent to the fake's origin, while manifestUrl() and the address rules keep
        // using the configured release host.
        c.reachVia = fake.origin();
        return c;
    }

    // Registering the path again replaces the earlier answer, which lets loops and multi-step
    // tests change the feed between calls.
    void serveFeed(const Json& feed) { fake.on("GET", kFeedPath, FakeResponse::json(200, feed)); }
    // Wraps one entry in an otherwise valid feed, so a refusal can only come from the entry. The
    // entry may be any JSON value, including null or a list.
    void serveWindows(const Json& entry) {
        serveFeed(Json{{"schema", 1}, {"platforms", {{"windows", entry}}}});
    }

    // Runs the whole update check and returns the message of the expected error type. The template
    // argument matters: the tests tell HttpError from FormatError with it.
    template <class Error> QString failureOf(const ReleaseClient& c) const {
        return errorOf<Error>([&] { runTask(c.available()); });
    }

    ReleaseSigner signer;
    FakeService fake;
};

// The bytes returned here are what gets signed. Serializing a changed record gives other bytes,
// which need a new signature.
QByteArray payloadOf(const Json& record) {
    return json::dumpUtf8(record);
}

// The record padded with an ignored key until its JSON text is exactly `bytes` long.
QByteArray payloadOfSize(qsizetype bytes) {
    Json record = windowsRecord();
    record["pad"] = "";
    // Measured with an empty pad, so the key and its quotes are already counted. Each 'p' then
    // adds exactly one byte, as it needs no escaping. The requested size must not be below this
    // base, or the conversion to size_t would wrap to a huge length.
    const qsizetype base = payloadOf(record).size();
    record["pad"] = std::string(size_t(bytes - base), 'p');
    return payloadOf(record);
}

} // namespace

TEST_F(ReleaseClientTest, ManifestUrlIsTheFeedOnTheReleaseHost) {
    EXPECT_EQ(ReleaseClient{}.manifestUrl(),
              QUrl(QStringLiteral("https://127.0.0.1/releases/kavelora.json")));
    EXPECT_EQ(ReleaseClient{}.platform(), ReleasePlatform::windows);

    // The feed and the trusted installer host follow the release host setting.
    const Settings saved = appSettings();
    // Work on a copy and keep the original, because the settings are shared by the whole process.
    Settings moved = saved;
    moved.releaseFeedHost = QStringLiteral("releases.example.test");
    setAppSettings(moved);
    // Take all three results while the moved host is in force and compare them only after the
    // settings are restored. Moving a call below the restore would test the old host again.
    const QUrl feed = ReleaseClient{}.manifestUrl();
    const bool movedTrusted = AppRelease::isTrustedReleaseUrl(
        QUrl(QStringLiteral("https://releases.example.test/releases/windows/a.exe")),
        ReleasePlatform::windows);
    const bool loopbackTrusted = AppRelease::isTrustedReleaseUrl(
        QUrl(QStringLiteral("https://127.0.0.1/releases/windows/a.exe")), ReleasePlatform::windows);
    // Restored before the expectations, so a failed check cannot leave later tests with the moved
    // host.
    setAppSettings(saved);
    EXPECT_EQ(feed, QUrl(QStringLiteral("https://releases.example.test/releases/kavelora.json")));
    EXPECT_TRUE(movedTrusted);
    EXPECT_FALSE(loopbackTrusted);
}

TEST_F(ReleaseClientTest, FetchSendsOnePlainGetWithTheFeedHeaders) {
    // An empty platforms object is enough for fetch(), which returns the feed without asking for a
    // Windows entry.
    serveFeed(Json{{"schema", 1}, {"platforms", Json::object()}});
    const Json feed = runTask(client().fetch());
    EXPECT_EQ(feed.at("schema"), 1);
    const auto requests = fake.requests();
    // Fatal on purpose: the lines below index the first request, and an empty list would be read
    // out of bounds.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, kFeedPath);
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
    // The feed is read without a session, so no credentials may go along with the request.
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(ReleaseClientTest, FeedBodyOfExactlyTheCapIsReadAndOneByteMoreIsRefused) {
    // Builds a valid feed of an exact byte length by padding, so size is the only thing that
    // differs between the accepted and the refused bodies.
    const auto feedOfSize = [](size_t bytes) {
        Json feed{{"schema", 1}, {"platforms", {{"android", {}}}}, {"pad", ""}};
        const size_t base = feed.dump().size();
        feed["pad"] = std::string(bytes - base, 'p');
        return feed.dump();
    };
    fake.on("GET", kFeedPath, FakeResponse::text(200, feedOfSize(65536), "application/json"));
    // 65,536 bytes is 64 KiB, the largest body accepted. Comparing the text dumped again with the
    // original shows that nothing was cut off.
    EXPECT_EQ(runTask(client().fetch()).dump(), feedOfSize(65536));

    // One byte over the cap pins the boundary; 5 MiB checks that a body far beyond it ends in the
    // same error.
    for (size_t size : {size_t(65537), size_t(5 * 1024 * 1024)}) {
        fake.on("GET", kFeedPath, FakeResponse::text(200, feedOfSize(size), "application/json"));
        EXPECT_EQ(errorOf<FormatError>([&] { runTask(client().fetch()); }),
                  QStringLiteral("Release feed size"))
            << size;
    }
}

TEST_F(ReleaseClientTest, FeedFailuresRaiseTheirOwnErrors) {
    // The redirect target would answer with a valid feed. A client that followed the redirect
    // would therefore succeed, and the 301 and 302 cases would fail.
    fake.on("GET", "/elsewhere.json",
            FakeResponse::json(200, Json{{"schema", 1}, {"platforms", Json::object()}}));
    const auto redirect = [this](int status) {
        FakeResponse r = FakeResponse::text(status, "");
        r.headers = {{"Location", fake.origin().toString().toStdString() + "/elsewhere.json"}};
        return r;
    };
    // Each row names the answer, the exception type and the message. Any status but 200 is an HTTP
    // failure, even a 201 with a valid feed; a 200 with a bad body is a format failure. The schema
    // must be the number 1, so the text "1" and the value true are both refused.
    const struct {
        const char* name;
        FakeResponse response;
        const char* kind; // "http" or "format"
        QString message;
    } cases[] = {
        {"301", redirect(301), "http", QStringLiteral("Release feed unavailable")},
        {"302", redirect(302), "http", QStringLiteral("Release feed unavailable")},
        {"404", FakeResponse::text(404, "missing"), "http",
         QStringLiteral("Release feed unavailable")},
        {"201", FakeResponse::json(201, Json{{"schema", 1}, {"platforms", Json::object()}}), "http",
         QStringLiteral("Release feed unavailable")},
        {"500", FakeResponse::text(500, "{}"), "http", QStringLiteral("Release feed unavailable")},
        {"schema 2", FakeResponse::json(200, Json{{"schema", 2}, {"platforms", Json::object()}}),
         "format", QStringLiteral("Release feed format")},
        {"schema as text",
         FakeResponse::json(200, Json{{"schema", "1"}, {"platforms", Json::object()}}), "format",
         QStringLiteral("Release feed format")},
        {"schema as true",
         FakeResponse::json(200, Json{{"schema", true}, {"platforms", Json::object()}}), "format",
         QStringLiteral("Release feed format")},
        {"no schema", FakeResponse::json(200, Json{{"platforms", Json::object()}}), "format",
         QStringLiteral("Release feed format")},
        {"platforms as a list",
         FakeResponse::json(200, Json{{"schema", 1}, {"platforms", Json::array()}}), "format",
         QStringLiteral("Release feed format")},
        {"no platforms", FakeResponse::json(200, Json{{"schema", 1}}), "format",
         QStringLiteral("Release feed format")},
        {"feed as a list", FakeResponse::json(200, Json::array({1})), "format",
         QStringLiteral("Release feed format")},
        {"not UTF-8", FakeResponse::text(200, "{\"schema\":1,\"platforms\":{},\"x\":\"\xff\"}"),
         "format", QStringLiteral("Invalid UTF-8 response.")},
        {"not JSON", FakeResponse::text(200, "{\"schema\":1,"), "format",
         QStringLiteral("Invalid JSON.")},
        {"empty body", FakeResponse::text(200, ""), "format", QStringLiteral("Invalid JSON.")},
    };
    // Each answer is fetched twice, once through fetch() and once through available(), to show
    // that the update check passes the error on and does not report "no update".
    for (const auto& c : cases) {
        fake.on("GET", kFeedPath, c.response);
        const ReleaseClient reach = client();
        const QString message = std::string(c.kind) == "http"
                                    ? errorOf<HttpError>([&] { runTask(reach.fetch()); })
                                    : errorOf<FormatError>([&] { runTask(reach.fetch()); });
        EXPECT_EQ(message, c.message) << c.name;
        // The same failure reaches the update check.
        const QString viaAvailable = std::string(c.kind) == "http" ? failureOf<HttpError>(reach)
                                                                   : failureOf<FormatError>(reach);
        EXPECT_EQ(viaAvailable, c.message) << c.name;
    }
    // Redirects were never followed.
    EXPECT_TRUE(fake.requestsTo("GET", "/elsewhere.json").empty());
}

TEST_F(ReleaseClientTest, StalledFeedEndsAtTheWholeCallLimit) {
    // The first round stalls before the response head arrives, the second after it, so a limit
    // that only covers the wait for the head would be caught.
    for (bool afterHead : {false, true}) {
        FakeResponse stalled =
            FakeResponse::json(200, Json{{"schema", 1}, {"platforms", Json::object()}});
        stalled.stall = !afterHead;
        stalled.stallAfterHead = afterHead;
        fake.on("GET", kFeedPath, stalled);
        QElapsedTimer clock;
        clock.start();
        // The 60 seconds given to runTask leave the call ample time to reach its own limit. The
        // text "<not raised>" is what errorOf gives when no such error came, so any other message
        // passes.
        EXPECT_NE(
            errorOf<TimeoutError>([&] { runTask(client().fetch(), std::chrono::seconds(60)); }),
            QStringLiteral("<not raised>"))
            << afterHead;
        // Not the connect limit of 8 seconds: the call ran on towards its whole limit.
        EXPECT_GE(clock.elapsed(), 9000) << afterHead;
    }
}

TEST_F(ReleaseClientTest, FeedWithoutWindowsEntryOffersNothing) {
    // The other platforms' entries are incomplete or of the wrong type on purpose. They must not
    // disturb a Windows client, for which a missing entry means no update and not an error.
    serveFeed(
        Json{{"schema", 1}, {"platforms", {{"android", {{"build", 99}}}, {"ios", "anything"}}}});
    EXPECT_FALSE(runTask(client().available()));
    serveFeed(Json{{"schema", 1}, {"platforms", Json::object()}});
    EXPECT_FALSE(runTask(client().available()));
}

// Walks one signed entry through every check, from the outer shape to the record inside. Entries
// that break a rule share one message, while an entry that is merely not newer gives no release
// and no error.
TEST_F(ReleaseClientTest, SignedWindowsEntries) {
    ReleaseSigner otherKey;
    const QString refused = QStringLiteral("Invalid platform release");
    // Takes the entry by value, so the signed original stays intact while its payload is swapped
    // under the old signature.
    const auto withPayload = [](Json entry, Json payload) {
        entry["payload"] = payload;
        return entry;
    };
    const QByteArray valid = payloadOf(windowsRecord());
    QByteArray changed = valid;
    // Overwriting one digit keeps the JSON readable and the length equal, so only the signature
    // can give the change away.
    changed[changed.indexOf("1000")] = '2'; // size 2000, after signing
    Json changedEntry = signer.entry(valid);
    // The new payload is put beside the signature made for the old bytes.
    changedEntry["payload"] = codecs::encodeBase64(changed).toStdString();
    const auto withSignatureBytes = [&](qsizetype bytes) {
        Json entry = signer.entry(valid);
        QByteArray signature = signer.sign(valid);
        // A size of 63 drops the last byte and 65 appends a zero byte, one to either side of the
        // 64 bytes of a real signature.
        signature.resize(bytes, '\0');
        entry["signature"] = codecs::encodeBase64(signature).toStdString();
        return entry;
    };
    // The version differs from the installed 1.1.0, but the build equals the installed 47. The
    // build number alone decides whether a release is offered.
    Json windows47 = windowsRecord("1.2.3", 47);
    Json otherPackage = windowsRecord();
    otherPackage["package"] = "kavelora-beta";
    // These bytes are signed as they are, so the signature holds and the refusal has to come from
    // decoding the payload.
    Json notUtf8Entry = signer.entry(QByteArray("{\"package\":\"\xff\"}"));

    // A row with a build expects an offer and one with a failure expects an error. With both left
    // empty, the check ends quietly with nothing to offer.
    const struct {
        const char* name;
        Json entry;
        std::optional<qint64> build; // the release's build when one is offered
        QString failure;             // empty: no failure
    } cases[] = {
        {"valid", signer.entry(valid), 48, {}},
        {"payload of 8192 bytes", signer.entry(payloadOfSize(8192)), 48, {}},
        {"payload of 8193 bytes", signer.entry(payloadOfSize(8193)), {}, refused},
        {"another package", signer.entry(payloadOf(otherPackage)), {}, refused},
        {"payload changed after signing", changedEntry, {}, refused},
        {"signature of 63 bytes", withSignatureBytes(63), {}, refused},
        {"signature of 65 bytes", withSignatureBytes(65), {}, refused},
        {"payload not Base64", withPayload(signer.entry(valid), "not base64!"), {}, refused},
        {"signature not Base64",
         [&] {
             // The lambda is called on the spot; it changes its own copy and leaves the other
             // rows' entries alone.
             Json e = signer.entry(valid);
             e["signature"] = "####";
             return e;
         }(),
         {},
         refused},
        {"signed by another key", otherKey.entry(valid), {}, refused},
        {"windows null", nullptr, {}, refused},
        {"windows as a list", Json::array({"a"}), {}, refused},
        {"payload as a number", withPayload(signer.entry(valid), 5), {}, refused},
        {"signature missing",
         [&] {
             Json e = signer.entry(valid);
             e.erase("signature");
             return e;
         }(),
         {},
         refused},
        {"signed payload not UTF-8", notUtf8Entry, {}, refused},
        {"signed payload not JSON", signer.entry("{\"package\":"), {}, refused},
        {"signed payload a list", signer.entry("[1]"), {}, refused},
        {"signed record invalid", signer.entry(payloadOf(windowsRecord("1.2.3\n"))), {}, refused},
        {"feed build equals installed", signer.entry(payloadOf(windows47)), {}, {}},
    };
    for (const auto& c : cases) {
        serveWindows(c.entry);
        // Refused rows end here, because available() throws for them and there is no release to
        // inspect.
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failureOf<FormatError>(client()), c.failure) << c.name;
            continue;
        }
        const auto release = runTask(client().available());
        // Fatal, so a missing offer stops the test before the expected and actual builds are read
        // from empty optionals.
        ASSERT_EQ(release.has_value(), c.build.has_value()) << c.name;
        if (release) {
            EXPECT_EQ(release->build(), *c.build) << c.name;
            EXPECT_EQ(release->version(), QStringLiteral("1.2.3")) << c.name;
            EXPECT_EQ(release->notesFor(QStringLiteral("en")), QStringLiteral("Fixes")) << c.name;
            EXPECT_TRUE(release->installer()) << c.name;
        }
    }
}

TEST_F(ReleaseClientTest, BuildWithoutAKeyTrustsNoRelease) {
    serveWindows(signer.entry(payloadOf(windowsRecord())));
    // Proves first that this entry is accepted with the right key, so the refusals below can only
    // be due to the key.
    ASSERT_TRUE(runTask(client().available()));
    // No key, Base64 that decodes to just three bytes, and text that is not Base64 all lead to the
    // ordinary refusal.
    for (const QString& key : {QString(), QStringLiteral("AAAA"), QStringLiteral("not base64")}) {
        ReleaseClient keyless = client();
        keyless.publicKey = key;
        EXPECT_EQ(failureOf<FormatError>(keyless), QStringLiteral("Invalid platform release"))
            << key.toStdString();
    }
    // This build is configured without a key, so the default client refuses it as well.
    if (builtInReleaseKey().isEmpty()) {
        ReleaseClient builtIn = client();
        // An unset key differs from an empty one: it makes the client fall back to the key it was
        // built with. The branch is skipped when a built-in key exists.
        builtIn.publicKey.reset();
        EXPECT_EQ(failureOf<FormatError>(builtIn), QStringLiteral("Invalid platform release"));
    }
}

TEST_F(ReleaseClientTest, TrustRulesApplyToTheSignedAddressNotTheMappedOne) {
    // The installer address on the mapped loopback port is not the release host's.
    Json record = windowsRecord();
    // The record is signed after this change, so its signature is valid and the address is the
    // only reason to refuse it. That the client reaches its feed through this same origin does not
    // count.
    record["url"] = fake.origin().toString().toStdString() +
                    "/releases/windows/kavelora-1.2.3+48-windows-x64.exe";
    serveWindows(signer.entry(payloadOf(record)));
    EXPECT_EQ(failureOf<FormatError>(client()), QStringLiteral("Invalid platform release"));
}

TEST_F(ReleaseClientTest, InstalledBuildIsCheckedBeforeAnyRequest) {
    // A valid newer release is on offer throughout, so the failures below come from the installed
    // version alone.
    serveWindows(signer.entry(payloadOf(windowsRecord())));
    // The build must be plain digits after the plus and above zero. Blanks, signs and a trailing
    // newline are refused, and the last value is larger than a signed 64-bit integer can hold.
    const std::optional<QString> installed[] = {
        std::nullopt,
        QStringLiteral("1.1.0"),
        QStringLiteral("1.1.0+x"),
        QStringLiteral("1.1.0+0"),
        QStringLiteral("1.1.0+"),
        QStringLiteral("1.1.0+-5"),
        QStringLiteral("1.1.0+ 47"),
        QStringLiteral("1.1.0+47\n"),
        QStringLiteral("1.1.0+99999999999999999999"),
    };
    for (const auto& version : installed)
        EXPECT_EQ(failureOf<FormatError>(client(version)),
                  QStringLiteral("Invalid installed build"))
            << (version ? version->toStdString() : "none");
    // Has to stand before the two calls below, which do send requests.
    EXPECT_TRUE(fake.requests().empty());
    // A newer installed build: nothing to offer.
    EXPECT_FALSE(runTask(client(QStringLiteral("1.1.0+48")).available()));
    // The offered build is 48. Installed 48 gets nothing, while installed 1 gets the offer.
    EXPECT_TRUE(runTask(client(QStringLiteral("0.9.0+1")).available()));
}

// Calls the verifier directly: a bad key or entry gives an empty result here, which available()
// turns into the error seen in the tests above.
TEST(VerifyWindowsRelease, ReturnsTheRecordOfAValidEntryAndNoneOtherwise) {
    ReleaseSigner signer;
    const QByteArray payload = json::dumpUtf8(windowsRecord());
    const auto release =
        runTask(verifyWindowsRelease(signer.entry(payload), signer.publicKeyBase64()));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->build(), 48);
    // A key of the wrong size is refused before any signature arithmetic, not raised.
    EXPECT_FALSE(runTask(verifyWindowsRelease(signer.entry(payload), QStringLiteral("AAAA"))));
    // An entry that is not even an object also gives an empty result and does not throw.
    EXPECT_FALSE(runTask(verifyWindowsRelease(Json("text"), signer.publicKeyBase64())));
}
