/*
 * Downloads a Windows installer into a fresh folder, proves it against the release record and
 * starts it detached. install() leads: it checks the release and its address, makes the folder,
 * awaits download(), hashes the closed file through sha256OfFile() and only then launches it.
 * download() gives httpSend two callbacks that share one Transfer: the head check opens the output
 * stream, the body sink counts and appends. Failures travel as exceptions, and each level undoes
 * its own part: download() abandons the stream, install() removes the folder.
 */
#include "updates/windows_update.h"

#include "platform/app_paths.h"
#include "platform/atomic_file.h"
#include "platform/background_worker.h"
#include "platform/http_engine.h"
#include "shared/errors.h"
#include "updates/release_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#ifdef Q_OS_UNIX
#include <cstdlib>
#else
#include <QTemporaryDir>
#endif

namespace {

const QString kWhat = QStringLiteral("installer");

// A new folder of this attempt alone, named by the system's unique-name call, never one that
// exists already. Owner-only on Unix (mkdtemp makes it 0700).
QString makeDownloadFolder() {
    const QString parent = appPaths::temporary();
    const QString pattern = QDir(parent).filePath(QLatin1String(WindowsUpdate::kFolderPrefix) +
                                                  QLatin1String("XXXXXX"));
#ifdef Q_OS_UNIX
    // mkdtemp writes the chosen name over the six X characters in place, so it needs this writable
    // copy, and the result is read back from the same bytes.
    QByteArray name = QFile::encodeName(pattern);
    if (!mkdtemp(name.data()))
        throw StorageError(QStringLiteral("The download folder could not be created in %1.")
                               .arg(QDir::toNativeSeparators(parent)));
    return QFile::decodeName(name);
#else
    QTemporaryDir folder(pattern);
    if (!folder.isValid())
        throw StorageError(QStringLiteral("The download folder could not be created in %1.")
                               .arg(QDir::toNativeSeparators(parent)));
    // Without this the destructor would delete the new folder on return, before anything is put
    // into it.
    folder.setAutoRemove(false);
    return QDir::cleanPath(folder.path());
#endif
}

// Three outcomes: nullopt when the header is absent, which the caller accepts, the number when it
// is plain digits, and -1 otherwise. "1024" gives 1024, while "+5", an empty value or one too
// large for qint64 gives -1. The first content-length entry decides, and the name is compared in
// lower case.
std::optional<qint64> declaredLength(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        if (name != "content-length")
            continue;
        const QByteArray digits = value.trimmed();
        bool ok = !digits.isEmpty();
        for (char c : digits)
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? digits.toLongLong(&ok) : -1;
        return ok ? length : -1; // an unreadable length matches no size
    }
    return std::nullopt;
}

} // namespace

// Whatever handed the release over, only this address is fetched.
bool WindowsUpdate::isSignedInstallerAddress(const QUrl& url, const QString& version,
                                             qint64 build) {
    if (!AppRelease::isTrustedReleaseUrl(url, ReleasePlatform::windows))
        return false;
    // Version 2.4.0 with build 310 must give exactly
    // /releases/windows/kavelora-2.4.0+310-windows-x64.exe. The path is compared fully decoded, so
    // a plus sign written as %2B matches too.
    const QString expected = QStringLiteral("/releases/windows/kavelora-%1+%2-windows-x64.exe")
                                 .arg(version)
                                 .arg(build);
    return url.path(QUrl::FullyDecoded) == expected;
}

QCoro::Task<QString> sha256OfFile(QString path) {
    // The lambda opens, reads and hashes within the worker and takes the path as its own argument,
    // so it touches nothing of the coroutine. An exception thrown there comes out of the co_await.
    QFuture<QString> digest = background::run(
        [](const QString& file) {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly))
                throw StorageError(QStringLiteral("The downloaded installer could not be read."));
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!hash.addData(&input))
                throw StorageError(QStringLiteral("The downloaded installer could not be read."));
            return QString::fromLatin1(hash.result().toHex());
        },
        std::move(path));
    co_return co_await digest;
}

QCoro::Task<> WindowsUpdate::download(QUrl url, qint64 size, QString file,
                                      UpdateProgress onProgress) const {
    // Copies only: this value may be gone while the transfer runs.
    const WindowsUpdateLimits limits = this->limits;
    const MonotonicClock clock =
        this->clock ? this->clock : MonotonicClock([] { return std::chrono::steady_clock::now(); });

    HttpRequest request;
    request.url = reachedVia(url, reachVia);
    // Asked for as it is, so Qt inflates nothing and the bytes counted are the file's.
    request.headers = {{"accept-encoding", "identity"}};

    HttpPolicy policy;
    policy.connectTimeout = limits.connect;
    policy.headTimeout = limits.head;
    policy.idleTimeout = limits.idle;
    // A redirect is therefore seen as its own 3xx status, which the head check refuses, so the
    // bytes come from the requested address alone.
    policy.followRedirects = false;

    // Shared by both callbacks and the coroutine. `file` stays empty until a head is accepted, so
    // a refused answer never opens the target, and the code below can tell whether there is a
    // stream to abandon.
    struct Transfer {
        std::optional<atomicFile::Stream> file;
        std::chrono::steady_clock::time_point started;
        qint64 received = 0;
    };
    auto transfer = std::make_shared<Transfer>();

    const HttpHeadCheck onHead = [transfer, size, file, clock](int status,
                                                               const HttpHeaders& headers) {
        const std::optional<qint64> length = declaredLength(headers);
        if (status != 200 || (length && *length != size))
            throw HttpError("Unexpected installer response");
        // The stopwatch starts at the accepted head, so time spent connecting and waiting for
        // headers does not count towards limits.download.
        transfer->started = clock();
        transfer->file.emplace(file, kWhat);
    };
    const HttpBodySink sink = [transfer, size, limits, clock, onProgress](QByteArrayView chunk) {
        // Looked at only when a piece arrives; a silent connection is left to the idle timeout.
        if (clock() - transfer->started > limits.download)
            throw HttpError("Installer download timed out");
        transfer->received += chunk.size();
        // Checked before progress and append, so no surplus byte reaches the stream and progress
        // never passes 1.0. With size 1000 and 900 received, a piece of 200 makes 1100 and throws.
        // With size 0 the first non-empty piece throws here, ahead of the division.
        if (transfer->received > size)
            throw FormatError("Unexpected installer size");
        if (onProgress)
            onProgress(double(transfer->received) / double(size));
        transfer->file->append(chunk);
    };

    HttpResponse response;
    try {
        response = co_await httpSend(std::move(request), policy, sink, onHead);
    } catch (...) {
        if (transfer->file)
            transfer->file->abandon();
        throw;
    }
    if (response.status != 200 || !transfer->file)
        throw HttpError("Unexpected installer response");
    // Catches a body that ended early without a declared length: the head check had nothing to
    // compare then, and the sink only refuses too much.
    if (transfer->received != size) {
        transfer->file->abandon();
        throw FormatError("Incomplete installer");
    }
    transfer->file->commit();
}

QCoro::Task<> WindowsUpdate::install(AppRelease release, UpdateProgress onProgress) const {
    // The coroutine outlives the call, so it works on a copy held in its own frame and not on
    // `this`, which may be gone after the first co_await.
    const WindowsUpdate self = *this;
    // The order matters: installer() is tested here before it is dereferenced below, and all three
    // checks come before the folder is made, so a refusal has nothing to clean up.
    if (!release.isVerified() || !release.installer() ||
        !isSignedInstallerAddress(release.url(), release.version(), release.build()))
        throw FormatError("A verified Windows release is required");
    const WindowsInstaller installer = *release.installer();
    const std::shared_ptr<ProcessLauncher> launcher =
        self.launcher ? self.launcher : processLauncher();

    const QString folder = makeDownloadFolder();
    const QString file = QDir(folder).filePath(QLatin1String(kInstallerName));
    try {
        co_await self.download(release.url(), installer.size, file, onProgress);
        // Read back from the disk, after the file is closed: what runs is what was checked.
        const QString digest = co_await sha256OfFile(file);
        // An exact text comparison: the computed digest is lower-case hexadecimal, so the record's
        // must be as well.
        if (digest != installer.sha256)
            throw FormatError("Installer integrity check failed");
        const QStringList arguments = {
            QStringLiteral("/VERYSILENT"),
            QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS"),
            QStringLiteral("/LOG=") +
                QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kLogName))),
        };
        launcher->startDetached(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()),
                                arguments);
    } catch (...) {
        // The installer runs from the folder once started; before that nothing of it stays.
        QDir(folder).removeRecursively();
        throw;
    }
    // Outside the try on purpose: the installer is already running from the folder, so a failure
    // from here on must not remove it.
    launcher->scheduleExit(0, self.limits.exitDelay);
}
