#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A file written whole before it takes its name, Qt-free. The bytes go to a twin beside the
// target, ".<name>.XXXXXX", created exclusively under a random name (a name planted there is
// never opened) and held open without delete sharing until it is renamed or removed, so another
// writer's clean-up of twins left by killed writers never takes it. commit() flushes the twin
// and renames it over the target through that same handle.
//
// Windows refuses the rename-over while another handle has the target open (a reader of the
// store in another process, a virus scanner, an indexer). The twin is then kept and the rename
// tried again after growing waits, ten tries within about 1.5 s, which a write on the UI thread
// can afford. When the holder has not let go by then, the commit fails with the system's text
// for the refusal; the target keeps its old bytes and the twin is removed. A read-only file or
// a folder in the way is refused the same way but never lets go: that fails at once.
//
// Every failure removes the twin and leaves the target as it was; errorText() says why.
class Win32Twin {
public:
    // The waits between the tries of a refused rename-over, in milliseconds.
    static constexpr unsigned kRetryWaitsMs[] = {10, 20, 40, 80, 160, 240, 300, 300, 300};
    // Waits between two tries; none means the thread sleeps.
    using Wait = std::function<void(unsigned ms)>;

    // Creates the twin of `target` (a relative path is taken from the current folder). The
    // target's folder must exist.
    explicit Win32Twin(const wchar_t* target);
    ~Win32Twin();
    Win32Twin(const Win32Twin&) = delete;
    Win32Twin& operator=(const Win32Twin&) = delete;

    // Whether the twin is there to be written: made, and neither committed nor removed.
    bool isOpen() const { return handle_ != nullptr; }
    bool append(const char* data, size_t size);
    bool commit(const Wait& wait = {});
    // Removes the twin; the target stays as it was. Never fails.
    void abandon();

    // The twin's full name; empty once it is renamed or removed.
    const std::wstring& twinPath() const { return twin_; }
    const std::wstring& targetPath() const { return target_; }
    const std::string& errorText() const { return error_; }

private:
    bool fail(unsigned long code);
    bool closed();

    std::wstring target_;
    std::wstring twin_;
    void* handle_ = nullptr;
    std::string error_;
};
