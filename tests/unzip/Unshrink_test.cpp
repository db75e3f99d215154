// Shrinking decoded from hand-made code streams: literals, the code being
// defined (KwKwK), width growth, partial clears and damaged streams.
#include <gtest/gtest.h>

#include "DecoderHarness.h"

namespace quarlen {
namespace {

using test::BitWriter;

// Codes of the given widths: {code, width} pairs.
std::string Codes(std::initializer_list<std::pair<uint32_t, unsigned>> codes) {
    BitWriter bits;
    for (const auto& [code, width] : codes) bits.Put(code, width);
    return bits.Bytes();
}

// 'A', then the widening commands from 9 to 13 bits, then codes of 13 bits.
std::string WidenedTo13(std::initializer_list<uint32_t> codes) {
    BitWriter bits;
    bits.Put('A', 9);
    for (unsigned width = 9; width < 13; ++width) bits.Put(256, width).Put(1, width);
    for (uint32_t code : codes) bits.Put(code, 13);
    return bits.Bytes();
}

test::DecodeResult Unshrink(const std::string& data) {
    return test::DecodeOlderMethod(1, 0, data, 1 << 20);
}

struct UnshrinkCase {
    const char* name;
    std::string data;
    std::string expected;
};

TEST(Unshrink, DecodesHandMadeStreams) {
    const UnshrinkCase cases[] = {
        {"empty data gives nothing", "", ""},
        {"one byte is a code completed with a zero bit", "A", "A"},
        {"leftover bits are ignored", Codes({{'A', 9}, {'B', 9}}), "AB"},
        {"a defined code", Codes({{'A', 9}, {'B', 9}, {257, 9}}), "ABAB"},
        {"KwKwK: the code being defined, twice", Codes({{'A', 9}, {257, 9}, {258, 9}}), "AAAAAA"},
        {"256 1 widens the next code", Codes({{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {257, 10}}),
         "ABAB"},
        {"256 3 changes nothing", Codes({{'A', 9}, {256, 9}, {3, 9}, {'B', 9}}), "AB"},
        {"growth up to 13 bits", WidenedTo13({'B', 257}), "ABAB"},
        // 257 "AB" is the prefix of 259 "ABC" and stays; 258 "BA" and 259
        // are leaves: freed, then reused from the lowest upwards.
        {"partial clear frees leaves, reuses them from the lowest",
         Codes({{'A', 9},
                {'B', 9},
                {257, 9},
                {'C', 9},
                {256, 9},
                {2, 9},
                {'D', 9},
                {258, 9},
                {257, 9},
                {259, 9}}),
         "ABABCDCDABDC"},
        {"partial clear keeps the width",
         Codes({{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {256, 10}, {2, 10}, {257, 10}}), "ABBB"},
    };
    for (const UnshrinkCase& c : cases) {
        const test::DecodeResult result = Unshrink(c.data);
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_EQ(result.output, c.expected) << c.name;
    }
}

TEST(Unshrink, FullTableDecodesWithoutDefiningCodes) {
    BitWriter bits;
    bits.Put('A', 9);
    for (unsigned width = 9; width < 13; ++width) bits.Put(256, width).Put(1, width);
    // 7935 more literals define every code from 257 to 8191.
    std::string expected = "A";
    for (int i = 0; i < 7935; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        bits.Put(static_cast<uint8_t>(c), 13);
        expected += c;
    }
    bits.Put(8191, 13).Put('Z', 13).Put(8191, 13);  // 8191 is the last pair defined
    expected += expected.substr(expected.size() - 2) + "Z" + expected.substr(expected.size() - 2);
    const test::DecodeResult result = Unshrink(bits.Bytes());
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, expected);
}

TEST(Unshrink, DamagedStreamsEndWithAnError) {
    const UnshrinkCase cases[] = {
        {"width past 13 bits", WidenedTo13({256, 1, 'B'}),
         "Shrunk data is damaged: the code width grows past 13 bits"},
        // The clear frees 257, the previous code, and the next definition
        // makes 257 its own prefix: a chain without end.
        {"a prefix chain without end",
         Codes({{'A', 9}, {'B', 9}, {'C', 9}, {257, 9}, {256, 9}, {2, 9}, {'D', 9}, {257, 9}}),
         "Shrunk data is damaged: a string runs past 8192 bytes"},
    };
    for (const UnshrinkCase& c : cases) EXPECT_EQ(Unshrink(c.data).error, c.expected) << c.name;
}

TEST(Unshrink, OutputBeyondTheDeclaredSizeIsRefused) {
    const test::DecodeResult result =
        test::DecodeOlderMethod(1, 0, Codes({{'A', 9}, {257, 9}, {258, 9}}), 5);
    EXPECT_EQ(result.error, "File is larger than uncompressed size!");
    EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace quarlen
