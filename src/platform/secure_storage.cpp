/*
 * Keeps a map of string keys and values, either in memory or in one file that is sealed as a
 * whole. Each call on the file store loads, authenticates and parses the complete file; a change
 * then edits the map and seals it again while StoreLock is held, so no values are cached between
 * calls. The protector handed to the store does the sealing, which keeps the file format here and
 * the choice of key with the platform code.
 */
#include "platform/secure_storage.h"

#include "platform/app_paths.h"
#include "platform/atomic_file.h"
#include "platform/crypto.h"
#include "platform/secure_storage_file.h"
#include "platform/settings.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <openssl/crypto.h>

#include <atomic>

// Runs first in each operation, so a failing store raises before values_ is touched; entries
// written earlier are still there once the flag is cleared.
void MemorySecureStorage::check() const {
    if (failing_)
        throw StorageError(QStringLiteral("Secure storage is unavailable."));
}

std::optional<QString> MemorySecureStorage::read(const QString& key) {
    check();
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void MemorySecureStorage::write(const QString& key, const QString& value) {
    check();
    values_[key] = value;
}

void MemorySecureStorage::remove(const QString& key) {
    check();
    values_.erase(key);
}

QStringList MemorySecureStorage::keys() {
    check();
    QStringList out;
    for (const auto& entry : values_)
        out.append(entry.first);
    return out;
}

namespace secureFile {
namespace {

const QByteArray kMagic = QByteArrayLiteral("KVSS");
constexpr char kFormatVersion = 1;
// Four magic bytes, the version at index 4 and the key source at index 5: a keyring file starts
// with K, V, S, S, 1, 1.
constexpr qsizetype kHeaderBytes = 6;

QByteArray headerFor(KeySource source) {
    return kMagic + QByteArray(1, kFormatVersion) + QByteArray(1, char(source));
}

// How to reach a file written under another key source.
QString hintFor(KeySource fileSource) {
    switch (fileSource) {
    case KeySource::KeyFile:
        return QStringLiteral(" Set KAVELORA_SECURE_STORE=keyfile to open it.");
    case KeySource::Keyring:
        return QStringLiteral(" Unset KAVELORA_SECURE_STORE to open it with the desktop keyring.");
    case KeySource::Dpapi:
        break;
    }
    return {};
}

class AesProtector : public Protector {
public:
    AesProtector(KeySource source, QByteArray key)
        : source_(source)
        , key_(std::move(key)) {}
    ~AesProtector() override { wipe(key_); }

    KeySource source() const override { return source_; }

    QByteArray protect(const QByteArray& plain, const QByteArray& header) override {
        return crypto::aesGcmSeal(key_, plain, header);
    }

    QByteArray unprotect(const QByteArray& body, const QByteArray& header) override {
        // load() catches StorageError to name the file in its own message, so the cipher's
        // FormatError is translated to that type here.
        try {
            return crypto::aesGcmOpen(key_, body, header);
        } catch (const FormatError&) {
            throw StorageError(QStringLiteral("authentication failed"));
        }
    }

private:
    KeySource source_;
    QByteArray key_;
};

} // namespace

QString describe(KeySource source) {
    switch (source) {
    case KeySource::Keyring:
        return QStringLiteral("the desktop keyring");
    case KeySource::KeyFile:
        return QStringLiteral("the key file");
    case KeySource::Dpapi:
        return QStringLiteral("Windows data protection");
    }
    // Reached for a source byte outside the enum, such as 9, which the cast from a file's header
    // lets through.
    return QStringLiteral("an unknown key");
}

// Looks at neither the version nor the body, so it can report a source for a file that load()
// would still refuse.
std::optional<KeySource> peekSource(const QString& dataPath) {
    QFile file(dataPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() < kHeaderBytes || !header.startsWith(kMagic))
        return std::nullopt;
    return KeySource(header.at(5));
}

StorageError sourceMismatch(const QString& dataPath, KeySource fileSource, KeySource expected) {
    return StorageError(
        QStringLiteral("The secure storage file %1 is protected by %2, not by %3; "
                       "it was left untouched.%4")
            .arg(dataPath, describe(fileSource), describe(expected), hintFor(fileSource)));
}

void wipe(QByteArray& bytes) {
    // Bytes shared with another QByteArray are copied first, so that holder keeps its value. On
    // Linux, openSecureStorage() relies on this: it wipes its key while the protector still shares
    // the same buffer.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes.detach();
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

std::unique_ptr<Protector> makeAesProtector(KeySource source, const QByteArray& key) {
    if (key.size() != crypto::kAesKeyBytes)
        throw StorageError(QStringLiteral("The secure storage key has the wrong size."));
    return std::make_unique<AesProtector>(source, key);
}

QString storeFolder(const Settings& settings) {
    if (settings.dataDir.isEmpty())
        return appPaths::applicationSupport();
    // A relative folder is resolved against the current directory: "data/../store" run from
    // /home/u gives /home/u/store. On Linux the keyring key is looked up by the path built from
    // this, so one folder must not come out in two spellings.
    return QDir::cleanPath(QDir(settings.dataDir).absolutePath());
}

namespace {
std::atomic<int> lockWaitMs{10000};
} // namespace

void setStoreLockWaitForTests(int ms) {
    lockWaitMs = ms;
}

int storeLockWaitMs() {
    return lockWaitMs.load();
}

StorageError storeInUse(const QString& store) {
    return StorageError(QStringLiteral("%1 is in use by another process; try again.").arg(store));
}

// Does no file access; a missing, damaged or mismatched file shows only at the first operation.
FileSecureStorage::FileSecureStorage(QString filePath, std::unique_ptr<Protector> protector)
    : path_(std::move(filePath))
    , protector_(std::move(protector)) {}

FileSecureStorage::Values FileSecureStorage::load() const {
    // Absent only when the open finds no file: a writer's rename over it never reads as empty.
    const auto read =
        atomicFile::readIfPresent(path_, QStringLiteral("The secure storage file %1").arg(path_));
    if (!read)
        return {};
    const QByteArray& raw = read->bytes;

    const auto untouched = [this](const QString& what) {
        return StorageError(QStringLiteral("The secure storage file %1 %2; it was left untouched.")
                                .arg(path_, what));
    };
    // An existing file of zero bytes is refused here instead of passing for a new store. The size
    // check also keeps the reads at indexes 4 and 5 in range.
    if (raw.size() < kHeaderBytes || !raw.startsWith(kMagic))
        throw untouched(QStringLiteral("is not in a known format"));
    if (raw.at(4) != kFormatVersion)
        throw untouched(QStringLiteral("has an unsupported format version"));
    const auto fileSource = KeySource(raw.at(5));
    // Compared before unsealing, because the wrong kind of key would fail authentication and the
    // user would read of damage instead of how to open the file.
    if (fileSource != protector_->source())
        throw sourceMismatch(path_, fileSource, protector_->source());

    const QByteArray header = raw.left(kHeaderBytes);
    QByteArray plain;
    try {
        plain = protector_->unprotect(raw.mid(kHeaderBytes), header);
    } catch (const StorageError&) {
        throw untouched(QStringLiteral("could not be authenticated (wrong key or damaged file)"));
    }

    Values values;
    // Problems are noted in a flag instead of thrown at once, so that the clear text is wiped in
    // one place before the error is raised. Text that does not parse becomes a null Json and fails
    // the object check; an empty object is a valid, empty store.
    bool valid = true;
    try {
        const Json map = json::tryParse(plain).value_or(Json());
        valid = map.is_object();
        if (valid) {
            for (const auto& [key, value] : map.items()) {
                if (!value.is_string()) {
                    valid = false;
                    break;
                }
                values.emplace(json::toQt(key), json::toQt(value.get<std::string>()));
            }
        }
    } catch (const Json::exception&) {
        valid = false;
    }
    wipe(plain);
    if (!valid)
        throw untouched(QStringLiteral("holds damaged contents"));
    return values;
}

void FileSecureStorage::save(const Values& values) const {
    Json map = Json::object();
    for (const auto& [key, value] : values)
        map[json::toStd(key)] = json::toStd(value);
    QByteArray plain = json::dumpUtf8(map);
    const QByteArray header = headerFor(protector_->source());
    QByteArray body;
    try {
        body = protector_->protect(plain, header);
    } catch (...) {
        wipe(plain);
        throw;
    }
    wipe(plain);
    atomicFile::write(path_, header + body, QStringLiteral("The secure storage file"));
}

// Takes no lock: a writer replaces the file by rename, so a reader gets the old contents or the
// new ones.
std::optional<QString> FileSecureStorage::read(const QString& key) {
    const Values values = load();
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

void FileSecureStorage::write(const QString& key, const QString& value) {
    // Taken before load(), not just around save(): if two writers both loaded {a}, one adding b
    // and the other c, the later save would drop the other's entry. The lock is not reentrant, so
    // calling this while already holding it for the same folder waits out the limit and raises.
    StoreLock lock(QFileInfo(path_).absolutePath());
    Values values = load();
    values[key] = value;
    save(values);
}

void FileSecureStorage::remove(const QString& key) {
    StoreLock lock(QFileInfo(path_).absolutePath());
    Values values = load();
    // Removing an unknown key leaves the file as it is, and creates none where the store has yet
    // to be written.
    if (values.erase(key) == 0)
        return;
    save(values);
}

QStringList FileSecureStorage::keys() {
    QStringList out;
    for (const auto& entry : load())
        out.append(entry.first);
    return out;
}

} // namespace secureFile
