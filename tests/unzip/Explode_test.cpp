// Imploded streams made by the test's writer: two and three trees, both
// dictionary sizes, the length and distance limits, codes deep enough for
// sub-tables, the distance table's width boundary, and damaged streams.
#include <gtest/gtest.h>

#include <vector>

#include "DecoderHarness.h"
#include "ImplodeWriter.h"

namespace quarlen {
namespace {

using test::ImplodeWriter;

// A literal (distance 0) or a match.
struct Op {
    uint8_t literal;
    // A literal has distance 0 and length 0. Any other op copies length bytes from distance back.
    uint32_t distance, length;
};
using Ops = std::vector<Op>;

Ops Literals(const std::string& text) {
    Ops ops;
    for (char c : text) ops.push_back({static_cast<uint8_t>(c), 0, 0});
    return ops;
}
// Takes a by value and appends b, so case tables can chain Literals and Match with +.
Ops operator+(Ops a, const Ops& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Ops Match(uint32_t distance, uint32_t length) {
    return {{0, distance, length}};
}

// What the ops stand for; positions before the start read as zeros.
std::string Expand(const Ops& ops) {
    std::string out;
    for (const Op& op : ops) {
        if (op.distance == 0) out += static_cast<char>(op.literal);
        // Copies one byte at a time, so an overlapping match repeats what it has just produced:
        // "xy" then Match(1, 5) gives "xyyyyyy". Positions before the start give zeros: "A" then
        // Match(3, 4) gives "A", two zeros, "A", then a zero.
        for (uint32_t i = 0; i < op.length; ++i)
            out += out.size() >= op.distance ? out[out.size() - op.distance] : '\0';
    }
    return out;
}

void Write(ImplodeWriter& w, const Ops& ops) {
    // Ops go to the writer in order: matches to w.Match, literals to w.Literal.
    for (const Op& op : ops) op.distance ? w.Match(op.distance, op.length) : w.Literal(op.literal);
}

test::DecodeResult Explode(const ImplodeWriter& w, int64_t declaredSize,
                           const std::string& padding = "") {
    // Decodes with method 6 and the writer's flags. The padding is appended after the stream, so
    // it adds to the compressed size the decoder is given.
    return test::DecodeOlderMethod(6, w.Flags(), w.Bytes() + padding, declaredSize);
}

// A complete 64-symbol code from 1 to 12 bits: 1/2 + ... + 1/64 for symbols
// 0..5, then 6 codes of 11 bits and 52 of 12 fill the last 1/64.
std::vector<uint8_t> DeepCode64() {
    // The Kraft sum is 1/2 + ... + 1/64 = 63/64. Six 11-bit codes add 12/4096 and 52 12-bit codes
    // add 52/4096, together 64/4096 = 1/64, so the sum is exactly 1 over 6 + 6 + 52 = 64 symbols.
    std::vector<uint8_t> lengths = {1, 2, 3, 4, 5, 6};
    lengths.insert(lengths.end(), 6, 11);
    lengths.insert(lengths.end(), 52, 12);
    return lengths;
}

// A complete 256-symbol code from 1 to 15 bits.
std::vector<uint8_t> DeepCode256() {
    // 1/2 + ... + 1/128 = 127/128. Seven 14-bit codes add 14/32768 and 242 15-bit codes add
    // 242/32768, together 256/32768 = 1/128, so the code is complete over 7 + 7 + 242 = 256
    // symbols.
    std::vector<uint8_t> lengths = {1, 2, 3, 4, 5, 6, 7};
    lengths.insert(lengths.end(), 7, 14);
    lengths.insert(lengths.end(), 242, 15);
    return lengths;
}

TEST(Explode, DecodesHandMadeStreams) {
    // history is 8192 bytes, so a match 8192 back from its end lands on the leading 'A'. The 4 KiB
    // case uses the first 4096 bytes, so it also reaches the 'A'.
    const std::string history = "A" + std::string(8191, 'b');
    const struct {
        const char* name;
        bool threeTrees, dictionary8K, deepCodes;
        // In the last case, 40000 % 320 is 0, so the second match has length 2. Then 33000 'q's
        // push the output far past 8 KiB before the last match reaches 8000 back.
        Ops ops;
    } cases[] = {
        {"two trees: plain literals, shortest match 2", false, false, false,
         Literals("AB") + Match(2, 2)},
        {"three trees: coded literals, shortest match 3", true, true, false,
         Literals("AB") + Match(2, 3)},
        {"an overlapping match repeats", true, false, false, Literals("xy") + Match(1, 5)},
        {"a match before the start gives zeros", false, true, false, Literals("A") + Match(3, 4)},
        {"longest match with two trees: 65 + 255", false, false, false,
         Literals("A") + Match(1, 320)},
        {"longest match with three trees: 66 + 255", true, false, false,
         Literals("A") + Match(1, 321)},
        {"longest distance, 4 KiB", false, false, false,
         Literals(history.substr(0, 4096)) + Match(4096, 3)},
        {"longest distance, 8 KiB", true, true, false, Literals(history) + Match(8192, 3)},
        {"codes that need sub-tables", true, true, true,
         Literals(std::string("\x00\x06\x07\xFF", 4)) + Match(1, 3) + Match(8192, 66) +
             Match(4, 67) + Match(1 + 63 * 128, 321) + Literals("\x80")},
        {"a window's worth and more", false, true, false,
         Literals("0123456789") + Match(10, 320) + Match(300, 40000 % 320 + 2) +
             Literals(std::string(33000, 'q')) + Match(8000, 200)},
    };
    for (const auto& c : cases) {
        ImplodeWriter w(c.threeTrees, c.dictionary8K);
        // Swaps in the deep complete codes: up to 15 bits for literals, and up to 12 bits for
        // lengths and distances.
        if (c.deepCodes) {
            w.LiteralLengths = DeepCode256();
            w.LengthLengths = w.DistanceLengths = DeepCode64();
        }
        Write(w, c.ops);
        const std::string expected = Expand(c.ops);
        // The declared size is exactly the expected length, so any extra or missing output shows
        // up as an error.
        const test::DecodeResult result = Explode(w, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_EQ(result.output, expected) << c.name;
    }
}

// The distance code's first level is 8 bits wide above 200,000 compressed
// bytes, 7 up to it; the output is the same.
TEST(Explode, DistanceTableWidthBoundary) {
    // The width depends only on the compressed size: 7 bits up to 200000, 8 bits above.
    EXPECT_EQ(ExplodeDistanceLookupBits(200000), 7);
    EXPECT_EQ(ExplodeDistanceLookupBits(200001), 8);
    ImplodeWriter w(false, true);
    w.DistanceLengths = DeepCode64();
    // The output reaches 8 + 9 + 10 + 30 = 57 bytes before the last match. Both the 8192 and the
    // 8064 distances therefore reach before the start and copy zeros.
    const Ops ops = Literals("abcdefgh") + Match(1, 9) + Match(8, 10) + Match(8192, 30) +
                    Match(1 + 63 * 128 - 1, 40);
    Write(w, ops);
    const std::string expected = Expand(ops);
    for (size_t compressedSize : {200000u, 200001u}) {
        // Filler bytes after the stream bring the compressed size to exactly 200000 and 200001.
        // The output must be the same either way.
        const std::string padding(compressedSize - w.Bytes().size(), '\xA5');
        const test::DecodeResult result =
            Explode(w, static_cast<int64_t>(expected.size()), padding);
        EXPECT_EQ(result.error, "") << compressedSize;
        EXPECT_EQ(result.output, expected) << compressedSize;
    }
}

TEST(Explode, EntryOfSizeZeroBuildsItsTablesAndWritesNothing) {
    ImplodeWriter w(true, false);
    // The size-0 check sits beside a flags-4 stream whose one-byte description can't be read,
    // which still fails. So code descriptions are read even when nothing is to be written.
    const test::DecodeResult result = Explode(w, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "");
    // A description it cannot read still fails.
    EXPECT_NE(test::DecodeOlderMethod(6, 4, std::string("\x00", 1), 0).error, "");
}

TEST(Explode, DamagedStreamsEndWithAnError) {
    // 64 lengths of 6 bits fill the code space exactly, 64 * 1/64. This flat code serves as the
    // valid length code that each damaged distance description follows.
    const std::string flat64 = ImplodeWriter::Description(std::vector<uint8_t>(64, 6));
    // Prefixed to a flat length code: the distance code's description.
    const struct {
        const char* name;
        std::string distanceDescription;
        const char* expected;
    } descriptions[] = {
        {"65 of 64 symbols", std::string("\x04\xF5\xF5\xF5\xF5\x05"),
         "the distance code's lengths describe more than 64 symbols"},
        {"63 of 64 symbols", ImplodeWriter::Description(std::vector<uint8_t>(63, 6)),
         "the distance code's lengths describe fewer than 64 symbols"},
        {"three codes of one bit", ImplodeWriter::Description([] {
             std::vector<uint8_t> lengths(64, 8);
             lengths[0] = lengths[1] = lengths[2] = 1;
             return lengths;
         }()),
         "the distance code has more codes than bit patterns"},
        {"an incomplete code", ImplodeWriter::Description(std::vector<uint8_t>(64, 7)),
         "the distance code is incomplete"},
    };
    for (const auto& d : descriptions) {
        // Flags 0 means no literal code, so the stream is the length description, then the
        // distance description. The 20 zero bytes keep data available after it, and no output may
        // appear before the tables are read.
        const test::DecodeResult result = test::DecodeOlderMethod(
            6, 0, flat64 + d.distanceDescription + std::string(20, '\0'), 10);
        EXPECT_EQ(result.error, std::string("Imploded data is damaged: ") + d.expected) << d.name;
        EXPECT_EQ(result.output, "") << d.name;
    }
    // Only two bytes of a second flat description follow, so the distance lengths are cut short.
    EXPECT_EQ(test::DecodeOlderMethod(6, 0, flat64 + flat64.substr(0, 2), 10).error,
              "Imploded data is damaged: the data ends inside the distance code's lengths");
    // 255 of 256 literal lengths.
    EXPECT_EQ(test::DecodeOlderMethod(
                  6, 4, ImplodeWriter::Description(std::vector<uint8_t>(255, 8)) + flat64, 1)
                  .error,
              "Imploded data is damaged: the literal code's lengths describe fewer than 256 "
              "symbols");

    // Three literals against a declared 1000 bytes: the data runs out first.
    ImplodeWriter cut(false, false);
    cut.Literals("abc");
    EXPECT_EQ(Explode(cut, 1000).error,
              "Imploded data is damaged: the data ends before the declared size is reached");
    // 3 literals and a 100-byte match make 103 bytes against 50 declared. This yields a different
    // message, without the damaged-data prefix.
    ImplodeWriter past(false, false);
    past.Literals("abc").Match(1, 100);
    EXPECT_EQ(Explode(past, 50).error, "File is larger than uncompressed size!");
}

}  // namespace
}  // namespace quarlen
