/*
 * Provides printf-style formatting into a std::string, ASCII-only case handling and the folder
 * part of a host path. CompareText, SameText and both case converters all rest on UpCase and
 * LowCase, which fold only a..z.
 */
#include "SysUtils.h"

#include <cstdio>
#include <vector>

#include "FileSystem.h"

namespace quarlen {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A va_list is used up by one vsnprintf call, so the measuring pass works on a copy and args
    // stays for the real one.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        // One byte more for the terminator vsnprintf writes, cut off afterwards; a zero or failed
        // count leaves the result empty.
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(needed));
    }
    va_end(args);
    return out;
}

int CompareText(const std::string& a, const std::string& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const int diff =
            static_cast<unsigned char>(UpCase(a[i])) - static_cast<unsigned char>(UpCase(b[i]));
        if (diff != 0) return diff;
    }
    // With equal common parts the shorter string sorts first: "ab" before "abc".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = UpCase(c);
    return out;
}

std::string LowerCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = LowCase(c);
    return out;
}

std::string ExtractFileDir(const std::string& path) {
    // '/' separates on every system; '\\' only where it is the system's own.
    const size_t cut = path.find_last_of(kPathDelim == '/' ? "/" : "\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace quarlen
