#pragma once

#include <QString>
#include <QUrl>

// Where the client stores its secure values on this machine.
enum class SecureStoreKind {
    Platform, // Windows: DPAPI file; Linux: encrypted file keyed by the desktop keyring
    KeyFile,  // Linux only, chosen explicitly: encrypted file keyed by a separate 0600 file
};

// The small configuration of the client. Compiled-in defaults, each overridable by an
// environment variable so tests and local trials can point the app at a loopback service:
//   KAVELORA_SERVICE_ORIGIN  default service origin (also the platform origin)
//   KAVELORA_RELEASE_HOST    host of the release feed (default: the service origin's host)
//   KAVELORA_LEGAL_SITE      site of the legal pages
//   KAVELORA_MAP_HOST        host of the map service
//   KAVELORA_DATA_DIR        application-support folder
//   KAVELORA_CACHE_DIR       cache folder
//   KAVELORA_SECURE_STORE    "keyfile" chooses the key-file store; anything else the platform's
struct Settings {
    QUrl serviceOrigin;
    QString releaseFeedHost;
    QUrl legalSite;
    QString mapServiceHost;
    QString dataDir;
    QString cacheDir;
    SecureStoreKind secureStore = SecureStoreKind::Platform;

    static Settings defaults();
    static Settings fromEnvironment();
};

// The process-wide settings, read from the environment at first use.
const Settings& appSettings();
// Replaces them (tests, and the entry point after reading the environment).
void setAppSettings(const Settings& settings);
