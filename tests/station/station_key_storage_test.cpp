// Station key storage over in-memory secure storage and preferences: key names per origin,
// the credential checks, the fallbacks and the move of plain copies into secure storage.
#include "platform/crypto.h"
#include "shared/errors.h"
#include "station/station_key_storage.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The tests write records through StationKeyStorage, or put them straight into the secure or plain
// store, and then check what loading returns and where the record lies afterwards. Loading tries
// secure storage first and then the preferences, and a plain copy is removed once it has been
// written securely. The active station id is stored apart from the records, under its own key for
// the origin. The secret has 64 lower-case hex digits, the form that the credential check accepts.
const QString kSecret =
    QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Storages built from one result share its records, which the origin tests rely on. A new call
// gives a test or table case its own pair.
StorageOptions memoryStores() {
    return {std::make_shared<MemorySecureStorage>(), Preferences::open(QString())};
}

// The ids are Json values, so that a test can pass a real number, text or null where an integer
// belongs. The branch is 3 in each record.
Json credentials(Json stationId, Json keyId = 1, QString secret = kSecret) {
    Json value = Json::object();
    value["station_id"] = stationId;
    value["branch_id"] = 3;
    value["key_id"] = keyId;
    value["secret"] = secret.toStdString();
    return value;
}

// Lower-case hex of the hash, worked out apart from the storage class so that the expected key
// names do not come from the code under test.
QString sha(const char* text) {
    return QString::fromLatin1(crypto::sha256(QByteArray(text)).toHex());
}

// Fails writes of one key only, so a record's secure write can fail while the rest works.
class OneKeyFailingStorage : public MemorySecureStorage {
public:
    QString failingKey;
    bool failReads = false;
    std::optional<QString> read(const QString& key) override {
        // Thrown before the lookup, so even a record that exists cannot be read while the flag is
        // set.
        if (failReads) {
            throw StorageError(QStringLiteral("locked"));
        }
        return MemorySecureStorage::read(key);
    }
    void write(const QString& key, const QString& value) override {
        // Nothing is stored for this key, while other keys, such as the active id's, are written
        // as usual.
        if (key == failingKey) {
            throw StorageError(QStringLiteral("disk full"));
        }
        MemorySecureStorage::write(key, value);
    }
};

TEST(StationKeyStorage, OneOriginGivesOneSetOfKeys) {
    const auto stores = memoryStores();
    const StationKeyStorage plain(QUrl(QStringLiteral("https://shop.example")), stores);
    for (const char* spelling :
         {"https://shop.example/", "https://shop.example:443", "https://shop.example:443/"}) {
        SCOPED_TRACE(spelling);
        const StationKeyStorage other(QUrl(QString::fromLatin1(spelling)), stores);
        // A closing slash and the default port 443 do not belong to the origin. If they changed
        // the hash, another spelling of the address would lose the stored station.
        EXPECT_EQ(other.originHash(), plain.originHash());
        EXPECT_EQ(other.key(5), plain.key(5));
    }
    EXPECT_EQ(plain.originHash(), sha("https://shop.example"));
    EXPECT_EQ(plain.key(5), QStringLiteral("kavlora.station.") + sha("https://shop.example") +
                                QStringLiteral(".5"));
    EXPECT_TRUE(plain.activeKey().endsWith(QStringLiteral(".active_id")));
    EXPECT_TRUE(plain.cachedStationsKey().endsWith(QStringLiteral(".cached_stations")));

    const StationKeyStorage lan(QUrl(QStringLiteral("http://192.168.1.20:8080/")), stores);
    // A port other than the default stays in the hashed origin. Plain http is accepted for this
    // private address, but the next check shows it refused for a host name.
    EXPECT_EQ(lan.originHash(), sha("http://192.168.1.20:8080"));
    EXPECT_EQ(errorOf<ArgumentError>(
                  [&] { StationKeyStorage(QUrl(QStringLiteral("http://shop.example")), stores); }),
              QStringLiteral("A secure store origin is required."));
}

TEST(StationKeyStorage, InvalidCredentialsWriteNothing) {
    // Far above the signed 64-bit limit of about 9.2e18. Converting such a real number to an
    // integer is undefined in C++, so the range must be checked first.
    const double huge = 1e30;
    const struct {
        const char* name;
        Json value;
    } cases[] = {
        {"upper-case secret", credentials(7, 1, kSecret.toUpper())},
        {"62 digits", credentials(7, 1, kSecret.left(62))},
        {"key id 0", credentials(7, 0)},
        {"key id 65536", credentials(7, 65536)},
        {"station id beyond 64 bits", credentials(huge)},
        {"station id minus huge", credentials(-huge)},
        {"station id infinite", credentials(std::numeric_limits<double>::infinity())},
        {"station id 2^64 integer", credentials(std::uint64_t(18446744073709551615ULL))},
        {"not a map", Json::array({7, 3, 1})},
        {"missing secret",
         [] {
             // Removes the member altogether, which is a different input from the null value in
             // the next case.
             Json v = credentials(7);
             v.erase("secret");
             return v;
         }()},
        {"null key id", credentials(7, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stores = memoryStores();
        StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
        EXPECT_EQ(errorOf<FormatError>([&] { storage.save(c.value); }),
                  QStringLiteral("Invalid station credentials."));
        // The check comes before any write: neither the record nor an active id may remain. The
        // accepted key ids lie between the refused 0 and 65536.
        EXPECT_TRUE(stores.secure->keys().isEmpty());
        EXPECT_TRUE(stores.preferences->keys().isEmpty());
    }
    // Another JSON type is a type error, not the format error.
    const auto stores = memoryStores();
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    // A station id given as text is not converted to a number, even when it holds digits.
    EXPECT_THROW(storage.save(credentials("5")), TypeError);
}

TEST(StationKeyStorage, RealIdIsTruncatedAndBecomesActive) {
    const auto stores = memoryStores();
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    storage.save(credentials(7.9));
    // 7.9 becomes 7 both in the key name and inside the record. The comparison is with the exact
    // text, so the order of the members and the lack of spaces matter too.
    EXPECT_EQ(stores.secure->read(storage.key(7)),
              QStringLiteral("{\"station_id\":7,\"branch_id\":3,\"key_id\":1,\"secret\":\"") +
                  kSecret + QStringLiteral("\"}"));
    EXPECT_EQ(storage.loadActiveId(), 7);
    // The active id is written to both stores, so it can still be found when the secure copy is
    // unusable.
    EXPECT_EQ(stores.preferences->getInt(storage.activeKey()), 7);
    const auto signer = storage.loadActive();
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->stationId(), 7);
    EXPECT_EQ(signer->branchId(), 3);
}

TEST(StationKeyStorage, LoadChecksTheRecord) {
    const auto stores = memoryStores();
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    // A missing record gives an empty result; the damaged ones below raise errors.
    EXPECT_FALSE(storage.load(7));
    // The record is valid in itself but names station 8 under the key of station 7, so the id
    // inside must be compared with the one asked for.
    stores.secure->write(storage.key(7), json::dump(credentials(8)));
    EXPECT_EQ(errorOf<FormatError>([&] { storage.load(7); }),
              QStringLiteral("Station identity mismatch."));
    // Stored records go through the same credential check as new ones.
    stores.secure->write(storage.key(7), json::dump(credentials(7, 0)));
    EXPECT_EQ(errorOf<FormatError>([&] { storage.load(7); }),
              QStringLiteral("Invalid station credentials."));
    stores.secure->write(storage.key(7), QStringLiteral("{not json"));
    EXPECT_THROW(storage.load(7), FormatError);
}

TEST(StationKeyStorage, SecureReadFailureFallsBackToPreferencesAndKeepsThePlainCopy) {
    auto secure = std::make_shared<OneKeyFailingStorage>();
    const StorageOptions stores{secure, Preferences::open(QString())};
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    stores.preferences->setString(storage.key(7), json::dump(credentials(7)));
    secure->failReads = true;
    const auto signer = storage.load(7);
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->stationId(), 7);
    // The plain record is used but not moved. While secure storage cannot be read, removing it
    // could lose the one copy left.
    EXPECT_TRUE(stores.preferences->contains(storage.key(7)));
    // The flag has to be cleared first, or the read below would throw instead of showing that
    // nothing was written.
    secure->failReads = false;
    EXPECT_FALSE(secure->read(storage.key(7)));
}

TEST(StationKeyStorage, PlainRecordMovesIntoSecureStorage) {
    const auto stores = memoryStores();
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    const QString record = json::dump(credentials(7));
    stores.preferences->setString(storage.key(7), record);
    stores.secure->write(storage.key(7), QString()); // an empty value counts as none
    ASSERT_TRUE(storage.load(7));
    EXPECT_EQ(stores.secure->read(storage.key(7)), record);
    // The plain copy goes away after the move, so the secret no longer lies in the preferences.
    // The second load then has secure storage as its one source.
    EXPECT_FALSE(stores.preferences->contains(storage.key(7)));
    ASSERT_TRUE(storage.load(7));
}

TEST(StationKeyStorage, PlainRecordStaysWhenTheSecureWriteFails) {
    auto secure = std::make_shared<OneKeyFailingStorage>();
    const StorageOptions stores{secure, Preferences::open(QString())};
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    secure->failingKey = storage.key(7);
    stores.preferences->setString(storage.key(7), json::dump(credentials(7)));
    // The record found is returned although moving it failed, and the plain copy stays for a later
    // attempt.
    ASSERT_TRUE(storage.load(7));
    EXPECT_TRUE(stores.preferences->contains(storage.key(7)));
}

TEST(StationKeyStorage, FailedRecordWriteLeavesNothingToLoad) {
    auto secure = std::make_shared<OneKeyFailingStorage>();
    const StorageOptions stores{secure, Preferences::open(QString())};
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    secure->failingKey = storage.key(7);
    storage.save(credentials(7)); // not raised
    // The active id has its own key, so it is stored although the record's write failed.
    EXPECT_EQ(storage.loadActiveId(), 7);
    // Loading also looks in the preferences, so an empty result shows that save did not put the
    // secret there as a substitute.
    EXPECT_FALSE(storage.load(7));
}

TEST(StationKeyStorage, LoadActiveSearchesOnlyItsOwnOrigin) {
    const auto stores = memoryStores();
    StationKeyStorage mine(QUrl(QStringLiteral("https://shop.example")), stores);
    StationKeyStorage other(QUrl(QStringLiteral("https://other.example")), stores);
    other.save(credentials(4));
    // Both storages share the same stores, so station 4 can be told apart only by the origin hash
    // in its key.
    EXPECT_FALSE(mine.loadActive());

    // Written straight into the store, so that station 9 has a record without being the active
    // one.
    stores.secure->write(mine.key(9), json::dump(credentials(9)));
    mine.saveActiveId(5); // its record is missing
    const auto found = mine.loadActive();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->stationId(), 9);
    // The search also repairs the active id: it was 5, has no record, and becomes the 9 that was
    // found.
    EXPECT_EQ(mine.loadActiveId(), 9);
    EXPECT_EQ(other.loadActive()->stationId(), 4);
}

TEST(StationKeyStorage, ActiveIdFallsBackToThePreferences) {
    const struct {
        const char* secure;
        qint64 plain;
        std::optional<qint64> expected;
    } cases[] = {
        {"12", 3, 12}, {"0", 3, 3}, {"abc", 3, 3}, {"-4", 3, 3}, {"", 3, 3}, {"0", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secure);
        const auto stores = memoryStores();
        StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
        stores.secure->write(storage.activeKey(), QString::fromLatin1(c.secure));
        stores.preferences->setInt(storage.activeKey(), c.plain);
        EXPECT_EQ(storage.loadActiveId(), c.expected);
    }
}

TEST(StationKeyStorage, CachedStationsKeepOnlyObjects) {
    const struct {
        const char* stored;
        int count;
    } cases[] = {
        {R"([1, {"id": 12, "name": "Front", "extra": true}, "x"])", 1},
        {R"({"id": 12})", 0},
        {"not json", 0},
        {"[]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto stores = memoryStores();
        StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
        stores.preferences->setString(storage.cachedStationsKey(), QString::fromUtf8(c.stored));
        EXPECT_EQ(int(storage.loadCachedStations().size()), c.count);
    }
    const auto stores = memoryStores();
    StationKeyStorage storage(QUrl(QStringLiteral("https://shop.example")), stores);
    storage.saveCachedStations({Json{{"id", 12}, {"name", "Front"}, {"extra", true}}});
    const auto back = storage.loadCachedStations();
    ASSERT_EQ(back.size(), 1u);
    // Members that the storage does not know survive saving and loading.
    EXPECT_EQ(back[0]["extra"], true);
}

TEST(KioskSecret, SecureFirstThenPlainCopyMoved) {
    const auto stores = memoryStores();
    // A missing id still gets a key of its own, ending in the word null.
    EXPECT_EQ(kioskSecretKey(std::nullopt), QStringLiteral("kavlora.kiosk_secret.null"));
    EXPECT_EQ(kioskSecretKey(42), QStringLiteral("kavlora.kiosk_secret.42"));
    EXPECT_FALSE(loadKioskSecret(stores, 42));

    stores.preferences->setString(kioskSecretKey(42), QStringLiteral("old"));
    // Loading has a side effect: it returns the plain secret and moves it in the same call, as the
    // next two checks show.
    EXPECT_EQ(loadKioskSecret(stores, 42), QStringLiteral("old"));
    EXPECT_EQ(stores.secure->read(kioskSecretKey(42)), QStringLiteral("old"));
    EXPECT_FALSE(stores.preferences->contains(kioskSecretKey(42)));

    saveKioskSecret(stores, 42, QString());
    // Saving an empty secret is ignored, so it cannot be used to clear the stored one.
    EXPECT_EQ(loadKioskSecret(stores, 42), QStringLiteral("old"));
    saveKioskSecret(stores, 42, QStringLiteral("new"));
    EXPECT_EQ(loadKioskSecret(stores, 42), QStringLiteral("new"));
    EXPECT_FALSE(stores.preferences->contains(kioskSecretKey(42)));
}

} // namespace
