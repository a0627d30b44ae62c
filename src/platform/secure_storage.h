#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

struct Settings;

// Secure key-value storage of the signed-in user's secrets. Operations are synchronous
// (a small local file) and raise StorageError on failure; a store whose file cannot be
// authenticated raises instead of reading as empty.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() = 0;
};

// Opens the store that the settings choose: on Windows a DPAPI-protected file; on Linux an
// encrypted file whose key lives in the desktop keyring, or, only when the settings ask for
// it, in a separate 0600 key file. Raises StorageError with a plain reason when the chosen
// store is not available (no silent fallback to a weaker one).
std::shared_ptr<SecureStorage> openSecureStorage(const Settings& settings);

// An in-memory store for tests of code that only needs the interface; `failing` makes
// every call raise, to show how callers treat a broken store.
class MemorySecureStorage : public SecureStorage {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QStringList keys() override;
    void setFailing(bool failing) { failing_ = failing; }

private:
    void check() const;
    std::map<QString, QString> values_;
    bool failing_ = false;
};
