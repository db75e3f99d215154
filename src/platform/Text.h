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

// A character set the system converts from: its name as the C library's
// converter knows it, and its Windows code page.
struct TCharset {
    const char* Name;
    unsigned CodePage;
};

// text, bytes in charset, as UTF-8; a byte sequence the charset does not
// define becomes U+FFFD. False when the system has no converter for it.
bool CharsetToUtf8(const TCharset& charset, const std::string& text, std::string& utf8);

}  // namespace quarlen
