#include "platform/app_paths.h"

#include "platform/atomic_file.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <QDir>

namespace appPaths {
namespace {

// Made on first use and again whenever the settings point elsewhere. A folder this code
// creates holds the user's secrets and caches, so it is owner-only. The per-user folder that
// the app names itself is the app's alone and is narrowed when it exists wider; a folder
// chosen through the environment may be shared (even the home folder) and is kept as it is.
QString ensureFolder(QString path, const QString& fallback, const char* what) {
    if (path.isEmpty())
        path = fallback;
    path = QDir::cleanPath(QDir(path).absolutePath());
    const auto existing = path == QDir::cleanPath(QDir(fallback).absolutePath())
                              ? atomicFile::ExistingFolder::Narrow
                              : atomicFile::ExistingFolder::Keep;
    try {
        atomicFile::makeFolder(path, QLatin1String(what), existing);
    } catch (const StorageError&) {
        throw StorageError(QStringLiteral("The %1 folder %2 could not be created.")
                               .arg(QLatin1String(what), path));
    }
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
