#include "platform/preferences.h"

#include "platform/atomic_file.h"
#include "platform/secure_storage_file.h"
#include "shared/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

const QString kStoreName = QStringLiteral("The preferences store");

// A damaged file is kept next to the new one for inspection, never overwritten.
bool moveAside(const QString& path) {
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt.%1").arg(n);
    return QFile::rename(path, target);
}

enum class FileRead { Missing, Read, Damaged };

// Unreadable and not-an-object both count as damaged.
FileRead readValues(const QString& path, std::map<QString, Json>& out) {
    QFile file(path);
    if (!file.exists())
        return FileRead::Missing;
    bool readable = file.open(QIODevice::ReadOnly);
    QByteArray text;
    if (readable) {
        text = file.readAll();
        readable = file.error() == QFileDevice::NoError;
        file.close();
    }
    if (!readable)
        return FileRead::Damaged;
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_object())
        return FileRead::Damaged;
    out.clear();
    for (auto& [key, value] : parsed.items())
        out[json::toQt(key)] = std::move(value);
    return FileRead::Read;
}

// Same keys with values of the same kind and the same value. (JSON equality alone says
// 12 == 12.0.)
bool sameValues(const std::map<QString, Json>& a, const std::map<QString, Json>& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.type() != j->second.type() ||
            i->second != j->second)
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<Preferences> Preferences::open(const QString& filePath) {
    std::shared_ptr<Preferences> preferences(new Preferences(filePath));
    preferences->load();
    return preferences;
}

Preferences::Preferences(QString path)
    : path_(std::move(path)) {}

void Preferences::load() {
    if (path_.isEmpty())
        return;
    // Damaged: start empty, but keep the old file. One that cannot be moved aside stays as it
    // is, and every write refuses until it can be.
    if (readValues(path_, values_) == FileRead::Damaged)
        moveAside(path_);
}

void Preferences::refresh() const {
    if (path_.isEmpty())
        return;
    Values fresh;
    if (readValues(path_, fresh) == FileRead::Read)
        values_ = std::move(fresh);
}

const Preferences::Values& Preferences::current() const {
    refresh();
    return values_;
}

void Preferences::save(const Values& values) const {
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[json::toStd(key)] = value;
    const std::string text = object.dump(2) + '\n';
    atomicFile::write(path_, QByteArray::fromStdString(text),
                      QStringLiteral("The preferences file"));
}

void Preferences::update(const std::function<void(Edit&)>& change) {
    if (path_.isEmpty()) {
        Values values = values_;
        Edit edit(values);
        change(edit);
        values_ = std::move(values);
        return;
    }
    const secureFile::StoreLock lock(path_ + QStringLiteral(".lock"), kStoreName);
    Values values = values_;
    Values fresh;
    bool movedAside = false;
    switch (readValues(path_, fresh)) {
    case FileRead::Read:
        values = std::move(fresh);
        break;
    case FileRead::Missing:
        break;
    case FileRead::Damaged:
        // What this process last read goes on; the damaged file is kept for inspection.
        if (!moveAside(path_))
            throw StorageError(
                QStringLiteral("The preferences file %1 is damaged and could not be moved "
                               "aside; it was left untouched.")
                    .arg(path_));
        movedAside = true;
        break;
    }
    const Values before = values;
    Edit edit(values);
    change(edit);
    if (movedAside || !sameValues(values, before))
        save(values);
    values_ = std::move(values);
}

void Preferences::store(const QString& key, std::optional<Json> value) {
    update([&](Edit& edit) {
        if (value)
            edit.values_[key] = std::move(*value);
        else
            edit.values_.erase(key);
    });
}

std::optional<QString> Preferences::Edit::getString(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_string())
        return std::nullopt;
    return json::toQt(it->second.get<std::string>());
}

bool Preferences::Edit::contains(const QString& key) const {
    return values_.count(key) > 0;
}

void Preferences::Edit::setString(const QString& key, const QString& value) {
    values_[key] = Json(json::toStd(value));
}

void Preferences::Edit::remove(const QString& key) {
    values_.erase(key);
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const Values& values = current();
    const auto it = values.find(key);
    if (it == values.end() || !it->second.is_string())
        return std::nullopt;
    return json::toQt(it->second.get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const Values& values = current();
    const auto it = values.find(key);
    if (it == values.end() || !it->second.is_number_integer())
        return std::nullopt;
    if (it->second.is_number_unsigned() &&
        it->second.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->second.get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const Values& values = current();
    const auto it = values.find(key);
    if (it == values.end() || !it->second.is_boolean())
        return std::nullopt;
    return it->second.get<bool>();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    const Values& values = current();
    const auto it = values.find(key);
    if (it == values.end() || !it->second.is_number_float())
        return std::nullopt;
    return it->second.get<double>();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const Values& values = current();
    const auto it = values.find(key);
    if (it == values.end() || !it->second.is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : it->second) {
        if (!item.is_string())
            return std::nullopt;
        out.append(json::toQt(item.get<std::string>()));
    }
    return out;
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
    // JSON has no NaN or infinity; writing one would come back as null.
    if (!std::isfinite(value))
        throw ArgumentError(QStringLiteral("A preference value must be a finite number."));
    store(key, Json(value));
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
    Json array = Json::array();
    for (const QString& item : value)
        array.push_back(json::toStd(item));
    store(key, std::move(array));
}

void Preferences::remove(const QString& key) {
    store(key, std::nullopt);
}

bool Preferences::contains(const QString& key) const {
    return current().count(key) > 0;
}

QStringList Preferences::keys() const {
    QStringList out;
    for (const auto& entry : current())
        out.append(entry.first);
    return out;
}
