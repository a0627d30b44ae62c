#include "platform/secure_storage.h"

#include "platform/secure_storage_file.h"
#include "platform/settings.h"
#include "shared/errors.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincrypt.h after windows.h; it declares CryptProtectData and CryptUnprotectData.
#include <wincrypt.h>

using namespace secureFile;

namespace {

QString lastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("error %1").arg(code);
    if (buffer)
        LocalFree(buffer);
    return text;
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

// Windows has one store: the DPAPI file. The key-file choice exists for Linux desktops
// without a keyring; DPAPI needs no separate key, so the choice does not apply here.
std::shared_ptr<SecureStorage> openSecureStorage(const Settings& settings) {
    const QString folder = storeFolder(settings);
    const QString dataPath = folder + QLatin1Char('/') + QLatin1String(kDataFileName);
    return std::make_shared<FileSecureStorage>(dataPath, std::make_unique<DpapiProtector>());
}
