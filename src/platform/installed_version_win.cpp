/*
 * Reads the version resource of the running executable. It finds the program's own path, loads the
 * resource into one buffer, then takes the numbers from the fixed block and the text from a string
 * table. Both must be found, or the result is none. VerQueryValueW hands out pointers into that
 * buffer, so everything returned is copied out while the buffer still lives.
 */
#include "platform/installed_version.h"

#include "platform/win32_text_win.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

std::wstring ownExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut off and the length equals the buffer size, so only a
        // smaller length proves the path complete.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Doubling from 260 gives 520, 1040 and so on; 33280 is the last size tried.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::optional<std::string> stringEntry(const std::vector<unsigned char>& data, WORD language,
                                       WORD codePage, const wchar_t* name) {
    wchar_t query[96];
    // Language and code page form eight hex digits: 0x0409 and 1200 give the table name 040904b0.
    swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), query, &value, &length) || !value || length == 0)
        return std::nullopt;
    // The length counts characters, with the terminator.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return ToUtf8(text.c_str());
}

} // namespace

std::optional<InstalledVersionInfo> readInstalledVersion() {
    const std::wstring path = ownExecutablePath();
    if (path.empty())
        return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;

    InstalledVersionInfo info;
    void* fixed = nullptr;
    UINT fixedLength = 0;
    if (!VerQueryValueW(data.data(), L"\\", &fixed, &fixedLength) || !fixed ||
        fixedLength < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each 32-bit value packs two numbers, high word first: 0x00010001 and 0x0000002F give {1, 1,
    // 0, 47}.
    info.numeric = {HIWORD(numbers->dwProductVersionMS), LOWORD(numbers->dwProductVersionMS),
                    HIWORD(numbers->dwProductVersionLS), LOWORD(numbers->dwProductVersionLS)};

    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* translations = nullptr;
    UINT translationsLength = 0;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translations,
                       &translationsLength) &&
        translations) {
        const auto* entries = static_cast<const Translation*>(translations);
        // The length is in bytes, so the division gives the number of whole pairs. The first pair
        // whose table has a ProductVersion wins.
        for (UINT i = 0; i < translationsLength / sizeof(Translation); ++i) {
            if (auto text = stringEntry(data, entries[i].language, entries[i].codePage,
                                        L"ProductVersion")) {
                info.productVersion = *text;
                return info;
            }
        }
    }
    // US English, Unicode: what the resource script writes.
    if (auto text = stringEntry(data, 0x0409, 1200, L"ProductVersion")) {
        info.productVersion = *text;
        return info;
    }
    return std::nullopt;
}
