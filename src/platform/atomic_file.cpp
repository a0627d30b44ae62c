#include "platform/atomic_file.h"

#include "shared/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <atomic>
#include <utility>

#ifdef Q_OS_WIN
#include "platform/file_read_win.h"
#include "platform/file_replace_win.h"
#include <string>
#else
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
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

namespace {

// The names in `path`'s folder that look like twins of `path`.
QStringList twinsOf(const QString& path) {
    const QFileInfo target(path);
    const QString pattern = twinPattern(target);
    const QString stem = pattern.chopped(6);
    const QDir folder = target.absoluteDir();
    QStringList twins;
    for (const QString& name :
         folder.entryList({stem + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (name.size() == pattern.size())
            twins.append(folder.filePath(name));
    }
    return twins;
}

} // namespace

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

namespace {

std::wstring nativeName(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

QString twinError(const Win32Twin& twin) {
    return QString::fromStdString(twin.errorText());
}

} // namespace

void write(const QString& path, const QByteArray& data, const QString& what) {
    makeFolder(QFileInfo(path).absolutePath(), what);
    removeLeftTwins(path);
    // The twin is renamed over the file through its own handle, and tried again for a while
    // when another handle holds the file; a failure leaves no twin.
    Win32Twin twin(nativeName(path).c_str());
    if (!twin.append(data.constData(), size_t(data.size())) || !twin.commit())
        fail(what, twinError(twin));
}

void restrictToOwner(const QString&, const QString&) {}

void restrictToOwnerIfPresent(const QString&, const QString&) {}

void removeLeftTwins(const QString& path) {
    // A twin still being written is open without delete sharing, so it is not removed.
    for (const QString& twin : twinsOf(path))
        QFile::remove(twin);
}

std::optional<Contents> readIfPresent(const QString& path, const QString& what, qint64 maxBytes) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    Win32FileRead read = readFileWin(name.c_str(), maxBytes);
    switch (read.outcome) {
    case Win32FileRead::Outcome::Missing:
        return std::nullopt;
    case Win32FileRead::Outcome::Failed:
        throw StorageError(QStringLiteral("%1 could not be read: %2")
                               .arg(what, QString::fromStdString(read.errorText)));
    case Win32FileRead::Outcome::Read:
        break;
    }
    Contents contents;
    contents.bytes = QByteArray::fromStdString(read.bytes);
    contents.size = read.size;
    contents.modified = QDateTime::fromMSecsSinceEpoch(read.modifiedMs, QTimeZone::utc());
    return contents;
}

Stream::Stream(const QString& path, const QString& what)
    : path_(QFileInfo(path).absoluteFilePath())
    , what_(what) {
    makeFolder(QFileInfo(path_).absolutePath(), what);
    removeLeftTwins(path_);
    twin_ = std::make_unique<Win32Twin>(nativeName(path_).c_str());
    if (!twin_->isOpen()) {
        const QString reason = twinError(*twin_);
        twin_.reset();
        fail(what, reason);
    }
}

Stream::~Stream() {
    abandon();
}

void Stream::append(QByteArrayView data) {
    if (!twin_)
        fail(what_, QStringLiteral("the file is closed."));
    if (!twin_->append(data.data(), size_t(data.size()))) {
        const QString reason = twinError(*twin_);
        abandon();
        fail(what_, reason);
    }
    size_ += data.size();
}

void Stream::commit() {
    if (!twin_)
        fail(what_, QStringLiteral("the file is closed."));
    const bool done = twin_->commit();
    const QString reason = twinError(*twin_);
    twin_.reset();
    if (!done)
        fail(what_, reason);
}

void Stream::abandon() {
    // The twin removes itself unless it was committed.
    twin_.reset();
}

QString Stream::twinPath() const {
    return twin_ ? QDir::fromNativeSeparators(QString::fromStdWString(twin_->twinPath()))
                 : QString();
}

#else

namespace {

// Makes a fresh owner-only twin of `info` in `folder` (mkostemp: O_EXCL under a random name,
// mode 0600) and takes its writer's lock, held until the descriptor closes. removeLeftTwins may
// have taken the twin between its creation and the lock; its name then leads nowhere and a new
// one is made. Returns the descriptor; `twin` holds the name.
int makeTwin(QByteArray& twin, const QString& folder, const QFileInfo& info, const QString& what) {
    for (;;) {
        twin = QFile::encodeName(folder + QLatin1Char('/') + twinPattern(info));
        Fd file;
        file.fd = ::mkostemp(twin.data(), O_CLOEXEC);
        if (file.fd < 0) {
            twin.clear();
            fail(what, errnoText(errno));
        }
        int locked;
        while ((locked = ::flock(file.fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0 || ::fchmod(file.fd, 0600) != 0) {
            const int error = errno;
            ::unlink(twin.constData());
            twin.clear();
            fail(what, errnoText(error));
        }
        if (stillNamed(file.fd, twin))
            return std::exchange(file.fd, -1);
    }
}

// The rename itself reaches the disk only once the folder is synced.
void syncFolder(const QString& folder) {
    Fd dir;
    dir.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

} // namespace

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
    removeLeftTwins(path);

    QByteArray twin;
    Fd file;
    file.fd = makeTwin(twin, folder, info, what);
    auto abandon = [&](int error) {
        ::unlink(twin.constData());
        fail(what, errnoText(error));
    };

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
    // Renamed while its lock is still held: until then the twin is in use.
    if (::rename(twin.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        abandon(errno);
    syncFolder(folder);
}

Stream::Stream(const QString& path, const QString& what)
    : path_(QFileInfo(path).absoluteFilePath())
    , what_(what) {
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    makeFolder(folder, what);
    removeLeftTwins(path_);
    fd_ = makeTwin(twin_, folder, info, what);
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
    if (::rename(twin_.constData(), QFile::encodeName(path_).constData()) != 0)
        failWith(errno);
    twin_.clear();
    // The bytes are on disk already; closing ends the twin's lock.
    ::close(std::exchange(fd_, -1));
    syncFolder(QFileInfo(path_).absolutePath());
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

bool stillNamed(int fd, const QByteArray& name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void removeLeftTwins(const QString& path) {
    for (const QString& twin : twinsOf(path)) {
        const QByteArray name = QFile::encodeName(twin);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Its writer's lock, when it is alive, keeps the twin; removed while held, so a writer
        // that has just made it sees the name gone once it gets the lock, and starts again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, name))
            ::unlink(name.constData());
        ::close(fd);
    }
}

std::optional<Contents> readIfPresent(const QString& path, const QString& what, qint64 maxBytes) {
    const auto failed = [&what](int error) {
        throw StorageError(QStringLiteral("%1 could not be read: %2").arg(what, errnoText(error)));
    };
    Fd file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        failed(errno);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        failed(errno);
    Contents contents;
    contents.size = qint64(st.st_size);
    contents.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
    const qint64 limit = maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes;
    QByteArray& bytes = contents.bytes;
    bytes.resize(qsizetype(std::min<qint64>(limit, contents.size)));
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The file may have grown since fstat; read on until the end or the cap.
            if (got >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(limit, qint64(got) + 65536)));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed(errno);
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return contents;
}

namespace {

void narrow(const QString& path, const QString& what, bool mayBeGone) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (mayBeGone && errno == ENOENT)
            return;
        fail(what, errnoText(errno));
    }
    if ((st.st_mode & 0777) == 0600)
        return;
    if (::chmod(name.constData(), 0600) != 0 && !(mayBeGone && errno == ENOENT))
        fail(what, errnoText(errno));
}

} // namespace

void restrictToOwner(const QString& path, const QString& what) {
    narrow(path, what, false);
}

void restrictToOwnerIfPresent(const QString& path, const QString& what) {
    narrow(path, what, true);
}

#endif

} // namespace atomicFile
