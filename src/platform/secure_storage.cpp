#include "platform/secure_storage.h"

#include "shared/errors.h"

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
