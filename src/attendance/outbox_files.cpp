#include "attendance/outbox_files.h"

#include "auth/async_lock.h"
#include "platform/app_paths.h"
#include "platform/atomic_file.h"
#include "shared/codecs.h"
#include "shared/errors.h"

#include <QDir>
#include <QFileInfo>

namespace {

AsyncLock& openingLock() {
    static AsyncLock lock;
    return lock;
}

bool scopeHasRows(SqliteDatabase& database, const QString& scopeId) {
    SqliteStatement query(database.handle(),
                          "SELECT 1 FROM attendance_outbox WHERE scope = ?1 LIMIT 1");
    query.bind(1, scopeId);
    return query.step();
}

QCoro::Task<std::shared_ptr<SqliteAttendanceOutbox>>
openLocked(AttendanceOutboxScope scope, StorageOptions storage, OutboxOpenOptions options) {
    if (!storage.secure)
        throw ArgumentError(QStringLiteral("Secure storage is required."));
    co_return openAttendanceOutboxUnlocked(scope, *storage.secure, options);
}

} // namespace

QString outboxDatabasePath(const QString& folder) {
    const QString dir = folder.isEmpty() ? appPaths::applicationSupport() : folder;
    return dir + QLatin1Char('/') + QLatin1String(kOutboxFileName);
}

QString outboxKeyName(const AttendanceOutboxScope& scope) {
    return QLatin1String(kOutboxKeyPrefix) + scope.id();
}

std::shared_ptr<SqliteAttendanceOutbox>
openAttendanceOutboxUnlocked(const AttendanceOutboxScope& scope, SecureStorage& secure,
                             const OutboxOpenOptions& options) {
    const QString folder =
        options.folder.isEmpty() ? appPaths::applicationSupport() : options.folder;
    try {
        atomicFile::makeFolder(folder, QStringLiteral("The outbox"));
    } catch (const StorageError&) {
        throw StorageError(QStringLiteral("The outbox folder could not be created."));
    }
    // SQLite gives its "-wal" and "-shm" files the mode of the database file, so that one is
    // made owner-only first; companions left by an older version are narrowed too.
    const QString path = outboxDatabasePath(folder);
    const QString what = QStringLiteral("The outbox database");
    atomicFile::makeOwnerOnlyFile(path, what);
    // Another process closing the database may remove them meanwhile.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        atomicFile::restrictToOwnerIfPresent(path + QLatin1String(suffix), what);

    // From here on the handle closes itself on every failure (SqliteDatabase owns it).
    SqliteDatabase database = SqliteDatabase::open(path);
    initializeOutbox(database);
    const bool hasRows = scopeHasRows(database, scope.id());

    const QString keyName = outboxKeyName(scope);
    std::optional<QString> stored = secure.read(keyName);
    if (!stored || stored->isEmpty()) {
        if (hasRows)
            throw StateError(
                QStringLiteral("Outbox key is missing. Existing operations were preserved."));
        const QString fresh =
            codecs::encodeBase64(options.environment.random(crypto::kAesKeyBytes));
        secure.write(keyName, fresh);
        stored = secure.read(keyName);
        if (stored != fresh)
            throw StateError(QStringLiteral("Outbox key was not persisted."));
    }
    const QByteArray key = codecs::decodeBase64(*stored);
    if (key.size() != crypto::kAesKeyBytes)
        throw FormatError(QStringLiteral("Invalid outbox key."));

    return std::make_shared<SqliteAttendanceOutbox>(
        std::move(database), scope, OutboxCipher(key, scope.id(), options.environment),
        options.environment);
}

QCoro::Task<std::shared_ptr<SqliteAttendanceOutbox>>
openAttendanceOutbox(AttendanceOutboxScope scope, StorageOptions storage,
                     OutboxOpenOptions options) {
    // Not a coroutine itself: the action copies what it needs into the lock's frame, and no
    // temporary of ours has to live across a suspension (g++ 12 mishandles those).
    return openingLock().run(
        [scope = std::move(scope), storage = std::move(storage), options = std::move(options)]() {
            return openLocked(scope, storage, options);
        });
}
