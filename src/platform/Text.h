// Conversions of file names between the code pages archives use. On POSIX the
// "ANSI" side is UTF-8 and the OEM code page is CP850 (Western European), the
// pair a Western European system would use.
#pragma once

#include <string>

namespace quarlen {

// OEM (CP850) bytes to the system's code page (UTF-8 on POSIX).
std::string OemToAnsi(const std::string& oem);

// A name stored as UTF-8 (general-purpose flag bit 11) in the system's code
// page: unchanged on POSIX.
std::string Utf8ToAnsi(const std::string& utf8);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace quarlen
