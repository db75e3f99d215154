/*
 * Small string helpers for the archive trailer and the start page: byte-wise trimming, a strict
 * 32-bit integer parser and non-overlapping replacement.
 */
#include "ShellText.h"

namespace quarlen {

// Bytes are compared unsigned, so UTF-8 bytes above 127 stay; all-blank text gives an empty
// string.
std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

namespace {

int DigitValue(char c, int base) {
    int digit = 99;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    return digit < base ? digit : -1;
}

}  // namespace

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t at = 0;
    bool negative = false;
    // The sign comes first: -$1F and -0x1F give -31, but $-1F fails.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && (text[at] == '$' || text[at] == 'x' || text[at] == 'X')) {
        base = 16;
        ++at;
    } else if (at + 1 < text.size() && text[at] == '0' &&
               (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // Fails on empty text, a lone sign or a bare prefix such as 0x; spaces are not skipped.
    if (at == text.size()) return false;
    // Accumulated as a magnitude; the negative side reaches one further.
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at], base);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so magnitude stays small. Example: -2147483648 reaches exactly
        // the negative limit and passes, while 2147483648 fails.
        if (magnitude > limit) return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    // An empty from would match everywhere, so the text comes back unchanged. Example:
    // ReplaceAll("aaa", "aa", "b") gives "ba".
    if (from.empty()) return text;
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    return out.append(text, at, std::string::npos);
}

}  // namespace quarlen
