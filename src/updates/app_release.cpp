/*
 * Turns one JSON release record into an AppRelease, or into nothing once a required field fails.
 * AppRelease::fromEntry drives the work: it checks package, version, build and address in turn,
 * collects the optional notes, and for windows hands the checked values to WindowsInstaller::parse
 * for the file's own rules. A release built here starts unverified; only verifyWindowsRelease,
 * after its signature check, marks it verified. notesFor serves the collected notes afterwards,
 * with a fallback between languages.
 */
#include "updates/app_release.h"

#include "platform/settings.h"
#include "shared/codecs.h"

namespace {

constexpr qint64 kMaxWindowsBuild = 65535;
constexpr qint64 kMaxAndroidBuild = 2100000000;
// Equals 300 × 1024 × 1024; an installer of exactly this size still passes.
constexpr qint64 kMaxInstallerBytes = 314572800;
constexpr qsizetype kMaxNoteCharacters = 2000;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Three dot-separated groups of 1 to 5 ASCII digits and nothing else: checked character by
// character, as a regular expression's "$" would also let a final line feed through.
bool isReleaseVersion(const QString& text) {
    const QStringList groups = text.split(u'.');
    if (groups.size() != 3)
        return false;
    for (const QString& group : groups) {
        if (group.isEmpty() || group.size() > 5)
            return false;
        for (QChar c : group)
            if (!isAsciiDigit(c))
                return false;
    }
    return true;
}

// A JSON integer (not 47.0 or 1e2) that fits a signed 64-bit value.
std::optional<qint64> jsonInteger(const Json& object, const char* key) {
    return json::integer(object, key);
}

std::optional<QString> jsonText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Counts code points, not UTF-16 units: a surrogate pair counts once, and an unpaired surrogate
// counts as one by itself. A letter followed by an emoji stored as a pair is three units but gives
// 2.
qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++count;
    }
    return count;
}

} // namespace

QString releasePlatformName(ReleasePlatform platform) {
    switch (platform) {
    case ReleasePlatform::android:
        return QStringLiteral("android");
    case ReleasePlatform::ios:
        return QStringLiteral("ios");
    case ReleasePlatform::windows:
        return QStringLiteral("windows");
    }
    return {};
}

std::optional<WindowsInstaller> WindowsInstaller::parse(const Json& entry, const QString& version,
                                                        qint64 build, const QUrl& url) {
    // A missing architecture gives an empty optional, which differs from every text, so it is
    // refused just like a wrong one.
    if (!entry.is_object() || jsonText(entry, "architecture") != QStringLiteral("x64"))
        return std::nullopt;
    const auto sha256 = jsonText(entry, "sha256");
    if (!sha256 || !codecs::isHex(*sha256, 64, codecs::HexCase::Lower))
        return std::nullopt;
    const auto size = jsonInteger(entry, "size");
    // fromEntry caps only android builds; the windows cap is applied here, so build 65535 passes
    // and 65536 is refused.
    if (!size || *size < 1 || *size > kMaxInstallerBytes || build > kMaxWindowsBuild)
        return std::nullopt;
    // Version 1.1.0 with build 47 must be served as
    // "/releases/windows/kavelora-1.1.0+47-windows-x64.exe". This ties the file name to the
    // version and build of the same record.
    const QString expectedPath = QStringLiteral("/releases/windows/kavelora-") + version + u'+' +
                                 QString::number(build) + QStringLiteral("-windows-x64.exe");
    // Encoded form: "%2B" is not the "+" of the signed file name.
    if (url.path(QUrl::FullyEncoded) != expectedPath)
        return std::nullopt;
    return WindowsInstaller{*sha256, *size};
}

bool AppRelease::isTrustedReleaseUrl(const QUrl& url, ReleasePlatform platform) {
    // port(443) returns 443 when the address names no port, so leaving it out and writing it
    // explicitly both pass.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || !url.userInfo().isEmpty() ||
        url.port(443) != 443 || url.hasFragment())
        return false;
    // Other platforms may point to any named host, with or without a query; the host, query and
    // path rules below bind windows alone.
    if (platform != ReleasePlatform::windows)
        return !url.host().isEmpty();
    const QString releaseHost = appSettings().releaseFeedHost;
    return !url.host().isEmpty() && url.host().compare(releaseHost, Qt::CaseInsensitive) == 0 &&
           !url.hasQuery() &&
           url.path(QUrl::FullyEncoded).startsWith(QStringLiteral("/releases/windows/"));
}

std::optional<AppRelease> AppRelease::fromEntry(const Json& entry, ReleasePlatform platform,
                                                const QString& expectedPackage) {
    if (!entry.is_object() || jsonText(entry, "package") != expectedPackage)
        return std::nullopt;
    const auto version = jsonText(entry, "version");
    if (!version || !isReleaseVersion(*version))
        return std::nullopt;
    const auto build = jsonInteger(entry, "build");
    if (!build || *build <= 0 ||
        (platform == ReleasePlatform::android && *build > kMaxAndroidBuild))
        return std::nullopt;
    const auto urlText = jsonText(entry, "url");
    if (!urlText)
        return std::nullopt;
    // Strict mode makes a malformed address invalid, where the default tolerant mode would try to
    // repair it.
    const QUrl url(*urlText, QUrl::StrictMode);
    if (!url.isValid() || !isTrustedReleaseUrl(url, platform))
        return std::nullopt;

    AppRelease release;
    const auto notes = entry.find("notes");
    if (notes != entry.end() && notes->is_object()) {
        for (const char* language : {"ar", "en"}) {
            const auto note = jsonText(*notes, language);
            // Notes are optional: one that is missing, not a string or too long is dropped without
            // refusing the release.
            if (note && characterCount(*note) <= kMaxNoteCharacters)
                release.notes_.insert(QString::fromLatin1(language), *note);
        }
    }
    if (platform == ReleasePlatform::windows) {
        release.installer_ = WindowsInstaller::parse(entry, *version, *build, url);
        if (!release.installer_)
            return std::nullopt;
    }
    release.version_ = *version;
    release.build_ = *build;
    release.url_ = url;
    return release;
}

QString AppRelease::notesFor(const QString& languageCode) const {
    // An empty note that is present counts as found and ends the search; only a missing language
    // moves on to the next.
    for (const QString& code : {languageCode, QStringLiteral("en"), QStringLiteral("ar")}) {
        const auto it = notes_.constFind(code);
        if (it != notes_.constEnd())
            return *it;
    }
    return {};
}
