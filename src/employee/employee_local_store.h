#pragma once

#include "platform/storage_options.h"

#include <memory>

// The employee overview cache as the workspace sees it. The sign-in screens only carry it
// to the workspace; they never call it.
class EmployeeLocalStore {
public:
    virtual ~EmployeeLocalStore() = default;
};

// The encrypted overview cache over the secure storage. The root makes one for the run.
class SecureEmployeeLocalStore : public EmployeeLocalStore {
public:
    explicit SecureEmployeeLocalStore(StorageOptions storage)
        : storage_(std::move(storage)) {}
    const StorageOptions& storage() const { return storage_; }

private:
    StorageOptions storage_;
};

// The stores behind the carried cache, for pages that keep their own secrets beside it (the
// attendance device record); empty when the cache is not the secure one.
inline StorageOptions storageBehind(const std::shared_ptr<EmployeeLocalStore>& localStore) {
    if (const auto secure = std::dynamic_pointer_cast<SecureEmployeeLocalStore>(localStore))
        return secure->storage();
    return {};
}
