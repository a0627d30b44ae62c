#include "platform/preferences.h"

#include "platform/secure_storage_file.h"
#include "platform_test_util.h"
#include "shared/errors.h"
#include "support/forked_child.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(QString::fromLatin1(Preferences::kFileName)); }
    QString legacy() const {
        return dir.filePath(QString::fromLatin1(Preferences::kLegacyFileName));
    }

    QTemporaryDir dir;
};

// The value each getter reads, or none; compared as text so one table covers every type.
QStringList readAllKinds(const Preferences& p, const QString& key) {
    const auto show = [](const auto& v) {
        return v ? QVariant(*v).toString() : QStringLiteral("none");
    };
    const auto list = p.getStringList(key);
    return {show(p.getString(key)), show(p.getInt(key)), show(p.getBool(key)),
            show(p.getDouble(key)),
            list ? QStringLiteral("[") + list->join(QLatin1Char('|')) + QStringLiteral("]")
                 : QStringLiteral("none")};
}

struct TypedCase {
    const char* name;
    std::function<void(Preferences&, const QString&)> set;
    QStringList expected; // string, int, bool, double, list
};

const QString N = QStringLiteral("none");

std::vector<TypedCase> typedCases() {
    return {
        {"text",
         [](Preferences& p, const QString& k) {
             p.setString(k, QStringLiteral("\u0639\u0631\u0628\u064a"));
         },
         {QStringLiteral("\u0639\u0631\u0628\u064a"), N, N, N, N}},
        {"empty text",
         [](Preferences& p, const QString& k) { p.setString(k, QString()); },
         {QString(), N, N, N, N}},
        {"integer",
         [](Preferences& p, const QString& k) { p.setInt(k, 12); },
         {N, QStringLiteral("12"), N, N, N}},
        {"large integer",
         [](Preferences& p, const QString& k) { p.setInt(k, std::numeric_limits<qint64>::min()); },
         {N, QStringLiteral("-9223372036854775808"), N, N, N}},
        {"flag",
         [](Preferences& p, const QString& k) { p.setBool(k, false); },
         {N, N, QStringLiteral("false"), N, N}},
        {"whole double",
         [](Preferences& p, const QString& k) { p.setDouble(k, 12.0); },
         {N, N, N, QStringLiteral("12"), N}},
        {"fraction",
         [](Preferences& p, const QString& k) { p.setDouble(k, -0.1); },
         {N, N, N, QStringLiteral("-0.1"), N}},
        {"list",
         [](Preferences& p, const QString& k) {
             p.setStringList(k, {"a", "\u0628", ""});
         },
         {N, N, N, N, QStringLiteral("[a|\u0628|]")}},
        {"empty list",
         [](Preferences& p, const QString& k) { p.setStringList(k, {}); },
         {N, N, N, N, QStringLiteral("[]")}},
    };
}

TEST_F(PreferencesFile, EachTypeRoundTripsAndOtherTypesReadNone) {
    const auto cases = typedCases();
    {
        auto prefs = Preferences::open(path());
        for (const auto& c : cases)
            c.set(*prefs, QString::fromLatin1(c.name));
        for (const auto& c : cases)
            EXPECT_EQ(readAllKinds(*prefs, QString::fromLatin1(c.name)), c.expected) << c.name;
    }
    auto reopened = Preferences::open(path());
    for (const auto& c : cases) {
        EXPECT_EQ(readAllKinds(*reopened, QString::fromLatin1(c.name)), c.expected) << c.name;
        EXPECT_TRUE(reopened->contains(QString::fromLatin1(c.name)));
    }
    EXPECT_EQ(reopened->keys().size(), qsizetype(cases.size()));
    EXPECT_EQ(readAllKinds(*reopened, QStringLiteral("absent")), QStringList({N, N, N, N, N}));
}

TEST_F(PreferencesFile, RemoveAndOverwrite) {
    auto prefs = Preferences::open(path());
    prefs->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
    prefs->setString(QStringLiteral("app.language"), QStringLiteral("en"));
    prefs->setBool(QStringLiteral("app.darkMode"), true);
    prefs->remove(QStringLiteral("app.darkMode"));
    prefs->remove(QStringLiteral("never.set"));
    auto reopened = Preferences::open(path());
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("en"));
    EXPECT_FALSE(reopened->contains(QStringLiteral("app.darkMode")));
    EXPECT_EQ(reopened->keys(), QStringList({"app.language"}));
}

TEST_F(PreferencesFile, NonFiniteDoubleIsRefused) {
    auto prefs = Preferences::open(path());
    prefs->setDouble(QStringLiteral("d"), 1.5);
    EXPECT_THROW(prefs->setDouble(QStringLiteral("d"), std::numeric_limits<double>::quiet_NaN()),
                 ArgumentError);
    EXPECT_THROW(prefs->setDouble(QStringLiteral("d"), std::numeric_limits<double>::infinity()),
                 ArgumentError);
    EXPECT_EQ(Preferences::open(path())->getDouble(QStringLiteral("d")), 1.5);
}

// Appends `entry` to the JSON list under `key` in one update.
void appendEntry(Preferences& prefs, const QString& key, const std::string& entry) {
    prefs.update([&](Preferences::Edit& edit) {
        Json list = Json::parse(edit.getString(key).value_or(QStringLiteral("[]")).toStdString());
        list.push_back(entry);
        edit.setString(key, QString::fromStdString(list.dump()));
    });
}

QStringList listAt(const Preferences& prefs, const QString& key) {
    QStringList out;
    for (const Json& entry :
         Json::parse(prefs.getString(key).value_or(QStringLiteral("[]")).toStdString()))
        out.append(QString::fromStdString(entry.get<std::string>()));
    return out;
}

TEST_F(PreferencesFile, UpdateThatRaisesWritesNothing) {
    auto prefs = Preferences::open(path());
    prefs->setString(QStringLiteral("k"), QStringLiteral("v1"));
    EXPECT_THROW(prefs->update([](Preferences::Edit& edit) {
        edit.setString(QStringLiteral("k"), QStringLiteral("v2"));
        throw ArgumentError(QStringLiteral("no"));
    }),
                 ArgumentError);
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("v1"));
    EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("v1"));
}

// The JSON text stored for `key`, read past the store with a connection of its own; none when
// the row is missing.
std::optional<QByteArray> storedText(const QString& database, const QString& key) {
    sqlite3* db = nullptr;
    std::optional<QByteArray> out;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray k = key.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                out = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                 sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// The store's warnings while it lives.
class PreferenceWarnings {
public:
    PreferenceWarnings() {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
                if (line.startsWith(QStringLiteral("[Preferences]")))
                    lines().append(line);
            });
    }
    ~PreferenceWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_;
};

// The entries of `folder` whose names begin with `prefix`, SQLite's companion files left out.
QStringList entriesStartingWith(const QString& folder, const QString& prefix) {
    QStringList out;
    for (const QString& entry : folderEntries(folder)) {
        if (entry.startsWith(prefix) && !entry.endsWith(QStringLiteral("-wal")) &&
            !entry.endsWith(QStringLiteral("-shm")))
            out.append(entry);
    }
    return out;
}

// Folds the log into the database file and closes every handle, so the file alone holds the
// values and a page of it can be damaged.
void foldLog(const QString& database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

constexpr qint64 kPageSize = 4096;

// Overwrites page `page` (from 1) of `database` with bytes no page holds.
void damagePage(const QString& database, qint64 page) {
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((page - 1) * kPageSize));
    file.write(QByteArray(kPageSize, '\xa5'));
}

// How many rows of `database` a read of each row id on its own still reaches, past the store.
int readableRows(const QString& database) {
    sqlite3* db = nullptr;
    int readable = 0;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM preferences WHERE rowid = ?1", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        for (int rowid = 1; rowid <= 1000; ++rowid) {
            sqlite3_reset(stmt);
            sqlite3_bind_int(stmt, 1, rowid);
            readable += sqlite3_step(stmt) == SQLITE_ROW;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return readable;
}

QString integrity(const QString& database) {
    sqlite3* db = nullptr;
    QString out;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

const QString kQueueKey = QStringLiteral("commissary_offline_outbox");
const QString kQueuedAction =
    QStringLiteral("[{\"id\":\"local_1735812000123\",\"type\":\"procurement\",\"payload\":{},"
                   "\"created_at\":\"2025-01-02T10:00:00.123\",\"owner\":\"12.7\"}]");
constexpr int kFillerKeys = 299;

QString fillerKey(int i) {
    return QStringLiteral("kavlora.cache.%1").arg(i, 3, 10, QLatin1Char('0'));
}

QString fillerValue(int i) {
    return QStringLiteral("value %1 ").arg(i).repeated(8);
}

// A store as the app leaves it: the commissary queue first, then the language, then caches;
// 301 keys over some ten pages.
void writeStore(const QString& database) {
    auto prefs = Preferences::open(database);
    prefs->setString(kQueueKey, kQueuedAction);
    prefs->setString(QStringLiteral("app.language"), QStringLiteral("ur"));
    prefs->update([](Preferences::Edit& edit) {
        for (int i = 0; i < kFillerKeys; ++i)
            edit.setString(fillerKey(i), fillerValue(i));
    });
}

// Another connection that holds the database's write lock while it lives.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString& database) {
        sqlite3_open_v2(QFile::encodeName(database).constData(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHolder() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

struct BusyWaitScope {
    explicit BusyWaitScope(int ms) { Preferences::setBusyWaitForTests(ms); }
    ~BusyWaitScope() { Preferences::setBusyWaitForTests(2000); }
};

TEST_F(PreferencesFile, IntegerAndWholeDoubleStayApart) {
    {
        auto prefs = Preferences::open(path());
        prefs->setInt(QStringLiteral("count"), 12);
        prefs->setDouble(QStringLiteral("ratio"), 12.0);
    }
    EXPECT_EQ(storedText(path(), QStringLiteral("count")), QByteArray("12"));
    EXPECT_EQ(storedText(path(), QStringLiteral("ratio")), QByteArray("12.0"));

    auto prefs = Preferences::open(path());
    EXPECT_EQ(prefs->getInt(QStringLiteral("count")), 12);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("count")), std::nullopt);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("ratio")), 12.0);
    EXPECT_EQ(prefs->getInt(QStringLiteral("ratio")), std::nullopt);

    // Changing the kind of a value with an equal number is a real change.
    prefs->setDouble(QStringLiteral("count"), 12.0);
    EXPECT_EQ(Preferences::open(path())->getDouble(QStringLiteral("count")), 12.0);
}

TEST_F(PreferencesFile, AStoreThatCannotBeOpenedReadsNothingAndRefusesWritesUntilItCan) {
    // Running as root ignores folder modes, so the folder is taken away instead: a regular
    // file stands where the folder should be.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    writeAll(folder, "not a folder");
    auto prefs =
        Preferences::open(folder + QLatin1Char('/') + QLatin1String(Preferences::kFileName));
    try {
        prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
        ADD_FAILURE() << "the write went through";
    } catch (const StorageError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("The preferences file could not be written: ")))
            << error.what();
    }
    EXPECT_THROW(prefs->update([](Preferences::Edit& edit) { edit.remove(QStringLiteral("k")); }),
                 StorageError);
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), std::nullopt);

    // Once the folder can be made, the same store opens and writes.
    ASSERT_TRUE(QFile::remove(folder));
    prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(Preferences::open(prefs->filePath())->getString(QStringLiteral("k")),
              QStringLiteral("v"));
}

// Another process holding the write lock: a write waits its bounded time, then says the store
// is in use and leaves every value as it was; reads go on meanwhile.
TEST_F(PreferencesFile, AWriteWhileAnotherProcessWritesRaisesInUseAndChangesNothing) {
    const BusyWaitScope shortWait(20);
    auto prefs = Preferences::open(path());
    prefs->setString(QStringLiteral("k"), QStringLiteral("v1"));
    prefs->setInt(QStringLiteral("n"), 1);
    {
        const WriteLockHolder other(path());
        ASSERT_TRUE(other.held());
        const auto inUse = [&](const std::function<void()>& step) {
            try {
                step();
                ADD_FAILURE() << "the write went through";
            } catch (const StorageError& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()),
                          QStringLiteral(
                              "The preferences store is in use by another process; try again."));
            }
        };
        inUse([&] { prefs->setString(QStringLiteral("k"), QStringLiteral("v2")); });
        inUse([&] { prefs->remove(QStringLiteral("n")); });
        inUse([&] {
            prefs->update(
                [](Preferences::Edit& edit) { edit.setBool(QStringLiteral("new"), true); });
        });
        EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("v1"));
        EXPECT_EQ(prefs->getInt(QStringLiteral("n")), 1);
        EXPECT_FALSE(prefs->contains(QStringLiteral("new")));
    }
    prefs->setString(QStringLiteral("k"), QStringLiteral("v3"));
    EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("v3"));
}

#ifdef Q_OS_UNIX
// A start while another process holds a database still in its first moments (no log mode set
// yet): setting the mode and making the table wait the same bound as a write, then say the
// store is in use; the next write opens it once the other has let go.
TEST_F(PreferencesFile, AStartBesideAnotherProcessesFirstStartWaitsThenSaysInUse) {
    const BusyWaitScope shortWait(20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString inUse =
        QStringLiteral("The preferences store is in use by another process; try again.");
    {
        const PreferenceWarnings warnings;
        auto prefs = Preferences::open(path());
        EXPECT_EQ(warnings.lines(), QStringList({QStringLiteral("[Preferences] ") + inUse}));
        try {
            prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
            ADD_FAILURE() << "the write went through";
        } catch (const StorageError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), inUse);
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
    }
    EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(PreferencesFile, ADamagedDatabaseIsSetAsideAndANewOneStarted) {
    const QByteArray damaged[] = {"{\"app.language\": \"en\"}\n", QByteArray(4096, '\xff'),
                                  QByteArray("SQLite format 3") + QByteArray(200, 'x')};
    const UmaskScope umask(0022);
    for (int i = 0; i < int(std::size(damaged)); ++i) {
        SCOPED_TRACE(i);
        writeAll(path(), damaged[i]);
        // A log left beside it is never applied to the new database.
        writeAll(path() + QStringLiteral("-wal"), "the damaged file's log");
        auto prefs = Preferences::open(path());
        EXPECT_TRUE(prefs->keys().isEmpty());
        const QString aside =
            path() + (i == 0 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt.%1").arg(i));
        EXPECT_EQ(readAll(aside), damaged[i]) << aside.toStdString();
        EXPECT_EQ(fileMode(aside), 0600);

        prefs->setString(QStringLiteral("app.language"), QStringLiteral("ur"));
        EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("app.language")),
                  QStringLiteral("ur"));
        EXPECT_EQ(readAll(aside), damaged[i]);
        prefs.reset();
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
    }
}
#endif

// The file as the previous version wrote it: pretty-printed, keys in order, every kind of
// value the app keeps (language, snooze, the commissary queue, a cached catalog) and some it
// does not know.
const QByteArray kPreviousVersionFile = R"({
  "app.darkMode": true,
  "app.language": "ur",
  "commissary_offline_outbox": "[{\"id\":\"local_1735812000123\",\"type\":\"procurement\",\"payload\":{},\"created_at\":\"2025-01-02T10:00:00.123\"}]",
  "future.map": {
    "x": [
      1,
      2.5
    ]
  },
  "huge": 18446744073709551615,
  "kavlora.catalog.12": "{\"cafe_id\":12,\"version\":3}",
  "kavlora.catalog.latest_cafe_id": 12,
  "mixed": [
    "a",
    1
  ],
  "nothing": null,
  "ratio": 12.0,
  "update.snooze.windows.48": 1735812000
}
)";

TEST_F(PreferencesFile, TheFileOfThePreviousVersionIsImportedOnceAndKeptAside) {
#ifdef Q_OS_UNIX
    const UmaskScope umask(0022);
#endif
    writeAll(legacy(), kPreviousVersionFile);
    // A twin that a write of the previous version, killed mid-way, left: a whole copy.
    const QString twin = dir.filePath(QStringLiteral(".preferences.json.Ab12Cd"));
    writeAll(twin, kPreviousVersionFile);
    {
        auto prefs = Preferences::open(path());
        EXPECT_FALSE(QFile::exists(twin));
        EXPECT_FALSE(QFile::exists(legacy() + QStringLiteral(".lock")));
        EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
        EXPECT_EQ(prefs->getBool(QStringLiteral("app.darkMode")), true);
        EXPECT_EQ(prefs->getInt(QStringLiteral("update.snooze.windows.48")), 1735812000);
        EXPECT_EQ(prefs->getInt(QStringLiteral("kavlora.catalog.latest_cafe_id")), 12);
        EXPECT_EQ(prefs->getDouble(QStringLiteral("ratio")), 12.0);
        EXPECT_EQ(prefs->getString(QStringLiteral("kavlora.catalog.12")),
                  QStringLiteral("{\"cafe_id\":12,\"version\":3}"));
        EXPECT_TRUE(prefs->getString(QStringLiteral("commissary_offline_outbox"))
                        ->startsWith(QStringLiteral("[{\"id\":\"local_1735812000123\"")));
        EXPECT_EQ(readAllKinds(*prefs, QStringLiteral("future.map")), QStringList({N, N, N, N, N}));
        EXPECT_EQ(readAllKinds(*prefs, QStringLiteral("huge")), QStringList({N, N, N, N, N}));
        EXPECT_TRUE(prefs->contains(QStringLiteral("nothing")));
        EXPECT_EQ(prefs->keys().size(), 11);
        prefs->setBool(QStringLiteral("app.darkMode"), false);
    }
    // Kept aside unchanged, owner-only; values of unknown kinds stay as they were written.
    const QString aside = legacy() + QStringLiteral(".imported");
    EXPECT_FALSE(QFile::exists(legacy()));
    EXPECT_EQ(readAll(aside), kPreviousVersionFile);
#ifdef Q_OS_UNIX
    EXPECT_EQ(fileMode(aside), 0600);
#endif
    EXPECT_EQ(storedText(path(), QStringLiteral("future.map")), QByteArray(R"({"x":[1,2.5]})"));
    EXPECT_EQ(storedText(path(), QStringLiteral("huge")), QByteArray("18446744073709551615"));
    EXPECT_EQ(storedText(path(), QStringLiteral("nothing")), QByteArray("null"));
    EXPECT_EQ(storedText(path(), QStringLiteral("ratio")), QByteArray("12.0"));

    // Once only: a file that turns up later is not read over the store's values.
    writeAll(legacy(), R"({"app.language": "en"})");
    auto reopened = Preferences::open(path());
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    EXPECT_EQ(reopened->getBool(QStringLiteral("app.darkMode")), false);
    EXPECT_EQ(readAll(aside), kPreviousVersionFile);
}

TEST_F(PreferencesFile, ADamagedFileOfThePreviousVersionIsKeptAsideAndNothingImported) {
    const QByteArray damaged[] = {"{\"app.language\": \"en\"", "[1, 2]", "\"text\"", "",
                                  "\xff\xfe{}"};
    for (int i = 0; i < int(std::size(damaged)); ++i) {
        SCOPED_TRACE(i);
        QTemporaryDir folder;
        const QString old = folder.filePath(QString::fromLatin1(Preferences::kLegacyFileName));
        writeAll(old, damaged[i]);
        auto prefs =
            Preferences::open(folder.filePath(QString::fromLatin1(Preferences::kFileName)));
        EXPECT_TRUE(prefs->keys().isEmpty());
        EXPECT_FALSE(QFile::exists(old));
        EXPECT_EQ(readAll(old + QStringLiteral(".corrupt")), damaged[i]);
        prefs->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
        EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("ar"));
    }
}

// An earlier file that cannot be read now (here a folder stands under its name, which no
// owner can read as a file) is no damage: it stays, a warning says so, and a later start
// imports it once it can be read, leaving a key written meanwhile as it is.
TEST_F(PreferencesFile, AnEarlierFileThatCannotBeReadNowIsImportedOnceItCan) {
    ASSERT_TRUE(QDir().mkpath(legacy()));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const PreferenceWarnings warnings;
        auto prefs = Preferences::open(path());
        EXPECT_TRUE(QFileInfo(legacy()).isDir());
        EXPECT_TRUE(entriesStartingWith(dir.path(), QStringLiteral("preferences.json.")).isEmpty());
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines().first().contains(QStringLiteral("cannot be read now")));
        prefs->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
    }
    ASSERT_TRUE(QDir(legacy()).removeRecursively());
    writeAll(legacy(), R"({"app.language": "en", "app.darkMode": true})");
    {
        auto prefs = Preferences::open(path());
        EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("ar"));
        EXPECT_EQ(prefs->getBool(QStringLiteral("app.darkMode")), true);
        prefs->setBool(QStringLiteral("app.darkMode"), false);
    }
    EXPECT_FALSE(QFile::exists(legacy()));
    EXPECT_EQ(readAll(legacy() + QStringLiteral(".imported")),
              QByteArray(R"({"app.language": "en", "app.darkMode": true})"));
    EXPECT_EQ(Preferences::open(path())->getBool(QStringLiteral("app.darkMode")), false);
}

// A call into the store from inside one of its own updates or reads is refused and changes
// nothing: neither the disk nor what the store serves afterwards.
TEST_F(PreferencesFile, ACallFromInsideAnUpdateOrAReadIsRefusedAndChangesNothing) {
    auto prefs = Preferences::open(path());
    prefs->setString(QStringLiteral("k"), QStringLiteral("old"));
    const QString refused =
        QStringLiteral("The preferences cannot be used from inside one of their own updates.");
    const std::pair<const char*, std::function<void(Preferences&)>> calls[] = {
        {"get", [](Preferences& p) { p.getString(QStringLiteral("k")); }},
        {"contains", [](Preferences& p) { p.contains(QStringLiteral("k")); }},
        {"keys", [](Preferences& p) { p.keys(); }},
        {"set", [](Preferences& p) { p.setString(QStringLiteral("k"), QStringLiteral("inner")); }},
        {"remove", [](Preferences& p) { p.remove(QStringLiteral("k")); }},
        {"update",
         [](Preferences& p) {
             p.update([](Preferences::Edit& e) { e.setString(QStringLiteral("k"), QString()); });
         }},
        {"read", [](Preferences& p) { p.read([](const Preferences::Reader&) {}); }},
    };
    const auto expectRefused = [&](const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "the call went through";
        } catch (const StorageError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), refused);
        }
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        expectRefused([&] {
            prefs->update([&](Preferences::Edit& edit) {
                edit.setString(QStringLiteral("k"), QStringLiteral("edited"));
                call(*prefs);
            });
        });
        expectRefused([&] { prefs->read([&](const Preferences::Reader&) { call(*prefs); }); });
        EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("old"));
        EXPECT_EQ(storedText(path(), QStringLiteral("k")), QByteArray("\"old\""));
    }
    // The store is still whole afterwards.
    prefs->setString(QStringLiteral("k"), QStringLiteral("new"));
    EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("new"));
}

// A store that could not be opened tries again on a read at most once every 5 s, and on every
// write; the clock here moves only when the test moves it.
TEST_F(PreferencesFile, AFailedOpenIsTriedAgainByReadsAtMostEveryFiveSeconds) {
    static qint64 now = 1000000;
    Preferences::setClockForTests([] { return now; });
    struct ClockBack {
        ~ClockBack() { Preferences::setClockForTests(nullptr); }
    } clockBack;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    const QString database = folder + QLatin1Char('/') + QLatin1String(Preferences::kFileName);
    writeAll(folder, "not a folder");
    auto prefs = Preferences::open(database);
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), std::nullopt);
    ASSERT_TRUE(QFile::remove(folder));
    Preferences::open(database)->setString(QStringLiteral("k"), QStringLiteral("v"));

    for (const qint64 step : {0, 1, 4998}) {
        now += step;
        EXPECT_EQ(prefs->getString(QStringLiteral("k")), std::nullopt) << step;
        EXPECT_FALSE(prefs->contains(QStringLiteral("k")));
        EXPECT_TRUE(prefs->keys().isEmpty());
    }
    now += 1;
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("v"));

    // A write tries at once, whatever the clock.
    writeAll(dir.filePath(QStringLiteral("gone")), "not a folder");
    auto blocked = Preferences::open(
        dir.filePath(QStringLiteral("gone/") + QLatin1String(Preferences::kFileName)));
    EXPECT_THROW(blocked->setString(QStringLiteral("k"), QStringLiteral("v")), StorageError);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("gone"))));
    blocked->setString(QStringLiteral("k"), QStringLiteral("w"));
    EXPECT_EQ(blocked->getString(QStringLiteral("k")), QStringLiteral("w"));
}

// Two instances opened on one database stand for two app processes, each with its own
// connection and what it remembers of earlier reads.
TEST_F(PreferencesFile, TwoInstancesOnOneDatabaseKeepAndSeeEachOthersWrites) {
    auto first = Preferences::open(path());
    auto second = Preferences::open(path());
    const QString queue = QStringLiteral("queue");
    for (int i = 0; i < 20; ++i) {
        appendEntry(*first, queue, "a" + std::to_string(i));
        appendEntry(*second, queue, "b" + std::to_string(i));
    }
    EXPECT_EQ(first->getString(QStringLiteral("app.language")), std::nullopt);
    first->setString(QStringLiteral("app.language"), QStringLiteral("ur"));
    second->setBool(QStringLiteral("app.darkMode"), true);
    first->remove(QStringLiteral("never.set"));

    auto reopened = Preferences::open(path());
    EXPECT_EQ(listAt(*reopened, queue).size(), 40);
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    EXPECT_EQ(reopened->getBool(QStringLiteral("app.darkMode")), true);
    // A value remembered from an earlier read gives way to the other's write.
    EXPECT_EQ(second->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    EXPECT_EQ(first->getBool(QStringLiteral("app.darkMode")), true);
    EXPECT_EQ(listAt(*first, queue), listAt(*second, queue));
    second->remove(QStringLiteral("app.language"));
    EXPECT_EQ(first->getString(QStringLiteral("app.language")), std::nullopt);
    EXPECT_FALSE(first->contains(QStringLiteral("app.language")));
}

TEST_F(PreferencesFile, AnUpdateIsOneTransactionAndReadsItsOwnWrites) {
    auto prefs = Preferences::open(path());
    auto other = Preferences::open(path());
    prefs->setString(QStringLiteral("a"), QStringLiteral("1"));
    prefs->update([&](Preferences::Edit& edit) {
        edit.setString(QStringLiteral("a"), QStringLiteral("2"));
        edit.setStringList(QStringLiteral("b"), {"x"});
        edit.remove(QStringLiteral("c"));
        EXPECT_EQ(edit.getString(QStringLiteral("a")), QStringLiteral("2"));
        EXPECT_EQ(edit.getStringList(QStringLiteral("b")), QStringList({"x"}));
        // Not committed yet: another connection still reads the old values.
        EXPECT_EQ(other->getString(QStringLiteral("a")), QStringLiteral("1"));
        EXPECT_FALSE(other->contains(QStringLiteral("b")));
    });
    other->read([](const Preferences::Reader& reader) {
        EXPECT_EQ(reader.getString(QStringLiteral("a")), QStringLiteral("2"));
        EXPECT_EQ(reader.getStringList(QStringLiteral("b")), QStringList({"x"}));
    });
}

#ifdef Q_OS_UNIX
// Two and then eight real processes at once, started together through a pipe: each appends
// 20 entries to one shared list and sets 20 keys of its own; every write is kept.
TEST_F(PreferencesFile, ProcessesWritingAtOnceLoseNothing) {
    // What is looked at is that nothing is lost, not how long a write may wait on a busy
    // machine; the children inherit the wait.
    const BusyWaitScope longWait(60000);
    for (const int processes : {2, 8}) {
        SCOPED_TRACE(processes);
        QTemporaryDir folder;
        const QString database = folder.filePath(QString::fromLatin1(Preferences::kFileName));
        const QString queue = QStringLiteral("queue");
        Preferences::open(database)->setString(QStringLiteral("app.language"),
                                               QStringLiteral("ar"));
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<std::unique_ptr<ForkedChild>> children;
        for (int c = 0; c < processes; ++c) {
            children.push_back(std::make_unique<ForkedChild>([&, c] {
                ::close(gate[1]);
                auto prefs = Preferences::open(database);
                char go = 0;
                while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
                }
                for (int i = 0; i < 20; ++i) {
                    const std::string name = std::to_string(c) + "." + std::to_string(i);
                    appendEntry(*prefs, queue, name);
                    prefs->setInt(QString::fromStdString("own." + name), i);
                }
            }));
        }
        ::close(gate[0]);
        ::close(gate[1]); // every child reads end-of-file and starts
        for (auto& child : children)
            EXPECT_TRUE(child->finishedCleanly()) << child->status();
        auto reopened = Preferences::open(database);
        QStringList entries = listAt(*reopened, queue);
        EXPECT_EQ(entries.size(), processes * 20);
        entries.removeDuplicates();
        EXPECT_EQ(entries.size(), processes * 20);
        int own = 0;
        for (int c = 0; c < processes; ++c) {
            for (int i = 0; i < 20; ++i)
                own += reopened->getInt(QStringLiteral("own.%1.%2").arg(c).arg(i)) == i;
        }
        EXPECT_EQ(own, processes * 20);
        EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ar"));
    }
}

// The first start after the upgrade, on eight processes at once: a folder with no database
// yet, once empty and once with the file of the previous version. Every start opens the store,
// reads the language the user chose and writes; ten rounds of each.
TEST_F(PreferencesFile, ProcessesStartingTogetherOnAFolderWithoutADatabaseAllStart) {
    constexpr int kProcesses = 8;
    constexpr int kRounds = 10;
    for (const bool withOldFile : {false, true}) {
        SCOPED_TRACE(withOldFile);
        int failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            QTemporaryDir folder;
            const QString database = folder.filePath(QString::fromLatin1(Preferences::kFileName));
            if (withOldFile)
                writeAll(folder.filePath(QString::fromLatin1(Preferences::kLegacyFileName)),
                         R"({"app.language": "ur"})");
            int gate[2];
            ASSERT_EQ(::pipe(gate), 0);
            std::vector<std::unique_ptr<ForkedChild>> children;
            for (int c = 0; c < kProcesses; ++c) {
                children.push_back(std::make_unique<ForkedChild>([&, c] {
                    ::close(gate[1]);
                    char go = 0;
                    while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
                    }
                    auto prefs = Preferences::open(database);
                    const auto language = prefs->getString(QStringLiteral("app.language"));
                    if (language !=
                        (withOldFile ? std::optional<QString>(QStringLiteral("ur")) : std::nullopt))
                        throw StorageError(QStringLiteral("the language was not read"));
                    prefs->setInt(QStringLiteral("started.%1").arg(c), c);
                }));
            }
            ::close(gate[0]);
            ::close(gate[1]);
            for (auto& child : children)
                failed += !child->finishedCleanly();
            auto reopened = Preferences::open(database);
            EXPECT_EQ(reopened->getString(QStringLiteral("app.language")),
                      withOldFile ? std::optional<QString>(QStringLiteral("ur")) : std::nullopt);
        }
        EXPECT_EQ(failed, 0) << "of " << kProcesses * kRounds << " starts";
    }
}

// A process killed between the keys of one update leaves none of them; while it is stopped
// there, holding the write lock, another process reads the old values without waiting.
TEST_F(PreferencesFile, AProcessKilledInsideAnUpdateLeavesAllOrNothing) {
    {
        auto prefs = Preferences::open(path());
        prefs->setString(QStringLiteral("a"), QStringLiteral("old"));
        prefs->setString(QStringLiteral("b"), QStringLiteral("old"));
    }
    const auto writeBoth = [&] {
        Preferences::open(path())->update([](Preferences::Edit& edit) {
            edit.setString(QStringLiteral("a"), QStringLiteral("new"));
            edit.setString(QStringLiteral("b"), QStringLiteral("new"));
            edit.setString(QStringLiteral("c"), QStringLiteral("new"));
        });
    };
    const auto both = [&](const Preferences& prefs) {
        QStringList out;
        prefs.read([&](const Preferences::Reader& reader) {
            for (const char* key : {"a", "b", "c"})
                out.append(reader.getString(QString::fromLatin1(key)).value_or(N));
        });
        return out;
    };
    const QStringList old{"old", "old", N};
    for (const int nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        ForkedChild child(writeBoth, "preferences-key-written", nth);
        ASSERT_EQ(child.nextReport(), 's');
        auto reader = Preferences::open(path());
        EXPECT_EQ(both(*reader), old);
        EXPECT_EQ(reader->getString(QStringLiteral("a")), QStringLiteral("old"));
        child.kill();
        EXPECT_EQ(both(*reader), old);
        EXPECT_EQ(both(*Preferences::open(path())), old);
    }
    ForkedChild child(writeBoth);
    EXPECT_TRUE(child.finishedCleanly());
    EXPECT_EQ(both(*Preferences::open(path())), QStringList({"new", "new", "new"}));
}

// Whatever the umask: the database, its companions and everything set aside are owner-only,
// and a folder made for them too.
TEST_F(PreferencesFile, EveryFileIsOwnerOnly) {
    const UmaskScope umask(0022);
    const QString folder = dir.filePath(QStringLiteral("data/app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeAll(folder + QLatin1Char('/') + QLatin1String(Preferences::kLegacyFileName),
             R"({"app.language": "en"})");
    {
        auto prefs =
            Preferences::open(folder + QLatin1Char('/') + QLatin1String(Preferences::kFileName));
        prefs->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
        const QString fresh =
            dir.filePath(QStringLiteral("made/here/") + QLatin1String(Preferences::kFileName));
        Preferences::open(fresh)->setInt(QStringLiteral("n"), 1);
        EXPECT_EQ(fileMode(dir.filePath(QStringLiteral("made"))), 0700);
        EXPECT_EQ(fileMode(dir.filePath(QStringLiteral("made/here"))), 0700);
        const QStringList entries = folderEntries(folder);
        for (const char* name : {"preferences.sqlite", "preferences.sqlite-wal",
                                 "preferences.sqlite-shm", "preferences.json.imported"})
            EXPECT_TRUE(entries.contains(QLatin1String(name))) << name;
        for (const QString& entry : entries)
            EXPECT_EQ(fileMode(folder + QLatin1Char('/') + entry), 0600) << entry.toStdString();
    }
}
// One damaged page under a store with values and a queued commissary action, or the file cut
// short: the store heals once. Every entry that can still be read comes over unchanged (none
// changed), the queue among them; the step that met the damage reads the new store; writes go
// on; the damaged file is kept aside, unchanged and owner-only, named in one warning.
TEST_F(PreferencesFile, ADamagedPageHealsOnceKeepingEveryReadableEntry) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        int fewestKept;
    };
    const Case cases[] = {
        {"the key index's root", [](const QString& db) { damagePage(db, 3); }, 301},
        {"the last page",
         [](const QString& db) { damagePage(db, QFileInfo(db).size() / kPageSize); }, 260},
        {"a file cut to its first half (met while opening)",
         [](const QString& db) {
             QFile file(db);
             ASSERT_TRUE(file.resize((QFileInfo(db).size() / kPageSize / 2) * kPageSize));
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString database = folder.filePath(QString::fromLatin1(Preferences::kFileName));
        writeStore(database);
        foldLog(database);
        c.damage(database);
        const QByteArray damaged = readAll(database);
        const int readable = readableRows(database);

        const PreferenceWarnings warnings;
        auto prefs = Preferences::open(database);
        const std::optional<QString> queue = prefs->getString(kQueueKey);
        EXPECT_EQ(queue, kQueuedAction);
        int kept = 0;
        int changed = 0;
        for (int i = 0; i < kFillerKeys; ++i) {
            const auto value = prefs->getString(fillerKey(i));
            kept += value.has_value();
            changed += value && *value != fillerValue(i);
        }
        const auto language = prefs->getString(QStringLiteral("app.language"));
        kept += language.has_value() + queue.has_value();
        changed += language && *language != QStringLiteral("ur");
        EXPECT_GE(kept, c.fewestKept);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(prefs->keys().size(), kept);
        EXPECT_EQ(kept, readable);
        std::printf("[ measured ] %s: %d of 301 entries kept\n", c.name, kept);

        // Written again, by this store and by the next start.
        appendEntry(*prefs, QStringLiteral("queue"), "after");
        prefs->setString(QStringLiteral("app.language"), QStringLiteral("en"));
        prefs.reset();
        auto reopened = Preferences::open(database);
        EXPECT_EQ(listAt(*reopened, QStringLiteral("queue")), QStringList({"after"}));
        EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("en"));
        EXPECT_EQ(reopened->getString(kQueueKey), kQueuedAction);
        EXPECT_EQ(integrity(database), QStringLiteral("ok"));

        const QString aside = database + QStringLiteral(".corrupt");
        EXPECT_EQ(entriesStartingWith(folder.path(), QStringLiteral("preferences.sqlite.corrupt")),
                  QStringList({"preferences.sqlite.corrupt"}));
        EXPECT_EQ(readAll(aside), damaged);
        EXPECT_EQ(fileMode(aside), 0600);
        ASSERT_EQ(warnings.lines().size(), 1)
            << warnings.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(warnings.lines().first().contains(aside));
    }
}

// An update that meets the damage runs once more on the new store: the queue it extends is the
// one that survived, and nothing of the failed run is kept.
TEST_F(PreferencesFile, AnUpdateThatMeetsTheDamageRunsOnceMoreOnTheNewStore) {
    writeStore(path());
    foldLog(path());
    damagePage(path(), 3);
    auto prefs = Preferences::open(path());
    int runs = 0;
    prefs->update([&](Preferences::Edit& edit) {
        ++runs;
        edit.setString(QStringLiteral("run"), QString::number(runs));
        const QString queue = edit.getString(kQueueKey).value_or(QString());
        edit.setString(kQueueKey, queue + QStringLiteral("+"));
    });
    EXPECT_EQ(runs, 2);
    auto reopened = Preferences::open(path());
    EXPECT_EQ(reopened->getString(kQueueKey), kQueuedAction + QStringLiteral("+"));
    EXPECT_EQ(reopened->getString(QStringLiteral("run")), QStringLiteral("2"));
    EXPECT_EQ(reopened->keys().size(), 302);
}

// Two app processes on one damaged store; the other one heals. This one, opened on the file
// now set aside, writes and reads the new store from its next step on, and the copy set aside
// stays as it was.
TEST_F(PreferencesFile, WhenAnotherProcessHealsThisOneGoesOnWithTheNewStore) {
    writeStore(path());
    foldLog(path());
    damagePage(path(), 3);
    const QByteArray damaged = readAll(path());
    ForkedChild healer(
        [&] {
            atomicFile::reachStep("test-go");
            auto prefs = Preferences::open(path());
            if (prefs->getString(QStringLiteral("app.language")) != QStringLiteral("ur"))
                throw StorageError(QStringLiteral("not healed"));
        },
        "test-go", 1);
    ASSERT_EQ(healer.nextReport(), 's');
    auto prefs = Preferences::open(path());
    healer.goOn();
    ASSERT_TRUE(healer.finishedCleanly());
    const PreferenceWarnings warnings;

    appendEntry(*prefs, QStringLiteral("queue"), "here");
    EXPECT_EQ(prefs->getString(kQueueKey), kQueuedAction);
    EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    prefs->setString(QStringLiteral("app.language"), QStringLiteral("ar"));

    // Nothing was healed a second time here.
    EXPECT_TRUE(warnings.lines().isEmpty())
        << warnings.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readAll(path() + QStringLiteral(".corrupt")), damaged);
    EXPECT_EQ(entriesStartingWith(dir.path(), QStringLiteral("preferences.sqlite.corrupt")),
              QStringList({"preferences.sqlite.corrupt"}));
    auto reopened = Preferences::open(path());
    EXPECT_EQ(listAt(*reopened, QStringLiteral("queue")), QStringList({"here"}));
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ar"));
    EXPECT_EQ(reopened->keys().size(), 302);
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));
}

// A process killed the moment a file got its aside name leaves nothing readable by others: the
// file was narrowed before; the next open removes the import lock it left (holding it), puts a
// healed store in place and narrows any aside copy an earlier version left wider.
TEST_F(PreferencesFile, AKillRightAfterSettingAFileAsideLeavesNothingReadableByOthers) {
    const UmaskScope umask(0022);
    const QString lock = legacy() + QStringLiteral(".lock");
    {
        SCOPED_TRACE("the import");
        writeAll(legacy(), R"({"app.language": "ur"})");
        ForkedChild child([&] { Preferences::open(path()); }, "preferences-set-aside", 1);
        ASSERT_EQ(child.nextReport(), 's');
        EXPECT_FALSE(QFile::exists(legacy()));
        EXPECT_EQ(fileMode(legacy() + QStringLiteral(".imported")), 0600);
        child.kill();
        EXPECT_TRUE(QFile::exists(lock));
        auto prefs = Preferences::open(path());
        EXPECT_FALSE(QFile::exists(lock));
        EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    }
    {
        SCOPED_TRACE("a heal");
        writeStore(path());
        foldLog(path());
        damagePage(path(), 3);
        ForkedChild child([&] { Preferences::open(path())->getString(kQueueKey); },
                          "preferences-set-aside", 1);
        ASSERT_EQ(child.nextReport(), 's');
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(fileMode(path() + QStringLiteral(".corrupt")), 0600);
        child.kill();
        auto prefs = Preferences::open(path());
        EXPECT_EQ(prefs->getString(kQueueKey), kQueuedAction);
        EXPECT_EQ(prefs->keys().size(), 301);
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".healing")));
    }
    {
        SCOPED_TRACE("copies an earlier version left wider");
        const QStringList wide{legacy() + QStringLiteral(".imported.1"),
                               legacy() + QStringLiteral(".corrupt"),
                               path() + QStringLiteral(".corrupt.1")};
        for (const QString& copy : wide) {
            writeAll(copy, "{}");
            ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
        }
        Preferences::open(path());
        for (const QString& copy : wide)
            EXPECT_EQ(fileMode(copy), 0600) << copy.toStdString();
    }
}

// An import lock that a live process (an earlier version writing its file) holds is not
// removed; it is its holder's to remove.
TEST_F(PreferencesFile, AnImportLockHeldByALiveProcessStays) {
    const QString lock = legacy() + QStringLiteral(".lock");
    ForkedChild holder([&] { const secureFile::StoreLock held(lock, QStringLiteral("test")); },
                       "lock-taken", 1);
    ASSERT_EQ(holder.nextReport(), 's');
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(lock).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
    };
    const qint64 held = inode();
    ASSERT_NE(held, -1);
    struct ShortLockWait {
        ShortLockWait() { secureFile::setStoreLockWaitForTests(20); }
        ~ShortLockWait() { secureFile::setStoreLockWaitForTests(10000); }
    };
    auto prefs = [&] {
        const ShortLockWait shortWait;
        return Preferences::open(path());
    }();
    prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(inode(), held);
    holder.goOn();
    EXPECT_TRUE(holder.finishedCleanly());
    EXPECT_FALSE(QFile::exists(lock));
}
#endif

TEST(PreferencesMemory, EmptyPathKeepsValuesInMemoryOnly) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto prefs = Preferences::open(QString());
    prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
    prefs->setStringList(QStringLiteral("l"), {"x"});
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(prefs->getStringList(QStringLiteral("l")), QStringList({"x"}));
    prefs->remove(QStringLiteral("k"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("k")));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
    EXPECT_TRUE(Preferences::open(QString())->keys().isEmpty());
    QDir::setCurrent(before);
}

} // namespace
