/*
 * Keeps one device secret and its service id per scope in secure storage, with a fallback to an
 * older plain copy. load, prepare, bind and clear each copy the scope, storage and environment
 * into a Record and hand a task to the shared lock; the task then does its reads and writes
 * without suspending. Reads go through readRaw and parseRecord, writes through writeRecord, which
 * reads its own text back. prepare has to come before bind, since bind accepts only the secret
 * already stored.
 */
#include "attendance/device/device_storage.h"

#include "attendance/capture/capture_formats.h"
#include "auth/async_lock.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDebug>

namespace {

AsyncLock& deviceLock() {
    static AsyncLock lock;
    return lock;
}

// The state one operation needs, copied into its coroutine frame: the storage object that
// started it may be gone by the time the lock lets it run.
struct Record {
    AttendanceOutboxScope scope;
    StorageOptions storage;
    OutboxEnvironment environment;

    QString key() const { return AttendanceDeviceStorage::recordKey(scope); }
};

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// A failed removal is only logged: the secure record is already in place, and the next readRaw
// that finds it tries again.
void removePlainCopy(const Record& record) {
    if (!record.storage.preferences || !record.storage.preferences->contains(record.key()))
        return;
    try {
        record.storage.preferences->remove(record.key());
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[DeviceStorage] preferences remove: ") +
                                    failureText(error);
    }
}

std::optional<QString> readSecure(const Record& record) {
    try {
        return record.storage.secure->read(record.key());
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[DeviceStorage] secure storage read: ") +
                                    failureText(error);
        // Rethrown so that loadNow fails too and prepareTask stops before it draws a secret.
        throw;
    }
}

// A failure comes back as false, which keeps readRaw from deleting the plain copy; writeRecord
// ignores it and relies on its read-back.
bool writeSecure(const Record& record, const QString& text) {
    try {
        record.storage.secure->write(record.key(), text);
        return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[DeviceStorage] secure storage write: ") +
                                    failureText(error);
        return false;
    }
}

// The raw record: secure storage first, then a legacy plain copy, which is moved across.
std::optional<QString> readRaw(const Record& record) {
    if (!record.storage.secure)
        throw StateError(QStringLiteral("Secure storage is required."));
    const std::optional<QString> secure = readSecure(record);
    // An empty secure value counts as no record and falls through to the plain copy.
    if (secure && !secure->isEmpty()) {
        // A plain copy beside a secure record is a leftover of an earlier move.
        removePlainCopy(record);
        return secure;
    }
    if (!record.storage.preferences)
        return std::nullopt;
    std::optional<QString> plain;
    try {
        plain = record.storage.preferences->getString(record.key());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!plain)
        return std::nullopt;
    // Moved verbatim, damaged or not: the secret leaves the clear and nothing is lost. The
    // plain copy goes only once the secure one reads back the same.
    if (writeSecure(record, *plain) && readSecure(record) == plain)
        removePlainCopy(record);
    return plain;
}

LocalAttendanceDevice parseRecord(const Record& record, const QString& raw) {
    const Json object = json::parse(raw);
    const auto invalid = [] {
        return FormatError(QStringLiteral("Invalid stored attendance device."));
    };
    if (!object.is_object() || !object.contains("scope") || !object.contains("secret") ||
        !object.contains("id"))
        throw invalid();
    const auto scope = json::text(object, "scope");
    const auto secret = json::text(object, "secret");
    if (!scope || *scope != record.scope.id() || !secret || !codecs::isHex(*secret, 64))
        throw invalid();
    LocalAttendanceDevice device{*secret, std::nullopt};
    const Json& id = object["id"];
    // A null id means prepared but not yet bound; 0 or a negative number is refused.
    if (!id.is_null()) {
        const auto value = jsonInt64(id);
        if (!value || *value <= 0)
            throw invalid();
        device.id = *value;
    }
    return device;
}

// A damaged record throws instead of giving none, so prepareTask cannot replace it with a new
// secret.
std::optional<LocalAttendanceDevice> loadNow(const Record& record) {
    const auto raw = readRaw(record);
    if (!raw)
        return std::nullopt;
    return parseRecord(record, *raw);
}

void writeRecord(const Record& record, const LocalAttendanceDevice& device) {
    Json object = Json::object();
    object["scope"] = record.scope.id().toStdString();
    object["secret"] = device.secret.toStdString();
    // Written as an explicit null when unbound, because parseRecord demands that the member exist.
    object["id"] = device.id ? Json(*device.id) : Json(nullptr);
    const QString text = json::dump(object);
    // After a failed write the read-back finds the older text or nothing, so the comparison below
    // decides whether the record is stored.
    writeSecure(record, text);
    if (readRaw(record) != text)
        throw StateError(QStringLiteral("Device key was not persisted."));
}

QCoro::Task<std::optional<LocalAttendanceDevice>> loadTask(Record record) {
    co_return loadNow(record);
}

QCoro::Task<LocalAttendanceDevice> prepareTask(Record record) {
    // An existing device comes back unchanged, with its id if bound, so a repeated prepare keeps
    // the secret.
    if (auto existing = loadNow(record))
        co_return *existing;
    const QByteArray bytes = record.environment.random(32);
    // 32 bytes become the 64 hex digits parseRecord requires; a shorter secret would make a record
    // that cannot be loaded again.
    if (bytes.size() != 32)
        throw StateError(QStringLiteral("The random source gave a short secret."));
    const LocalAttendanceDevice device{codecs::encodeHex(bytes), std::nullopt};
    writeRecord(record, device);
    co_return device;
}

QCoro::Task<> bindTask(Record record, LocalAttendanceDevice device, qint64 id) {
    if (id < 1)
        throw ArgumentError(QStringLiteral("Invalid device identity."));
    const auto stored = loadNow(record);
    // Binding the same id again passes: with 5 stored, 5 is written once more and 6 throws. Only
    // the secret of the given device is compared; its own id is not looked at.
    if (!stored || stored->secret != device.secret || (stored->id && *stored->id != id))
        throw StateError(QStringLiteral("Device identity mismatch. The stored key was preserved."));
    writeRecord(record, LocalAttendanceDevice{stored->secret, id});
    co_return;
}

// The two removals have separate handlers so that a failure in one does not skip the other. Both
// copies must go, since readRaw would move a remaining plain one back into secure storage.
QCoro::Task<> clearTask(Record record) {
    try {
        if (record.storage.preferences)
            record.storage.preferences->remove(record.key());
    } catch (const std::exception&) {
    }
    try {
        if (record.storage.secure)
            record.storage.secure->remove(record.key());
    } catch (const std::exception&) {
    }
    co_return;
}

} // namespace

AttendanceDeviceStorage::AttendanceDeviceStorage(AttendanceOutboxScope scope,
                                                 StorageOptions storage,
                                                 OutboxEnvironment environment)
    : scope_(std::move(scope))
    , storage_(std::move(storage))
    , environment_(std::move(environment)) {}

QString AttendanceDeviceStorage::recordKey(const AttendanceOutboxScope& scope) {
    return QStringLiteral("kavelora.attendance.device.v1.") + scope.id();
}

QCoro::Task<std::optional<LocalAttendanceDevice>> AttendanceDeviceStorage::load() const {
    return deviceLock().run(
        [record = Record{scope_, storage_, environment_}]() { return loadTask(record); });
}

QCoro::Task<LocalAttendanceDevice> AttendanceDeviceStorage::prepare() const {
    return deviceLock().run(
        [record = Record{scope_, storage_, environment_}]() { return prepareTask(record); });
}

QCoro::Task<> AttendanceDeviceStorage::bind(LocalAttendanceDevice device, qint64 id) const {
    // device and id are captured by value too, since the lock may call the lambda after this
    // function has returned.
    return deviceLock().run([record = Record{scope_, storage_, environment_}, device, id]() {
        return bindTask(record, device, id);
    });
}

QCoro::Task<> AttendanceDeviceStorage::clear() const {
    return deviceLock().run(
        [record = Record{scope_, storage_, environment_}]() { return clearTask(record); });
}
