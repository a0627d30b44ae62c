#include "platform/preferences.h"

#include "platform/atomic_file.h"
#include "platform/secure_storage_file.h"
#include "platform/sqlite_database.h"
#include "shared/errors.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <thread>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

const QString kStoreName = QStringLiteral("The preferences store");
const QString kFileWhat = QStringLiteral("The preferences file");

std::atomic<int> busyWaitMs{2000};

// A store that could not be opened is tried again at most this often by reads; a write always
// tries.
constexpr qint64 kReopenSpacingMs = 5000;

std::mutex clockMutex;
std::function<qint64()> testClock;

qint64 nowMs() {
    {
        const std::lock_guard<std::mutex> lock(clockMutex);
        if (testClock)
            return testClock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QString kReentered =
    QStringLiteral("The preferences cannot be used from inside one of their own updates.");

void warn(const QString& line) {
    qWarning().noquote() << QStringLiteral("[Preferences] ") + line;
}

int primary(int code) {
    return code & 0xff;
}

bool isDamaged(const SqliteError& error) {
    return primary(error.code()) == SQLITE_NOTADB || primary(error.code()) == SQLITE_CORRUPT;
}

bool isBusy(const SqliteError& error) {
    return primary(error.code()) == SQLITE_BUSY || primary(error.code()) == SQLITE_LOCKED;
}

StorageError notWritten(const QString& reason) {
    return StorageError(QStringLiteral("%1 could not be written: %2").arg(kFileWhat, reason));
}

StorageError writeFailed(const SqliteError& error) {
    const int code = primary(error.code());
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return secureFile::storeInUse(kStoreName);
    return notWritten(QString::fromUtf8(error.what()));
}

// A statement that keeps its cursor open would keep its read snapshot alive.
struct ResetOnExit {
    SqliteStatement& statement;
    ~ResetOnExit() { statement.reset(); }
};

qint64 userVersion(SqliteDatabase& database) {
    SqliteStatement version(database.handle(), "PRAGMA user_version");
    return version.step() ? version.integer(0) : 0;
}

// Which file a name leads to; none when there is no such file. A heal puts a new file under
// the database's name, and a connection still on the old one must not go on writing there.
struct FileIdentity {
    quint64 device = 0;
    quint64 file = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path) {
#ifdef Q_OS_WIN
    // Attributes only: no access asked, so no writer of the file is ever in the way.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle =
        ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL read = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    // A stat, never an open: closing a descriptor of the database would drop the locks SQLite
    // holds on it in this process.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
#endif
}

// Kept next to the live files for inspection, never overwritten; narrowed to the owner before
// it gets its new name, so no one else can read it there even for a moment.
QString moveAside(const QString& path, const QString& suffix) {
    QString target = path + suffix;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal"));
         ++n)
        target = path + suffix + QStringLiteral(".%1").arg(n);
    try {
        atomicFile::restrictToOwner(path, kFileWhat);
    } catch (const StorageError& error) {
        // Not ours to narrow; the new name makes it no wider.
        warn(QString::fromUtf8(error.what()));
    }
    if (!QFile::rename(path, target))
        return QString();
    // Lets a crash test stop a process right after a file got its aside name.
    atomicFile::reachStep("preferences-set-aside");
    return target;
}

// A damaged database goes aside with its write-ahead log (which belongs to it alone); the
// shared-memory index is rebuilt from the files.
QString moveDatabaseAside(const QString& path) {
    const QString target = moveAside(path, QStringLiteral(".corrupt"));
    if (target.isEmpty())
        return target;
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo::exists(wal)) {
        try {
            atomicFile::restrictToOwner(wal, kFileWhat);
        } catch (const StorageError&) {
        }
        // Left beside the new database it would be taken for the new one's log.
        if (!QFile::rename(wal, target + QStringLiteral("-wal")))
            QFile::remove(wal);
    }
    QFile::remove(path + QStringLiteral("-shm"));
    return target;
}

// Every copy this store ever set aside, each narrowed to the owner: one that an earlier version
// or a killed process left readable by others is closed at the next open.
void narrowAsideCopies(const QString& path, const QString& legacy) {
    QStringList patterns{QFileInfo(path).fileName() + QStringLiteral(".corrupt*")};
    if (!legacy.isEmpty()) {
        patterns << QFileInfo(legacy).fileName() + QStringLiteral(".imported*")
                 << QFileInfo(legacy).fileName() + QStringLiteral(".corrupt*");
    }
    const QDir folder = QFileInfo(path).dir();
    for (const QString& name : folder.entryList(patterns, QDir::Files | QDir::Hidden)) {
        try {
            atomicFile::restrictToOwnerIfPresent(folder.filePath(name), kFileWhat);
        } catch (const StorageError& error) {
            warn(QString::fromUtf8(error.what()));
        }
    }
}

enum class FileRead { Missing, Read, Unreadable, Damaged };

// The file earlier versions wrote: one JSON object. Only content that is not one is damage; a
// file that cannot be read now (another owner, an I/O error) may be readable at a later start.
FileRead readLegacyValues(const QString& path, std::map<QString, Json>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFile::exists(path) ? FileRead::Unreadable : FileRead::Missing;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileRead::Unreadable;
    Json parsed = json::tryParse(text).value_or(Json());
    if (!parsed.is_object())
        return FileRead::Damaged;
    for (auto& [key, value] : parsed.items())
        out[json::toQt(key)] = std::move(value);
    return FileRead::Read;
}

// Runs `step` again while another process holds what it needs, until `deadline`: a start
// beside another one's first start waits as a write does. Setting the log mode answers busy
// at once instead of waiting on its own.
template <class Step> auto retryWhileBusy(const QDeadlineTimer& deadline, Step step) {
    for (;;) {
        try {
            return step();
        } catch (const SqliteError& error) {
            if (!isBusy(error) || deadline.hasExpired())
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

SqliteDatabase openDatabase(const QString& path, const QDeadlineTimer& deadline) {
    SqliteDatabase database =
        SqliteDatabase::open(path.isEmpty() ? QStringLiteral(":memory:") : path);
    sqlite3_busy_timeout(database.handle(), remainingMs(deadline));
    if (!path.isEmpty()) {
        // Closing never removes the log or the index by name: after a heal those names may
        // belong to the new database while this connection is still on the one set aside.
        int persist = 1;
        sqlite3_file_control(database.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        // The commissary queue lives here: every commit is on disk before it is acknowledged.
        database.exec("PRAGMA journal_mode = WAL");
        database.exec("PRAGMA synchronous = FULL");
        // The caches make large commits; the log is cut back after each checkpoint.
        database.exec("PRAGMA journal_size_limit = 4194304");
    }
    return database;
}

// Makes the table on the first opening and brings in the file of earlier versions in the same
// transaction: either every old value is in, or none and the file is still there.
FileRead prepareSchema(SqliteDatabase& database, const QString& legacyPath) {
    if (userVersion(database) >= 1)
        return FileRead::Missing;
    SqliteTransactionStatements statements(database.handle());
    SqliteTransaction transaction(statements);
    // Another process may have done it while this one waited for the write lock.
    if (userVersion(database) >= 1) {
        transaction.commit();
        return FileRead::Missing;
    }
    database.exec("CREATE TABLE IF NOT EXISTS preferences ("
                  "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    FileRead legacy = FileRead::Missing;
    if (!legacyPath.isEmpty()) {
        std::map<QString, Json> values;
        legacy = readLegacyValues(legacyPath, values);
        // Never over a value: a key written since a start that could not read the file is newer.
        SqliteStatement insert(database.handle(), "INSERT OR IGNORE INTO preferences (key, value) "
                                                  "VALUES (?1, CAST(?2 AS TEXT))");
        for (const auto& [key, value] : values) {
            insert.reset().bind(1, key).bindBlob(
                2, QByteArray::fromStdString(
                       value.dump(-1, ' ', false, Json::error_handler_t::replace)));
            insert.run();
        }
    }
    // A file that cannot be read now is tried again at the next start.
    if (legacy != FileRead::Unreadable)
        database.exec("PRAGMA user_version = 1");
    transaction.commit();
    return legacy;
}

// Where earlier versions kept the values: beside the database.
QString legacyPathFor(const QString& path) {
    const QString legacy =
        QFileInfo(path).dir().filePath(QString::fromLatin1(Preferences::kLegacyFileName));
    return QFileInfo(legacy).absoluteFilePath() == QFileInfo(path).absoluteFilePath() ? QString()
                                                                                      : legacy;
}

// SQLite gives its "-wal" and "-shm" files the mode of the database file, so that one is made
// owner-only first; companions that exist already are narrowed too.
// An existing database is narrowed without being opened: closing a descriptor of it would drop
// the locks another connection of this process holds on it.
void makeOwnerOnly(const QString& path) {
    if (QFileInfo::exists(path))
        atomicFile::restrictToOwner(path, kFileWhat);
    else
        atomicFile::makeOwnerOnlyFile(path, kFileWhat);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            atomicFile::restrictToOwner(path + QLatin1String(suffix), kFileWhat);
    }
}

std::optional<QString> asString(const std::optional<Json>& value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return json::toQt(value->get<std::string>());
}

std::optional<qint64> asInt(const std::optional<Json>& value) {
    if (!value)
        return std::nullopt;
    return json::wholeNumber(*value);
}

std::optional<bool> asBool(const std::optional<Json>& value) {
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> asDouble(const std::optional<Json>& value) {
    if (!value || !value->is_number_float())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QStringList> asStringList(const std::optional<Json>& value) {
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : *value) {
        if (!item.is_string())
            return std::nullopt;
        out.append(json::toQt(item.get<std::string>()));
    }
    return out;
}

Json stringList(const QStringList& value) {
    Json array = Json::array();
    for (const QString& item : value)
        array.push_back(json::toStd(item));
    return array;
}

Json finiteNumber(double value) {
    // JSON has no NaN or infinity; writing one would come back as null.
    if (!std::isfinite(value))
        throw ArgumentError(QStringLiteral("A preference value must be a finite number."));
    return Json(value);
}

} // namespace

struct Preferences::Connection {
    explicit Connection(SqliteDatabase opened, std::optional<FileIdentity> file = std::nullopt)
        : database(std::move(opened))
        , identity(file)
        , select(database.handle(), "SELECT value FROM preferences WHERE key = ?1")
        , upsert(database.handle(), "INSERT INTO preferences (key, value) "
                                    "VALUES (?1, CAST(?2 AS TEXT)) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        , erase(database.handle(), "DELETE FROM preferences WHERE key = ?1")
        , keys(database.handle(), "SELECT key FROM preferences")
        , dataVersion(database.handle(), "PRAGMA data_version")
        , beginRead(database.handle(), "BEGIN")
        , transaction(database.handle()) {}

    // The value under `key` as the connection sees it now; a text that is not JSON reads as a
    // value of no known kind.
    std::optional<Json> fetch(const QString& key) {
        ResetOnExit done{select};
        select.reset().bind(1, key);
        if (!select.step())
            return std::nullopt;
        const QByteArray text = select.blob(0);
        return json::tryParse(text).value_or(Json(Json::value_t::discarded));
    }

    // One that leaves a file set aside neither checkpoints into it nor touches the names of
    // the new database's companions.
    ~Connection() {
        if (setAside)
            sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }

    SqliteDatabase database;
    std::optional<FileIdentity> identity;
    bool setAside = false;
    SqliteStatement select;
    SqliteStatement upsert;
    SqliteStatement erase;
    SqliteStatement keys;
    SqliteStatement dataVersion;
    SqliteStatement beginRead;
    SqliteTransactionStatements transaction;
};

namespace {

QString lockPathFor(const QString& path) {
    return path + QStringLiteral(".lock");
}

// Where a heal builds the new database before it takes the damaged one's place.
QString healingPathFor(const QString& path) {
    return path + QStringLiteral(".healing");
}

// What could still be read of a damaged database.
struct Salvage {
    std::map<qint64, std::pair<QString, QByteArray>> rows;
    qint64 userVersion = 0;
};

// Reads every row it can: whole scans in both directions over the table and its key index end
// at the first damaged page, so each row id up to the highest one seen is then read on its own,
// which reaches every row whose pages are intact.
Salvage salvageRows(SqliteDatabase& database) {
    Salvage salvage;
    try {
        salvage.userVersion = userVersion(database);
    } catch (const SqliteError&) {
    }
    std::set<qint64> seen;
    const auto scan = [&](const char* sql, bool withValues) {
        try {
            SqliteStatement statement(database.handle(), sql);
            while (statement.step()) {
                seen.insert(statement.integer(0));
                if (withValues)
                    salvage.rows.emplace(statement.integer(0),
                                         std::make_pair(statement.text(1), statement.blob(2)));
            }
        } catch (const SqliteError&) {
        }
    };
    scan("SELECT rowid, key, value FROM preferences ORDER BY rowid", true);
    scan("SELECT rowid, key, value FROM preferences ORDER BY rowid DESC", true);
    scan("SELECT rowid FROM preferences INDEXED BY sqlite_autoindex_preferences_1 ORDER BY key",
         false);
    scan("SELECT rowid FROM preferences INDEXED BY sqlite_autoindex_preferences_1 "
         "ORDER BY key DESC",
         false);
    if (seen.empty())
        return salvage;
    std::optional<SqliteStatement> point;
    try {
        point.emplace(database.handle(), "SELECT key, value FROM preferences WHERE rowid = ?1");
    } catch (const SqliteError&) {
        return salvage;
    }
    const auto readRow = [&](qint64 rowid) {
        if (salvage.rows.count(rowid))
            return;
        try {
            ResetOnExit done{*point};
            if (point->reset().bind(1, rowid).step())
                salvage.rows.emplace(rowid, std::make_pair(point->text(0), point->blob(1)));
        } catch (const SqliteError&) {
        }
    };
    // Row ids are handed out one after another, so the range is about as long as the number of
    // keys ever added; a range beyond that is left to the ids the scans found.
    constexpr qint64 kMostProbes = 1000000;
    const qint64 last = std::min(*seen.rbegin(), kMostProbes);
    for (qint64 rowid = 1; rowid <= last; ++rowid)
        readRow(rowid);
    for (const qint64 rowid : seen)
        readRow(rowid);
    return salvage;
}

// The new database, complete and closed, under the healing name; owner-only from the start.
void buildDatabase(const QString& target, const Salvage& salvage) {
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-journal"));
    try {
        atomicFile::makeOwnerOnlyFile(target, kFileWhat);
        SqliteDatabase database = SqliteDatabase::open(target);
        database.exec("PRAGMA synchronous = FULL");
        {
            SqliteTransactionStatements statements(database.handle());
            SqliteTransaction transaction(statements);
            database.exec("CREATE TABLE IF NOT EXISTS preferences ("
                          "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
            SqliteStatement insert(database.handle(),
                                   "INSERT OR IGNORE INTO preferences (key, value) "
                                   "VALUES (?1, CAST(?2 AS TEXT))");
            for (const auto& [rowid, row] : salvage.rows)
                insert.reset().bind(1, row.first).bindBlob(2, row.second).run();
            // Whether the earlier version's file was taken in already goes along.
            const QByteArray version = "PRAGMA user_version = " +
                                       QByteArray::number(std::max<qint64>(0, salvage.userVersion));
            database.exec(version.constData());
            transaction.commit();
        }
    } catch (const StorageError& error) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        if (dynamic_cast<const SqliteError*>(&error))
            throw notWritten(QString::fromUtf8(error.what()));
        throw;
    }
}

// Sets the damaged database at `path` aside and puts a new one with every row that could still
// be read in its place. Runs under the open lock, so no other process opens or heals meanwhile,
// and holds the damaged file's write lock while it moves it (when the damage lets anyone take
// it): a write of another process lands before the rows are read, and one that comes after
// finds its file replaced and goes to the new one.
void healLocked(const QString& path, const QString& cause) {
    const QString healing = healingPathFor(path);
    Salvage salvage;
    SqliteDatabase damaged;
    std::optional<SqliteTransactionStatements> statements;
    std::optional<SqliteTransaction> writeLock;
    try {
        damaged = SqliteDatabase::open(path);
        int persist = 1;
        sqlite3_file_control(damaged.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(damaged.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(damaged.handle(), busyWaitMs.load());
        // Reads the pages a file cut short still has instead of refusing it as a whole; this
        // connection only reads.
        damaged.exec("PRAGMA writable_schema = ON");
    } catch (const SqliteError&) {
    }
    if (damaged.isOpen()) {
        try {
            statements.emplace(damaged.handle());
            writeLock.emplace(*statements);
        } catch (const SqliteError& error) {
            if (isBusy(error))
                throw writeFailed(error);
            // Damaged so that no one can take the lock: no one can write into it either.
        }
        salvage = salvageRows(damaged);
    }
    buildDatabase(healing, salvage);
#ifdef Q_OS_WIN
    // A file open anywhere cannot be renamed here.
    writeLock.reset();
    statements.reset();
    damaged.close();
#endif
    const QString aside = moveDatabaseAside(path);
    if (aside.isEmpty()) {
        QFile::remove(healing);
        throw StorageError(QStringLiteral("The preferences file %1 is damaged and could not be "
                                          "moved aside; it was left untouched.")
                               .arg(path));
    }
    // Once the damaged file is aside, a new database left by a killed heal is put in place at
    // the next open.
    if (!QFile::rename(healing, path))
        throw notWritten(QStringLiteral("%1 could not be put in place").arg(healing));
    writeLock.reset();
    statements.reset();
    damaged.close();
    warn(QStringLiteral("the database %1 is damaged (%2); kept as %3, starting afresh with the %4 "
                        "entries that could still be read")
             .arg(path, cause, aside)
             .arg(salvage.rows.size()));
}

// A heal that was killed after its new database was whole: when the damaged file is already
// aside, the new one takes its place; otherwise the heal starts over when the damage is met.
void finishLeftHeal(const QString& path) {
    const QString healing = healingPathFor(path);
    if (!QFileInfo::exists(healing))
        return;
    if (QFileInfo::exists(path)) {
        QFile::remove(healing);
        QFile::remove(healing + QStringLiteral("-journal"));
        return;
    }
    // Whatever still carries the old names belonged to the file set aside.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::rename(healing, path);
}

// An import lock that a killed import left behind; removed only while held, since an earlier
// version still running takes it for each of its writes. StoreLock removes it as it lets go.
void removeLeftImportLock(const QString& legacy) {
    const QString lock = legacy + QStringLiteral(".lock");
    if (legacy.isEmpty() || QFileInfo::exists(legacy) || !QFileInfo::exists(lock))
        return;
    try {
        const secureFile::StoreLock held(lock, kStoreName);
    } catch (const StorageError&) {
        // Held by a live process: it removes the file itself.
    }
}

// Opens the database at `path` under the open lock: prepares it, brings in an earlier version's
// file, and heals it once when it is found damaged.
std::unique_ptr<Preferences::Connection> openLocked(const QString& path) {
    finishLeftHeal(path);
    const QString legacy = legacyPathFor(path);
    narrowAsideCopies(path, legacy);
    removeLeftImportLock(legacy);
    for (bool healed = false;; healed = true) {
        try {
            makeOwnerOnly(path);
            // An earlier version still running takes this lock for every write of its file,
            // so none of its writes falls between the import and the move aside, and the
            // twins its killed writes left (whole copies of the values) can go.
            const bool hasLegacy = !legacy.isEmpty() && QFileInfo::exists(legacy);
            std::optional<secureFile::StoreLock> legacyLock;
            if (hasLegacy)
                legacyLock.emplace(legacy + QStringLiteral(".lock"), kStoreName);
            FileRead imported = FileRead::Missing;
            const QDeadlineTimer deadline(busyWaitMs.load());
            auto connection = retryWhileBusy(deadline, [&] {
                SqliteDatabase database = openDatabase(path, deadline);
                imported = prepareSchema(database, legacy);
                sqlite3_busy_timeout(database.handle(), busyWaitMs.load());
                return std::make_unique<Preferences::Connection>(std::move(database),
                                                                 identityOf(path));
            });
            if (hasLegacy)
                atomicFile::removeLeftTwins(legacy);
            if (imported == FileRead::Unreadable) {
                QFile file(legacy);
                file.open(QIODevice::ReadOnly);
                warn(QStringLiteral("the file %1 of an earlier version cannot be read now (%2); "
                                    "it stays where it is and is read at a later start")
                         .arg(legacy, file.errorString()));
            } else if (hasLegacy && QFileInfo::exists(legacy)) {
                // Imported now or by an earlier opening: the old file never stays under its name.
                const QString aside =
                    moveAside(legacy, imported == FileRead::Damaged ? QStringLiteral(".corrupt")
                                                                    : QStringLiteral(".imported"));
                if (imported == FileRead::Damaged)
                    warn(QStringLiteral("the damaged file %1 was not imported; kept as %2")
                             .arg(legacy, aside));
            }
            return connection;
        } catch (const SqliteError& error) {
            if (healed || !isDamaged(error))
                throw writeFailed(error);
            healLocked(path, QString::fromUtf8(error.what()));
        }
    }
}

std::unique_ptr<Preferences::Connection> openConnection(const QString& path) {
    if (path.isEmpty()) {
        SqliteDatabase database = openDatabase(path, QDeadlineTimer(busyWaitMs.load()));
        prepareSchema(database, QString());
        return std::make_unique<Preferences::Connection>(std::move(database));
    }
    atomicFile::makeFolder(QFileInfo(path).absolutePath(), kFileWhat);
    // Opens and heals go one at a time across processes: none opens a file that a heal is
    // setting aside, and the names of a new database's companions are never taken by a
    // connection to the old one.
    const secureFile::StoreLock openLock(lockPathFor(path), kStoreName);
    return openLocked(path);
}

// Heals the database that `connection` met damaged in, unless another process has done so
// since; then opens what is under the name now.
std::unique_ptr<Preferences::Connection>
healConnection(const QString& path, std::unique_ptr<Preferences::Connection> connection,
               const QString& cause) {
    const std::optional<FileIdentity> met = connection->identity;
    connection->setAside = true;
    connection.reset();
    atomicFile::makeFolder(QFileInfo(path).absolutePath(), kFileWhat);
    const secureFile::StoreLock openLock(lockPathFor(path), kStoreName);
    if (identityOf(path) == met)
        healLocked(path, cause);
    return openLocked(path);
}

} // namespace

std::shared_ptr<Preferences> Preferences::open(const QString& filePath) {
    std::shared_ptr<Preferences> preferences(new Preferences(filePath));
    preferences->connection();
    return preferences;
}

void Preferences::setBusyWaitForTests(int ms) {
    busyWaitMs = ms;
}

void Preferences::setClockForTests(std::function<qint64()> nowMs) {
    const std::lock_guard<std::mutex> lock(clockMutex);
    testClock = std::move(nowMs);
}

Preferences::Preferences(QString path)
    : path_(std::move(path)) {}

Preferences::~Preferences() {
    if (connection_ && !path_.isEmpty() && identityOf(path_) != connection_->identity)
        connection_->setAside = true;
}

// Flags a call from inside `change` or `look` for as long as they run.
struct Preferences::Inside {
    Inside(const Preferences& owner, bool updating)
        : owner(owner) {
        owner.inside_ = true;
        owner.updating_ = updating;
    }
    ~Inside() {
        owner.inside_ = false;
        owner.updating_ = false;
    }
    const Preferences& owner;
};

void Preferences::refuseInside() const {
    if (inside_)
        throw StorageError(kReentered);
}

Preferences::Connection* Preferences::connection(Open when) const {
    if (connection_)
        return connection_.get();
    const qint64 now = nowMs();
    if (when == Open::IfDue && lastOpenAttempt_ && now - *lastOpenAttempt_ < kReopenSpacingMs)
        return nullptr;
    lastOpenAttempt_ = now;
    try {
        connection_ = openConnection(path_);
        openError_.clear();
    } catch (const StorageError& error) {
        noteOpenFailure(error);
    }
    return connection_.get();
}

void Preferences::noteOpenFailure(const StorageError& error) const {
    const QString text = QString::fromUtf8(error.what());
    if (text != openError_)
        warn(text);
    openError_ = text;
    lastOpenAttempt_ = nowMs();
}

void Preferences::forget() const {
    values_.clear();
    valuesVersion_.reset();
}

void Preferences::dropConnection() const {
    if (!connection_)
        return;
    connection_->setAside = true;
    connection_.reset();
    forget();
}

bool Preferences::replaced() const {
    return connection_ && !path_.isEmpty() && identityOf(path_) != connection_->identity;
}

void Preferences::followReplacedFile() const {
    if (!replaced())
        return;
    dropConnection();
    connection(Open::Now);
}

void Preferences::heal(const SqliteError& error) const {
    const bool wasReading = reading_;
    endRead();
    forget();
    try {
        connection_ =
            healConnection(path_, std::move(connection_), QString::fromUtf8(error.what()));
        openError_.clear();
    } catch (const StorageError& failure) {
        connection_.reset();
        noteOpenFailure(failure);
    }
    if (wasReading)
        beginRead();
}

void Preferences::beginRead() const {
    if (!connection_)
        return;
    try {
        connection_->beginRead.reset().run();
        reading_ = true;
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
    }
    connection_->beginRead.reset();
}

void Preferences::endRead() const {
    if (!reading_)
        return;
    reading_ = false;
    if (!connection_)
        return;
    try {
        connection_->transaction.commit.reset().run();
    } catch (const SqliteError&) {
    }
    connection_->transaction.commit.reset();
}

void Preferences::checkVersion() const {
    if (!connection_)
        return;
    try {
        ResetOnExit done{connection_->dataVersion};
        const qint64 version =
            connection_->dataVersion.step() ? connection_->dataVersion.integer(0) : -1;
        if (version != valuesVersion_) {
            values_.clear();
            valuesVersion_ = version;
        }
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
    }
}

void Preferences::revalidate() const {
    if (!connection())
        return;
    followReplacedFile();
    checkVersion();
}

void Preferences::noteFault(const SqliteError& error) const {
    if (updating_ && !fault_)
        fault_ = std::make_shared<const SqliteError>(error);
}

const std::optional<Json>& Preferences::remembered(const QString& key) const {
    static const std::optional<Json> none;
    const auto known = values_.find(key);
    if (known != values_.end())
        return known->second;
    for (bool healed = false;; healed = true) {
        Connection* connection = connection_ ? connection_.get() : this->connection();
        if (!connection)
            return none;
        try {
            return values_.emplace(key, connection->fetch(key)).first->second;
        } catch (const SqliteError& error) {
            // Inside an update a value that cannot be read is never taken for none: the update
            // would write back what it made of nothing.
            if (updating_) {
                noteFault(error);
                throw writeFailed(error);
            }
            if (healed || !isDamaged(error)) {
                warn(QString::fromUtf8(error.what()));
                return none;
            }
            heal(error);
        }
    }
}

void Preferences::read(const std::function<void(const Reader&)>& look) const {
    refuseInside();
    const Reader reader(*this);
    if (connection())
        followReplacedFile();
    // Deferred: the snapshot is taken by the first read, the data version's.
    beginRead();
    struct EndRead {
        const Preferences& owner;
        ~EndRead() { owner.endRead(); }
    } end{*this};
    checkVersion();
    const Inside inside(*this, false);
    look(reader);
}

void Preferences::update(const std::function<void(Edit&)>& change) {
    refuseInside();
    bool healed = false;
    for (int attempt = 0;; ++attempt) {
        Connection* connection = this->connection(Open::Now);
        if (!connection)
            throw StorageError(openError_);
        Edit edit(*this);
        std::shared_ptr<const SqliteError> damage;
        {
            std::optional<SqliteTransaction> transaction;
            try {
                transaction.emplace(connection->transaction);
            } catch (const SqliteError& error) {
                if (!isDamaged(error))
                    throw writeFailed(error);
                damage = std::make_shared<const SqliteError>(error);
            }
            // Under the write lock a heal elsewhere is either done or not begun: a file
            // replaced by now is left for the new one.
            if (transaction && attempt < 2 && replaced()) {
                transaction.reset();
                dropConnection();
                continue;
            }
            if (transaction) {
                // Under the write lock the data version is the latest: what is remembered is
                // current.
                checkVersion();
                fault_.reset();
                try {
                    const Inside inside(*this, true);
                    change(edit);
                } catch (...) {
                    if (!fault_ || !isDamaged(*fault_))
                        throw;
                }
                if (fault_) {
                    // The change went on past a failure of the store: nothing of it is kept.
                    if (!isDamaged(*fault_))
                        throw writeFailed(*fault_);
                    damage = std::move(fault_);
                } else {
                    try {
                        transaction->commit();
                    } catch (const SqliteError& error) {
                        if (!isDamaged(error))
                            throw writeFailed(error);
                        damage = std::make_shared<const SqliteError>(error);
                    }
                }
            }
        }
        if (!damage) {
            for (auto& [key, value] : edit.written_)
                values_[key] = std::move(value);
            return;
        }
        // The change runs once more, on the new store.
        if (healed)
            throw writeFailed(*damage);
        heal(*damage);
        healed = true;
    }
}

void Preferences::store(const QString& key, std::optional<Json> value) {
    update([&](Edit& edit) { edit.store(key, std::move(value)); });
}

const std::optional<Json>& Preferences::Reader::value(const QString& key) const {
    return owner_.remembered(key);
}

std::optional<QString> Preferences::Reader::getString(const QString& key) const {
    return asString(value(key));
}

std::optional<qint64> Preferences::Reader::getInt(const QString& key) const {
    return asInt(value(key));
}

std::optional<bool> Preferences::Reader::getBool(const QString& key) const {
    return asBool(value(key));
}

std::optional<double> Preferences::Reader::getDouble(const QString& key) const {
    return asDouble(value(key));
}

std::optional<QStringList> Preferences::Reader::getStringList(const QString& key) const {
    return asStringList(value(key));
}

bool Preferences::Reader::contains(const QString& key) const {
    return value(key).has_value();
}

const std::optional<Json>& Preferences::Edit::value(const QString& key) const {
    const auto written = written_.find(key);
    return written != written_.end() ? written->second : Reader::value(key);
}

void Preferences::Edit::store(const QString& key, std::optional<Json> value) {
    Connection& connection = *owner_.connection_;
    try {
        if (value) {
            ResetOnExit done{connection.upsert};
            connection.upsert.reset().bind(1, key).bindBlob(
                2, QByteArray::fromStdString(value->dump()));
            connection.upsert.run();
        } else {
            ResetOnExit done{connection.erase};
            connection.erase.reset().bind(1, key).run();
        }
    } catch (const SqliteError& error) {
        owner_.noteFault(error);
        throw writeFailed(error);
    }
    written_[key] = std::move(value);
    // Lets a crash test stop a process between the keys of one transaction.
    atomicFile::reachStep("preferences-key-written");
}

void Preferences::Edit::setString(const QString& key, const QString& value) {
    store(key, Json(json::toStd(value)));
}

void Preferences::Edit::setInt(const QString& key, qint64 value) {
    store(key, Json(std::int64_t(value)));
}

void Preferences::Edit::setBool(const QString& key, bool value) {
    store(key, Json(value));
}

void Preferences::Edit::setDouble(const QString& key, double value) {
    store(key, finiteNumber(value));
}

void Preferences::Edit::setStringList(const QString& key, const QStringList& value) {
    store(key, stringList(value));
}

void Preferences::Edit::remove(const QString& key) {
    store(key, std::nullopt);
}

std::optional<QString> Preferences::getString(const QString& key) const {
    refuseInside();
    revalidate();
    return asString(remembered(key));
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    refuseInside();
    revalidate();
    return asInt(remembered(key));
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    refuseInside();
    revalidate();
    return asBool(remembered(key));
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    refuseInside();
    revalidate();
    return asDouble(remembered(key));
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    refuseInside();
    revalidate();
    return asStringList(remembered(key));
}

void Preferences::setString(const QString& key, const QString& value) {
    store(key, Json(json::toStd(value)));
}

void Preferences::setInt(const QString& key, qint64 value) {
    store(key, Json(std::int64_t(value)));
}

void Preferences::setBool(const QString& key, bool value) {
    store(key, Json(value));
}

void Preferences::setDouble(const QString& key, double value) {
    store(key, finiteNumber(value));
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
    store(key, stringList(value));
}

void Preferences::remove(const QString& key) {
    store(key, std::nullopt);
}

bool Preferences::contains(const QString& key) const {
    refuseInside();
    revalidate();
    return remembered(key).has_value();
}

QStringList Preferences::keys() const {
    refuseInside();
    revalidate();
    QStringList out;
    for (bool healed = false;; healed = true) {
        Connection* connection = connection_.get();
        if (!connection)
            return out;
        try {
            ResetOnExit done{connection->keys};
            while (connection->keys.step())
                out.append(connection->keys.text(0));
            break;
        } catch (const SqliteError& error) {
            out.clear();
            if (!healed && isDamaged(error)) {
                heal(error);
                continue;
            }
            warn(QString::fromUtf8(error.what()));
            for (const auto& [key, value] : values_) {
                if (value)
                    out.append(key);
            }
            break;
        }
    }
    // In the order of the text, as earlier versions listed them.
    std::sort(out.begin(), out.end());
    return out;
}
