#include "platform/preferences.h"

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
                    if (language != (withOldFile ? std::optional<QString>(QStringLiteral("ur"))
                                                 : std::nullopt))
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
