#pragma once

#include <string>

// One open and read of a file, Qt-free. The file is opened sharing reading, writing and
// deletion, so the reader stands in a writer's way no more than the system makes it; it is
// missing only when the open itself finds no such file or folder.
struct Win32FileRead {
    enum class Outcome { Read, Missing, Failed };
    Outcome outcome = Outcome::Failed;
    std::string bytes;
    // The opened file's size and last modification (Unix milliseconds, UTC).
    long long size = 0;
    long long modifiedMs = 0;
    // The system's text for the failure (UTF-8), when it failed.
    std::string errorText;
};

// Reads up to `maxBytes` of the file at `path` (all of it when negative).
Win32FileRead readFileWin(const wchar_t* path, long long maxBytes);
