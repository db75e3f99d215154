// Lookup tables for a canonical prefix code given by its code lengths (the
// Shannon-Fano codes of Imploding, the Huffman codes of Deflate64). Codes are assigned in order of
// length, then symbol; a code's first bit read is its most significant bit, so a table index holds
// the code bit-reversed. Codes up to the first-level width are found with one lookup, longer ones
// with one more in a sub-table sized for the longest code below that first-level entry.
#pragma once

#include <cstdint>

namespace quarlen {

struct PrefixCodeEntry {
    uint16_t Value;  // leaf: the symbol's value; link: index of the sub-table
    uint8_t Bits;    // leaf: the code's length; link: the first-level width
    uint8_t Tag;     // leaf: 0..16, the symbol's extra bits; link: 16 + the sub-table's width
};

enum class PrefixCodeStatus {
    Complete,
    Incomplete,      // some bit patterns decode to nothing
    OverSubscribed,  // more codes than bit patterns
    TooLarge,        // the tables would not fit (not for the codes Imploding uses)
};

class PrefixCodeTable {
  public:
    static constexpr int kMaxCodeLength = 16;
    static constexpr int kMaxSymbols = 288;  // deflate's literal/length code
    static constexpr int kMaxLookupBits = 9;
    static constexpr uint8_t kLinkTag = 16;

    // Builds the tables for count symbols (lengths 1..16, 0 = unused) when the
    // code is complete; otherwise leaves them unusable and says why. Symbol v
    // decodes to values[v] with tag tags[v] (v and 0 when they are null).
    // The first-level width is lookupBits, kept between the shortest and the
    // longest code length.
    PrefixCodeStatus Build(const uint8_t* lengths, int count, const uint16_t* values,
                           const uint8_t* tags, int lookupBits);

    int LookupBits() const { return FLookupBits; }

    // The entry for the next code; bits holds the coming input bits, first
    // bit read in bit 0.
    const PrefixCodeEntry& Decode(uint32_t bits) const {
        const PrefixCodeEntry* e = &FEntries[bits & FLookupMask];
        if (e->Tag > kLinkTag)
            e = &FEntries[e->Value + ((bits >> FLookupBits) & ((1u << (e->Tag - kLinkTag)) - 1))];
        return *e;
    }

  private:
    // The two passes of Build over a complete code: the sub-table links of
    // the first level, then the leaves.
    PrefixCodeStatus LinkSubTables(const uint8_t* lengths, int count, const uint32_t* firstCode,
                                   int width);
    void FillLeaves(const uint8_t* lengths, int count, const uint16_t* values, const uint8_t* tags,
                    const uint32_t* firstCode, int width);

    // A complete code of at most 256 symbols of up to 16 bits with a first
    // level of 9 bits needs at most 32 sub-tables of 128 entries (each needs 8
    // codes); deflate's codes (at most 288 symbols of up to 15 bits) need far
    // less (zlib's enough program puts them at 852 entries). A code beyond
    // that is TooLarge.
    static constexpr int kMaxEntries = (1 << kMaxLookupBits) + 4096;

    int FLookupBits = 0;
    uint32_t FLookupMask = 0;
    PrefixCodeEntry FEntries[kMaxEntries];
};

}  // namespace quarlen
