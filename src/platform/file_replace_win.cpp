#include "platform/file_replace_win.h"

#include "platform/win32_text_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

// What Windows answers while another handle stands in the rename's way; anything else (a
// missing folder, a full disk) is not mended by waiting.
// A read-only file or a folder under the target's name is refused with the same code, for good.
bool refusedWhileHeld(DWORD error, const std::wstring& target) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;
    if (error != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

std::wstring fullPath(const wchar_t* path) {
    const DWORD length = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path, length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

std::wstring randomSuffix(std::random_device& random) {
    static constexpr wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, std::size(kLetters) - 2);
    std::wstring suffix(6, L'\0');
    for (wchar_t& letter : suffix)
        letter = kLetters[pick(random)];
    return suffix;
}

} // namespace

Win32Twin::Win32Twin(const wchar_t* target)
    : target_(fullPath(target)) {
    const size_t slash = target_.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target_.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? target_ : target_.substr(slash + 1);
    std::random_device random;
    // A clash with a twin of a live writer is as good as impossible; a few tries are plenty.
    DWORD error = ERROR_FILE_EXISTS;
    for (int i = 0; i < 16 && error == ERROR_FILE_EXISTS; ++i) {
        std::wstring twin = folder + L"\\." + name + L"." + randomSuffix(random);
        // Readers may share it, which they need once it carries the target's name; no one may
        // delete or rename it while it is ours.
        const HANDLE file = CreateFileW(twin.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = file;
            twin_ = std::move(twin);
            return;
        }
        error = GetLastError();
    }
    fail(error);
}

Win32Twin::~Win32Twin() {
    abandon();
}

bool Win32Twin::fail(unsigned long code) {
    error_ = SystemErrorText(code);
    abandon();
    return false;
}

bool Win32Twin::closed() {
    // The failure that closed it stays the one reported.
    if (error_.empty())
        error_ = SystemErrorText(ERROR_INVALID_HANDLE);
    return false;
}

bool Win32Twin::append(const char* data, size_t size) {
    if (!handle_)
        return closed();
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, data, want, &written, nullptr))
            return fail(GetLastError());
        data += written;
        size -= written;
    }
    return true;
}

bool Win32Twin::commit(const Wait& wait) {
    if (!handle_)
        return closed();
    if (!FlushFileBuffers(handle_))
        return fail(GetLastError());
    // A read-only file is not replaced, whatever the file system would allow.
    const DWORD attributes = GetFileAttributesW(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return fail(ERROR_ACCESS_DENIED);

    // The name ends in a nul the length leaves out; a buffer of 8-byte words keeps the handle
    // member aligned.
    const size_t nameBytes = target_.size() * sizeof(wchar_t);
    const size_t bytes =
        std::max(sizeof(FILE_RENAME_INFO), offsetof(FILE_RENAME_INFO, FileName) + nameBytes + 2);
    std::vector<std::uint64_t> buffer(bytes / sizeof(std::uint64_t) + 1, 0);
    auto* renameTo = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    renameTo->ReplaceIfExists = TRUE;
    renameTo->RootDirectory = nullptr;
    renameTo->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(renameTo->FileName, target_.c_str(), nameBytes + sizeof(wchar_t));

    for (size_t attempt = 0;; ++attempt) {
        if (SetFileInformationByHandle(handle_, FileRenameInfo, renameTo,
                                       static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
            CloseHandle(handle_);
            handle_ = nullptr;
            twin_.clear();
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt == std::size(kRetryWaitsMs) || !refusedWhileHeld(error, target_))
            return fail(error);
        if (wait)
            wait(kRetryWaitsMs[attempt]);
        else
            Sleep(kRetryWaitsMs[attempt]);
    }
}

void Win32Twin::abandon() {
    if (!handle_)
        return;
    // Marked through its own handle, so the twin goes when the handle closes and no one else's
    // file of that name is ever taken.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked =
        SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(handle_);
    handle_ = nullptr;
    if (!marked)
        DeleteFileW(twin_.c_str());
    twin_.clear();
}
