// Reducing decoded from hand-made streams: follower sets and their index
// widths, the DLE escape with its length and distance, and damaged streams.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DecoderHarness.h"

namespace quarlen {
namespace {

using test::BitWriter;

constexpr uint8_t kDle = 144;

// The 256 follower sets, the one of byte 255 first; unnamed sets are empty.
BitWriter FollowerSets(const std::map<uint8_t, std::vector<uint8_t>>& sets = {}) {
    BitWriter bits;
    for (int x = 255; x >= 0; --x) {
        const auto it = sets.find(static_cast<uint8_t>(x));
        if (it == sets.end()) {
            bits.Put(0, 6);
            continue;
        }
        bits.Put(static_cast<uint32_t>(it->second.size()), 6);
        for (uint8_t b : it->second) bits.PutByte(b);
    }
    return bits;
}

// Plain bytes, each coded whole (no follower sets in use).
std::string Plain(const std::vector<int>& symbols) {
    BitWriter bits = FollowerSets();
    for (int s : symbols) bits.PutByte(static_cast<uint8_t>(s));
    return bits.Bytes();
}

struct ReduceCase {
    const char* name;
    uint16_t method;
    std::string data;
    std::string expected;
};

TEST(Unreduce, DecodesHandMadeStreams) {
    const std::string abc = "ABC";
    const ReduceCase cases[] = {
        {"plain bytes", 5, Plain({'A', 'B'}), "AB"},
        {"DLE 0 is the byte 144", 5, Plain({'A', kDle, 0, 'B'}),
         "A\x90"
         "B"},
        // Factor 4: length V & 15 + 3, distance (V >> 4) * 256 + C + 1.
        {"a match", 5, Plain({'A', 'B', 'C', kDle, 0x02, 2}), "ABCABCAB"},
        {"an overlapping match repeats", 5, Plain({'A', kDle, 0x01, 0}), "AAAAA"},
        {"a match before the start gives zeros", 5, Plain({'A', kDle, 0x01, 2}),
         std::string("A\0\0A\0", 5)},
        {"the distance's high bits", 5,
         Plain({'A', kDle, 0x10, 0}),  // distance 257: all before the start
         std::string("A\0\0\0", 4)},
        // Factor 1: a length of 127 takes the next byte as more length.
        {"the length escape", 2, Plain({'A', kDle, 0x7F, 10, 0}), std::string(141, 'A')},
        {"factor 1 distance high bit", 2, Plain({'A', kDle, 0x80, 0}),  // distance 257
         std::string("A\0\0\0", 4)},
    };
    for (const ReduceCase& c : cases) {
        const test::DecodeResult result =
            test::DecodeOlderMethod(c.method, 0, c.data, static_cast<int64_t>(c.expected.size()));
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_EQ(result.output, c.expected) << c.name;
    }
}

// The longest match: 127 + 255 + 3 = 385 with factor 1, 15 + 255 + 3 = 273
// with factor 4; the longest distance 512 and 4096.
TEST(Unreduce, LongestMatchAndDistancePerFactor) {
    struct Limit {
        uint16_t method;
        uint8_t lengthEscape, farthest;
        uint32_t length, distance;
    };
    for (const Limit& l : {Limit{2, 0xFF, 0xFF, 385, 512}, Limit{5, 0xFF, 0xFF, 273, 4096}}) {
        const std::string history = "A" + std::string(l.distance - 1, 'b');
        std::vector<int> symbols(history.begin(), history.end());
        symbols.insert(symbols.end(), {kDle, l.lengthEscape, 255, l.farthest});
        const std::string expected = history + history.substr(0, l.length);
        const test::DecodeResult result = test::DecodeOlderMethod(
            l.method, 0, Plain(symbols), static_cast<int64_t>(expected.size()));
        EXPECT_EQ(result.error, "") << l.method;
        EXPECT_EQ(result.output, expected) << l.method;
    }
}

TEST(Unreduce, FollowerIndexWidthFollowsTheSetSize) {
    const std::pair<int, unsigned> widths[] = {{1, 1}, {2, 1},  {3, 2},  {4, 2},  {5, 3},  {8, 3},
                                               {9, 4}, {16, 4}, {17, 5}, {32, 5}, {33, 6}, {63, 6}};
    for (const auto& [size, width] : widths) {
        std::vector<uint8_t> set;
        for (int i = 0; i < size; ++i) set.push_back(static_cast<uint8_t>('a' + i));
        // LastChar is 0 at the start: the set of byte 0 codes the first symbol.
        BitWriter bits = FollowerSets({{0, set}});
        bits.Put(0, 1).Put(static_cast<uint32_t>(size - 1), width);  // the last follower
        bits.PutByte('!');  // the follower's own set is empty: a whole byte
        const test::DecodeResult result = test::DecodeOlderMethod(5, 0, bits.Bytes(), 2);
        EXPECT_EQ(result.error, "") << size;
        EXPECT_EQ(result.output, std::string(1, set.back()) + "!") << size;
    }
}

TEST(Unreduce, SetsAreReadFrom255DownAndFollowTheLastSymbol) {
    // After DLE 0 the next symbol follows byte 0, not 144.
    BitWriter bits = FollowerSets({{255, {'x'}}, {0, {'z'}}, {kDle, {'q'}}});
    bits.Put(0, 1).Put(0, 1);  // byte 0's follower: 'z'
    bits.PutByte(255);         // 'z' has no followers: a whole byte
    bits.Put(0, 1).Put(0, 1);  // byte 255's follower: 'x'
    bits.PutByte(kDle);
    bits.Put(1, 1).PutByte(0);  // DLE's set has 'q'; a plain 0 ends the escape
    bits.Put(0, 1).Put(0, 1);   // byte 0's follower again, not DLE's
    const test::DecodeResult result = test::DecodeOlderMethod(4, 0, bits.Bytes(), 5);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "z\xFFx\x90z");
}

TEST(Unreduce, EmptyEntryReadsOnlyTheSets) {
    const test::DecodeResult result = test::DecodeOlderMethod(3, 0, Plain({}), 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "");
}

TEST(Unreduce, DamagedStreamsEndWithAnError) {
    BitWriter pastTheSet = FollowerSets({{0, {'a', 'b', 'c'}}});
    pastTheSet.Put(0, 1).Put(3, 2);
    const struct {
        const char* name;
        std::string data;
        int64_t declaredSize;
        const char* expected;
    } cases[] = {
        {"index past the set", pastTheSet.Bytes(), 10,
         "Reduced data is damaged: a follower index 3 is past the 3 followers of byte 0"},
        {"data cut short", Plain({'A'}), 1000,
         "Reduced data is damaged: the data ends before the declared size is reached"},
        {"a last match past the declared size", Plain({'A', kDle, 0x0F, 0, 0}), 10,
         "File is larger than uncompressed size!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::DecodeOlderMethod(5, 0, c.data, c.declaredSize).error, c.expected)
            << c.name;
}

}  // namespace
}  // namespace quarlen
