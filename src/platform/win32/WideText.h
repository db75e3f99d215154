// The reader and the player keep text in UTF-8; the system's wide-character
// calls take UTF-16. Every name crosses here, so names outside the ANSI code
// page work.
#pragma once

#include <string>

namespace quarlen {

// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD.
std::wstring Widen(const std::string& utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(const std::wstring& wide);
std::string Narrow(const wchar_t* wide, int length);

// Sets errno from the thread's last Win32 error, so that callers written
// against errno (InOutErrorFromSystem) see the failure, and records the error.
void SetErrnoFromLastError();
// The Win32 error the last SetErrnoFromLastError saw on this thread. The
// thread's own last error does not keep it: later calls that succeed (an
// exception's unwinding among them) may reset it.
unsigned long RecordedLastError();

}  // namespace quarlen
