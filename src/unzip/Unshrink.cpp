// Method 1, Shrinking: LZW with codes of 9 bits growing to 13 on the
// compressor's command (256 then 1), and a partial clear (256 then 2) that
// frees every code that is no other code's prefix instead of a full reset.
// Strings are rebuilt by following the prefix chain onto a stack. The data
// ends where the bit reader finds no more bytes; the declared size is
// enforced by FlushOutput.
#include <algorithm>
#include <cstring>
#include <iterator>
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

struct UnshrinkTables {
    // Index kCodeLimit stays free: it stops the search for a free code.
    int16_t PrefixOf[kCodeLimit + 1];
    uint8_t SuffixOf[kCodeLimit + 1];
    uint8_t DecodeStack[kCodeLimit];
    // What keeps a partial clear and the search for a free code from
    // scanning the whole table each time (damaged data can clear after every
    // code): how many defined codes have each code as their prefix, the
    // defined codes that may be leaves, and a bit per free code.
    uint16_t ChildCount[kCodeLimit];
    uint16_t LeafCandidates[2 * kCodeLimit];
    int CandidateCount;
    uint64_t FreeBits[kCodeLimit / 64];
};

[[noreturn]] void Damaged(const char* what) {
    throw EZCompressionError(std::string("Shrunk data is damaged: ") + what);
}

bool IsFree(const UnshrinkTables& t, int code) {
    return t.PrefixOf[code] == kFreeCode;
}

void AddLeafCandidate(UnshrinkTables& t, int code) {
    if (t.CandidateCount < static_cast<int>(std::size(t.LeafCandidates)))
        t.LeafCandidates[t.CandidateCount++] = static_cast<uint16_t>(code);
}

// The lowest free code from code on, or kCodeLimit.
int NextFreeCode(const UnshrinkTables& t, int code) {
    for (int word = code / 64; word < kCodeLimit / 64; ++word) {
        uint64_t bits = t.FreeBits[word];
        if (word == code / 64) bits &= ~uint64_t{0} << (code % 64);
        if (bits) return word * 64 + __builtin_ctzll(bits);
    }
    return kCodeLimit;
}

void DefineCode(UnshrinkTables& t, int code, int prefix, uint8_t suffix) {
    t.PrefixOf[code] = static_cast<int16_t>(prefix);
    t.SuffixOf[code] = suffix;
    t.FreeBits[code / 64] &= ~(uint64_t{1} << (code % 64));
    ++t.ChildCount[prefix];
    AddLeafCandidate(t, code);
}

// Frees the codes that are no other code's prefix; the width stays. Every
// defined code without children is among the candidates: it was added when
// defined or when its last child was freed.
int PartialClear(UnshrinkTables& t) {
    int leafCount = 0;
    for (int i = 0; i < t.CandidateCount; ++i) {
        const int c = t.LeafCandidates[i];
        if (!IsFree(t, c) && t.ChildCount[c] == 0)
            t.LeafCandidates[leafCount++] = static_cast<uint16_t>(c);
    }
    // The leaves go; their prefixes that become leaves are candidates next time.
    uint16_t leaves[kCodeLimit];
    std::copy(t.LeafCandidates, t.LeafCandidates + leafCount, leaves);
    t.CandidateCount = 0;
    for (int i = 0; i < leafCount; ++i) {
        const int c = leaves[i];
        const int prefix = t.PrefixOf[c];
        t.PrefixOf[c] = kFreeCode;
        t.FreeBits[c / 64] |= uint64_t{1} << (c % 64);
        if (--t.ChildCount[prefix] == 0 && prefix >= kFirstStringCode && !IsFree(t, prefix))
            AddLeafCandidate(t, prefix);
    }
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
    std::memset(t.ChildCount, 0, sizeof t.ChildCount);
    t.CandidateCount = 0;
    std::memset(t.FreeBits, 0, sizeof t.FreeBits);
    for (int c = kFirstStringCode; c < kCodeLimit; ++c)
        t.FreeBits[c / 64] |= uint64_t{1} << (c % 64);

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
                DefineCode(t, freeCode, oldCode, finChar);
                freeCode = NextFreeCode(t, freeCode + 1);
            }
            oldCode = inCode;
        }
    }
    FlushOutput(state);
}

}  // namespace quarlen
