#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QFile>
#include <QString>
#include <sys/stat.h>

// The permission bits of a file, -1 when it does not exist.
inline int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A umask for one test, the old one put back after.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};
#endif
