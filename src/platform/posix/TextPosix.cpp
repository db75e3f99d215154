/*
 * Converts text to UTF-8 on POSIX. Bytes of the IBM PC code page go through a fixed table, UTF-8
 * passes through unchanged, and any other named character set goes through iconv in fixed-size
 * blocks, with U+FFFD standing for each input byte the converter cannot take.
 */
#include "../Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace quarlen {

namespace {

// Unicode code points of CP850 bytes 0x80..0xFF (the IBM PC Latin-1 page).
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

std::string OemToAnsi(const std::string& oem) {
    std::string out;
    out.reserve(oem.size());
    for (const char c : oem) {
        // The cast to uint8_t matters where char is signed: there 0x80 reads as -128, passes the
        // test below unchanged, and would index the table backwards.
        const auto byte = static_cast<uint8_t>(c);
        // The table holds only the upper half, so byte 0x80 is index 0 and 0xFF is index 127.
        if (byte < 0x80)
            out += c;
        else
            AppendUtf8(out, kCp850High[byte - 0x80]);
    }
    return out;
}

// On this platform the target encoding is UTF-8 itself, so the input is returned unchanged.
std::string Utf8ToAnsi(const std::string& utf8) {
    return utf8;
}

bool CharsetToUtf8(const TCharset& charset, const std::string& text, std::string& utf8) {
    const iconv_t converter = iconv_open("UTF-8", charset.Name);
    // An unknown charset name fails here, before utf8 is cleared, so the caller's string is left
    // as it was.
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    utf8.clear();
    char block[4096];
    char* in = const_cast<char*>(text.data());  // iconv's old signature; it only reads
    size_t inLeft = text.size();
    for (;;) {
        char* out = block;
        size_t outLeft = sizeof block;
        // A null input pointer asks iconv only to write out any pending shift sequence. That form
        // is used only when no input is left at the top of a pass, as with empty text or after the
        // last byte was skipped.
        const size_t result = iconv(converter, inLeft > 0 ? &in : nullptr, &inLeft, &out, &outLeft);
        utf8.append(block, static_cast<size_t>(out - block));
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
        } else if (errno == EILSEQ || errno == EINVAL) {
            // Undefined here, or cut short at the end: one byte stands for it.
            AppendUtf8(utf8, 0xFFFD);
            ++in;
            --inLeft;
            // This resets the converter to its initial shift state, so the byte after the skipped
            // one is read afresh.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        } else if (errno != E2BIG) {
            break;
        }
    }
    iconv_close(converter);
    return true;
}

}  // namespace quarlen
