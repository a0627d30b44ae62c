#include "platform/atomic_file.h"

#include "shared/errors.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <utility>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <algorithm>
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

std::atomic<StepHook> stepHook{nullptr};

// The name mkostemp fills in for a twin of `target`.
QString twinPattern(const QFileInfo& target) {
    return QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX");
}

[[noreturn]] void folderFailed(const QString& what, const QString& folder) {
    fail(what, QStringLiteral("the folder %1 could not be created.").arg(folder));
}

} // namespace

void setStepHookForTests(StepHook hook) {
    stepHook = hook;
}

void reachStep(const char* step) {
    if (const StepHook hook = stepHook.load())
        hook(step);
}

void removeLeftTwins(const QString& path) {
    const QFileInfo target(path);
    const QString pattern = twinPattern(target);
    const QString stem = pattern.chopped(6);
    const QDir folder = target.absoluteDir();
    for (const QString& name :
         folder.entryList({stem + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (name.size() == pattern.size())
            QFile::remove(folder.filePath(name));
    }
}

void makeOwnerOnlyFile(const QString& path, const QString& what) {
    QFile file;
    openOwnerOnly(file, path, QIODevice::ReadWrite, what);
}

#ifdef Q_OS_WIN

void makeFolder(const QString& folder, const QString& what, ExistingFolder) {
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        folderFailed(what, folder);
}

void openOwnerOnly(QFile& file, const QString& path, QIODevice::OpenMode mode,
                   const QString& what) {
    // The user's profile folders already keep other users out.
    file.setFileName(path);
    if (!file.open(mode))
        fail(what, file.errorString());
}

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

Stream::Stream(const QString& path, const QString& what)
    : path_(path)
    , what_(what) {
    makeFolder(QFileInfo(path).absolutePath(), what);
    file_ = std::make_unique<QSaveFile>(path);
    if (!file_->open(QIODevice::WriteOnly))
        fail(what, file_->errorString());
}

Stream::~Stream() {
    abandon();
}

void Stream::append(QByteArrayView data) {
    if (!file_)
        fail(what_, QStringLiteral("the file is closed."));
    if (file_->write(data.data(), data.size()) != data.size()) {
        const QString reason = file_->errorString();
        abandon();
        fail(what_, reason);
    }
    size_ += data.size();
}

void Stream::commit() {
    if (!file_)
        fail(what_, QStringLiteral("the file is closed."));
    const bool done = file_->commit();
    const QString reason = file_->errorString();
    file_.reset();
    if (!done)
        fail(what_, reason);
}

void Stream::abandon() {
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
}

QString Stream::twinPath() const {
    return {};
}

#else

void makeFolder(const QString& folder, const QString& what, ExistingFolder existing) {
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    // Every missing level is made here, parents included, each owner-only: mkpath would give
    // the parents the umask's mode.
    QStringList missing;
    for (QString level = target; !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& level : missing) {
        const QByteArray name = QFile::encodeName(level);
        if (::mkdir(name.constData(), 0700) != 0) {
            // Another process may have made it meanwhile; it is then taken as it is.
            if (errno == EEXIST && QFileInfo(level).isDir())
                continue;
            folderFailed(what, level);
        }
        // A umask that takes owner bits away would leave a folder the app cannot use.
        ::chmod(name.constData(), 0700);
    }
    if (!QFileInfo(target).isDir())
        folderFailed(what, target);
    if (!missing.isEmpty() || existing != ExistingFolder::Narrow)
        return;
    // Only a folder of our own user is narrowed; a failure leaves it as it is, since the files
    // inside are owner-only anyway.
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0700)
        ::chmod(name.constData(), 0700);
}

void openOwnerOnly(QFile& file, const QString& path, QIODevice::OpenMode mode,
                   const QString& what) {
    int flags = O_CREAT | O_CLOEXEC | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    Fd fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd.fd < 0)
        fail(what, errnoText(errno));
    // Exactly 0600: the umask may have taken more, and an older file may be wider.
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        fail(what, errnoText(errno));
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.fd, 0600) != 0)
        fail(what, errnoText(errno));
    file.setFileName(path);
    if (!file.open(fd.fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle))
        fail(what, file.errorString());
    fd.fd = -1;
}

void write(const QString& path, const QByteArray& data, const QString& what) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    makeFolder(folder, what);

    // mkostemp creates the twin with mode 0600, so no secret is ever readable by others.
    QByteArray twin = QFile::encodeName(folder + QLatin1Char('/') + twinPattern(info));
    Fd file;
    file.fd = ::mkostemp(twin.data(), O_CLOEXEC);
    if (file.fd < 0)
        fail(what, errnoText(errno));

    auto abandon = [&](int error) {
        ::unlink(twin.constData());
        fail(what, errnoText(error));
    };
    if (::fchmod(file.fd, 0600) != 0)
        abandon(errno);

    const bool inHalves = stepHook.load() != nullptr;
    const char* cursor = data.constData();
    qsizetype left = data.size();
    qsizetype untilStep = inHalves ? data.size() / 2 : -1;
    while (left > 0) {
        const qsizetype part = untilStep > 0 ? std::min(left, untilStep) : left;
        const ssize_t written = ::write(file.fd, cursor, size_t(part));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        cursor += written;
        left -= written;
        if (untilStep > 0 && (untilStep -= written) == 0) {
            untilStep = -1;
            reachStep("twin-half-written");
        }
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

Stream::Stream(const QString& path, const QString& what)
    : path_(QFileInfo(path).absoluteFilePath())
    , what_(what) {
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    makeFolder(folder, what);
    // mkostemp opens with O_EXCL under a fresh random name, mode 0600.
    twin_ = QFile::encodeName(folder + QLatin1Char('/') + twinPattern(info));
    fd_ = ::mkostemp(twin_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        twin_.clear();
        fail(what, errnoText(errno));
    }
    if (::fchmod(fd_, 0600) != 0) {
        const int error = errno;
        abandon();
        fail(what, errnoText(error));
    }
}

Stream::~Stream() {
    abandon();
}

void Stream::append(QByteArrayView data) {
    if (fd_ < 0)
        fail(what_, QStringLiteral("the file is closed."));
    const char* cursor = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            abandon();
            fail(what_, errnoText(error));
        }
        cursor += written;
        left -= written;
    }
    size_ += data.size();
}

void Stream::commit() {
    if (fd_ < 0)
        fail(what_, QStringLiteral("the file is closed."));
    const auto failWith = [this](int error) {
        abandon();
        fail(what_, errnoText(error));
    };
    if (::fsync(fd_) != 0)
        failWith(errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        failWith(errno);
    if (::rename(twin_.constData(), QFile::encodeName(path_).constData()) != 0)
        failWith(errno);
    twin_.clear();
    Fd dir;
    dir.fd = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

void Stream::abandon() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!twin_.isEmpty()) {
        ::unlink(twin_.constData());
        twin_.clear();
    }
}

QString Stream::twinPath() const {
    return QFile::decodeName(twin_);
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
