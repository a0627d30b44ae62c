#include "platform/settings.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace {

QString perUserFolder(QStandardPaths::StandardLocation location) {
    return QDir::cleanPath(QStandardPaths::writableLocation(location) + QStringLiteral("/Kavlora"));
}

// An unset or blank variable leaves the default in place.
std::optional<QString> envOverride(const char* name) {
    const QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

Settings& current() {
    static Settings settings = Settings::fromEnvironment();
    return settings;
}

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

Settings Settings::defaults() {
    Settings s;
    s.serviceOrigin = QUrl(QStringLiteral("https://app.kavlora.com"));
    // The feed and the installers lie on the host of the default service origin.
    s.releaseFeedHost = s.serviceOrigin.host();
    s.legalSite = QUrl(QStringLiteral("https://kavlora.com"));
    s.mapServiceHost = QStringLiteral("mivoro.com");
    s.dataDir = perUserFolder(QStandardPaths::GenericDataLocation);
    s.cacheDir = perUserFolder(QStandardPaths::GenericCacheLocation);
    s.secureStore = SecureStoreKind::Platform;
    return s;
}

Settings Settings::fromEnvironment() {
    Settings s = defaults();
    if (auto v = envOverride("KAVELORA_SERVICE_ORIGIN"))
        s.serviceOrigin = QUrl(*v);
    // Follows the origin in effect (a run against the demo asks the loopback host); the
    // variable still overrides this build-time rule at run time.
    s.releaseFeedHost = s.serviceOrigin.host();
    if (auto v = envOverride("KAVELORA_RELEASE_HOST"))
        s.releaseFeedHost = *v;
    if (auto v = envOverride("KAVELORA_LEGAL_SITE"))
        s.legalSite = QUrl(*v);
    if (auto v = envOverride("KAVELORA_MAP_HOST"))
        s.mapServiceHost = *v;
    if (auto v = envOverride("KAVELORA_DATA_DIR"))
        s.dataDir = QDir::cleanPath(QDir(*v).absolutePath());
    if (auto v = envOverride("KAVELORA_CACHE_DIR"))
        s.cacheDir = QDir::cleanPath(QDir(*v).absolutePath());
    if (auto v = envOverride("KAVELORA_SECURE_STORE"))
        s.secureStore = v->compare(QLatin1String("keyfile"), Qt::CaseInsensitive) == 0
                            ? SecureStoreKind::KeyFile
                            : SecureStoreKind::Platform;
    return s;
}

const Settings& appSettings() {
    std::lock_guard lock(currentMutex());
    return current();
}

void setAppSettings(const Settings& settings) {
    std::lock_guard lock(currentMutex());
    current() = settings;
}
