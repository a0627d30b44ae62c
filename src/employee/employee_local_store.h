#pragma once

#include "employee/employee_overview.h"
#include "platform/storage_options.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The employee overview cache as the workspace sees it: the last overview of each
// (store, user) pair.
class EmployeeLocalStore {
public:
    virtual ~EmployeeLocalStore() = default;
    // None when nothing usable is stored; never fails.
    virtual QCoro::Task<std::optional<EmployeeOverview>> loadOverview(qint64 cafeId,
                                                                      qint64 userId) const = 0;
    // ArgumentError "Invalid cafe or user ID." for an id below 1; storage failures are not
    // reported.
    virtual QCoro::Task<> saveOverview(qint64 cafeId, EmployeeOverview overview,
                                       qint64 userId) const = 0;
};

// What the cache draws on besides its stores. Left empty: the secure random source and the
// process-wide memory copy. Tests put fixed bytes in to check what is sealed, and a memory
// copy of their own for each simulated run of the application.
struct EmployeeCacheEnvironment {
    std::function<QByteArray(int)> randomBytes;
    std::shared_ptr<QHash<QString, QString>> memory;
};

// The encrypted overview cache over the secure storage: AES-256-GCM under a key per pair,
// bound to the pair by its associated data. The root makes one for the run; the instance
// holds only its configuration, and all loads and saves of all instances pass one at a time
// through one process-wide lock.
class SecureEmployeeLocalStore : public EmployeeLocalStore {
public:
    static constexpr const char* kKeyPrefix = "kavlora.employee_key.v1.";
    static constexpr const char* kOverviewPrefix = "kavlora.employee_overview.v1.";
    static constexpr const char* kLastPreparedKey = "kavlora.last_prepared_account.v1";

    explicit SecureEmployeeLocalStore(StorageOptions storage,
                                      EmployeeCacheEnvironment environment = {});
    const StorageOptions& storage() const { return storage_; }

    QCoro::Task<std::optional<EmployeeOverview>> loadOverview(qint64 cafeId,
                                                              qint64 userId) const override;
    QCoro::Task<> saveOverview(qint64 cafeId, EmployeeOverview overview,
                               qint64 userId) const override;

    // Lowercase hex SHA-256 of "scope." + store id + "." + user id; names both entries.
    static QString scopeKey(qint64 cafeId, qint64 userId);
    // The compact JSON ["employee-overview-v1", store id, user id] as UTF-8.
    static QByteArray aad(qint64 cafeId, qint64 userId);

private:
    StorageOptions storage_;
    EmployeeCacheEnvironment environment_;
};

// The stores behind the carried cache, for pages that keep their own secrets beside it (the
// attendance device record); empty when the cache is not the secure one.
inline StorageOptions storageBehind(const std::shared_ptr<EmployeeLocalStore>& localStore) {
    if (const auto secure = std::dynamic_pointer_cast<SecureEmployeeLocalStore>(localStore))
        return secure->storage();
    return {};
}
