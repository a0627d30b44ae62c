#include "updates/app_release.h"

#include "release_signer.h"
#include "updates/windows_update.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The address in the record follows both arguments: 2.0.1 and 1234 give a file named
// kavelora-2.0.1+1234-windows-x64.exe. The defaults must stay equal to the version and build
// written out in fileUrl, or the rows that swap only the url would be refused for the wrong file
// name.
Json windowsEntry(const std::string& version = "1.2.3", qint64 build = 48) {
    return windowsRecord(version, build);
}

// Serves the Android and the iOS rows. It has no sha256, size or architecture, and its address has
// a query and a host of its own, all of which a Windows entry may not have.
Json androidEntry(qint64 build) {
    return Json{{"package", "kavelora"},
                {"version", "1.2.3"},
                {"build", build},
                {"url", "https://play.example.test/store/apps/details?id=com.kavlora"}};
}

// Keeps the path of version 1.2.3, build 48, so that only the scheme, host or port in `prefix`, or
// what `tail` appends, can make the address differ from the accepted one.
std::string fileUrl(const std::string& prefix, const std::string& tail = "") {
    return prefix + "/releases/windows/kavelora-1.2.3+48-windows-x64.exe" + tail;
}

} // namespace

// Table test of the rules of fromEntry for all three platforms. The valid rows matter as much as
// the refused ones: they show that the base entries pass, so a refusal comes from the field a row
// changes.
TEST(AppRelease, FromEntryValidatesEveryField) {
    using Edit = std::function<void(Json&)>;
    // Makes an edit that overwrites one field, or adds it when absent. The lambda keeps the `key`
    // pointer, not a copy of the text, so pass a string literal.
    const auto set = [](const char* key, Json value) {
        return Edit([key, value](Json& e) { e[key] = value; });
    };
    // Limits come in pairs, one row on each side: Windows build 65535 passes and 65536 fails,
    // Android build 2100000000 passes and 2100000001 fails, size 314572800 passes and 314572801
    // fails. A version part may have five digits (99999) but not six (123456). A new limit should
    // get both rows.
    const struct {
        const char* name;
        // A version or build given here also lands in the Windows address. So windowsEntry("1.2")
        // has a file name that agrees with its version, and only the form of the version is left
        // to refuse it.
        Json entry;
        ReleasePlatform platform;
        // Applied after the entry is built, so the address keeps the old values. In the row "build
        // 1e2" the address names build 100 and the field is then set to 1e2, the same amount: what
        // is refused is the way the number is written, not a mismatch.
        Edit edit;
        bool accepted;
    } cases[] = {
        {"valid", windowsEntry(), ReleasePlatform::windows, {}, true},
        {"package", windowsEntry(), ReleasePlatform::windows, set("package", "other"), false},
        {"package missing", windowsEntry(), ReleasePlatform::windows,
         [](Json& e) { e.erase("package"); }, false},
        {"version 1.2", windowsEntry("1.2"), ReleasePlatform::windows, {}, false},
        {"version 1.2.3.4", windowsEntry("1.2.3.4"), ReleasePlatform::windows, {}, false},
        {"version 123456.0.0", windowsEntry("123456.0.0"), ReleasePlatform::windows, {}, false},
        {"version with blank", windowsEntry("1.2.3 "), ReleasePlatform::windows, {}, false},
        {"version with line feed", windowsEntry("1.2.3\n"), ReleasePlatform::windows, {}, false},
        {"version with sign", windowsEntry("+1.2.3"), ReleasePlatform::windows, {}, false},
        {"version with Arabic digits", windowsEntry("١.2.3"), ReleasePlatform::windows, {}, false},
        {"version as number", windowsEntry(), ReleasePlatform::windows, set("version", 1.2), false},
        {"version 0.0.0", windowsEntry("0.0.0"), ReleasePlatform::windows, {}, true},
        {"version 99999.99999.99999",
         windowsEntry("99999.99999.99999"),
         ReleasePlatform::windows,
         {},
         true},
        {"windows build 65535", windowsEntry("1.2.3", 65535), ReleasePlatform::windows, {}, true},
        {"windows build 65536", windowsEntry("1.2.3", 65536), ReleasePlatform::windows, {}, false},
        {"build 0", windowsEntry("1.2.3", 0), ReleasePlatform::windows, {}, false},
        {"build 47.0", windowsEntry(), ReleasePlatform::windows, set("build", 48.0), false},
        {"build 1e2", windowsEntry("1.2.3", 100), ReleasePlatform::windows,
         set("build", Json::parse("1e2")), false},
        {"build as text", windowsEntry(), ReleasePlatform::windows, set("build", "48"), false},
        {"android build 2100000000", androidEntry(2100000000), ReleasePlatform::android, {}, true},
        {"android build 2100000001", androidEntry(2100000001), ReleasePlatform::android, {}, false},
        {"android build 47.0", androidEntry(47), ReleasePlatform::android, set("build", 47.0),
         false},
        {"explicit port 443", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1:443")), true},
        {"port 8443", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1:8443")), false},
        {"query", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1", "?a=1")), false},
        {"bare ?", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1", "?")), false},
        {"fragment", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1", "#x")), false},
        {"bare #", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://127.0.0.1", "#")), false},
        {"user info", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://user@127.0.0.1")), false},
        {"another host", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("https://downloads.example.test")), false},
        {"plain http", windowsEntry(), ReleasePlatform::windows,
         set("url", fileUrl("http://127.0.0.1")), false},
        {"another folder", windowsEntry(), ReleasePlatform::windows,
         set("url", "https://127.0.0.1/files/kavelora-1.2.3+48-windows-x64.exe"), false},
        {"file of another version", windowsEntry(), ReleasePlatform::windows,
         set("url", "https://127.0.0.1/releases/windows/kavelora-1.2.4+48-windows-x64.exe"), false},
        {"file of another build", windowsEntry(), ReleasePlatform::windows,
         set("url", "https://127.0.0.1/releases/windows/kavelora-1.2.3+49-windows-x64.exe"), false},
        {"encoded plus", windowsEntry(), ReleasePlatform::windows,
         set("url", "https://127.0.0.1/releases/windows/kavelora-1.2.3%2B48-windows-x64.exe"),
         false},
        {"url not a URI", windowsEntry(), ReleasePlatform::windows, set("url", "https://[::1"),
         false},
        {"url as object", windowsEntry(), ReleasePlatform::windows, set("url", Json::object()),
         false},
        {"architecture", windowsEntry(), ReleasePlatform::windows, set("architecture", "arm64"),
         false},
        {"sha256 uppercase", windowsEntry(), ReleasePlatform::windows,
         set("sha256", std::string(64, 'A')), false},
        {"sha256 of 63 digits", windowsEntry(), ReleasePlatform::windows,
         set("sha256", std::string(63, 'a')), false},
        {"sha256 with line feed", windowsEntry(), ReleasePlatform::windows,
         set("sha256", std::string(64, 'a') + "\n"), false},
        {"sha256 not hex", windowsEntry(), ReleasePlatform::windows,
         set("sha256", std::string(63, 'a') + "g"), false},
        {"size 0", windowsEntry(), ReleasePlatform::windows, set("size", 0), false},
        {"size 314572801", windowsEntry(), ReleasePlatform::windows, set("size", 314572801), false},
        {"size 1", windowsEntry(), ReleasePlatform::windows, set("size", 1), true},
        {"size 314572800", windowsEntry(), ReleasePlatform::windows, set("size", 314572800), true},
        {"size 1000.0", windowsEntry(), ReleasePlatform::windows, set("size", 1000.0), false},
        // Android addresses carry no version, so only the version rule can refuse these.
        {"android version with line feed", androidEntry(5), ReleasePlatform::android,
         set("version", "1.2.3\n"), false},
        {"android version with blank", androidEntry(5), ReleasePlatform::android,
         set("version", "1.2.3 "), false},
        {"android version with Arabic digits", androidEntry(5), ReleasePlatform::android,
         set("version", "١.2.3"), false},
        {"android version 1.2", androidEntry(5), ReleasePlatform::android, set("version", "1.2"),
         false},
        {"android with query", androidEntry(5), ReleasePlatform::android, {}, true},
        {"android over http", androidEntry(5), ReleasePlatform::android,
         set("url", "http://play.example.test/app"), false},
        {"ios on any https host", androidEntry(5), ReleasePlatform::ios,
         set("url", "https://apps.example.test/app/id1"), true},
        {"ios with fragment", androidEntry(5), ReleasePlatform::ios,
         set("url", "https://apps.example.test/app#top"), false},
    };
    // Uses EXPECT throughout, so one failing row does not hide the others; the row's name is
    // printed with each failure.
    for (const auto& c : cases) {
        Json entry = c.entry;
        // Rows with {} hold an empty std::function, and calling one throws std::bad_function_call.
        if (c.edit)
            c.edit(entry);
        // The last argument is the package the entry has to name; the rows with another package or
        // none are refused.
        const auto release = AppRelease::fromEntry(entry, c.platform, QStringLiteral("kavelora"));
        EXPECT_EQ(release.has_value(), c.accepted) << c.name;
        // An installer belongs to Windows releases alone: an accepted Windows entry must have one,
        // an accepted Android or iOS entry must not. Refused rows skip both checks, as there is no
        // release to ask.
        if (release && c.platform == ReleasePlatform::windows)
            EXPECT_TRUE(release->installer().has_value()) << c.name;
        if (release && c.platform != ReleasePlatform::windows)
            EXPECT_FALSE(release->installer().has_value()) << c.name;
    }
}

// Uses a version and build other than the helper's defaults, so the values read back can only come
// from this entry.
TEST(AppRelease, KeepsTheFieldsOfAValidWindowsEntry) {
    const auto release = AppRelease::fromEntry(
        windowsEntry("2.0.1", 1234), ReleasePlatform::windows, QStringLiteral("kavelora"));
    // Stops the test here when there is no release, since the lines below dereference it; the same
    // holds for the installer further down.
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version(), QStringLiteral("2.0.1"));
    EXPECT_EQ(release->build(), 1234);
    EXPECT_EQ(release->url(),
              QUrl(QStringLiteral(
                  "https://127.0.0.1/releases/windows/kavelora-2.0.1+1234-windows-x64.exe")));
    ASSERT_TRUE(release->installer());
    EXPECT_EQ(release->installer()->sha256, QString(64, u'a'));
    EXPECT_EQ(release->installer()->size, 1000);
}

// A note that is too long, not text or in an unknown language is left out by itself: the other
// note survives and the entry is still accepted.
TEST(AppRelease, NotesAreTakenEachOnItsOwn) {
    // One character over the limit of 2000.
    const std::string longNote(2001, 'n');
    // Characters, not bytes: each of these is two bytes of UTF-8.
    std::string arabic2000;
    // Gives 2000 characters in 4000 bytes. A limit counted in bytes would drop this note, while
    // the row that adds one more letter must be dropped at 2001.
    for (int i = 0; i < 2000; ++i)
        arabic2000 += "ع";
    const struct {
        const char* name;
        Json notes;
        // The whole map is compared, so a language that should have been ignored, such as "ur" or
        // "fr", fails the row if it is kept. An empty map stands for notes of which nothing is
        // usable.
        QMap<QString, QString> expected;
    } cases[] = {
        {"both", {{"ar", "ع"}, {"en", "e"}}, {{"ar", "ع"}, {"en", "e"}}},
        {"English too long", {{"ar", "ع"}, {"en", longNote}}, {{"ar", "ع"}}},
        {"Arabic too long", {{"ar", longNote}, {"en", "e"}}, {{"en", "e"}}},
        {"2000 Arabic characters",
         {{"ar", arabic2000}},
         {{"ar", QString::fromStdString(arabic2000)}}},
        {"2001 Arabic characters", {{"ar", arabic2000 + "ع"}, {"en", "e"}}, {{"en", "e"}}},
        {"non-text notes", {{"ar", 5}, {"en", Json::array({"e"})}}, {}},
        {"other languages ignored", {{"ur", "u"}, {"fr", "f"}, {"en", "e"}}, {{"en", "e"}}},
        {"notes as a list", Json::array({"e"}), {}},
        {"notes as text", "e", {}},
    };
    for (const auto& c : cases) {
        Json entry = windowsEntry();
        entry["notes"] = c.notes;
        const auto release =
            AppRelease::fromEntry(entry, ReleasePlatform::windows, QStringLiteral("kavelora"));
        // Ends the whole test at the first refused entry, so later rows do not run; the next line
        // needs a release to read from.
        ASSERT_TRUE(release) << c.name;
        EXPECT_EQ(release->notes(), c.expected) << c.name;
    }
}

// The order is the language asked for, then English, then Arabic, then an empty text. With both
// notes present "ur" gets the English one; with Arabic alone it gets the Arabic one.
TEST(AppRelease, NotesForFallsBackToEnglishThenArabic) {
    const auto withNotes = [](Json notes) {
        Json entry = windowsEntry();
        // A null stands for an entry without the field, which is a different case from the empty
        // object in the last row.
        if (notes.is_null())
            entry.erase("notes");
        else
            entry["notes"] = notes;
        // Dereferenced without a check, so `notes` must not make fromEntry refuse the entry; the
        // test above holds that even for malformed notes. The release is returned by value, as the
        // optional is a temporary.
        return *AppRelease::fromEntry(entry, ReleasePlatform::windows, QStringLiteral("kavelora"));
    };
    const struct {
        Json notes;
        const char* language;
        QString expected;
    } cases[] = {
        {{{"ar", "ع"}}, "ur", QStringLiteral("ع")},
        {{{"ar", "ع"}, {"en", "e"}}, "ur", QStringLiteral("e")},
        {{{"ar", "ع"}, {"en", "e"}}, "ar", QStringLiteral("ع")},
        {{{"ar", "ع"}, {"en", "e"}}, "en", QStringLiteral("e")},
        {{{"en", "e"}}, "ar", QStringLiteral("e")},
        {nullptr, "ar", QString()},
        {Json::object(), "en", QString()},
    };
    // QString compares a null and an empty text as equal, so the rows without notes accept either.
    for (const auto& c : cases)
        EXPECT_EQ(withNotes(c.notes).notesFor(QString::fromLatin1(c.language)), c.expected)
            << c.notes.dump() << " " << c.language;
}

// Here version, build and address are passed separately from the record, so they can be made to
// disagree in ways a whole entry would not reach.
TEST(AppRelease, WindowsInstallerParseChecksItsOwnRules) {
    const QUrl url(
        QStringLiteral("https://127.0.0.1/releases/windows/kavelora-1.2.3+48-windows-x64.exe"));
    const Json entry = windowsEntry();
    EXPECT_TRUE(WindowsInstaller::parse(entry, QStringLiteral("1.2.3"), 48, url));
    // The version text is used unchanged and the build as its decimal digits.
    EXPECT_FALSE(WindowsInstaller::parse(entry, QStringLiteral("1.2.03"), 48, url));
    // 48 is the beginning of 480, so the build has to match as a whole number and not as a prefix.
    EXPECT_FALSE(WindowsInstaller::parse(entry, QStringLiteral("1.2.3"), 480, url));
    // The address names build 65536 too, so the file name agrees and the upper limit of 65535 is
    // what has to refuse it.
    EXPECT_FALSE(
        WindowsInstaller::parse(entry, QStringLiteral("1.2.3"), 65536,
                                QUrl(QStringLiteral("https://127.0.0.1/releases/windows/"
                                                    "kavelora-1.2.3+65536-windows-x64.exe"))));
    // A record that is not an object gives no installer; an exception would fail the test as well.
    EXPECT_FALSE(WindowsInstaller::parse(Json::array(), QStringLiteral("1.2.3"), 48, url));
}

// Path traversal under the installer folder gets past a test of the folder alone; the exact
// signed file name refuses it, compared on the encoded path when the record is read and on the
// decoded one before the download.
const char* const kTraversalPaths[] = {
    "/releases/windows/../kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/../windows/kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/x/../kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/./kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/%2e%2e/kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/%2E%2E/windows/kavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/..%2fkavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/..%2Fwindows%2Fkavelora-1.2.3+48-windows-x64.exe",
    "/releases/windows/..%5ckavelora-1.2.3+48-windows-x64.exe",
};

// Sends each path through the three checks an address can meet: the installer's parser, the whole
// entry and the check before the download. Each must refuse by itself, without relying on the
// others.
TEST(AppRelease, TraversalOutOfTheInstallerFolderIsRefusedByTheExactPath) {
    for (const char* path : kTraversalPaths) {
        SCOPED_TRACE(path);
        const std::string address = std::string("https://127.0.0.1") + path;
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        // Makes sure the refusals below are about the path: an address that did not parse would be
        // refused for that reason and prove nothing.
        ASSERT_TRUE(url.isValid());
        EXPECT_FALSE(WindowsInstaller::parse(windowsEntry(), QStringLiteral("1.2.3"), 48, url));
        Json entry = windowsEntry();
        entry["url"] = address;
        EXPECT_FALSE(
            AppRelease::fromEntry(entry, ReleasePlatform::windows, QStringLiteral("kavelora")));
        // The download's own check, on the decoded path, refuses it as well.
        EXPECT_FALSE(WindowsUpdate::isSignedInstallerAddress(url, QStringLiteral("1.2.3"), 48));
    }
    // The counterpart to the loop: the same host and file name without the detour pass both
    // checks, so the loop cannot succeed merely because everything is refused.
    const QUrl exact(QString::fromStdString(fileUrl("https://127.0.0.1")), QUrl::StrictMode);
    EXPECT_TRUE(WindowsInstaller::parse(windowsEntry(), QStringLiteral("1.2.3"), 48, exact));
    EXPECT_TRUE(WindowsUpdate::isSignedInstallerAddress(exact, QStringLiteral("1.2.3"), 48));
}

// Pins the exact lower-case texts; the comparison is case-sensitive, so a change of spelling fails
// here.
TEST(AppRelease, PlatformNamesKeyTheFeed) {
    EXPECT_EQ(releasePlatformName(ReleasePlatform::android), QStringLiteral("android"));
    EXPECT_EQ(releasePlatformName(ReleasePlatform::ios), QStringLiteral("ios"));
    EXPECT_EQ(releasePlatformName(ReleasePlatform::windows), QStringLiteral("windows"));
}
