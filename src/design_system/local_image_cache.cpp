/*
 * Serves image bytes from a disk cache with a public folder and an encrypted private one, and
 * downloads what the disk cannot give. A load checks the address and token, derives a key and
 * joins the load already running for that key, or starts one that reads the file, else downloads
 * and stores. Callers wait on the shared result and are resumed together when it ends. The
 * options, running loads and sweep times sit in one state object without a lock, so the calls
 * belong on one thread.
 */
#include "design_system/local_image_cache.h"

#include "auth/store_origin.h"
#include "platform/app_paths.h"
#include "platform/atomic_file.h"
#include "platform/crypto.h"
#include "platform/http_engine.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The AES key of a private file is SHA-256(label + token); changing the label makes every
// private file unreadable, and they are then simply downloaded again.
constexpr char kKeyLabel[] = "kavlora-local-image-cache-v1:";
// Counts the label without its closing zero. An edit that changes the length stops the build; one
// that keeps the length does not.
static_assert(sizeof(kKeyLabel) - 1 == 29);

constexpr auto kConnectTimeout = 8s;
constexpr auto kDownloadTimeout = 20s;

// One download shared by every caller that asks for the same cache key while it runs.
struct SharedLoad {
    // Set after bytes or error, so whoever sees it true can take the result without waiting.
    bool done = false;
    QByteArray bytes;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

// Lets a coroutine wait for a SharedLoad. If the load is already done it goes on without
// suspending; otherwise its handle joins the waiters and runShared resumes it. Each waiter gets
// the bytes or has the same error thrown again.
class SharedLoadAwaiter {
public:
    explicit SharedLoadAwaiter(std::shared_ptr<SharedLoad> load)
        : load_(std::move(load)) {}
    bool await_ready() const noexcept { return load_->done; }
    void await_suspend(std::coroutine_handle<> waiter) { load_->waiters.push_back(waiter); }
    QByteArray await_resume() const {
        if (load_->error)
            std::rethrow_exception(load_->error);
        return load_->bytes;
    }

private:
    // Keeps the result alive after the load has left the inFlight table.
    std::shared_ptr<SharedLoad> load_;
};

// The state shared by the whole cache: inFlight is kept by cache key, lastSweep by folder path.
struct CacheState {
    LocalImageCache::Options options;
    QHash<QString, std::shared_ptr<SharedLoad>> inFlight;
    QHash<QString, QDateTime> lastSweep;
    // Grows at every clearPrivate: a private download that began under an older value has
    // outlived its session and must not reach the disk.
    quint64 privateGeneration = 0;
};

CacheState& state() {
    static CacheState s;
    return s;
}

// The cache's clock, which a caller can replace through the options. File stamps, ages and sweep
// gaps all use it, so they agree with each other.
QDateTime now() {
    const auto& clock = state().options.clock;
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

qint64 ttlSeconds(LocalImageCache::Partition partition) {
    return partition == LocalImageCache::Partition::Private ? LocalImageCache::kPrivateTtlSeconds
                                                            : LocalImageCache::kPublicTtlSeconds;
}

QByteArray privateKey(const QString& token) {
    return crypto::sha256(QByteArray(kKeyLabel) + token.toUtf8());
}

// Matches the hex SHA-256 names that cacheKey makes. The sweep relies on it to pass over ".tmp"
// twins and other files.
bool isCacheKey(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(name).hasMatch();
}

// Gives the usable bytes of a cached file, or nothing when it is missing, too old, too large or
// does not decrypt. The caller treats each of these as a miss and downloads.
std::optional<QByteArray> readFresh(const QString& path, LocalImageCache::Partition partition,
                                    const QString& key, const QByteArray& aesKey) {
    // Judged by the file that was opened: an existence check can miss the file while another
    // process renames a fresh copy over it.
    const auto read = atomicFile::readIfPresent(path, QStringLiteral("The image cache"),
                                                LocalImageCache::kMaxFileBytes + 1);
    if (!read)
        return std::nullopt;
    const qint64 ageMs = read->modified.msecsTo(now());
    // A file is stale from the exact limit on: with a limit of 60 seconds, an age of 59999 ms
    // still counts as fresh and 60000 ms does not.
    if (ageMs >= ttlSeconds(partition) * 1000 || read->size > LocalImageCache::kMaxFileBytes) {
        QFile::remove(path);
        return std::nullopt;
    }
    const QByteArray& stored = read->bytes;
    // The read asked for one byte more than the limit, so a file that is too long shows up here
    // instead of passing as a cut-off image.
    if (stored.size() > LocalImageCache::kMaxFileBytes)
        return std::nullopt;
    if (partition == LocalImageCache::Partition::Public)
        return stored;
    // A sealed file holds at least its nonce and tag, so anything shorter is no sealed file.
    if (stored.size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes)
        return std::nullopt;
    // The file's own name is the associated data, so a file moved under another key's
    // name does not open.
    return crypto::aesGcmOpen(aesKey, stored, key.toUtf8());
}

void scheduleSweep(LocalImageCache::Partition partition) {
    // Put off to the event loop, so the load that has just stored its file does not wait for the
    // sweep. Without an application object there is no loop to post to, and the sweep runs right
    // away.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [partition] { LocalImageCache::sweep(partition); });
    else
        LocalImageCache::sweep(partition);
}

const QString kWhat = QStringLiteral("The image cache");

// Writes through a ".tmp" twin renamed over the final name, so a half-written file never
// carries a cache key.
void store(const QString& folder, const QString& key, const QByteArray& bytes,
           LocalImageCache::Partition partition, const QByteArray& aesKey, quint64 generation) {
    const bool isPrivate = partition == LocalImageCache::Partition::Private;
    // Public files belong to no session, so a raised generation does not stop them from being
    // stored.
    const auto sessionEnded = [&] { return isPrivate && state().privateGeneration != generation; };
    if (sessionEnded())
        return;
    const QByteArray data = isPrivate ? crypto::aesGcmSeal(aesKey, bytes, key.toUtf8()) : bytes;
    // The cache's folders are the app's own: made or narrowed to the owner, like every file.
    atomicFile::makeFolder(QFileInfo(folder).path(), kWhat, atomicFile::ExistingFolder::Narrow);
    // The parent is made first, in its own call, so both levels get the owner-only rights.
    atomicFile::makeFolder(folder, kWhat, atomicFile::ExistingFolder::Narrow);
    const QString path = folder + QLatin1Char('/') + key;
    const QString twin = path + QStringLiteral(".tmp");
    QFile file;
    atomicFile::openOwnerOnly(file, twin, QIODevice::WriteOnly | QIODevice::Truncate, kWhat);
    // A short write or a failed flush, as on a full disk, counts as not written, and the twin is
    // removed below.
    const bool written = file.write(data) == data.size() && file.flush();
    // Ages are measured on the cache's clock, so the file is stamped with it too.
    file.setFileTime(now(), QFileDevice::FileModificationTime);
    file.close();
    if (!written || sessionEnded()) {
        QFile::remove(twin);
        return;
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing file, which QFile::rename refuses to do; a
    // refreshed image has to take the place of the expired one.
    std::filesystem::rename(QFile::encodeName(twin).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(twin);
        return;
    }
    scheduleSweep(partition);
}

// Fetches one image and throws unless the answer is a non-empty 200 with an image type. The token
// goes out only for private addresses, in the authorization header and not in the address.
QCoro::Task<QByteArray> download(QUrl address, QString token, bool isPrivate) {
    HttpRequest request;
    request.method = "GET";
    request.url = address;
    if (isPrivate)
        request.headers.append({"authorization", "Bearer " + token.toUtf8()});

    HttpPolicy policy;
    policy.connectTimeout = kConnectTimeout;
    policy.overallTimeout = kDownloadTimeout;
    policy.maxBodyBytes = LocalImageCache::kMaxImageBytes;
    // A redirect therefore ends as an invalid response, and the token is not carried on to another
    // address.
    policy.followRedirects = false;
    policy.readBodyOnlyFor = QList<int>{200};

    HttpResponse response;
    try {
        response = co_await httpSend(request, policy);
    } catch (const FormatError&) {
        // The engine's only format failure is the body cap.
        throw FormatError("Image too large");
    }

    const QByteArray type = response.header("content-type").value_or(QByteArray());
    // Keeps just the main type in lower case: "Image/PNG; q=1" becomes "image".
    const QByteArray primaryType = type.split(';').first().split('/').first().trimmed().toLower();
    bool lengthOk = true;
    if (const auto declared = response.header("content-length")) {
        bool parsed = false;
        const qint64 length = declared->trimmed().toLongLong(&parsed);
        // A missing or unreadable length passes, since the body cap in the policy still limits
        // what is read.
        lengthOk = !parsed || length <= LocalImageCache::kMaxImageBytes;
    }
    if (response.status != 200 || primaryType != "image" || !lengthOk)
        throw FormatError("Invalid image response");
    if (response.body.isEmpty())
        throw FormatError("Empty image");
    co_return response.body;
}

// Disk first, then network, then store. Errors from the download go to the caller, while errors
// from the disk are swallowed on both sides, so a broken cache folder costs only a new download.
QCoro::Task<QByteArray> cachedLoad(QUrl address, QString key, QString token,
                                   LocalImageCache::Partition partition, quint64 generation) {
    const bool isPrivate = partition == LocalImageCache::Partition::Private;
    const QByteArray aesKey = isPrivate ? privateKey(token) : QByteArray();

    // Nothing on disk can fail a load: whatever does not read is downloaded again.
    QString folder;
    try {
        folder = LocalImageCache::folder(partition);
        if (auto cached = readFresh(folder + QLatin1Char('/') + key, partition, key, aesKey))
            co_return *cached;
    } catch (const std::exception&) {
    }

    const QByteArray bytes = co_await download(address, token, isPrivate);

    try {
        // Still empty if finding the folder failed above, so it is tried once more.
        if (folder.isEmpty())
            folder = LocalImageCache::folder(partition);
        store(folder, key, bytes, partition, aesKey, generation);
    } catch (const std::exception&) {
    }
    co_return bytes;
}

// Runs one shared load to its end and hands out the result. Nobody awaits this task, so an
// exception is kept in shared->error for the waiters.
QCoro::Task<> runShared(std::shared_ptr<SharedLoad> shared, QString key, QUrl address,
                        QString token, LocalImageCache::Partition partition, quint64 generation) {
    try {
        shared->bytes = co_await cachedLoad(address, key, token, partition, generation);
    } catch (...) {
        shared->error = std::current_exception();
    }
    auto& inFlight = state().inFlight;
    // After forget, a newer load may stand under the same key; comparing the pointers leaves that
    // one in place.
    if (const auto it = inFlight.constFind(key); it != inFlight.constEnd() && *it == shared)
        inFlight.erase(it);
    // The entry is gone and done is set before anyone resumes, because a resumed caller may ask
    // for the same key at once. Taking the waiters out first keeps the loop apart from the shared
    // list.
    shared->done = true;
    const auto waiters = std::exchange(shared->waiters, {});
    for (auto waiter : waiters)
        waiter.resume();
}

// Drops the token items and keeps the rest in order and as encoded: "a=1&token=x&b=2" becomes
// "a=1&b=2". Names are compared decoded, so "%74oken=x" goes too.
QString removeTokenParameter(const QString& encodedQuery) {
    QStringList kept;
    for (const QString& item : encodedQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        if (QUrl::fromPercentEncoding(name.toUtf8()) != QLatin1String("token"))
            kept.append(item);
    }
    return kept.join(QLatin1Char('&'));
}

} // namespace

// Brings an address to the form used for both the key and the request. Without its token
// parameter, the same image keeps one key whatever token its link carried.
std::optional<QUrl> LocalImageCache::normaliseAddress(const QString& url) {
    QUrl address(url, QUrl::StrictMode);
    if (url.isEmpty() || !address.isValid())
        return std::nullopt;
    if (address.hasQuery()) {
        const QString query = removeTokenParameter(address.query(QUrl::FullyEncoded));
        // A null query removes the question mark as well, so "/a?token=x" and "/a" end up equal.
        if (query.isEmpty())
            address.setQuery(QString());
        else
            address.setQuery(query, QUrl::StrictMode);
    }
    return address;
}

bool LocalImageCache::isPrivateAddress(const QUrl& address) {
    // Tested on the decoded path, so "/%61pi/" counts as private too.
    return address.path(QUrl::FullyDecoded).startsWith(QLatin1String("/api/"));
}

// Hashes token and address into a 64-digit file name. Private images thus get a separate file per
// token, while public ones, keyed with an empty token, are shared by all sessions.
QString LocalImageCache::cacheKey(const QString& token, const QUrl& normalisedAddress) {
    const QString material =
        token + QLatin1Char('\n') + normalisedAddress.toString(QUrl::FullyEncoded);
    return QString::fromLatin1(crypto::sha256(material.toUtf8()).toHex());
}

QString LocalImageCache::folder(Partition partition) {
    QString root = state().options.folder;
    if (root.isEmpty())
        root = appPaths::cache() + QStringLiteral("/kavelora-images-v1");
    return root + (partition == Partition::Private ? QStringLiteral("/private")
                                                   : QStringLiteral("/public"));
}

// Checks come before any disk or network work, and their exceptions reach the caller through the
// awaited task. A private address needs a token and has to lie on the token's own origin.
QCoro::Task<QByteArray> LocalImageCache::load(QString url, std::optional<QString> token,
                                              std::optional<QUrl> tokenOrigin) {
    const auto address = normaliseAddress(url);
    if (!address)
        throw FormatError("Invalid image address");
    const bool isPrivate = isPrivateAddress(*address);
    if (isPrivate && token.value_or(QString()).isEmpty())
        throw FormatError("Image session required");
    if (address->host().isEmpty() || !address->userInfo().isEmpty())
        throw FormatError("Invalid image address");

    // Only scheme, host and port are compared; the path plays no part in the origin.
    QUrl origin;
    origin.setScheme(address->scheme());
    origin.setHost(address->host());
    origin.setPort(address->port());
    const QUrl imageOrigin = validateStoreOrigin(origin);

    // Empty for a public image, so its key does not depend on who is signed in and no token is
    // passed on.
    const QString sentToken = isPrivate ? *token : QString();
    if (isPrivate) {
        // The token opens the session's own store only; an address elsewhere (a damaged or
        // hostile record) must not receive it.
        bool sameStore = false;
        try {
            // Without an origin from the caller, the service origin in the settings stands for the
            // token's own. One that does not validate counts as a different store.
            const QUrl own = validateStoreOrigin(tokenOrigin.value_or(appSettings().serviceOrigin));
            sameStore = originText(own) == originText(imageOrigin);
        } catch (const ArgumentError&) {
        }
        if (!sameStore)
            throw ArgumentError("Image address outside the session's store");
    }

    const QString key = cacheKey(sentToken, *address);
    auto& inFlight = state().inFlight;
    std::shared_ptr<SharedLoad> shared = inFlight.value(key);
    if (!shared) {
        shared = std::make_shared<SharedLoad>();
        // Entered before runShared starts: a load answered from disk can finish inside that call
        // and remove its own entry, which a later insert would leave behind for good.
        inFlight.insert(key, shared);
        // Runs on by itself; every caller, this one included, waits on `shared`.
        runShared(shared, key, *address, sentToken,
                  isPrivate ? Partition::Private : Partition::Public, state().privateGeneration);
    }
    // If the load finished inside runShared, this returns at once.
    co_return co_await SharedLoadAwaiter(shared);
}

// Makes the next load of this address download again, for instance after the image was replaced.
// It has to choose token and folder as load does, or it would remove a different key.
void LocalImageCache::forget(const QString& url, const std::optional<QString>& token) {
    const auto address = normaliseAddress(url);
    if (!address)
        return;
    const bool isPrivate = isPrivateAddress(*address);
    const QString key = cacheKey(isPrivate ? token.value_or(QString()) : QString(), *address);
    // The running download, if any, no longer answers new loads.
    state().inFlight.remove(key);
    try {
        QFile::remove(folder(isPrivate ? Partition::Private : Partition::Public) +
                      QLatin1Char('/') + key);
    } catch (const std::exception&) {
    }
}

QCoro::Task<> LocalImageCache::clearPrivate() {
    // Raised before the folder goes, so a private download still running delivers to its callers
    // but is not stored by store afterwards.
    ++state().privateGeneration;
    try {
        QDir dir(folder(Partition::Private));
        if (dir.exists())
            dir.removeRecursively();
    } catch (const std::exception&) {
    }
    co_return;
}

void LocalImageCache::clearPrivateInBackground() {
    // Runs to its end before returning: there is nothing to wait for inside.
    clearPrivate();
}

// Removes expired files and trims the folder to its size limit. A call too soon after the last one
// for the same folder is dropped, not put off.
void LocalImageCache::sweep(Partition partition) {
    try {
        const QString path = folder(partition);
        const QDateTime current = now();
        auto& lastSweep = state().lastSweep;
        if (const auto it = lastSweep.constFind(path);
            it != lastSweep.constEnd() && it->secsTo(current) < kSweepGapSeconds)
            return;
        // Noted before the work, so a sweep that fails also waits out the gap.
        lastSweep.insert(path, current);

        QFileInfoList files;
        const QDir dir(path);
        for (const QFileInfo& info : dir.entryInfoList(
                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort)) {
            if (isCacheKey(info.fileName()))
                files.append(info);
        }
        // Newest first, so the size limit falls on the oldest files.
        std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified() > b.lastModified();
        });

        const qint64 ttlMs = ttlSeconds(partition) * 1000;
        qint64 total = 0;
        for (const QFileInfo& info : files) {
            // Removed files still count, so once the limit is passed all older ones go. With a
            // limit of 100 and sizes 60, 30, 20 and 5, the totals are 60, 90, 110 and 115, and the
            // last two are removed.
            total += info.size();
            const bool keep =
                total <= kMaxFolderBytes && info.lastModified().msecsTo(current) <= ttlMs;
            if (!keep)
                QFile::remove(info.absoluteFilePath());
        }
    } catch (const std::exception&) {
    }
}

void LocalImageCache::configure(Options options) {
    state().options = std::move(options);
    // Forgets the earlier sweeps, so the first one under the new folder or clock is not held back
    // by the gap.
    state().lastSweep.clear();
}
