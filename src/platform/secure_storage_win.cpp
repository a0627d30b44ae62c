#include "platform/secure_storage.h"

#include "platform/atomic_file.h"
#include "platform/secure_storage_file.h"
#include "platform/settings.h"
#include "platform/win32_text_win.h"
#include "shared/errors.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <string>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincrypt.h after windows.h; it declares CryptProtectData and CryptUnprotectData.
#include <wincrypt.h>

using namespace secureFile;

namespace {

QString errorText(DWORD code) {
    return QString::fromStdString(SystemErrorText(code));
}

QString lastErrorText() {
    return errorText(GetLastError());
}

// DPAPI keyed to the current Windows user. The file header is passed as the optional entropy,
// so a blob only opens under the header it was written with.
class DpapiProtector : public Protector {
public:
    KeySource source() const override { return KeySource::Dpapi; }

    QByteArray protect(const QByteArray& plain, const QByteArray& header) override {
        DATA_BLOB in = blob(plain);
        DATA_BLOB entropy = blob(header);
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"Kavlora secure storage", &entropy, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw StorageError(QStringLiteral("Windows data protection could not seal the secure "
                                              "storage: %1")
                                   .arg(lastErrorText()));
        QByteArray sealed(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
        LocalFree(out.pbData);
        return sealed;
    }

    QByteArray unprotect(const QByteArray& body, const QByteArray& header) override {
        DATA_BLOB in = blob(body);
        DATA_BLOB entropy = blob(header);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                &out))
            throw StorageError(QStringLiteral("Windows data protection could not open the secure "
                                              "storage: %1")
                                   .arg(lastErrorText()));
        QByteArray plain(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
        // The clear text must not linger in memory that LocalFree hands back to the heap.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }

private:
    static DATA_BLOB blob(const QByteArray& bytes) {
        DATA_BLOB b{};
        b.cbData = DWORD(bytes.size());
        b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
        return b;
    }
};

} // namespace

namespace secureFile {

// The lock file is held open without sharing and deleted when its handle closes: no one else
// can open it meanwhile, and the system closes the handle, ending the lock, however its holder
// ends, a crash included.
struct StoreLock::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

StoreLock::StoreLock(const QString& folder)
    : StoreLock(folder + QLatin1Char('/') + QLatin1String(kLockFileName),
                QStringLiteral("The secure storage")) {}

StoreLock::StoreLock(const QString& lockPath, const QString& store) {
    const QString what = store + QStringLiteral(" lock");
    atomicFile::makeFolder(QFileInfo(lockPath).absolutePath(), what);
    const std::wstring path = QDir::toNativeSeparators(lockPath).toStdWString();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(storeLockWaitMs());
    for (;;) {
        const HANDLE handle =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            impl_ = std::make_unique<Impl>();
            impl_->handle = handle;
            atomicFile::reachStep("lock-taken");
            return;
        }
        const DWORD error = GetLastError();
        // Open elsewhere, or deleted by its last holder and not yet gone.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_LOCK_VIOLATION)
            throw StorageError(
                QStringLiteral("%1 could not be taken: %2").arg(what, errorText(error)));
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error == ERROR_ACCESS_DENIED)
                throw StorageError(
                    QStringLiteral("%1 could not be taken: %2").arg(what, errorText(error)));
            throw storeInUse(store);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

StoreLock::~StoreLock() {
    CloseHandle(impl_->handle);
}

} // namespace secureFile

// Windows has one store: the DPAPI file. The key-file choice exists for Linux desktops
// without a keyring; DPAPI needs no separate key, so the choice does not apply here.
std::shared_ptr<SecureStorage> openSecureStorage(const Settings& settings) {
    const QString folder = storeFolder(settings);
    const QString dataPath = folder + QLatin1Char('/') + QLatin1String(kDataFileName);
    return std::make_shared<FileSecureStorage>(dataPath, std::make_unique<DpapiProtector>());
}
