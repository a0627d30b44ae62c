#pragma once

#include "platform/secure_storage.h"
#include "shared/errors.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>

// The file-backed secure store shared by the platforms. The file is a short header (magic,
// format version, which key protects it) followed by the protected body; the body is the
// JSON map of all keys and values. The header is bound to the body (associated data or
// DPAPI entropy), so it cannot be swapped without the file failing to open.
namespace secureFile {

constexpr const char* kDataFileName = "secure-store.bin";
constexpr const char* kKeyFileName = "secure-store.key";
constexpr const char* kLockFileName = "secure-store.lock";

// Which secret protects the body; stored in the header so a mismatch reads as a clear error
// rather than as a damaged file.
enum class KeySource : char {
    Keyring = 1, // AES-256-GCM, key in the desktop keyring
    KeyFile = 2, // AES-256-GCM, key in a separate owner-only file
    Dpapi = 3,   // Windows data protection, current user
};

QString describe(KeySource source);

// The key source named in an existing file's header; none when the file is absent or too
// short to tell.
std::optional<KeySource> peekSource(const QString& dataPath);
// The error for a file written under another key source, with a hint on how to open it.
StorageError sourceMismatch(const QString& dataPath, KeySource fileSource, KeySource expected);

// Seals and opens the body. `header` is the file's header, to be bound to the body.
class Protector {
public:
    virtual ~Protector() = default;
    virtual KeySource source() const = 0;
    virtual QByteArray protect(const QByteArray& plain, const QByteArray& header) = 0;
    // Raises StorageError when the body does not open (wrong key, damaged file).
    virtual QByteArray unprotect(const QByteArray& body, const QByteArray& header) = 0;
};

// AES-256-GCM with a 32-byte key held in memory for the store's lifetime.
std::unique_ptr<Protector> makeAesProtector(KeySource source, const QByteArray& key);

class FileSecureStorage : public SecureStorage {
public:
    FileSecureStorage(QString filePath, std::unique_ptr<Protector> protector);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QStringList keys() override;

    QString filePath() const { return path_; }

private:
    using Values = std::map<QString, QString>;
    // Every call reads the file afresh, so several store objects over one file never write
    // back a stale copy. A file that does not open raises; it is never taken for empty.
    Values load() const;
    void save(const Values& values) const;

    QString path_;
    std::unique_ptr<Protector> protector_;
};

// Holds the store's lock (a lock file next to the data file) for a read-modify-write or a key
// set-up, so two writers never interleave and none writes back a copy older than another's
// write. The operating system holds the lock for the open file and drops it when its holder
// ends in any way, a crash included, so a dead holder never blocks the next one. A live holder
// is waited for up to storeLockWaitMs(); then StorageError storeInUse() is raised.
//
// The preferences take the same lock on a lock file of their own; `store` names the guarded
// store in the errors ("The secure storage").
class StoreLock {
public:
    // The secure store's lock, in `folder`.
    explicit StoreLock(const QString& folder);
    StoreLock(const QString& lockPath, const QString& store);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// How long a writer waits for a live holder of the lock: 10 s unless a test shortens it.
int storeLockWaitMs();
void setStoreLockWaitForTests(int ms);
// "The secure storage is in use by another process; try again." (`store` + " is in use ...")
StorageError storeInUse(const QString& store = QStringLiteral("The secure storage"));

// The folder of the store for these settings (the application-support folder by default).
QString storeFolder(const Settings& settings);

// Wipes a buffer that held secrets before it is released.
void wipe(QByteArray& bytes);

} // namespace secureFile
