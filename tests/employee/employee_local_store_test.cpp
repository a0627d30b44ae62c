// The encrypted overview cache over in-memory stores: what is sealed, where it goes, and what
// a load or save does when a store fails.
#include "employee/employee_local_store.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/task_runner.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <openssl/evp.h>

namespace {

// Secure storage with faults at its boundary: reads or writes that raise, writes that are
// lost without a word. Counts every call.
class FaultySecureStorage : public SecureStorage {
public:
    std::optional<QString> read(const QString& key) override {
        // Counted before the fault check, so an attempt that throws still shows in calls.
        ++calls;
        if (failReads)
            throw StorageError("read failed");
        return inner.read(key);
    }
    void write(const QString& key, const QString& value) override {
        ++calls;
        if (failWrites)
            throw StorageError("write failed");
        // A dropped write returns normally, so the caller can notice the loss only by reading the
        // value back. With failWrites also set, the throw above comes first.
        if (!dropWrites)
            inner.write(key, value);
    }
    // Shares failWrites with write() but ignores dropWrites: while writes are being lost, a
    // removal still takes effect.
    void remove(const QString& key) override {
        ++calls;
        if (failWrites)
            throw StorageError("remove failed");
        inner.remove(key);
    }
    // Stands outside both the counter and the fault flags.
    QStringList keys() override { return inner.keys(); }

    // Copies the contents straight from inner, so taking a snapshot neither throws under failReads
    // nor changes calls. The result is a separate map: later saves leave it as it was, which the
    // before-and-after comparisons rely on.
    std::map<QString, QString> values() {
        std::map<QString, QString> out;
        for (const QString& key : inner.keys())
            out[key] = *inner.read(key);
        return out;
    }

    // Public so that tests can plant, remove or inspect values without passing through the faults
    // above.
    MemorySecureStorage inner;
    bool failReads = false;
    bool failWrites = false;
    bool dropWrites = false;
    int calls = 0;
};

std::map<QString, QString> valuesOf(const Preferences& preferences) {
    std::map<QString, QString> out;
    // A value that is not text gets a marker instead of being skipped, so comparing two snapshots
    // still notices its key.
    for (const QString& key : preferences.keys())
        out[key] = preferences.getString(key).value_or(QStringLiteral("<not text>"));
    return out;
}

// Works out the scope without calling the store's own scopeKey(), so the two can be checked
// against each other. For "12.34" it hashes "scope.12.34" and gives 64 lower-case hex digits.
QString scopeOf(const char* pair) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("scope.") + pair, QCryptographicHash::Sha256).toHex());
}
// Must stay above the two constants built from it: namespace-scope objects in one source file are
// initialised in the order they are defined.
const QString kScope1234 = scopeOf("12.34");
const QString kKey1234 = QStringLiteral("kavlora.employee_key.v1.") + kScope1234;
const QString kEntry1234 = QStringLiteral("kavlora.employee_overview.v1.") + kScope1234;
const QString kLast = QStringLiteral("kavlora.last_prepared_account.v1");

EmployeeOverview overview(const char* name) {
    Json value =
        Json::parse(R"({"store":{"id":12,"name":"Mansour"},"user":{"id":34,"role":"cashier"},
        "stores":[{"id":12,"is_current":true},{"id":7}],"pending_attendance_reviews":0,
        "can_view_menu_admin":true,"can_view_team_attendance":true})");
    // Only the user name differs between two overviews made here, so an equality check tells which
    // save a load has read.
    value["user"]["name"] = name;
    return EmployeeOverview::fromJson(value);
}

// What a cached overview reads back as.
EmployeeOverview cached(EmployeeOverview overview) {
    // The parameter is a copy, so the caller's overview keeps its flag. overview() sets this flag
    // to true, which makes its loss in the cache visible in each comparison.
    overview.can_view_menu_admin = false;
    return overview;
}

// The stores of the machine, and one run of the application over them (its own memory copy).
class EmployeeCacheTest : public ::testing::Test {
protected:
    // Shared by the runs of one test. GoogleTest builds a new fixture for each test, so nothing
    // carries over to the next.
    std::shared_ptr<FaultySecureStorage> secure = std::make_shared<FaultySecureStorage>();
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    // Copied into the environment by newRun(), so a test that wants fixed bytes has to set it
    // before it calls newRun().
    std::function<QByteArray(int)> random;

    SecureEmployeeLocalStore newRun() {
        EmployeeCacheEnvironment environment;
        environment.randomBytes = random;
        // Each run gets an empty map, while the secure storage and preferences stay the same. A
        // value kept only in memory is therefore gone for the next newRun(), and one that reached
        // a store can still be found.
        environment.memory = std::make_shared<QHash<QString, QString>>();
        return SecureEmployeeLocalStore(StorageOptions{secure, preferences}, environment);
    }
    static std::optional<EmployeeOverview> load(const SecureEmployeeLocalStore& store,
                                                qint64 cafeId = 12, qint64 userId = 34) {
        return runTask(store.loadOverview(cafeId, userId));
    }
    static void save(const SecureEmployeeLocalStore& store, const EmployeeOverview& value,
                     qint64 cafeId = 12, qint64 userId = 34) {
        // The overview sits between the two ids here, unlike in loadOverview(cafeId, userId). Both
        // ids are qint64, so the compiler would not catch a swap.
        runTask(store.saveOverview(cafeId, value, userId));
    }
};

TEST_F(EmployeeCacheTest, SaveThenLoadAndWhereEachValueGoes) {
    const SecureEmployeeLocalStore store = newRun();
    save(store, overview("Sara"));
    EXPECT_EQ(load(store), cached(overview("Sara")));
    // The new run starts with an empty memory map, so this result has to come from the stores,
    // which the load before it does not prove.
    EXPECT_EQ(load(newRun()), cached(overview("Sara"))) << "a later run reads it too";

    const auto stored = secure->values();
    // An assertion, because at() below would throw on a missing key.
    ASSERT_TRUE(stored.count(kKey1234));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(stored.at(kKey1234)).hasMatch());
    EXPECT_FALSE(preferences->contains(kKey1234)) << "the key never goes to the plain preferences";
    // The sealed overview is written to both stores as the same text; only its key is limited to
    // secure storage.
    EXPECT_EQ(preferences->getString(kEntry1234), stored.at(kEntry1234));
    EXPECT_EQ(stored.at(kLast), R"({"cafe_id":12,"user_id":34})");
    EXPECT_EQ(preferences->getString(kLast), R"({"cafe_id":12,"user_id":34})");

    // A later save overwrites the overview and keeps the usable key.
    save(store, overview("Sara B"));
    // stored was taken before the second save, so this compares the key before and after it.
    EXPECT_EQ(secure->values().at(kKey1234), stored.at(kKey1234));
    EXPECT_EQ(load(newRun()), cached(overview("Sara B")));
}

TEST_F(EmployeeCacheTest, PairsAreApartAndBoundByTheAssociatedData) {
    EXPECT_EQ(SecureEmployeeLocalStore::scopeKey(12, 34), kScope1234);
    EXPECT_EQ(SecureEmployeeLocalStore::scopeKey(34, 12), scopeOf("34.12"));
    // The order of the ids matters: cafe 12 with user 34 must not share a scope with cafe 34 and
    // user 12.
    EXPECT_NE(kScope1234, scopeOf("34.12"));

    const SecureEmployeeLocalStore store = newRun();
    save(store, overview("Sara"), 12, 34);
    save(store, overview("Omar"), 34, 12);
    EXPECT_EQ(load(store, 12, 34)->user.name, "Sara");
    EXPECT_EQ(load(store, 34, 12)->user.name, "Omar");
    const auto stored = secure->values();
    const QString key3412 = QStringLiteral("kavlora.employee_key.v1.") + scopeOf("34.12");
    const QString entry3412 = QStringLiteral("kavlora.employee_overview.v1.") + scopeOf("34.12");
    EXPECT_NE(stored.at(kKey1234), stored.at(key3412));

    // Key and entry of (12, 34) copied under (34, 12): the associated data still tells them
    // apart.
    secure->inner.write(key3412, stored.at(kKey1234));
    // The preferences still hold the entry that belongs to (34, 12), but its key has just been
    // overwritten in secure storage, so that copy cannot be opened either.
    secure->inner.write(entry3412, stored.at(kEntry1234));
    EXPECT_FALSE(load(newRun(), 34, 12));
    EXPECT_EQ(load(newRun(), 12, 34)->user.name, "Sara");
}

TEST_F(EmployeeCacheTest, IdsBelowOne) {
    const SecureEmployeeLocalStore store = newRun();
    // Zero and negative ids are tried on either side. A load answers such a pair with no overview,
    // while a save raises an error.
    for (const auto& [cafeId, userId] :
         {std::pair<qint64, qint64>{0, 34}, {12, 0}, {0, 0}, {-1, 34}, {12, -5}}) {
        SCOPED_TRACE(std::to_string(cafeId) + "/" + std::to_string(userId));
        EXPECT_FALSE(load(store, cafeId, userId));
        EXPECT_EQ(errorOf<ArgumentError>([&] { save(store, overview("Sara"), cafeId, userId); }),
                  "Invalid cafe or user ID.");
    }
    EXPECT_EQ(secure->calls, 0) << "nothing touched the secure storage";
    EXPECT_TRUE(preferences->keys().isEmpty());
}

TEST_F(EmployeeCacheTest, DamagedEntriesReadNone) {
    save(newRun(), overview("Sara"));
    const QString good = secure->values().at(kEntry1234);
    QString flipped = good;
    // Digit 40 belongs to byte 20, past the 12 nonce bytes (digits 0 to 23) and so inside the
    // ciphertext. The new digit differs from the old one and is still hex, so the entry decodes at
    // its full length and fails only when it is authenticated.
    flipped[40] = flipped[40] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    struct Case {
        const char* name;
        QString entry;
    };
    // The two short rows fail for different reasons: 55 digits do not make whole bytes, while 54
    // make 27 bytes, one fewer than a 12-byte nonce and a 16-byte tag need.
    const Case cases[] = {
        {"55 hex digits", good.left(55)},
        {"54 hex digits (27 bytes)", QString(54, QLatin1Char('a'))},
        {"non-hex text", QStringLiteral("zz") + good.mid(2)},
        {"empty", QString()},
        {"a changed byte", flipped},
        {"another pair's sealing",
         [&] {
             // Runs once, while the table is being built. It saves under the scope of (12, 35), so
             // the key and entry of (12, 34) stay untouched for the loop.
             const SecureEmployeeLocalStore other = newRun();
             save(other, overview("Omar"), 12, 35);
             return secure->values().at(QStringLiteral("kavlora.employee_overview.v1.") +
                                        scopeOf("12.35"));
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the secure copy is replaced. The preferences still hold the good entry, so each
        // miss also shows that a damaged secure entry is not made up for from there.
        secure->inner.write(kEntry1234, c.entry);
        EXPECT_FALSE(load(newRun()));
    }
    secure->inner.write(kEntry1234, good.toUpper());
    EXPECT_EQ(load(newRun()), cached(overview("Sara"))) << "hex digits of either case";
}

TEST_F(EmployeeCacheTest, UpperCaseKeyIsReplacedByTheNextSave) {
    save(newRun(), overview("Sara"));
    const QString lower = secure->values().at(kKey1234);
    const QString oldEntry = secure->values().at(kEntry1234);
    secure->inner.write(kKey1234, lower.toUpper());

    const SecureEmployeeLocalStore store = newRun();
    EXPECT_FALSE(load(store)) << "only lower-case hex makes a key";
    EXPECT_EQ(secure->values().at(kKey1234), lower.toUpper()) << "a load writes no key";

    save(store, overview("Sara B"));
    const QString replaced = secure->values().at(kKey1234);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(replaced).hasMatch());
    // The save makes a new key; it does not turn the stored one back to lower case.
    EXPECT_NE(replaced, lower);
    EXPECT_EQ(load(newRun()), cached(overview("Sara B")));
    // The entry sealed under the old key does not open under the new one.
    secure->inner.write(kEntry1234, oldEntry);
    EXPECT_FALSE(load(newRun()));
}

TEST_F(EmployeeCacheTest, ALoadWithoutAKeyWritesNothing) {
    save(newRun(), overview("Sara"));
    // The sealed overview stays in both stores, so the missing key is the only reason for the load
    // to find nothing.
    secure->inner.remove(kKey1234);
    const auto secureBefore = secure->values();
    const auto plainBefore = valuesOf(*preferences);

    const SecureEmployeeLocalStore store = newRun();
    EXPECT_FALSE(load(store));
    EXPECT_EQ(secure->values(), secureBefore);
    EXPECT_EQ(valuesOf(*preferences), plainBefore);
    // Nothing kept in the memory copy either: the same run still has no key.
    EXPECT_FALSE(load(store));
    EXPECT_EQ(secure->values(), secureBefore);
}

TEST_F(EmployeeCacheTest, APassingReadFaultNeverReplacesTheStoredPair) {
    save(newRun(), overview("Sara"));
    const auto storedPair = secure->values();

    // A later run whose secure reads fail; its writes would work.
    secure->failReads = true;
    const SecureEmployeeLocalStore faulty = newRun();
    EXPECT_FALSE(load(faulty)) << "the plain copy of the overview has no key to open it with";
    // The save raises no error. With the stored key unreadable, it cannot tell whether one exists,
    // so what it seals stays in this run's memory.
    save(faulty, overview("Sara B"));
    EXPECT_EQ(load(faulty), cached(overview("Sara B"))) << "this run keeps what it saved";
    secure->failReads = false;
    EXPECT_EQ(secure->values().at(kKey1234), storedPair.at(kKey1234));
    EXPECT_EQ(secure->values().at(kEntry1234), storedPair.at(kEntry1234));
    // The plain copy is left alone as well: an entry sealed under a key known only to this run
    // could not be opened after it.
    EXPECT_EQ(preferences->getString(kEntry1234), storedPair.at(kEntry1234));

    // Once the fault has passed, the stored pair still opens.
    EXPECT_EQ(load(newRun()), cached(overview("Sara")));
}

TEST_F(EmployeeCacheTest, UnusableSecureStorageKeepsTheRunsOverviewInMemory) {
    secure->failReads = true;
    secure->failWrites = true;
    const SecureEmployeeLocalStore store = newRun();
    save(store, overview("Sara"));
    EXPECT_EQ(load(store), cached(overview("Sara")));
    // The last prepared account still reaches the preferences; it holds only the two ids.
    EXPECT_EQ(preferences->getString(kLast), R"({"cafe_id":12,"user_id":34})");
    EXPECT_FALSE(preferences->contains(kKey1234));
    EXPECT_FALSE(load(newRun())) << "the key lived in that run's memory only";

    // No secure storage at all behaves the same.
    const SecureEmployeeLocalStore bare(
        StorageOptions{nullptr, preferences},
        EmployeeCacheEnvironment{{}, std::make_shared<QHash<QString, QString>>()});
    // This store shares the preferences with the one above but has its own memory map. The
    // different name shows that the load returns this save and not an earlier one.
    runTask(bare.saveOverview(12, overview("Omar"), 34));
    EXPECT_EQ(runTask(bare.loadOverview(12, 34))->user.name, "Omar");
}

TEST_F(EmployeeCacheTest, PlainOnlyValuesOfAnEarlierRun) {
    // What an older run left: key and overview in the plain preferences only.
    save(newRun(), overview("Sara"));
    const QString key = secure->values().at(kKey1234);
    const QString entry = secure->values().at(kEntry1234);
    struct Case {
        const char* name;
        bool failReads, failWrites, dropWrites;
        bool moved; // secure storage holds the key and the plain copy is gone
    };
    const Case cases[] = {
        {"secure storage works", false, false, false, true},
        {"secure write fails", false, true, false, false},
        {"secure write is lost", false, false, true, false},
        {"secure read fails", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same state, since the row that works moves the key to secure
        // storage and removes the plain one. Going through inner keeps the flags out of the setup.
        secure->inner.remove(kKey1234);
        secure->inner.remove(kEntry1234);
        preferences->setString(kKey1234, key);
        preferences->setString(kEntry1234, entry);
        secure->failReads = c.failReads;
        secure->failWrites = c.failWrites;
        secure->dropWrites = c.dropWrites;
        EXPECT_EQ(load(newRun()), cached(overview("Sara")));
        secure->failReads = secure->failWrites = secure->dropWrites = false;
        // When the write is lost no error is raised, so only reading the key back can show that
        // the plain copy must stay.
        EXPECT_EQ(secure->inner.read(kKey1234).has_value(), c.moved);
        if (c.moved)
            EXPECT_EQ(*secure->inner.read(kKey1234), key);
        EXPECT_EQ(preferences->getString(kKey1234),
                  c.moved ? std::nullopt : std::optional<QString>(key))
            << "the plain key goes only once the secure copy reads back the same";
        EXPECT_EQ(preferences->getString(kEntry1234), entry) << "the overview stays where it was";
        EXPECT_FALSE(secure->inner.read(kEntry1234)) << "a load moves no overview";
        preferences->remove(kKey1234);
    }
}

// Opens the stored form with OpenSSL directly: nonce (12) ‖ ciphertext ‖ tag (16).
std::optional<QByteArray> openIndependently(const QByteArray& key, const QByteArray& sealed,
                                            const QByteArray& aad) {
    // 28 is the nonce plus the tag, 12 + 16; a value of just that size has an empty ciphertext.
    if (sealed.size() < 28)
        return std::nullopt;
    const auto u = [](const QByteArray& b) {
        return reinterpret_cast<const unsigned char*>(b.constData());
    };
    const QByteArray nonce = sealed.left(12);
    QByteArray tag = sealed.right(16);
    const QByteArray cipher = sealed.mid(12, sealed.size() - 28);
    // GCM does not pad, so the plaintext is as long as the ciphertext.
    QByteArray out(cipher.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The order matters to OpenSSL: cipher first, then the nonce length, then key and nonce. The
    // associated data goes in with a null output before the ciphertext, and the tag must be set
    // before the final call. The chain stops at the first step that fails.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, u(key), u(nonce)) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, u(aad), int(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, u(cipher),
                                int(cipher.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
    int tail = 0;
    // The tag is checked here. Until this returns 1 the bytes in out are unauthenticated, so they
    // are returned only on success.
    ok = ok &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return out;
}

TEST_F(EmployeeCacheTest, SealedFormOpensWithAnIndependentComputation) {
    // Key bytes run from 0x40 to 0x5f and nonce bytes from 0xa0 to 0xab, so a shifted, reordered
    // or mixed-up byte would show.
    QByteArray keyBytes(32, '\0'), nonceBytes(12, '\0');
    for (int i = 0; i < 32; ++i)
        keyBytes[i] = char(0x40 + i);
    for (int i = 0; i < 12; ++i)
        nonceBytes[i] = char(0xa0 + i);
    // Tells the two requests apart by size, 32 for the key and 12 for the nonce. It refers to the
    // local arrays, so stores made from it must not be used after this test body.
    random = [&](int count) {
        return count == 32 ? keyBytes : count == 12 ? nonceBytes : QByteArray();
    };
    const EmployeeOverview value = overview("Sara Mansour");
    save(newRun(), value);

    EXPECT_EQ(secure->values().at(kKey1234), QString::fromLatin1(keyBytes.toHex()));
    const QString text = secure->values().at(kEntry1234);
    const QByteArray sealed = QByteArray::fromHex(text.toLatin1());
    // toHex() writes lower case only, so matching the re-encoded bytes proves the case and also
    // that the text holds no other characters.
    EXPECT_EQ(text, QString::fromLatin1(sealed.toHex())) << "lowercase hex";
    EXPECT_EQ(sealed.left(12), nonceBytes);
    const QByteArray plain = json::dumpUtf8(value.toJson());
    EXPECT_EQ(sealed.size(), 12 + plain.size() + 16);
    // Looks for each word in three forms: as it stands in the hex text, as raw bytes in the sealed
    // data, and as its own hex digits in the text.
    for (const char* field : {"Sara", "Mansour", "cashier", "user", "stores", "is_current"}) {
        EXPECT_FALSE(text.contains(QLatin1String(field))) << field;
        EXPECT_FALSE(sealed.contains(field)) << field;
        EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray(field).toHex()))) << field;
    }

    // The associated data is a compact JSON array of a version label, the cafe id and the user id.
    // With the ids swapped, the same key and bytes no longer pass the tag check.
    EXPECT_EQ(openIndependently(keyBytes, sealed, R"(["employee-overview-v1",12,34])"), plain);
    EXPECT_FALSE(openIndependently(keyBytes, sealed, R"(["employee-overview-v1",34,12])"));
}

TEST_F(EmployeeCacheTest, AKeyKeptInMemoryReachesSecureStorageOnceItWorks) {
    const SecureEmployeeLocalStore store = newRun();
    secure->failWrites = true;
    save(store, overview("Sara"));
    EXPECT_FALSE(secure->inner.read(kKey1234));
    secure->failWrites = false;
    // The same store object saves again, so the key it kept in memory can now be written. The new
    // run below has no such memory and opens the overview only if key and entry both reached
    // secure storage.
    save(store, overview("Sara B"));
    EXPECT_EQ(load(newRun()), cached(overview("Sara B")));
}

} // namespace
