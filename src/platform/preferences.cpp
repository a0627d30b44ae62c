#include "platform/preferences.h"

#include "platform/atomic_file.h"
#include "platform/secure_storage_file.h"
#include "platform/sqlite_database.h"
#include "shared/errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

const QString kStoreName = QStringLiteral("The preferences store");
const QString kFileWhat = QStringLiteral("The preferences file");

std::atomic<int> busyWaitMs{2000};

void warn(const QString& line) {
    qWarning().noquote() << QStringLiteral("[Preferences] ") + line;
}

int primary(int code) {
    return code & 0xff;
}

bool isDamaged(const SqliteError& error) {
    return primary(error.code()) == SQLITE_NOTADB || primary(error.code()) == SQLITE_CORRUPT;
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

// Kept next to the live files for inspection, never overwritten; owner-only like the rest.
QString moveAside(const QString& path, const QString& suffix) {
    QString target = path + suffix;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + suffix + QStringLiteral(".%1").arg(n);
    if (!QFile::rename(path, target))
        return QString();
    try {
        atomicFile::restrictToOwner(target, kFileWhat);
    } catch (const StorageError& error) {
        warn(QString::fromUtf8(error.what()));
    }
    return target;
}

// A damaged database goes aside with its write-ahead log (which belongs to it alone); the
// shared-memory index is rebuilt from the files.
QString moveDatabaseAside(const QString& path) {
    const QString target = moveAside(path, QStringLiteral(".corrupt"));
    if (target.isEmpty())
        return target;
    const QString wal = path + QStringLiteral("-wal");
    if (QFile::exists(wal) && QFile::rename(wal, target + QStringLiteral("-wal"))) {
        try {
            atomicFile::restrictToOwner(target + QStringLiteral("-wal"), kFileWhat);
        } catch (const StorageError&) {
        }
    }
    QFile::remove(path + QStringLiteral("-shm"));
    return target;
}

enum class FileRead { Missing, Read, Damaged };

// The file earlier versions wrote: one JSON object. Unreadable and not-an-object both count
// as damaged.
FileRead readLegacyValues(const QString& path, std::map<QString, Json>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFile::exists(path) ? FileRead::Damaged : FileRead::Missing;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileRead::Damaged;
    Json parsed = json::tryParse(text).value_or(Json());
    if (!parsed.is_object())
        return FileRead::Damaged;
    for (auto& [key, value] : parsed.items())
        out[json::toQt(key)] = std::move(value);
    return FileRead::Read;
}

SqliteDatabase openDatabase(const QString& path) {
    SqliteDatabase database =
        SqliteDatabase::open(path.isEmpty() ? QStringLiteral(":memory:") : path);
    sqlite3_busy_timeout(database.handle(), busyWaitMs.load());
    if (!path.isEmpty()) {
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
        SqliteStatement insert(database.handle(), "INSERT OR REPLACE INTO preferences (key, value) "
                                                  "VALUES (?1, CAST(?2 AS TEXT))");
        for (const auto& [key, value] : values) {
            insert.reset().bind(1, key).bindBlob(
                2, QByteArray::fromStdString(
                       value.dump(-1, ' ', false, Json::error_handler_t::replace)));
            insert.run();
        }
    }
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
void makeOwnerOnly(const QString& path) {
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
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned() &&
        value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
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
    explicit Connection(SqliteDatabase opened)
        : database(std::move(opened))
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

    SqliteDatabase database;
    SqliteStatement select;
    SqliteStatement upsert;
    SqliteStatement erase;
    SqliteStatement keys;
    SqliteStatement dataVersion;
    SqliteStatement beginRead;
    SqliteTransactionStatements transaction;
};

namespace {

std::unique_ptr<Preferences::Connection> openConnection(const QString& path) {
    if (path.isEmpty()) {
        SqliteDatabase database = openDatabase(path);
        prepareSchema(database, QString());
        return std::make_unique<Preferences::Connection>(std::move(database));
    }
    atomicFile::makeFolder(QFileInfo(path).absolutePath(), kFileWhat);
    const QString legacy = legacyPathFor(path);
    for (bool retried = false;; retried = true) {
        try {
            makeOwnerOnly(path);
            SqliteDatabase database = openDatabase(path);
            // An earlier version still running takes this lock for every write of its file,
            // so none of its writes falls between the import and the move aside, and the
            // twins its killed writes left (whole copies of the values) can go.
            const bool hasLegacy = !legacy.isEmpty() && QFileInfo::exists(legacy);
            std::optional<secureFile::StoreLock> legacyLock;
            if (hasLegacy)
                legacyLock.emplace(legacy + QStringLiteral(".lock"), kStoreName);
            const FileRead imported = prepareSchema(database, legacy);
            auto connection = std::make_unique<Preferences::Connection>(std::move(database));
            if (hasLegacy)
                atomicFile::removeLeftTwins(legacy);
            // Imported now or by an earlier opening: the old file never stays under its name.
            if (hasLegacy && QFileInfo::exists(legacy)) {
                const QString aside =
                    moveAside(legacy, imported == FileRead::Damaged ? QStringLiteral(".corrupt")
                                                                    : QStringLiteral(".imported"));
                if (imported == FileRead::Damaged)
                    warn(QStringLiteral("the damaged file %1 was not imported; kept as %2")
                             .arg(legacy, aside));
            }
            return connection;
        } catch (const SqliteError& error) {
            if (retried || !isDamaged(error))
                throw notWritten(QString::fromUtf8(error.what()));
            const QString aside = moveDatabaseAside(path);
            if (aside.isEmpty())
                throw StorageError(
                    QStringLiteral("The preferences file %1 is damaged and could not be moved "
                                   "aside; it was left untouched.")
                        .arg(path));
            warn(QStringLiteral("the database %1 is damaged (%2); kept as %3, starting afresh")
                     .arg(path, QString::fromUtf8(error.what()), aside));
        }
    }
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

Preferences::Preferences(QString path)
    : path_(std::move(path)) {}

Preferences::~Preferences() = default;

Preferences::Connection* Preferences::connection() const {
    if (connection_)
        return connection_.get();
    try {
        connection_ = openConnection(path_);
        openError_.clear();
    } catch (const StorageError& error) {
        const QString text = QString::fromUtf8(error.what());
        if (text != openError_)
            warn(text);
        openError_ = text;
    }
    return connection_.get();
}

void Preferences::revalidate() const {
    Connection* connection = this->connection();
    if (!connection)
        return;
    try {
        ResetOnExit done{connection->dataVersion};
        const qint64 version =
            connection->dataVersion.step() ? connection->dataVersion.integer(0) : -1;
        if (version != valuesVersion_) {
            values_.clear();
            valuesVersion_ = version;
        }
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
    }
}

const std::optional<Json>& Preferences::remembered(const QString& key) const {
    static const std::optional<Json> none;
    const auto known = values_.find(key);
    if (known != values_.end())
        return known->second;
    Connection* connection = this->connection();
    if (!connection)
        return none;
    try {
        return values_.emplace(key, connection->fetch(key)).first->second;
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
        return none;
    }
}

void Preferences::read(const std::function<void(const Reader&)>& look) const {
    const Reader reader(*this);
    Connection* connection = this->connection();
    if (!connection) {
        look(reader);
        return;
    }
    // Deferred: the snapshot is taken by the first read, the data version's.
    struct ReadTransaction {
        Connection& connection;
        bool open = false;
        ~ReadTransaction() {
            if (!open)
                return;
            try {
                connection.transaction.commit.reset().run();
            } catch (const SqliteError&) {
            }
            connection.transaction.commit.reset();
        }
    } transaction{*connection};
    try {
        connection->beginRead.reset().run();
        transaction.open = true;
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
    }
    connection->beginRead.reset();
    revalidate();
    look(reader);
}

void Preferences::update(const std::function<void(Edit&)>& change) {
    Connection* connection = this->connection();
    if (!connection)
        throw StorageError(openError_);
    Edit edit(*this);
    {
        std::optional<SqliteTransaction> transaction;
        try {
            transaction.emplace(connection->transaction);
        } catch (const SqliteError& error) {
            throw writeFailed(error);
        }
        // Under the write lock the data version is the latest: what is remembered is current.
        revalidate();
        change(edit);
        try {
            transaction->commit();
        } catch (const SqliteError& error) {
            throw writeFailed(error);
        }
    }
    for (auto& [key, value] : edit.written_)
        values_[key] = std::move(value);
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
    revalidate();
    return asString(remembered(key));
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    revalidate();
    return asInt(remembered(key));
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    revalidate();
    return asBool(remembered(key));
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    revalidate();
    return asDouble(remembered(key));
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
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
    revalidate();
    return remembered(key).has_value();
}

QStringList Preferences::keys() const {
    QStringList out;
    Connection* connection = this->connection();
    if (!connection)
        return out;
    try {
        ResetOnExit done{connection->keys};
        while (connection->keys.step())
            out.append(connection->keys.text(0));
    } catch (const SqliteError& error) {
        warn(QString::fromUtf8(error.what()));
        out.clear();
        for (const auto& [key, value] : values_) {
            if (value)
                out.append(key);
        }
    }
    // In the order of the text, as earlier versions listed them.
    std::sort(out.begin(), out.end());
    return out;
}
