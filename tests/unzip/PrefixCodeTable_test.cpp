// The prefix-code table builder: which length sets it accepts, and that every
// canonical code decodes to its symbol whatever the first-level width.
#include <gtest/gtest.h>

#include <vector>

#include "PrefixCodeTable.h"

namespace quarlen {
namespace {

TEST(PrefixCodeTable, JudgesTheLengths) {
    const struct {
        std::vector<uint8_t> lengths;
        PrefixCodeStatus expected;
    } cases[] = {
        {{1, 1}, PrefixCodeStatus::Complete},
        {{1, 2, 2}, PrefixCodeStatus::Complete},
        {{1, 1, 1}, PrefixCodeStatus::OverSubscribed},
        {{1, 2}, PrefixCodeStatus::Incomplete},
        {{0, 0}, PrefixCodeStatus::Incomplete},
        {{2, 2, 2, 3, 3}, PrefixCodeStatus::Complete},
        {{2, 2, 2, 3, 3, 16}, PrefixCodeStatus::OverSubscribed},
        {{17, 1}, PrefixCodeStatus::OverSubscribed},
    };
    for (const auto& c : cases) {
        PrefixCodeTable table;
        EXPECT_EQ(
            table.Build(c.lengths.data(), static_cast<int>(c.lengths.size()), nullptr, nullptr, 7),
            c.expected);
    }
}

// A complete code of lengths 2 to 16: every symbol's code, fed first bit
// first, decodes to it; the first level is at most 9 bits wide.
TEST(PrefixCodeTable, DecodesEveryCodeAtTheWidthsImplodingAsks) {
    std::vector<uint8_t> lengths = {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    lengths.insert(lengths.end(), 2, 16);    // fills the last 1/32768: complete
    lengths.insert(lengths.begin() + 1, 0);  // an unused symbol among them
    const uint16_t count = static_cast<uint16_t>(lengths.size());
    std::vector<uint16_t> values(count);
    std::vector<uint8_t> tags(count);
    for (uint16_t v = 0; v < count; ++v) {
        values[v] = static_cast<uint16_t>(1000 + v);
        tags[v] = static_cast<uint8_t>(v % 2 ? 8 : 0);
    }
    for (int width : {7, 8, 9, 12}) {
        PrefixCodeTable table;
        ASSERT_EQ(table.Build(lengths.data(), count, values.data(), tags.data(), width),
                  PrefixCodeStatus::Complete);
        EXPECT_EQ(table.LookupBits(), std::min(width, 9));
        uint32_t code = 0;
        for (int length = 1; length <= 16; ++length, code <<= 1) {
            for (uint16_t v = 0; v < count; ++v) {
                if (lengths[v] != length) continue;
                uint32_t bits = 0;  // the code reversed: its first bit in bit 0
                for (int i = 0; i < length; ++i) bits |= ((code >> (length - 1 - i)) & 1) << i;
                const PrefixCodeEntry& e = table.Decode(bits | (~0u << length));
                EXPECT_EQ(e.Value, values[v]) << "width " << width << " symbol " << v;
                EXPECT_EQ(e.Bits, length);
                EXPECT_EQ(e.Tag, tags[v]);
                ++code;
            }
        }
    }
}

TEST(PrefixCodeTable, FirstLevelNoWiderThanTheLongestCode) {
    const uint8_t lengths[] = {1, 2, 2};
    PrefixCodeTable table;
    ASSERT_EQ(table.Build(lengths, 3, nullptr, nullptr, 9), PrefixCodeStatus::Complete);
    EXPECT_EQ(table.LookupBits(), 2);
    EXPECT_EQ(table.Decode(0b00).Value, 0);  // code 0
    EXPECT_EQ(table.Decode(0b01).Value, 1);  // code 10, first bit in bit 0
    EXPECT_EQ(table.Decode(0b11).Value, 2);  // code 11
}

}  // namespace
}  // namespace quarlen
