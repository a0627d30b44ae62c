#include "platform/atomic_file.h"

#include "shared/errors.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace atomicFile {
namespace {

[[noreturn]] void fail(const QString& what, const QString& reason) {
    throw StorageError(QStringLiteral("%1 could not be written: %2").arg(what, reason));
}

#ifndef Q_OS_WIN
QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor on every path out of write().
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

} // namespace

void makeFolder(const QString& folder, const QString& what) {
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        fail(what, QStringLiteral("the folder %1 could not be created.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

#ifdef Q_OS_WIN

void write(const QString& path, const QByteArray& data, const QString& what) {
    makeFolder(QFileInfo(path).absolutePath(), what);
    // QSaveFile writes a twin, flushes it to disk and moves it over the target on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(what, file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(what, reason);
    }
    if (!file.commit())
        fail(what, file.errorString());
}

void restrictToOwner(const QString&, const QString&) {}

#else

void write(const QString& path, const QByteArray& data, const QString& what) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    makeFolder(folder, what);

    // mkostemp creates the twin with mode 0600, so no secret is ever readable by others.
    QByteArray twin = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    Fd file;
    file.fd = ::mkostemp(twin.data(), O_CLOEXEC);
    if (file.fd < 0)
        fail(what, errnoText(errno));

    auto abandon = [&](int error) {
        ::unlink(twin.constData());
        fail(what, errnoText(error));
    };

    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        cursor += written;
        left -= written;
    }
    if (::fsync(file.fd) != 0)
        abandon(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        abandon(errno);
    if (::rename(twin.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        abandon(errno);

    // The rename itself reaches the disk only once the folder is synced.
    Fd dir;
    dir.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

void restrictToOwner(const QString& path, const QString& what) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        fail(what, errnoText(errno));
    if ((st.st_mode & 0777) == 0600)
        return;
    if (::chmod(name.constData(), 0600) != 0)
        fail(what, errnoText(errno));
}

#endif

} // namespace atomicFile
