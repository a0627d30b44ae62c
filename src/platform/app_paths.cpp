#include "platform/app_paths.h"

#include "platform/settings.h"
#include "shared/errors.h"

#include <QDir>
#include <QFile>

namespace appPaths {
namespace {

// Made on first use and again whenever the settings point elsewhere. A folder this code
// creates holds the user's secrets and caches, so it is owner-only.
QString ensureFolder(QString path, const QString& fallback, const char* what) {
    if (path.isEmpty())
        path = fallback;
    path = QDir::cleanPath(QDir(path).absolutePath());
    QDir dir(path);
    if (dir.exists())
        return path;
    if (!dir.mkpath(QStringLiteral(".")))
        throw StorageError(QStringLiteral("The %1 folder %2 could not be created.")
                               .arg(QLatin1String(what), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

QString applicationSupport() {
    return ensureFolder(appSettings().dataDir, Settings::defaults().dataDir, "application-support");
}

QString cache() {
    return ensureFolder(appSettings().cacheDir, Settings::defaults().cacheDir, "cache");
}

QString temporary() {
    return QDir::tempPath();
}

} // namespace appPaths
