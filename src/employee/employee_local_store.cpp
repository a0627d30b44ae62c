#include "employee/employee_local_store.h"

#include "auth/async_lock.h"
#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDebug>
#include <QStringDecoder>

namespace {

AsyncLock& cacheLock() {
    static AsyncLock lock;
    return lock;
}

std::shared_ptr<QHash<QString, QString>> processMemory() {
    static const auto memory = std::make_shared<QHash<QString, QString>>();
    return memory;
}

enum class SecureRead { Found, Absent, Failed };

struct Read {
    std::optional<QString> value;
    SecureRead secure = SecureRead::Absent;
    bool fromPlain = false;
};

// What one operation needs, copied into its coroutine frame: the store object that started
// it may be gone by the time the lock lets it run.
struct Cache {
    StorageOptions storage;
    std::function<QByteArray(int)> randomBytes;
    std::shared_ptr<QHash<QString, QString>> memory;

    QByteArray random(int count) const {
        const QByteArray bytes = randomBytes ? randomBytes(count) : crypto::randomBytes(count);
        if (bytes.size() != count)
            throw StateError(QStringLiteral("The random source gave too few bytes."));
        return bytes;
    }
};

void logFailure(const char* what, const std::exception& error) {
    qDebug().noquote() << "[EmployeeLocalStore]" << what << QString::fromUtf8(error.what());
}

QString keyEntry(qint64 cafeId, qint64 userId) {
    return QString::fromLatin1(SecureEmployeeLocalStore::kKeyPrefix) +
           SecureEmployeeLocalStore::scopeKey(cafeId, userId);
}

QString overviewEntry(qint64 cafeId, qint64 userId) {
    return QString::fromLatin1(SecureEmployeeLocalStore::kOverviewPrefix) +
           SecureEmployeeLocalStore::scopeKey(cafeId, userId);
}

SecureRead readSecure(const Cache& cache, const QString& key, std::optional<QString>& out) {
    if (!cache.storage.secure)
        return SecureRead::Failed;
    try {
        out = cache.storage.secure->read(key);
        return out ? SecureRead::Found : SecureRead::Absent;
    } catch (const std::exception& error) {
        logFailure("secure storage read:", error);
        out.reset();
        return SecureRead::Failed;
    }
}

// Secure storage, then this run's memory copy, then the plain preferences.
Read safeRead(const Cache& cache, const QString& key) {
    Read read;
    read.secure = readSecure(cache, key, read.value);
    if (read.secure == SecureRead::Found)
        return read;
    if (const auto it = cache.memory->constFind(key); it != cache.memory->constEnd()) {
        read.value = *it;
        return read;
    }
    if (cache.storage.preferences) {
        try {
            read.value = cache.storage.preferences->getString(key);
        } catch (const std::exception&) {
            read.value.reset();
        }
    }
    read.fromPlain = read.value.has_value();
    return read;
}

void writeSecure(const Cache& cache, const QString& key, const QString& text) {
    if (!cache.storage.secure)
        return;
    try {
        cache.storage.secure->write(key, text);
    } catch (const std::exception& error) {
        logFailure("secure storage write:", error);
    }
}

// The memory copy and secure storage; with `plainToo` the plain preferences as well (never
// for a key).
void safeWrite(const Cache& cache, const QString& key, const QString& text, bool plainToo) {
    cache.memory->insert(key, text);
    writeSecure(cache, key, text);
    if (plainToo && cache.storage.preferences) {
        try {
            cache.storage.preferences->setString(key, text);
        } catch (const std::exception& error) {
            logFailure("preferences write:", error);
        }
    }
}

// A key that an older run left in the plain preferences goes into secure storage, and the
// plain copy is deleted once the secure copy reads back the same. Only after a secure read
// that worked and found nothing: a failed read says nothing about what is stored there.
void moveLegacyKey(const Cache& cache, const QString& key, const QString& plain) {
    try {
        cache.storage.secure->write(key, plain);
        if (cache.storage.secure->read(key) == plain)
            cache.storage.preferences->remove(key);
    } catch (const std::exception& error) {
        logFailure("legacy key move:", error);
    }
}

Read readKey(const Cache& cache, const QString& key) {
    const Read read = safeRead(cache, key);
    if (read.fromPlain && read.secure == SecureRead::Absent && !read.value->isEmpty())
        moveLegacyKey(cache, key, *read.value);
    return read;
}

// Only 64 lowercase hex digits make a key; anything else is replaced by the next save.
std::optional<QByteArray> usableKey(const Read& read) {
    if (!read.value || !codecs::isHex(*read.value, 64, codecs::HexCase::Lower))
        return std::nullopt;
    return codecs::decodeHex(*read.value);
}

std::optional<EmployeeOverview> openOverview(const Cache& cache, qint64 cafeId, qint64 userId) {
    const Read entry = safeRead(cache, overviewEntry(cafeId, userId));
    if (!entry.value || entry.value->isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> sealed =
        codecs::tryDecodeHex(*entry.value, codecs::HexCase::Any);
    if (!sealed)
        return std::nullopt;
    // A load never makes a key: nothing sealed under an old key opens with a new one.
    const std::optional<QByteArray> key = usableKey(readKey(cache, keyEntry(cafeId, userId)));
    if (!key)
        return std::nullopt;
    if (sealed->size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes)
        return std::nullopt;
    const QByteArray plain =
        crypto::aesGcmOpen(*key, *sealed, SecureEmployeeLocalStore::aad(cafeId, userId));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(plain);
    if (decoder.hasError())
        return std::nullopt;
    const Json value = json::parse(text);
    if (!value.is_object())
        return std::nullopt;
    return EmployeeOverview::fromJson(value);
}

QCoro::Task<std::optional<EmployeeOverview>> loadTask(Cache cache, qint64 cafeId, qint64 userId) {
    if (cafeId < 1 || userId < 1)
        co_return std::nullopt;
    try {
        co_return openOverview(cache, cafeId, userId);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> saveTask(Cache cache, qint64 cafeId, EmployeeOverview overview, qint64 userId) {
    if (cafeId < 1 || userId < 1)
        throw ArgumentError(QStringLiteral("Invalid cafe or user ID."));
    const QString keyName = keyEntry(cafeId, userId);
    const Read stored = readKey(cache, keyName);
    // After a failed secure read a key written now could replace the stored one and orphan
    // the overview sealed under it: this run then keeps its key and overview in memory only,
    // and the stored pair stays as it was.
    const bool memoryOnly = stored.secure == SecureRead::Failed;
    std::optional<QByteArray> key = usableKey(stored);
    if (!key) {
        key = cache.random(crypto::kAesKeyBytes);
        const QString hex = codecs::encodeHex(*key);
        if (memoryOnly)
            cache.memory->insert(keyName, hex);
        else
            safeWrite(cache, keyName, hex, false);
    } else if (stored.secure == SecureRead::Absent && !stored.fromPlain) {
        // A key that this run kept only in memory (its secure write failed earlier): secure
        // storage reads as empty now, so it goes there, or the overview sealed below would
        // not open in the next run.
        writeSecure(cache, keyName, codecs::encodeHex(*key));
    }
    const QByteArray sealed = crypto::aesGcmSeal(*key, json::dumpUtf8(overview.toJson()),
                                                 SecureEmployeeLocalStore::aad(cafeId, userId),
                                                 cache.random(crypto::kGcmNonceBytes));
    const QString overviewName = overviewEntry(cafeId, userId);
    const QString sealedHex = codecs::encodeHex(sealed);
    if (memoryOnly)
        cache.memory->insert(overviewName, sealedHex);
    else
        safeWrite(cache, overviewName, sealedHex, true);

    Json last = Json::object();
    last["cafe_id"] = cafeId;
    last["user_id"] = userId;
    safeWrite(cache, QString::fromLatin1(SecureEmployeeLocalStore::kLastPreparedKey),
              json::dump(last), true);
    co_return;
}

} // namespace

SecureEmployeeLocalStore::SecureEmployeeLocalStore(StorageOptions storage,
                                                   EmployeeCacheEnvironment environment)
    : storage_(std::move(storage))
    , environment_(std::move(environment)) {
    if (!environment_.memory)
        environment_.memory = processMemory();
}

QString SecureEmployeeLocalStore::scopeKey(qint64 cafeId, qint64 userId) {
    const QByteArray text = QStringLiteral("scope.%1.%2").arg(cafeId).arg(userId).toUtf8();
    return codecs::encodeHex(crypto::sha256(text));
}

QByteArray SecureEmployeeLocalStore::aad(qint64 cafeId, qint64 userId) {
    return json::dumpUtf8(Json::array({"employee-overview-v1", cafeId, userId}));
}

QCoro::Task<std::optional<EmployeeOverview>>
SecureEmployeeLocalStore::loadOverview(qint64 cafeId, qint64 userId) const {
    return cacheLock().run([cache = Cache{storage_, environment_.randomBytes, environment_.memory},
                            cafeId, userId]() { return loadTask(cache, cafeId, userId); });
}

QCoro::Task<> SecureEmployeeLocalStore::saveOverview(qint64 cafeId, EmployeeOverview overview,
                                                     qint64 userId) const {
    return cacheLock().run([cache = Cache{storage_, environment_.randomBytes, environment_.memory},
                            cafeId, overview = std::move(overview),
                            userId]() { return saveTask(cache, cafeId, overview, userId); });
}
