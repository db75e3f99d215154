// Building the two-level lookup tables of a canonical prefix code.
#include "PrefixCodeTable.h"

#include <algorithm>
#include <cassert>

namespace quarlen {

namespace {

// Takes the low length bits of code in reverse order, because a table index holds a code with its
// first-read bit lowest. For example, code 110 of length 3 becomes 011.
uint32_t Reversed(uint32_t code, int length) {
    uint32_t result = 0;
    for (int i = 0; i < length; ++i, code >>= 1) result = (result << 1) | (code & 1);
    return result;
}

// How many codes each length has, the shortest and longest, and the first
// canonical code of each length.
struct CodeShape {
    int lengthCount[PrefixCodeTable::kMaxCodeLength + 1] = {};
    int minLength = PrefixCodeTable::kMaxCodeLength;
    int maxLength = 0;
    // firstCode has one slot beyond kMaxCodeLength because the measuring loop also writes the
    // entry for length + 1 when it reaches length 16.
    uint32_t firstCode[PrefixCodeTable::kMaxCodeLength + 2] = {};
};

// Counts the lengths and checks that they fill the code space exactly.
PrefixCodeStatus MeasureCode(const uint8_t* lengths, int count, CodeShape& shape) {
    for (int v = 0; v < count; ++v) {
        // A length above 16 fits no table, so it is reported as OverSubscribed.
        if (lengths[v] > PrefixCodeTable::kMaxCodeLength) return PrefixCodeStatus::OverSubscribed;
        if (lengths[v] == 0) continue;
        ++shape.lengthCount[lengths[v]];
        shape.minLength = std::min<int>(shape.minLength, lengths[v]);
        shape.maxLength = std::max<int>(shape.maxLength, lengths[v]);
    }
    // This is the Kraft count. Each pass doubles the unused patterns, since every pattern splits
    // in two one bit longer, and then takes away the codes of that length. For lengths {1,1,2},
    // left becomes 0 at length 1 and then -1 at length 2.
    int64_t left = 1;  // unused patterns at the current length
    for (int length = 1; length <= PrefixCodeTable::kMaxCodeLength; ++length) {
        left = 2 * left - shape.lengthCount[length];
        if (left < 0) return PrefixCodeStatus::OverSubscribed;
        // Canonical codes follow on from the previous length, shifted one bit. For lengths
        // {1,2,2}, firstCode[2] = (0+1)<<1 = 2, so the two-bit codes are 10 and 11.
        shape.firstCode[length + 1] = (shape.firstCode[length] + shape.lengthCount[length]) << 1;
    }
    // A code with no symbols keeps 65536 patterns unused and ends as Incomplete.
    return left == 0 ? PrefixCodeStatus::Complete : PrefixCodeStatus::Incomplete;
}

}  // namespace

PrefixCodeStatus PrefixCodeTable::Build(const uint8_t* lengths, int count, const uint16_t* values,
                                        const uint8_t* tags, int lookupBits) {
    assert(count <= kMaxSymbols);
    FLookupBits = 0;
    FLookupMask = 0;
    CodeShape shape;
    PrefixCodeStatus status = MeasureCode(lengths, count, shape);
    if (status != PrefixCodeStatus::Complete) return status;
    // For example, lookupBits 7 with lengths 2..13 gives width 7, while lengths 2..5 give 5. The
    // width never exceeds the longest code, which avoids needless repeats.
    const int width =
        std::min({std::max(lookupBits, shape.minLength), shape.maxLength, kMaxLookupBits});
    // The links must be in place before FillLeaves, which reaches long leaves through them.
    status = LinkSubTables(lengths, count, shape.firstCode, width);
    if (status != PrefixCodeStatus::Complete) return status;
    FillLeaves(lengths, count, values, tags, shape.firstCode, width);
    FLookupBits = width;
    FLookupMask = (1u << width) - 1;
    return PrefixCodeStatus::Complete;
}

// The longest code below each first-level entry sizes its sub-table.
PrefixCodeStatus PrefixCodeTable::LinkSubTables(const uint8_t* lengths, int count,
                                                const uint32_t* firstCode, int width) {
    const uint32_t firstLevelSize = 1u << width;
    uint8_t longest[1 << kMaxLookupBits] = {};
    uint32_t nextCode[kMaxCodeLength + 2];
    std::copy(firstCode, firstCode + kMaxCodeLength + 2, nextCode);
    for (int v = 0; v < count; ++v) {
        const int length = lengths[v];
        if (length <= width) continue;
        // Both passes count nextCode in symbol order, so they assign each symbol the same
        // canonical code.
        const uint32_t index = Reversed(nextCode[length]++, length) & (firstLevelSize - 1);
        longest[index] = std::max<uint8_t>(longest[index], static_cast<uint8_t>(length));
    }
    // Sub-tables are placed one after another behind the first level.
    uint32_t used = firstLevelSize;
    for (uint32_t index = 0; index < firstLevelSize; ++index) {
        if (longest[index] == 0) continue;
        const int subWidth = longest[index] - width;
        if (used + (1u << subWidth) > kMaxEntries) return PrefixCodeStatus::TooLarge;
        // Because length exceeds width, subWidth is at least 1. The Tag is therefore above
        // kLinkTag, which lets Decode tell a link from a leaf.
        FEntries[index] = {static_cast<uint16_t>(used), static_cast<uint8_t>(width),
                           static_cast<uint8_t>(kLinkTag + subWidth)};
        used += 1u << subWidth;
    }
    return PrefixCodeStatus::Complete;
}

// Every leaf, repeated at each index whose low bits are its code.
void PrefixCodeTable::FillLeaves(const uint8_t* lengths, int count, const uint16_t* values,
                                 const uint8_t* tags, const uint32_t* firstCode, int width) {
    const uint32_t firstLevelSize = 1u << width;
    uint32_t nextCode[kMaxCodeLength + 2];
    std::copy(firstCode, firstCode + kMaxCodeLength + 2, nextCode);
    for (int v = 0; v < count; ++v) {
        const int length = lengths[v];
        if (length == 0) continue;
        const PrefixCodeEntry leaf = {values ? values[v] : static_cast<uint16_t>(v),
                                      static_cast<uint8_t>(length),
                                      tags ? tags[v] : static_cast<uint8_t>(0)};
        const uint32_t code = Reversed(nextCode[length]++, length);
        if (length <= width) {
            // A short code is repeated every 2^length indexes, so any bits that follow it still
            // find it. With width 9 and length 3, that makes 64 copies.
            for (uint32_t i = code; i < firstLevelSize; i += 1u << length) FEntries[i] = leaf;
            continue;
        }
        const PrefixCodeEntry& link = FEntries[code & (firstLevelSize - 1)];
        PrefixCodeEntry* subTable = FEntries + link.Value;
        const uint32_t subSize = 1u << (link.Tag - kLinkTag);
        // The bits beyond width index the sub-table. A code shorter than the sub-table's longest
        // code is repeated to fill all of its slots.
        for (uint32_t i = code >> width; i < subSize; i += 1u << (length - width))
            subTable[i] = leaf;
    }
}

}  // namespace quarlen
