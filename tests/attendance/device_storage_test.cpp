/*
 * Checks how one device's secret and id are stored for a cafe user, and how the service's answer
 * about that device is parsed. The storage tests write record text straight into a scripted secure
 * store or the plain preferences, run prepare, bind, load or clear, then compare the raw text left
 * behind. A new storage object is built for each call, so state passes between calls through those
 * two stores. The usual order is prepare, which makes the secret, then bind, which adds the id.
 * The status tests start from one good answer and spoil a single field at a time.
 */
#include "attendance/device/device_status.h"
#include "attendance/device/device_storage.h"
#include "outbox_test_support.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace outboxTest;

namespace {

// Secure storage whose reads and writes can be made to fail one way at a time.
class ScriptedStorage : public MemorySecureStorage {
public:
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    // The failure is thrown before the lookup, so a locked store looks different from one that has
    // no record.
    std::optional<QString> read(const QString& key) override {
        if (failReads)
            throw StorageError(QStringLiteral("keyring locked"));
        return MemorySecureStorage::read(key);
    }
    // The attempt is counted before it can fail, so an unchanged `writes` shows that no write was
    // even tried.
    void write(const QString& key, const QString& value) override {
        ++writes;
        if (failWrites)
            throw StorageError(QStringLiteral("keyring locked"));
        MemorySecureStorage::write(key, value);
    }
};

class DeviceStorageTest : public ::testing::Test {
protected:
    // Shared with the storage objects under test, so a test can plant a record or switch failures
    // on between two calls.
    std::shared_ptr<ScriptedStorage> secure = std::make_shared<ScriptedStorage>();
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    const AttendanceOutboxScope owner = scope();
    // Built from `owner`, which has to stay declared above it because members are initialised in
    // declaration order.
    const QString key = AttendanceDeviceStorage::recordKey(owner);

    // Returns a new object on each call, so nothing remembered by an earlier object can make a
    // test pass.
    AttendanceDeviceStorage storage(const AttendanceOutboxScope& s) const {
        return AttendanceDeviceStorage(s, StorageOptions{secure, preferences},
                                       OutboxEnvironment{{}, countingRandom()});
    }
    AttendanceDeviceStorage storage() const { return storage(owner); }

    std::optional<LocalAttendanceDevice> load() { return runTask(storage().load()); }
    LocalAttendanceDevice prepare() { return runTask(storage().prepare()); }
    void bind(const LocalAttendanceDevice& device, qint64 id) {
        runTask(storage().bind(device, id));
    }
    // `id` is pasted in as raw JSON: "null" and "17" give a null and a number, while "\"17\""
    // gives text. Comparisons with the result also fix the order of the three keys.
    QString record(const char* secret, const char* id) const {
        return QStringLiteral("{\"scope\":\"%1\",\"secret\":\"%2\",\"id\":%3}")
            .arg(owner.id(), QLatin1String(secret), QLatin1String(id));
    }
};

// The 32 bytes 0x00 to 0x1f as 64 lower-case hex digits.
const char* kSecret = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";

} // namespace

TEST_F(DeviceStorageTest, PrepareMakesOneSecretAndBindKeepsIt) {
    const LocalAttendanceDevice first = prepare();
    EXPECT_EQ(first.secret, QString::fromLatin1(kSecret)); // the counting source's 32 bytes
    EXPECT_FALSE(first.id.has_value());
    // The second call finds the stored record and returns it instead of making a new secret.
    EXPECT_EQ(prepare(), first);
    EXPECT_EQ(secure->read(key), record(kSecret, "null"));

    bind(first, 17);
    EXPECT_EQ(secure->read(key), record(kSecret, "17"));
    // Binding the same id again is accepted, so an enrolment can be repeated.
    bind(first, 17);
    const QString mismatch =
        QStringLiteral("Device identity mismatch. The stored key was preserved.");
    EXPECT_EQ(errorOf<StateError>([&] { bind(first, 18); }), mismatch);
    // 64 hex digits in lower case, so this secret is well formed and is refused because it differs
    // from the stored one.
    LocalAttendanceDevice stranger{QString(64, QLatin1Char('e')), std::nullopt};
    EXPECT_EQ(errorOf<StateError>([&] { bind(stranger, 17); }), mismatch);
    // Id 0 is an argument error, not a mismatch, although the secret is the right one.
    EXPECT_EQ(errorOf<ArgumentError>([&] { bind(first, 0); }),
              QStringLiteral("Invalid device identity."));
    // The three refused binds left the record at id 17.
    EXPECT_EQ(load(), (LocalAttendanceDevice{QString::fromLatin1(kSecret), 17}));
    EXPECT_EQ(prepare().id, 17); // a bound device keeps its secret and id
}

TEST_F(DeviceStorageTest, BindWithoutARecordWritesNothing) {
    // The device is well formed, but bind needs a record made by prepare and does not create one
    // itself.
    EXPECT_EQ(errorOf<StateError>([&] {
                  bind({QString::fromLatin1(kSecret), {}}, 17);
              }),
              QStringLiteral("Device identity mismatch. The stored key was preserved."));
    EXPECT_EQ(secure->writes, 0);
}

TEST_F(DeviceStorageTest, DamagedRecordsAreRefusedAndKept) {
    // Another user of the same cafe. The record is valid apart from its scope, so the scope check
    // alone has to refuse it.
    AttendanceOutboxScope other = scope(12, 35);
    const QString otherRecord = QStringLiteral("{\"scope\":\"%1\",\"secret\":\"%2\",\"id\":1}")
                                    .arg(other.id(), QLatin1String(kSecret));
    // The same bytes in hex; just the letters a to f change case.
    const QString upper = QString::fromLatin1(kSecret).toUpper();
    struct Row {
        const char* name;
        QString stored;
    } rows[] = {
        {"other scope", otherRecord},
        {"upper-case secret", record(upper.toLatin1().constData(), "1")},
        {"short secret", record("abc", "1")},
        {"id 0", record(kSecret, "0")},
        {"id as text", record(kSecret, "\"17\"")},
        {"id as real", record(kSecret, "1.5")},
        {"no id", QStringLiteral("{\"scope\":\"%1\",\"secret\":\"%2\"}")
                      .arg(owner.id(), QLatin1String(kSecret))},
        {"array", QStringLiteral("[]")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written directly to the store, past the checks of the storage class.
        secure->write(key, row.stored);
        const QString invalid = QStringLiteral("Invalid stored attendance device.");
        EXPECT_EQ(errorOf<FormatError>([&] { load(); }), invalid);
        EXPECT_EQ(errorOf<FormatError>([&] { prepare(); }), invalid);
        // Damage is reported before the identity is compared: FormatError comes even for rows that
        // hold this very secret.
        EXPECT_EQ(errorOf<FormatError>([&] {
                      bind({QString::fromLatin1(kSecret), {}}, 1);
                  }),
                  invalid);
        // The damaged text stays as it was, since replacing it would lose a secret that might
        // still be recovered.
        EXPECT_EQ(secure->read(key), row.stored);
    }
    secure->write(key, QStringLiteral("not json"));
    EXPECT_THROW(load(), FormatError);
    // clear() works on a record that cannot be parsed, which gives a way out of the damaged state.
    runTask(storage().clear());
    EXPECT_EQ(load(), std::nullopt);
}

TEST_F(DeviceStorageTest, LegacyPlainCopyMovesIntoSecureStorage) {
    preferences->setString(key, record(kSecret, "17"));
    // Loading has a side effect here: the plain copy is written to secure storage and then removed
    // from the preferences.
    EXPECT_EQ(load(), (LocalAttendanceDevice{QString::fromLatin1(kSecret), 17}));
    EXPECT_EQ(secure->read(key), record(kSecret, "17"));
    EXPECT_FALSE(preferences->contains(key));

    runTask(storage().clear());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(secure->read(key), std::nullopt);
}

TEST_F(DeviceStorageTest, LegacyCopyStaysWhenTheMoveFails) {
    preferences->setString(key, record(kSecret, "17"));
    secure->failWrites = true;
    // A failed move is not reported. The device is still returned from the plain copy, which must
    // stay until the secure write has succeeded.
    EXPECT_EQ(load()->id, 17);
    EXPECT_TRUE(preferences->contains(key));
    secure->failWrites = false;
    // The next load tries the move again.
    EXPECT_EQ(load()->id, 17);
    EXPECT_FALSE(preferences->contains(key));

    // A plain copy found beside a secure record is removed on the next read.
    preferences->setString(key, record(kSecret, "null"));
    // The plain copy has a null id, so getting 17 shows that the secure record wins.
    EXPECT_EQ(load()->id, 17);
    EXPECT_FALSE(preferences->contains(key));
}

TEST_F(DeviceStorageTest, FailedReadIsAnErrorAndNeverReplacesTheSecret) {
    const LocalAttendanceDevice enrolled = prepare();
    bind(enrolled, 17);
    // Taken after enrolment, so that the writes of prepare and bind are not counted below.
    const int writesBefore = secure->writes;
    secure->failReads = true;
    EXPECT_THROW(load(), StorageError);
    // If a failed read passed for a missing record, prepare would make a new secret over the
    // enrolled one.
    EXPECT_THROW(prepare(), StorageError);
    EXPECT_THROW(bind(enrolled, 17), StorageError);
    EXPECT_EQ(secure->writes, writesBefore);
    secure->failReads = false;
    EXPECT_EQ(load(), (LocalAttendanceDevice{enrolled.secret, 17}));
}

TEST_F(DeviceStorageTest, WriteThatDoesNotReadBackIsReported) {
    secure->failWrites = true;
    // The store throws StorageError, yet the caller gets a StateError with the storage's own text.
    EXPECT_EQ(errorOf<StateError>([&] { prepare(); }),
              QStringLiteral("Device key was not persisted."));
    EXPECT_EQ(load(), std::nullopt);

    secure->failWrites = false;
    const auto device = prepare();
    secure->failWrites = true;
    EXPECT_EQ(errorOf<StateError>([&] { bind(device, 17); }),
              QStringLiteral("Device key was not persisted."));
    secure->failWrites = false;
    EXPECT_EQ(load(), device); // the prepared record remains
}

TEST_F(DeviceStorageTest, ConcurrentPreparesMakeOneSecret) {
    // The storages are taken by value, so the coroutine frame owns them while it is suspended.
    auto both = [](AttendanceDeviceStorage a, AttendanceDeviceStorage b)
        -> QCoro::Task<std::pair<LocalAttendanceDevice, LocalAttendanceDevice>> {
        // QCoro tasks start running when called, so both prepares are under way before either is
        // awaited.
        auto first = a.prepare();
        auto second = b.prepare();
        auto one = co_await std::move(first);
        auto two = co_await std::move(second);
        co_return std::make_pair(one, two);
    };
    // Different random sources: a second secret would show.
    const auto [one, two] = runTask(
        both(storage(), AttendanceDeviceStorage(
                            owner, StorageOptions{secure, preferences},
                            OutboxEnvironment{{}, [](int n) { return QByteArray(n, '\x77'); }})));
    // The second source would have given 64 sevens, so equal results mean that one secret was
    // shared.
    EXPECT_EQ(one, two);
}

TEST(AttendanceDeviceStatus, ParsesOnlyTheOwnersDevice) {
    const AttendanceOutboxScope owner = scope();
    const Json good = {{"id", 5},
                       {"cafe_id", 12},
                       {"user_id", 34},
                       {"name", " Pixel "},
                       {"status", "approved"},
                       {"unlink_requested", true},
                       {"unlink_reason", "new phone"}};
    const auto status = AttendanceDeviceStatus::parse(good, owner);
    EXPECT_EQ(status.id, 5);
    // The name keeps its outer spaces, although a name of nothing but spaces is refused below.
    EXPECT_EQ(status.name, QStringLiteral(" Pixel "));
    EXPECT_EQ(status.status, QStringLiteral("approved"));
    EXPECT_TRUE(status.unlinkRequested);
    EXPECT_EQ(status.unlinkReason, QStringLiteral("new phone"));

    // 100 characters is the longest name accepted; the 101 in the table below is refused.
    Json name100 = good;
    name100["name"] = std::string(100, 'n');
    EXPECT_NO_THROW(AttendanceDeviceStatus::parse(name100, owner));
    Json loose = good;
    // Text instead of a boolean reads as false, and a missing reason as no value; neither is an
    // error.
    loose["unlink_requested"] = "true";
    loose.erase("unlink_reason");
    EXPECT_FALSE(AttendanceDeviceStatus::parse(loose, owner).unlinkRequested);
    EXPECT_FALSE(AttendanceDeviceStatus::parse(loose, owner).unlinkReason.has_value());

    struct Row {
        const char* key;
        Json value;
        // Set to erase the key instead of giving it a value, which covers a missing status.
        bool remove = false;
    } rows[] = {
        {"name", std::string(101, 'n')},
        {"name", "   "},
        {"cafe_id", 13},
        {"user_id", 35},
        {"status", "active"},
        {"id", 0},
        {"id", "5"},
        {"name", 5},
        {"status", nullptr, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // Starts from the good answer again, so each row is refused for its own change alone.
        Json changed = good;
        if (row.remove)
            changed.erase(row.key);
        else
            changed[row.key] = row.value;
        EXPECT_EQ(errorOf<FormatError>([&] { AttendanceDeviceStatus::parse(changed, owner); }),
                  QStringLiteral("Device identity mismatch."));
    }
    EXPECT_THROW(AttendanceDeviceStatus::parse(Json::array(), owner), FormatError);
    Json reasonNumber = good;
    // A reason of the wrong type is a TypeError, unlike the FormatError for the fields above.
    reasonNumber["unlink_reason"] = 3;
    EXPECT_THROW(AttendanceDeviceStatus::parse(reasonNumber, owner), TypeError);
}
