#pragma once

#include "shared/json.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// The platforms of the release feed; a member's name keys the feed's "platforms" object.
enum class ReleasePlatform { android, ios, windows };

QString releasePlatformName(ReleasePlatform platform);

// The outcome of one update check.
enum class UpdateCheck { available, current, unavailable };

// The installer file of a windows release.
struct WindowsInstaller {
    QString sha256; // 64 lowercase hexadecimal digits
    qint64 size = 0;

    // The installer of a windows entry whose version, build and download address are already
    // checked, or none.
    static std::optional<WindowsInstaller> parse(const Json& entry, const QString& version,
                                                 qint64 build, const QUrl& url);
};

// One validated release; built only by fromEntry.
class AppRelease {
public:
    // All-or-nothing validation of a release record; none at the first rule it breaks.
    static std::optional<AppRelease> fromEntry(const Json& entry, ReleasePlatform platform,
                                               const QString& expectedPackage);
    // Whether a download address may be offered for the platform. Windows installers must
    // lie under "/releases/windows/" on the release host.
    static bool isTrustedReleaseUrl(const QUrl& url, ReleasePlatform platform);

    const QString& version() const { return version_; }
    qint64 build() const { return build_; }
    const QUrl& url() const { return url_; }
    const QMap<QString, QString>& notes() const { return notes_; }
    const std::optional<WindowsInstaller>& installer() const { return installer_; }

    // The note for a language, else the English one, else the Arabic one, else "".
    QString notesFor(const QString& languageCode) const;

private:
    AppRelease() = default;

    QString version_;
    qint64 build_ = 0;
    QUrl url_;
    QMap<QString, QString> notes_;
    std::optional<WindowsInstaller> installer_;
};
