#include "platform/preferences.h"

#include "platform/atomic_file.h"
#include "shared/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// A damaged file is kept next to the new one for inspection, never overwritten.
bool moveAside(const QString& path) {
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt.%1").arg(n);
    return QFile::rename(path, target);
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
    QFile file(path_);
    if (!file.exists())
        return;

    bool readable = file.open(QIODevice::ReadOnly);
    QByteArray text;
    if (readable) {
        text = file.readAll();
        readable = file.error() == QFileDevice::NoError;
        file.close();
    }
    Json parsed;
    if (readable)
        parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (readable && parsed.is_object()) {
        for (auto& [key, value] : parsed.items())
            values_[json::toQt(key)] = std::move(value);
        return;
    }

    // Unreadable or not a JSON object: start empty, but keep the old file.
    if (!moveAside(path_))
        blockedReason_ = QStringLiteral("The preferences file %1 is damaged and could not be moved "
                                        "aside; it was left untouched.")
                             .arg(path_);
}

void Preferences::save(const std::map<QString, Json>& values) const {
    if (path_.isEmpty())
        return;
    if (!blockedReason_.isEmpty())
        throw StorageError(blockedReason_);
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[json::toStd(key)] = value;
    const std::string text = object.dump(2) + '\n';
    atomicFile::write(path_, QByteArray::fromStdString(text),
                      QStringLiteral("The preferences file"));
}

void Preferences::store(const QString& key, std::optional<Json> value) {
    auto values = values_;
    if (value) {
        const auto it = values.find(key);
        // Same kind and same value: nothing to write. (JSON equality alone says 12 == 12.0.)
        if (it != values.end() && it->second.type() == value->type() && it->second == *value)
            return;
        values[key] = std::move(*value);
    } else if (values.erase(key) == 0) {
        return;
    }
    save(values);
    values_ = std::move(values);
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_string())
        return std::nullopt;
    return json::toQt(it->second.get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_number_integer())
        return std::nullopt;
    if (it->second.is_number_unsigned() &&
        it->second.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->second.get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_boolean())
        return std::nullopt;
    return it->second.get<bool>();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_number_float())
        return std::nullopt;
    return it->second.get<double>();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_array())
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
    return values_.count(key) > 0;
}

QStringList Preferences::keys() const {
    QStringList out;
    for (const auto& entry : values_)
        out.append(entry.first);
    return out;
}
