/*
 * Converts the system's UTF-16 text to UTF-8 and builds readable error messages on top of that
 * conversion.
 */
#include "platform/win32_text_win.h"

#include <windows.h>

#include <cwchar>

std::string ToUtf8(const wchar_t* text) {
    if (!text)
        return {};
    const int length = static_cast<int>(wcsnlen(text, 32767));
    if (length == 0)
        return {};
    // The first call only measures. The explicit length keeps a terminator out of the count, so
    // the string gets exactly the converted bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                          nullptr, nullptr);
    if (bytes == 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), bytes, nullptr,
                            nullptr) == 0)
        return {};
    return out;
}

std::string SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast and the LocalFree below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? ToUtf8(buffer) : std::string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}
