// Method 1, Shrinking: LZW with codes of 9 bits growing to 13 on the
// compressor's command (256 then 1), and a partial clear (256 then 2) that
// frees every code that is no other code's prefix instead of a full reset.
// Strings are rebuilt by following the prefix chain onto a stack. The data
// ends where the bit reader finds no more bytes; the declared size is
// enforced by FlushOutput.
#include <cstring>
#include <memory>

#include "BitReader.h"
#include "OlderMethods.h"
#include "OutputBytes.h"
#include "ZipErrors.h"

namespace quarlen {

namespace {

constexpr int kControlCode = 256;
constexpr int kFirstStringCode = 257;
constexpr int kCodeLimit = 8192;  // 13-bit codes
constexpr unsigned kInitialCodeSize = 9;
constexpr unsigned kMaxCodeSize = 13;
constexpr int16_t kFreeCode = -1;
constexpr int16_t kLeafMark = 0x4000;  // below any code: marks a clear candidate

struct UnshrinkTables {
    // Index kCodeLimit stays free: it stops the search for a free code.
    int16_t PrefixOf[kCodeLimit + 1];
    uint8_t SuffixOf[kCodeLimit + 1];
    uint8_t DecodeStack[kCodeLimit];
};

[[noreturn]] void Damaged(const char* what) {
    throw EZCompressionError(std::string("Shrunk data is damaged: ") + what);
}

int NextFreeCode(const UnshrinkTables& t, int code) {
    while (code < kCodeLimit && t.PrefixOf[code] != kFreeCode) ++code;
    return code;
}

// Frees the codes that are no other code's prefix; the width stays. The
// whole table is looked at: after an earlier clear, defined codes can stand
// above the lowest free one.
int PartialClear(UnshrinkTables& t) {
    for (int c = kFirstStringCode; c < kCodeLimit; ++c)
        if (t.PrefixOf[c] != kFreeCode) t.PrefixOf[c] |= kLeafMark;
    for (int c = kFirstStringCode; c < kCodeLimit; ++c) {
        if (t.PrefixOf[c] == kFreeCode) continue;
        const int prefix = t.PrefixOf[c] & ~kLeafMark;
        if (prefix >= kFirstStringCode && t.PrefixOf[prefix] != kFreeCode)
            t.PrefixOf[prefix] &= ~kLeafMark;
    }
    for (int c = kFirstStringCode; c < kCodeLimit; ++c)
        if (t.PrefixOf[c] != kFreeCode && (t.PrefixOf[c] & kLeafMark)) t.PrefixOf[c] = kFreeCode;
    return NextFreeCode(t, kFirstStringCode);
}

// Reads a code, acting on control codes first; false at the end of the data.
bool ReadCode(ExtractState& state, UnshrinkTables& t, unsigned& codeSize, int& freeCode,
              int& code) {
    code = static_cast<int>(ReadBits(state, codeSize));
    if (state.EndOfInput) return false;
    while (code == kControlCode) {
        const uint32_t command = ReadBits(state, codeSize);
        if (command == 1) {
            if (++codeSize > kMaxCodeSize) Damaged("the code width grows past 13 bits");
        } else if (command == 2) {
            freeCode = PartialClear(t);
        }
        code = static_cast<int>(ReadBits(state, codeSize));
        if (state.EndOfInput) return false;
    }
    return true;
}

}  // namespace

void UnshrinkEntry(ExtractState& state) {
    auto tables = std::make_unique<UnshrinkTables>();
    UnshrinkTables& t = *tables;
    for (int c = 0; c < 256; ++c) {
        t.PrefixOf[c] = 0;
        t.SuffixOf[c] = static_cast<uint8_t>(c);
    }
    for (int c = 256; c <= kCodeLimit; ++c) t.PrefixOf[c] = kFreeCode;
    std::memset(t.SuffixOf + 256, 0, kCodeLimit + 1 - 256);

    unsigned codeSize = kInitialCodeSize;
    int freeCode = kFirstStringCode;
    int oldCode = static_cast<int>(ReadBits(state, codeSize));
    if (!state.EndOfInput) {
        uint8_t finChar = static_cast<uint8_t>(oldCode);
        OutputByte(state, finChar);
        int code = 0;
        while (ReadCode(state, t, codeSize, freeCode, code)) {
            const int inCode = code;
            int top = kCodeLimit;  // DecodeStack[top..] holds the string
            // A code not yet defined (the one being defined: KwKwK) stands
            // for the previous string and its own first byte.
            if (t.PrefixOf[code] == kFreeCode) {
                t.DecodeStack[--top] = finChar;
                code = oldCode;
            }
            while (code >= kFirstStringCode) {
                if (top == 0) Damaged("a string runs past 8192 bytes");
                if (t.PrefixOf[code] == kFreeCode) {
                    t.DecodeStack[--top] = finChar;
                    code = oldCode;
                } else {
                    t.DecodeStack[--top] = t.SuffixOf[code];
                    code = t.PrefixOf[code];
                }
            }
            if (top == 0) Damaged("a string runs past 8192 bytes");
            finChar = t.SuffixOf[code];
            t.DecodeStack[--top] = finChar;
            OutputBytes(state, t.DecodeStack + top, static_cast<uint32_t>(kCodeLimit - top));
            if (freeCode < kCodeLimit) {
                t.PrefixOf[freeCode] = static_cast<int16_t>(oldCode);
                t.SuffixOf[freeCode] = finChar;
                freeCode = NextFreeCode(t, freeCode + 1);
            }
            oldCode = inCode;
        }
    }
    FlushOutput(state);
}

}  // namespace quarlen
