/*
 * Helpers for the platform tests: scoped environment changes, whole-file reads and writes, folder
 * listings, and settings that point into a temporary folder. The file helpers report no failure.
 */
#pragma once

#include "platform/settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>

#include "support/file_modes.h"

// Sets or clears an environment variable for one test and puts the old value back after.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
    }
    // Delegates first, so the old value is saved before qputenv replaces it.
    EnvGuard(const char* name, const QByteArray& value)
        : EnvGuard(name) {
        qputenv(name, value);
    }
    ~EnvGuard() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    void unset() { qunsetenv(name_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Not copied: the text must outlive the guard, as a string literal does.
    const char* name_;
    // No value means the variable was unset at the start, so the destructor unsets it again.
    std::optional<QByteArray> old_;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Every entry of a folder, hidden ones included.
inline QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// The cache path lies inside the data folder and is not created here.
inline Settings settingsIn(const QTemporaryDir& dir, SecureStoreKind kind) {
    Settings settings = Settings::defaults();
    settings.dataDir = dir.path();
    settings.cacheDir = dir.filePath(QStringLiteral("cache"));
    settings.secureStore = kind;
    return settings;
}
