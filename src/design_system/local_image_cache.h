#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The on-disk image cache. Addresses whose path starts with "/api/" are private: fetched with
// the session's bearer token and stored sealed under a key only that token yields. Everything
// else is public and stored as downloaded. One process-wide cache; all on the UI thread.
class LocalImageCache {
public:
    enum class Partition { Public, Private };

    static constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
    static constexpr qint64 kMaxFileBytes = kMaxImageBytes + 12 + 16; // nonce and tag
    static constexpr qint64 kMaxFolderBytes = 96 * 1024 * 1024;
    static constexpr qint64 kPublicTtlSeconds = 30 * 24 * 3600;
    static constexpr qint64 kPrivateTtlSeconds = 7 * 24 * 3600;
    static constexpr qint64 kSweepGapSeconds = 300;

    using Clock = std::function<QDateTime()>;
    struct Options {
        // The cache's own folder (holding "public" and "private"); empty means
        // "kavelora-images-v1" under the application cache folder.
        QString folder;
        // Ages and sweep gaps are measured with this; empty means the system clock.
        Clock clock;
    };

    // The bytes of the image at `url`, from disk while the copy is fresh, else downloaded.
    // Loads of the same image at the same time share one download.
    //
    // The token is sent only to `tokenOrigin`, the origin the session's token belongs to
    // (none: the default service origin). A private address on any other origin is refused
    // with "Image address outside the session's store" and nothing is sent.
    //
    // Fails with FormatError "Image session required", "Invalid image address",
    // "Invalid image response", "Image too large", "Empty image"; ArgumentError for an origin
    // that is neither https nor a private plain address; the engine's TimeoutError and
    // SocketError. Damaged, stale or unreadable files never fail a load.
    static QCoro::Task<QByteArray> load(QString url, std::optional<QString> token,
                                        std::optional<QUrl> tokenOrigin = std::nullopt);

    // Forgets the stored copy of one image (a photo replaced at the same address), so the
    // next load downloads it again; a download of it that is running is left to its callers.
    // Never fails.
    static void forget(const QString& url, const std::optional<QString>& token);

    // Forgets every private image (sign-out). Loads still running finish for their callers
    // but leave nothing on disk. Never fails.
    static QCoro::Task<> clearPrivate();
    // The same, for callers that cannot wait.
    static void clearPrivateInBackground();

    // The file name of an image: SHA-256 hex of token + "\n" + the address without its
    // "token" query parameter (public images use an empty token).
    static QString cacheKey(const QString& token, const QUrl& normalisedAddress);
    // `url` without its "token" query parameter; none when it does not parse.
    static std::optional<QUrl> normaliseAddress(const QString& url);
    static bool isPrivateAddress(const QUrl& address);

    static QString folder(Partition partition);
    // Deletes the oldest files past the folder's size limit and every file past its time to
    // live; at most once per five minutes per folder. Stores schedule it themselves.
    static void sweep(Partition partition);

    // Points the process-wide cache elsewhere and forgets the sweep times (tests).
    static void configure(Options options);
};
