// The station setup screen against the loopback fake service: the manager's approved
// stations and prepare, and the kiosk's status, key and registration.
#include "app/page_navigator.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_key_storage.h"
#include "station/station_screen.h"
#include "station/station_setup_screen.h"

#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

// 64 hex digits, a form the key storage accepts; the refusal cases use "ABC" as one it does not.
const std::string kSecret = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";
const char* kStations = "/api/v1/attendance/stations";
const char* kStatus = "/api/v1/attendance/station/status";

// Fails every write of the station records, as a broken secure store would.
class RecordWriteFailing : public MemorySecureStorage {
public:
    // Tests flip this while a screen is open. It takes effect at once because the screen's stores
    // share this same object.
    bool failRecords = false;
    void write(const QString& key, const QString& value) override {
        // The active station's id can still be written, so only the record itself fails. The throw
        // comes before the base class is called, which leaves the old contents untouched.
        if (failRecords && !key.endsWith(QStringLiteral(".active_id"))) {
            throw StorageError(QStringLiteral("disk full"));
        }
        MemorySecureStorage::write(key, value);
    }
};

// The server's answer to a key request. Tests change the station id or the secret to make an
// answer the screen must reject.
Json key(qint64 stationId, std::string secret = kSecret) {
    return Json{{"station_id", stationId}, {"branch_id", 3}, {"key_id", 1}, {"secret", secret}};
}

// A plain struct rather than a GoogleTest fixture, so a loop can build a fresh service and store
// for each case. The answer handlers capture this, so the object must stay where it is while the
// service can still call them.
struct Fixture {
    FakeService service;
    std::shared_ptr<RecordWriteFailing> secure = std::make_shared<RecordWriteFailing>();
    // Declared after secure because its initializer reads it; members are initialized in
    // declaration order.
    StorageOptions stores{secure, Preferences::open(QString())};
    int provisionCalls = 0;
    int statusCalls = 0;

    // Most expected texts are compared in English, so the language is set before any screen
    // exists.
    Fixture() { setAppLanguage(QStringLiteral("en")); }

    MobileSession session(bool kiosk = false) const {
        MobileSession s;
        s.token = QStringLiteral("t");
        s.userId = 42;
        s.isKiosk = kiosk;
        return s;
    }
    // A new storage object over the same origin and stores, so a check reads what the screen
    // really stored and not the screen's own copy.
    StationKeyStorage storage() const { return StationKeyStorage(service.origin(), stores); }

    // The pattern takes any station number, and the answer does not depend on the one in the path.
    // That lets a test ask for 12 and get a key for 13.
    void provisionAnswers(FakeResponse response) {
        service.onPattern("POST", "/api/v1/attendance/stations/[0-9]+/offline-key",
                          [this, response](const RecordedRequest&) {
                              ++provisionCalls;
                              return response;
                          });
    }
    void statusAnswers(Json answer) {
        service.on("GET", kStatus, [this, answer](const RecordedRequest&) {
            ++statusCalls;
            return FakeResponse::json(200, answer);
        });
    }

    std::unique_ptr<StationSetupScreen> manager() {
        auto screen = std::make_unique<StationSetupScreen>(MobileAuthApi(service.origin()),
                                                           session(), stores);
        EXPECT_TRUE(waitUntil([&] { return !screen->isInitializing() && !screen->isLoading(); }));
        return screen;
    }
    // The default is a callback that does nothing, while passing {} gives an empty std::function.
    // The screen treats the two differently: without a callback it stays on the setup page.
    std::unique_ptr<StationSetupScreen> kiosk(std::function<void()> signOut = [] {}) {
        auto screen = std::make_unique<StationSetupScreen>(
            MobileAuthApi(service.origin()), session(true), stores, std::move(signOut));
        // An approved status leads straight to a key request, so isBusy() must clear as well
        // before the result can be checked.
        EXPECT_TRUE(waitUntil([&] {
            return !screen->isInitializing() && !screen->isLoading() && !screen->isBusy();
        }));
        return screen;
    }
};

Json stationList(std::initializer_list<qint64> ids) {
    // Starting from an explicit array makes an empty id list come out as [] and not as null.
    Json list = Json::array();
    for (const qint64 id : ids) {
        list.push_back(Json{{"id", id}, {"name", "S"}, {"branch_name", "B"}});
    }
    return Json{{"stations", list}};
}

TEST(StationSetupManager, CachedChipsFirstAFailedFetchKeepsThemAnEmptyAnswerEmpties) {
    Fixture f;
    // Station 5 is in the cache but in none of the server's answers, which shows where the number
    // field got its value.
    f.storage().saveCachedStations({Json{{"id", 5}, {"name", "Old"}}});
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({12, 13})));
    auto fresh = f.manager();
    ASSERT_EQ(fresh->stations().size(), 2);
    EXPECT_EQ(fresh->stations()[0].id, 12);
    EXPECT_EQ(fresh->stationNumber(), QStringLiteral("5")); // filled from the cache first
    EXPECT_EQ(f.storage().loadCachedStations().size(), 2u);

    // The three screens share one store, so this one starts from the 12 and 13 cached by the
    // first. A failed request must not be taken for an empty list.
    f.service.on("GET", kStations, FakeResponse::json(500, Json{{"message", "down"}}));
    auto failed = f.manager();
    ASSERT_EQ(failed->stations().size(), 2);
    EXPECT_EQ(f.storage().loadCachedStations().size(), 2u);

    // A successful answer with no stations is a real result and clears the cache too.
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({})));
    auto empty = f.manager();
    EXPECT_TRUE(empty->stations().isEmpty());
    EXPECT_TRUE(f.storage().loadCachedStations().empty());
}

TEST(StationSetupManager, ChecksTheTypedNumber) {
    Fixture f;
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({})));
    f.provisionAnswers(FakeResponse::json(201, key(12)));
    auto screen = f.manager();
    // Zero is below the accepted range and 4294967296 is 2^32, one more than an unsigned 32-bit
    // number can hold. The other two are not whole numbers.
    for (const char* bad : {"0", "4294967296", "12a", ""}) {
        SCOPED_TRACE(bad);
        screen->setStationNumber(QString::fromLatin1(bad));
        runTask(screen->prepare());
        EXPECT_EQ(screen->error(), QStringLiteral("Invalid station id."));
    }
    // All four were turned down before any request was sent.
    EXPECT_EQ(f.provisionCalls, 0);
    // Spaces around the number are trimmed, so this is accepted as station 12.
    screen->setStationNumber(QStringLiteral(" 12 "));
    runTask(screen->prepare());
    EXPECT_TRUE(screen->isSaved());
    EXPECT_EQ(f.storage().loadActive()->stationId(), 12);
}

TEST(StationSetupManager, RefusalsAndMismatchShowTheirTexts) {
    // Number 12 is typed in each case. The two 201 rows are successful answers that still must not
    // be stored: one is for station 13, the other has a malformed secret.
    const struct {
        int status;
        Json body;
        const char* shown;
    } cases[] = {
        {201, key(13), "Could not save. Please retry."},
        {401, Json::object(), "Sign in again."},
        {403, Json::object(), "Device management required."},
        {404, Json::object(), "Station not found."},
        {409, Json::object(), "Key already issued."},
        {500, Json::object(), "Could not save. Please retry."},
        {201, key(12, "ABC"), "Could not save. Please retry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Fixture f;
        f.service.on("GET", kStations, FakeResponse::json(200, stationList({})));
        f.provisionAnswers(FakeResponse::json(c.status, c.body));
        auto screen = f.manager();
        screen->setStationNumber(QStringLiteral("12"));
        runTask(screen->prepare());
        EXPECT_EQ(screen->error(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(screen->isSaved());
        // Neither the station asked for nor the one in the mismatched answer may leave a record
        // behind.
        EXPECT_FALSE(f.storage().load(12));
        EXPECT_FALSE(f.storage().load(13));
        // Nothing is held, so the page can be left and another number typed.
        EXPECT_TRUE(screen->canGoBack());
        EXPECT_FALSE(screen->hasPendingCredentials());
    }
}

TEST(StationSetupManager, KeyThatDidNotReadBackIsHeldAndStoredWithoutASecondRequest) {
    Fixture f;
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({})));
    f.provisionAnswers(FakeResponse::json(201, key(12)));
    auto screen = f.manager();
    screen->setStationNumber(QStringLiteral("12"));
    // The server issues the key but the record cannot be written. Asking again could be answered
    // with 409, key already issued, so the screen has to keep the key it received.
    f.secure->failRecords = true;
    runTask(screen->prepare());
    EXPECT_EQ(screen->error(), QStringLiteral("Could not save. Please retry."));
    EXPECT_TRUE(screen->hasPendingCredentials());
    // Leaving now would lose the held key, and typing another number would no longer match it, so
    // both are blocked.
    EXPECT_FALSE(screen->canGoBack());
    auto* field = screen->findChild<QWidget*>(QStringLiteral("StationNumberField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isEnabled());

    f.secure->failRecords = false;
    // With writing restored, the second prepare() stores the held key; the call count stays at 1.
    runTask(screen->prepare());
    EXPECT_TRUE(screen->isSaved());
    EXPECT_EQ(f.provisionCalls, 1);
    EXPECT_TRUE(screen->canGoBack());
    EXPECT_EQ(f.storage().load(12)->stationId(), 12);
}

TEST(StationSetupManager, ActiveKeyOpensSaved) {
    Fixture f;
    // save() also makes station 7 the active one, and the screen opens in its saved state from
    // that.
    f.storage().save(key(7));
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({7})));
    auto screen = f.manager();
    EXPECT_TRUE(waitUntil([&] { return screen->stations().size() == 1; }));
    EXPECT_TRUE(screen->isSaved());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("StationSavedNotice")));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("StationPreview")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("StationNumberField"))->isEnabled());
}

// Unlike a pending station, an approved one makes the kiosk request its key without any user
// action.
Json approvedStatus(qint64 id) {
    return Json{{"has_station", true},
                {"station", {{"id", id}, {"name", "Front"}, {"is_approved", true}}},
                {"branches", Json::array()}};
}

TEST(StationSetupKiosk, StoredKeyOpensTheDisplayWithoutAStatusCall) {
    Fixture f;
    f.storage().save(key(7));
    // This answer is registered so that an unwanted status call would be counted.
    f.statusAnswers(approvedStatus(7));
    auto screen = f.kiosk();
    EXPECT_TRUE(screen->stationDisplay());
    EXPECT_EQ(f.statusCalls, 0);
}

TEST(StationSetupKiosk, RefusedKeyShowsTheRegistrationView) {
    for (const bool withMessage : {true, false}) {
        SCOPED_TRACE(withMessage);
        Fixture f;
        f.statusAnswers(approvedStatus(7));
        // The server's own message is shown when there is one, and a fixed text when the body has
        // none.
        f.provisionAnswers(FakeResponse::json(409, withMessage ? Json{{"message", "Already issued"}}
                                                               : Json::object()));
        auto screen = f.kiosk();
        // The status call itself succeeded, but the refused key drops its result, so the page
        // falls back to registration with a retry button.
        EXPECT_FALSE(screen->status());
        EXPECT_EQ(screen->error(),
                  withMessage ? QStringLiteral("Already issued")
                              : QStringLiteral("تعذّر الاتصال بالسيرفر. تأكد من توفر الإنترنت عند "
                                               "التجهيز لأول مرة."));
        EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("StationRetryBranches")));
        EXPECT_FALSE(screen->stationDisplay());
    }
}

TEST(StationSetupKiosk, IssuedKeyThatIsNotStoredIsReported) {
    // An answer for another station, and a key that did not read back.
    for (const bool mismatch : {true, false}) {
        SCOPED_TRACE(mismatch);
        Fixture f;
        f.statusAnswers(approvedStatus(7));
        // With mismatch, station 7 is approved but the key is for 8. Otherwise the key is right
        // and only the write fails.
        f.provisionAnswers(FakeResponse::json(201, key(mismatch ? 8 : 7)));
        f.secure->failRecords = !mismatch;
        auto screen = f.kiosk();
        EXPECT_EQ(screen->error(), QStringLiteral("Could not save. Please retry."));
        EXPECT_FALSE(screen->status());
        EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("StationRetryBranches")));
        EXPECT_FALSE(screen->stationDisplay());
        // A key for another station is discarded; the right key is held for another try.
        EXPECT_EQ(screen->hasPendingCredentials(), !mismatch);
        if (!mismatch) {
            f.secure->failRecords = false;
            // Reloading stores the held key and opens the display, again without a second key
            // request.
            runTask(screen->loadKioskStatus());
            EXPECT_TRUE(screen->stationDisplay());
            EXPECT_EQ(f.provisionCalls, 1);
        }
    }
}

TEST(StationSetupKiosk, PendingStationAndBranches) {
    Fixture f;
    f.statusAnswers(
        Json{{"has_station", true},
             {"station",
              {{"id", 7},
               {"name", "Front"},
               {"is_approved", false},
               {"pair_code", "K7Q2"},
               {"pair_expired", true}}},
             {"branches", {{{"id", 4}, {"name", "Main"}}, {{"id", 5}, {"name", "Mall"}}}}});
    auto screen = f.kiosk();
    // Once the pair code has expired, a notice takes the place of the code.
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("StationPairExpired")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("StationPairCode")));
    // The first branch is preselected and the station name is built from it, giving "كاشير Main".
    EXPECT_EQ(screen->selectedBranch(), 4);
    EXPECT_EQ(screen->stationName(), QStringLiteral("كاشير Main"));
    screen->setStationName(QStringLiteral("typed"));
    // Choosing a branch builds the name again and replaces what was typed.
    screen->chooseBranch(5);
    EXPECT_EQ(screen->stationName(), QStringLiteral("كاشير Mall"));
}

TEST(StationSetupKiosk, WithoutSignOutNeverTurnsIntoTheDisplay) {
    Fixture f;
    f.storage().save(key(7));
    // The stored key is loaded, as signer() shows, but the display does not open without a
    // sign-out callback. With one, the same stored key opens it.
    auto screen = f.kiosk({});
    EXPECT_TRUE(screen->signer());
    EXPECT_FALSE(screen->stationDisplay());
}

} // namespace

namespace {

TEST(StationSetupKiosk, RegistrationSecretIsKeptAndSentButNeverShown) {
    Fixture f;
    Json status{{"has_station", false}, {"branches", {{{"id", 4}, {"name", "Main"}}}}};
    std::vector<std::string> queries;
    // The whole query of each status call is recorded, so the test can see when the secret starts
    // being sent.
    f.service.on("GET", kStatus, [&](const RecordedRequest& request) {
        queries.push_back(request.query);
        return FakeResponse::json(200, status);
    });
    // The first registration returns a secret and the second does not, so the second checks that a
    // missing secret does not erase the stored one.
    f.service.onSequence("POST", "/api/v1/attendance/station/register",
                         {FakeResponse::json(200, Json{{"secret", "s3cret"}}),
                          FakeResponse::json(200, Json::object())});
    auto screen = f.kiosk();
    runTask(screen->registerKioskStation());
    EXPECT_EQ(loadKioskSecret(f.stores, 42), QStringLiteral("s3cret"));
    runTask(screen->registerKioskStation()); // an answer without a secret keeps it
    EXPECT_EQ(loadKioskSecret(f.stores, 42), QStringLiteral("s3cret"));
    // One status call when the screen opens and one after each registration make three. The last
    // must carry the secret kept from the first registration.
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[2].find("s3cret") != std::string::npos, true);
    // The secret belongs in the secure store, not in the plain preferences.
    EXPECT_FALSE(f.stores.preferences->contains(kioskSecretKey(42)));

    // A failing status call: neither the secret nor the query reaches the text shown.
    f.service.on("GET", kStatus, FakeResponse::json(500, Json::object()));
    runTask(screen->loadKioskStatus());
    EXPECT_FALSE(screen->error().isEmpty());
    EXPECT_FALSE(screen->error().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(screen->status()); // the previous status stays
}

TEST(StationSetupManager, PreviewPushesTheDisplay) {
    Fixture f;
    f.storage().save(key(7));
    f.service.on("GET", kStations, FakeResponse::json(200, stationList({7})));
    PageNavigator navigator;
    navigator.setHome(new QWidget);
    // Built by hand rather than with manager(), because the page is pushed on the navigator as a
    // raw pointer. The wait for loading is therefore repeated below.
    auto* screen = new StationSetupScreen(MobileAuthApi(f.service.origin()), f.session(), f.stores);
    navigator.push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isSaved() && !screen->isLoading(); }));
    auto* preview = screen->findChild<QAbstractButton*>(QStringLiteral("StationPreview"));
    ASSERT_TRUE(preview);
    // click() runs the connected handlers before it returns, so the new top page can be checked
    // right away.
    preview->click();
    EXPECT_NE(qobject_cast<StationScreen*>(navigator.top()), nullptr);
}

} // namespace
