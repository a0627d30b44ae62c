#pragma once

#include "shared/json.h"
#include "updates/app_release.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The release verification key of this build: Base64 of a 32-byte Ed25519 public key, set at
// configure time. Empty when the build was configured without one: such a build trusts no
// release.
QString builtInReleaseKey();

// The installed version information, "version+build" (for example "1.1.0+47"), or none when
// the build carries none. The default reads the running program's (platform/installed_version).
using InstalledVersionSource = std::function<std::optional<QString>()>;
std::optional<QString> builtInInstalledVersion();

// Checks the signed windows entry of the feed against `publicKeyBase64` and validates the
// record. None for anything wrong with the entry (or the key); only failures that are not
// about the data (a failing library call) are raised.
QCoro::Task<std::optional<AppRelease>>
verifyWindowsRelease(Json entry, QString publicKeyBase64 = builtInReleaseKey());

// `url` with the scheme, host and port of `reachVia` when one is given (a loopback fake in
// tests), else unchanged. Only for sending: trust rules always look at `url` itself.
QUrl reachedVia(const QUrl& url, const std::optional<QUrl>& reachVia);

// The release feed client: a constant value without state, handed by the root to the update
// surface. Every call reads the feed again.
struct ReleaseClient {
    // Verification key; none means the built-in one.
    std::optional<QString> publicKey;
    // Source of the installed build; empty means the built-in one.
    InstalledVersionSource installedVersion;
    // Rewrites scheme, host and port of the feed address just before sending, for reaching a
    // loopback service in tests. Empty in the application. Trust rules never see it.
    std::optional<QUrl> reachVia;

    ReleasePlatform platform() const { return ReleasePlatform::windows; }
    // https://<release host>/releases/kavelora.json
    QUrl manifestUrl() const;
    // The feed document, checked for "schema" and "platforms".
    QCoro::Task<Json> fetch() const;
    // The newer verified windows release, or none when the feed has none or it is not newer.
    QCoro::Task<std::optional<AppRelease>> available() const;
};
