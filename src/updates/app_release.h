#pragma once

#include "shared/json.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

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

    // True only for a release whose signature verifyWindowsRelease checked; a record that
    // fromEntry merely validated (a publishing draft) is never installed.
    bool isVerified() const { return verified_; }

private:
    AppRelease() = default;
    friend QCoro::Task<std::optional<AppRelease>> verifyWindowsRelease(Json entry,
                                                                       QString publicKeyBase64);

    QString version_;
    qint64 build_ = 0;
    QUrl url_;
    QMap<QString, QString> notes_;
    std::optional<WindowsInstaller> installer_;
    bool verified_ = false;
};
