// Stored values and files of the previous version nested past what the store reads: read as
// values of no known kind or kept aside as damaged, and the store opens every time.
#include "platform/preferences.h"

#include "platform_test_util.h"
#include "shared/json.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// An object `levels` deep whose first member is the deep one: the shape that crashed the
// parser's copy of the member and the import's write-out.
QByteArray nested(int levels) {
    return "{\"x\":" + QByteArray(levels - 1, '[') + "0" + QByteArray(levels - 1, ']') +
           ",\"y\":0}";
}

// Writes `text` as the stored value of `key`, as a damaged or hostile database holds it.
void storeRaw(const QString& database, const QByteArray& key, const QByteArray& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT OR REPLACE INTO preferences (key, value) "
                                 "VALUES (?1, CAST(?2 AS TEXT))",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

struct DeepCase {
    const char* name;
    int levels;
    bool reads;
};

const DeepCase kDeepCases[] = {
    {"at the bound", json::kMaxDepth, true},
    {"one past", json::kMaxDepth + 1, false},
    {"the crashing depth", 80000, false},
};

} // namespace

TEST(PreferencesBounds, AStoredValueNestedPastTheBoundReadsAsNone) {
    for (const DeepCase& c : kDeepCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(Preferences::kFileName));
        Preferences::open(path)->setStringList(QStringLiteral("list"), {QStringLiteral("x")});
        storeRaw(path, "deep", nested(c.levels));
        // Read at every start, and by each getter; a value of no known kind reads as none.
        for (int start = 0; start < 2; ++start) {
            auto prefs = Preferences::open(path);
            EXPECT_EQ(prefs->getStringList(QStringLiteral("list")), QStringList{"x"});
            EXPECT_EQ(prefs->getStringList(QStringLiteral("deep")), std::nullopt);
            EXPECT_EQ(prefs->getString(QStringLiteral("deep")), std::nullopt);
            EXPECT_EQ(prefs->getInt(QStringLiteral("deep")), std::nullopt);
            EXPECT_TRUE(prefs->contains(QStringLiteral("deep")));
            EXPECT_EQ(prefs->keys().size(), 2);
        }
    }
}

TEST(PreferencesBounds, AFileOfThePreviousVersionNestedPastTheBoundIsKeptAsideAsDamaged) {
    for (const DeepCase& c : kDeepCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(Preferences::kFileName));
        const QString legacy = dir.filePath(QString::fromLatin1(Preferences::kLegacyFileName));
        // The file's own object is one level.
        const QByteArray file = R"({"app.language":"ur","deep":)" + nested(c.levels - 1) + "}";
        writeAll(legacy, file);
        {
            auto prefs = Preferences::open(path);
            EXPECT_FALSE(QFile::exists(legacy));
            EXPECT_FALSE(QFile::exists(legacy + QStringLiteral(".lock")));
            EXPECT_EQ(readAll(legacy +
                              (c.reads ? QStringLiteral(".imported") : QStringLiteral(".corrupt"))),
                      file);
            EXPECT_EQ(prefs->getString(QStringLiteral("app.language")),
                      c.reads ? std::optional<QString>(QStringLiteral("ur")) : std::nullopt);
            EXPECT_EQ(prefs->contains(QStringLiteral("deep")), c.reads);
            prefs->setString(QStringLiteral("app.theme"), QStringLiteral("dark"));
        }
        // A second start is clean: nothing more to import, the values kept.
        auto again = Preferences::open(path);
        EXPECT_EQ(again->getString(QStringLiteral("app.theme")), QStringLiteral("dark"));
        EXPECT_EQ(again->keys().size(), c.reads ? 3 : 1);
        EXPECT_EQ(
            readAll(legacy + (c.reads ? QStringLiteral(".imported") : QStringLiteral(".corrupt"))),
            file);
    }
}
