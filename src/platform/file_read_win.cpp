/*
 * Reads a file through one handle and returns its bytes, size and modification time, or the reason
 * it could not. Size and time come from the handle rather than the path, so they belong to the
 * opened file even if the name is replaced meanwhile. Errors are returned as an outcome, and the
 * handle is closed on every way out.
 */
#include "platform/file_read_win.h"

#include "platform/win32_text_win.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace {

Win32FileRead failed(DWORD code) {
    Win32FileRead read;
    read.outcome = Win32FileRead::Outcome::Failed;
    read.errorText = SystemErrorText(code);
    return read;
}

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

} // namespace

Win32FileRead readFileWin(const wchar_t* path, long long maxBytes) {
    Handle file;
    file.handle =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            Win32FileRead read;
            read.outcome = Win32FileRead::Outcome::Missing;
            return read;
        }
        return failed(error);
    }
    LARGE_INTEGER size{};
    FILETIME written{};
    // The error code is taken as an argument here, before the destructor of the handle calls
    // CloseHandle, which could change it.
    if (!GetFileSizeEx(file.handle, &size) || !GetFileTime(file.handle, nullptr, nullptr, &written))
        return failed(GetLastError());

    Win32FileRead read;
    read.outcome = Win32FileRead::Outcome::Read;
    read.size = size.QuadPart;
    // FILETIME counts 100 ns steps from 1601; Unix time starts 11,644,473,600 s later.
    const long long ticks =
        (static_cast<long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    // 10,000 ticks make a millisecond: 116444736000000000 ticks give 11644473600000 ms, which
    // comes out as 0, the start of Unix time.
    read.modifiedMs = ticks / 10000 - 11644473600000LL;

    const long long limit = maxBytes < 0 ? std::numeric_limits<long long>::max() : maxBytes;
    std::string& bytes = read.bytes;
    bytes.resize(static_cast<size_t>(std::min(limit, read.size)));
    size_t got = 0;
    // Unlimited, a steady 100-byte file fills the buffer, which grows to 65,636 bytes; the next
    // read returns 0 and ends the loop. A limit of 0 stops before any read, with size and time
    // still filled in.
    for (;;) {
        if (got == bytes.size()) {
            // The file may have grown since its size was taken; read on to its end or the cap.
            if (static_cast<long long>(got) >= limit)
                break;
            bytes.resize(static_cast<size_t>(std::min(limit, static_cast<long long>(got) + 65536)));
        }
        // Capped at 1 GiB to fit a DWORD. It is never 0 here, so a read of 0 bytes means the end
        // of the file.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file.handle, bytes.data() + got, want, &n, nullptr))
            return failed(GetLastError());
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return read;
}
