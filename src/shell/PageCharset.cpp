#include "PageCharset.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Text.h"

namespace quarlen {

namespace {

// Browsers look for the declaration this far into the page.
constexpr size_t kPrescanBytes = 1024;

std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value after "charset=" at at: quotes and spaces before it skipped, up
// to a quote, a space, ';', '/' or '>'.
std::string CharsetValue(const std::string& tag, size_t at) {
    while (at < tag.size() && (tag[at] == '"' || tag[at] == '\'' || tag[at] == ' ')) ++at;
    const size_t end = tag.find_first_of("\"' \t\r\n;/>", at);
    return tag.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool IsUtf8Label(const std::string& label) {
    return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8";
}

// The labels that browsers decode as Windows-1252 (the Encoding Standard).
bool IsWindows1252Label(const std::string& label) {
    static const char* const kLabels[] = {
        "windows-1252",   "cp1252",         "x-cp1252",   "iso-8859-1", "iso8859-1",
        "iso88591",       "iso_8859-1",     "iso-ir-100", "latin1",     "l1",
        "csisolatin1",    "cp819",          "ibm819",     "us-ascii",   "ascii",
        "ansi_x3.4-1968", "iso_8859-1:1987"};
    return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

bool IsValidUtf8(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        size_t more = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, least = 0x10000;
        } else {
            return false;
        }
        if (at + more >= text.size()) return false;  // cut short at the end
        char32_t code = lead & (0x3F >> more);
        for (size_t i = 1; i <= more; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        at += more + 1;
    }
    return true;
}

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined stand for
// the C1 controls of the same value, as browsers decode them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Windows1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0)
            AppendUtf8(out, kWindows1252High[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

}  // namespace

std::string DeclaredCharset(const std::string& page) {
    if (page.starts_with("\xEF\xBB\xBF")) return "utf-8";
    const std::string head = LowerAscii(page.substr(0, kPrescanBytes));
    for (size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 1)) {
        const size_t close = head.find('>', meta);
        const std::string tag =
            head.substr(meta, close == std::string::npos ? close : close - meta);
        const size_t charset = tag.find("charset=");
        if (charset != std::string::npos) return CharsetValue(tag, charset + 8);
    }
    return {};
}

std::string PageTextToSystem(const std::string& text, const std::string& charset) {
    if (IsUtf8Label(charset)) return text;
    if (IsWindows1252Label(charset)) return Windows1252ToUtf8(text);
    return IsValidUtf8(text) ? text : Windows1252ToUtf8(text);
}

}  // namespace quarlen
