#include "platform/preferences.h"

#include "platform_test_util.h"
#include "shared/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }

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

TEST_F(PreferencesFile, IntegerAndWholeDoubleStayApart) {
    {
        auto prefs = Preferences::open(path());
        prefs->setInt(QStringLiteral("count"), 12);
        prefs->setDouble(QStringLiteral("ratio"), 12.0);
    }
    const QByteArray raw = readAll(path());
    EXPECT_TRUE(raw.contains("\"count\": 12\n") || raw.contains("\"count\": 12,"))
        << raw.constData();
    EXPECT_TRUE(raw.contains("\"ratio\": 12.0")) << raw.constData();

    auto prefs = Preferences::open(path());
    EXPECT_EQ(prefs->getInt(QStringLiteral("count")), 12);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("count")), std::nullopt);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("ratio")), 12.0);
    EXPECT_EQ(prefs->getInt(QStringLiteral("ratio")), std::nullopt);

    // Changing the kind of a value with an equal number is a real change.
    prefs->setDouble(QStringLiteral("count"), 12.0);
    EXPECT_EQ(Preferences::open(path())->getDouble(QStringLiteral("count")), 12.0);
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

TEST_F(PreferencesFile, FailedWriteRaisesAndKeepsThePreviousValue) {
    // Running as root ignores folder modes, so the folder is taken away instead: a regular
    // file stands where the folder should be.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    const QString file = folder + QStringLiteral("/preferences.json");
    auto prefs = Preferences::open(file);
    prefs->setString(QStringLiteral("k"), QStringLiteral("v1"));
    prefs->setInt(QStringLiteral("n"), 1);

    ASSERT_TRUE(QDir().rename(folder, dir.filePath(QStringLiteral("moved"))));
    writeAll(folder, "not a folder");

    EXPECT_THROW(prefs->setString(QStringLiteral("k"), QStringLiteral("v2")), StorageError);
    EXPECT_EQ(prefs->getString(QStringLiteral("k")), QStringLiteral("v1"));
    EXPECT_THROW(prefs->remove(QStringLiteral("n")), StorageError);
    EXPECT_EQ(prefs->getInt(QStringLiteral("n")), 1);
    EXPECT_THROW(prefs->setBool(QStringLiteral("new"), true), StorageError);
    EXPECT_FALSE(prefs->contains(QStringLiteral("new")));

    auto neverWritable = Preferences::open(folder + QStringLiteral("/other.json"));
    EXPECT_THROW(neverWritable->setString(QStringLiteral("k"), QStringLiteral("v")), StorageError);
    EXPECT_TRUE(neverWritable->keys().isEmpty());
}

TEST_F(PreferencesFile, DamagedFileIsSetAsideNotOverwritten) {
    const QByteArray damaged[] = {"{\"app.language\": \"en\"", "[1, 2]", "\"text\"", "",
                                  "\xff\xfe{}"};
    for (int i = 0; i < int(std::size(damaged)); ++i) {
        SCOPED_TRACE(i);
        writeAll(path(), damaged[i]);
        auto prefs = Preferences::open(path());
        EXPECT_TRUE(prefs->keys().isEmpty());
        const QString aside =
            path() + (i == 0 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt.%1").arg(i));
        EXPECT_EQ(readAll(aside), damaged[i]) << aside.toStdString();
        EXPECT_FALSE(QFile::exists(path()));

        prefs->setString(QStringLiteral("app.language"), QStringLiteral("ur"));
        EXPECT_EQ(Preferences::open(path())->getString(QStringLiteral("app.language")),
                  QStringLiteral("ur"));
        EXPECT_EQ(readAll(aside), damaged[i]);
    }
}

TEST_F(PreferencesFile, ValuesOfUnknownKindsSurviveARewrite) {
    writeAll(path(), R"({"app.language": "en", "future.map": {"x": [1, 2.5]}, "nothing": null,
                        "mixed": ["a", 1], "huge": 18446744073709551615})");
    auto prefs = Preferences::open(path());
    EXPECT_EQ(prefs->getString(QStringLiteral("app.language")), QStringLiteral("en"));
    EXPECT_EQ(readAllKinds(*prefs, QStringLiteral("future.map")), QStringList({N, N, N, N, N}));
    EXPECT_EQ(readAllKinds(*prefs, QStringLiteral("mixed")), QStringList({N, N, N, N, N}));
    EXPECT_EQ(readAllKinds(*prefs, QStringLiteral("huge")), QStringList({N, N, N, N, N}));
    EXPECT_TRUE(prefs->contains(QStringLiteral("nothing")));

    prefs->setBool(QStringLiteral("app.darkMode"), true);
    const Json written = Json::parse(readAll(path()).toStdString());
    EXPECT_EQ(written["future.map"]["x"][1].get<double>(), 2.5);
    EXPECT_TRUE(written["nothing"].is_null());
    EXPECT_EQ(written["mixed"].size(), 2u);
    EXPECT_TRUE(written["huge"].is_number_unsigned());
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

// Appends `entry` to the JSON list under `key` in one locked update.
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

// Two instances opened on one file stand for two app processes: each has read the file once
// before the other wrote.
TEST_F(PreferencesFile, TwoInstancesOnOneFileKeepEachOthersWrites) {
    auto first = Preferences::open(path());
    auto second = Preferences::open(path());
    const QString queue = QStringLiteral("queue");
    for (int i = 0; i < 20; ++i) {
        appendEntry(*first, queue, "a" + std::to_string(i));
        appendEntry(*second, queue, "b" + std::to_string(i));
    }
    first->setString(QStringLiteral("app.language"), QStringLiteral("ur"));
    second->setBool(QStringLiteral("app.darkMode"), true);
    first->remove(QStringLiteral("never.set"));

    auto reopened = Preferences::open(path());
    EXPECT_EQ(listAt(*reopened, queue).size(), 40);
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ur"));
    EXPECT_EQ(reopened->getBool(QStringLiteral("app.darkMode")), true);
    // Reads take the file afresh too.
    EXPECT_EQ(first->getBool(QStringLiteral("app.darkMode")), true);
    EXPECT_EQ(listAt(*first, queue), listAt(*second, queue));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".lock"))) << "the lock is let go";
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

#ifdef Q_OS_UNIX
// Two real processes append 20 entries each at the same time, started together through a
// pipe: all 40 are kept.
TEST_F(PreferencesFile, TwoProcessesAppendingAtOnceLoseNothing) {
    const QString queue = QStringLiteral("queue");
    Preferences::open(path())->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ::close(gate[1]);
            auto prefs = Preferences::open(path());
            char go = 0;
            while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
            }
            int status = 0;
            try {
                for (int i = 0; i < 20; ++i)
                    appendEntry(*prefs, queue, std::to_string(c) + "." + std::to_string(i));
            } catch (...) {
                status = 3;
            }
            ::_exit(status);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]); // both children read end-of-file and start
    for (const pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto reopened = Preferences::open(path());
    QStringList entries = listAt(*reopened, queue);
    EXPECT_EQ(entries.size(), 40);
    entries.removeDuplicates();
    EXPECT_EQ(entries.size(), 40);
    EXPECT_EQ(reopened->getString(QStringLiteral("app.language")), QStringLiteral("ar"));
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
