#pragma once

#include <string>

// UTF-16 text from the system to UTF-8, Qt-free. None or an empty text gives ""; at most
// 32,767 characters are read (the longest a command line or caption can be); text the
// system refuses to convert (an unpaired surrogate) gives "", never a partial conversion.
std::string ToUtf8(const wchar_t* text);

// The system's own text for an error code (UTF-8, without the trailing line break); "error N"
// when the system has none.
std::string SystemErrorText(unsigned long code);
