/*
 * Turns the bytes of an HTML page into UTF-8 text for the window's title. DeclaredCharset finds
 * the label the page names by prescanning its head, and PageTextToSystem maps that label. UTF-8
 * labels pass the text through, Windows-1252 labels go through the table kept here, and other
 * known labels go to CharsetToUtf8 through kCharsets. Anything else is judged by whether its bytes
 * form valid UTF-8.
 */
#include "PageCharset.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Text.h"

namespace quarlen {

namespace {

// Browsers look for the declaration this far into the page.
constexpr size_t kPrescanBytes = 1024;

// Lowers each byte on its own, passed as unsigned so bytes above 0x7F are valid std::tolower
// arguments; the prescan then finds "<meta" and "charset=" in any case and yields a lower-case
// label for the lower-case tables.
std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value after "charset=" at at: quotes and spaces before it skipped, up
// to a quote, a space, ';', '/' or '>'.
std::string CharsetValue(const std::string& tag, size_t at) {
    while (at < tag.size() && (tag[at] == '"' || tag[at] == '\'' || tag[at] == ' ')) ++at;
    // Example: in the lowered tag <meta charset="utf-8", at points at the opening quote, which is
    // skipped, and the value stops at the closing quote, giving utf-8. In <meta charset=utf-8 no
    // terminator follows, so the rest of the tag is taken.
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

// The other charsets of the web's pages, by the labels browsers know them
// by (the Encoding Standard), each as the superset browsers decode it as.
struct TCharsetLabels {
    TCharset Charset;
    // std::array fills the slots an entry leaves out with null, which CharsetOfLabel skips; a
    // ninth label in one entry would not compile.
    std::array<const char*, 8> Labels;  // ends at the first null
};

const TCharsetLabels kCharsets[] = {
    {{"CP932", 932},
     {"shift_jis", "sjis", "x-sjis", "ms_kanji", "ms932", "windows-31j", "csshiftjis"}},
    {{"EUC-JP", 20932}, {"euc-jp", "x-euc-jp", "cseucpkdfmtjapanese"}},
    {{"ISO-2022-JP", 50220}, {"iso-2022-jp", "csiso2022jp"}},
    {{"GBK", 936}, {"gbk", "gb2312", "x-gbk", "chinese", "csgb2312", "iso-ir-58", "cp936"}},
    {{"GB18030", 54936}, {"gb18030"}},
    {{"BIG5-HKSCS", 950}, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {{"CP949", 949}, {"euc-kr", "ks_c_5601-1987", "windows-949", "cseuckr", "korean", "ksc5601"}},
    {{"KOI8-R", 20866}, {"koi8-r", "koi8", "koi", "cskoi8r", "koi8_r"}},
    {{"KOI8-U", 21866}, {"koi8-u", "koi8-ru"}},
    {{"CP866", 866}, {"ibm866", "cp866", "866", "csibm866"}},
    {{"MACINTOSH", 10000}, {"macintosh", "mac", "x-mac-roman", "csmacintosh"}},
    {{"CP1250", 1250}, {"windows-1250", "cp1250", "x-cp1250"}},
    {{"CP1251", 1251}, {"windows-1251", "cp1251", "x-cp1251"}},
    {{"CP1253", 1253}, {"windows-1253", "cp1253", "x-cp1253"}},
    {{"CP1254", 1254}, {"windows-1254", "cp1254", "x-cp1254", "iso-8859-9", "latin5", "l5"}},
    {{"CP1255", 1255}, {"windows-1255", "cp1255", "x-cp1255"}},
    {{"CP1256", 1256}, {"windows-1256", "cp1256", "x-cp1256"}},
    {{"CP1257", 1257}, {"windows-1257", "cp1257", "x-cp1257"}},
    {{"CP1258", 1258}, {"windows-1258", "cp1258", "x-cp1258"}},
    {{"CP874", 874}, {"windows-874", "tis-620", "iso-8859-11", "dos-874"}},
    {{"ISO-8859-2", 28592}, {"iso-8859-2", "latin2", "l2", "iso8859-2", "iso_8859-2"}},
    {{"ISO-8859-3", 28593}, {"iso-8859-3", "latin3", "l3", "iso8859-3", "iso_8859-3"}},
    {{"ISO-8859-4", 28594}, {"iso-8859-4", "latin4", "l4", "iso8859-4", "iso_8859-4"}},
    {{"ISO-8859-5", 28595}, {"iso-8859-5", "cyrillic", "iso8859-5", "iso_8859-5"}},
    {{"ISO-8859-6", 28596}, {"iso-8859-6", "arabic", "iso8859-6", "iso_8859-6"}},
    {{"ISO-8859-7", 28597}, {"iso-8859-7", "greek", "iso8859-7", "iso_8859-7"}},
    {{"ISO-8859-8", 28598}, {"iso-8859-8", "hebrew", "iso8859-8", "iso_8859-8", "iso-8859-8-i"}},
    {{"ISO-8859-13", 28603}, {"iso-8859-13", "iso8859-13", "iso_8859-13"}},
    {{"ISO-8859-15", 28605}, {"iso-8859-15", "latin9", "l9", "iso8859-15", "iso_8859-15"}},
};

// Linear scan where the first entry naming label wins. The pointer points into the static table,
// so it stays valid; it is null for an unknown or empty label.
const TCharset* CharsetOfLabel(const std::string& label) {
    for (const TCharsetLabels& entry : kCharsets)
        for (const char* known : entry.Labels)
            if (known != nullptr && label == known) return &entry.Charset;
    return nullptr;
}

// Strict UTF-8 check: the lead byte fixes how many continuation bytes follow and the smallest code
// point that length may carry. Example: C3 A9 gives code 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// which is at least 0x80, so it passes and at moves on by two. Leads C0, C1 and F5 to FF fail at
// once.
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

// Bytes below 0x80 are copied, 0x80 to 0x9F are looked up in the table, and 0xA0 to 0xFF become
// the code point of the same value (0xE9 becomes U+00E9). The reserve is only a size hint.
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

// The first meta tag containing charset= decides, even when its value is empty, so no later meta
// is consulted. A tag with no '>' in the prescanned bytes runs to the end of the head.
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

// Tried in this order. An empty or unknown label, or a conversion CharsetToUtf8 reports as failed,
// falls through to the last line: text that is valid UTF-8 is kept and anything else is read as
// Windows-1252, so some text always comes back.
std::string PageTextToSystem(const std::string& text, const std::string& charset) {
    if (IsUtf8Label(charset)) return text;
    if (IsWindows1252Label(charset)) return Windows1252ToUtf8(text);
    std::string converted;
    if (const TCharset* other = CharsetOfLabel(charset))
        if (CharsetToUtf8(*other, text, converted)) return converted;
    return IsValidUtf8(text) ? text : Windows1252ToUtf8(text);
}

}  // namespace quarlen
