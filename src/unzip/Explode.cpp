// Method 6, Imploding: a 4 KiB or 8 KiB sliding dictionary whose match
// lengths, the high part of its distances and, with three trees, its literals
// are Shannon-Fano coded. The code lengths come first, run-length coded; the
// codes themselves are stored with every bit inverted. Decoding stops when
// the declared size is reached; a stream that runs dry well before that is
// reported instead of being padded with zeros up to the declared size.
#include <memory>
#include <string>

#include "BitReader.h"
#include "OlderMethods.h"
#include "PrefixCodeTable.h"
#include "SlidingWindow.h"
#include "ZipErrors.h"

namespace quarlen {

namespace {

constexpr int kLiteralSymbols = 256;
constexpr int kLengthSymbols = 64;  // also the distance code's
constexpr int kLiteralLookupBits = 9;
constexpr int kLengthLookupBits = 7;
constexpr int64_t kWideDistanceTableAbove = 200000;
// Bytes of zeros a decoder may take past the end of the data before the
// stream counts as cut short: the lookahead of the bit accumulator.
constexpr int kPaddingAllowance = 16;

template <int kFirst, int kStep>
constexpr auto MakeBases() {
    struct Table {
        uint16_t values[kLengthSymbols];
    } table{};
    for (int i = 0; i < kLengthSymbols; ++i) table.values[i] = kFirst + kStep * i;
    return table;
}
constexpr auto kLengthBase2 = MakeBases<2, 1>();
constexpr auto kLengthBase3 = MakeBases<3, 1>();
constexpr auto kDistanceBase4K = MakeBases<1, 64>();
constexpr auto kDistanceBase8K = MakeBases<1, 128>();
// Length symbol 63 takes 8 more bits.
constexpr auto kLengthExtraBits = [] {
    struct Table {
        uint8_t values[kLengthSymbols];
    } table{};
    table.values[kLengthSymbols - 1] = 8;
    return table;
}();

struct ExplodeTables {
    explicit ExplodeTables(ExtractState& state) : Window(state) {}
    PrefixCodeTable Literals, Lengths, Distances;
    SlidingWindow Window;
};

[[noreturn]] void Damaged(const std::string& what) {
    throw EZCompressionError("Imploded data is damaged: " + what);
}

uint8_t DescriptionByte(ExtractState& state, const char* codeName) {
    uint8_t b = 0;
    if (!NextCompressedByte(state, b))
        Damaged(std::string("the data ends inside the ") + codeName + " code's lengths");
    return b;
}

// One code-length description: a count of bytes, then per byte a bit length
// (low nibble + 1) for (high nibble + 1) symbols.
void ReadCodeLengths(ExtractState& state, uint8_t* lengths, int count, const char* codeName) {
    const int byteCount = DescriptionByte(state, codeName) + 1;
    int filled = 0;
    for (int i = 0; i < byteCount; ++i) {
        const uint8_t b = DescriptionByte(state, codeName);
        const int repeat = (b >> 4) + 1;
        if (filled + repeat > count)
            Damaged(std::string("the ") + codeName + " code's lengths describe more than " +
                    std::to_string(count) + " symbols");
        for (int k = 0; k < repeat; ++k) lengths[filled++] = static_cast<uint8_t>((b & 0x0F) + 1);
    }
    if (filled != count)
        Damaged(std::string("the ") + codeName + " code's lengths describe fewer than " +
                std::to_string(count) + " symbols");
}

void BuildCode(ExtractState& state, PrefixCodeTable& table, int count, const uint16_t* values,
               const uint8_t* tags, int lookupBits, const char* codeName) {
    uint8_t lengths[kLiteralSymbols];
    ReadCodeLengths(state, lengths, count, codeName);
    switch (table.Build(lengths, count, values, tags, lookupBits)) {
        case PrefixCodeStatus::Complete:
            return;
        case PrefixCodeStatus::Incomplete:
            Damaged(std::string("the ") + codeName + " code is incomplete");
        case PrefixCodeStatus::OverSubscribed:
            Damaged(std::string("the ") + codeName + " code has more codes than bit patterns");
        case PrefixCodeStatus::TooLarge:
            Damaged(std::string("the ") + codeName + " code's tables do not fit");
    }
}

// Input bits, first bit in bit 0, with a lookahead of up to 64 bits.
struct BitAccumulator {
    explicit BitAccumulator(ExtractState& state) : State(state) {}

    // At least 48 bits, enough for the longest match.
    void Refill() {
        while (Count <= 56) {
            uint8_t b = 0;
            if (!NextCompressedByte(State, b) && ++PaddingBytes > kPaddingAllowance)
                Damaged("the data ends before the declared size is reached");
            Bits |= static_cast<uint64_t>(b) << Count;
            Count += 8;
        }
    }
    uint32_t Take(unsigned bitCount) {
        const uint32_t value = static_cast<uint32_t>(Bits) & ((1u << bitCount) - 1);
        Drop(bitCount);
        return value;
    }
    void Drop(unsigned bitCount) {
        Bits >>= bitCount;
        Count -= bitCount;
    }
    // Codes are stored inverted.
    const PrefixCodeEntry& Decode(const PrefixCodeTable& table) {
        const PrefixCodeEntry& e = table.Decode(~static_cast<uint32_t>(Bits));
        Drop(e.Bits);
        return e;
    }

    ExtractState& State;
    uint64_t Bits = 0;
    unsigned Count = 0;
    int PaddingBytes = 0;
};

template <bool kCodedLiterals, unsigned kLowDistanceBits>
void DecodeImploded(ExtractState& state, ExplodeTables& t, int64_t left) {
    BitAccumulator in(state);
    SlidingWindow& window = t.Window;
    while (left > 0) {
        if (in.Count < 48) in.Refill();
        if (in.Take(1)) {
            window.PutByte(kCodedLiterals ? static_cast<uint8_t>(in.Decode(t.Literals).Value)
                                          : static_cast<uint8_t>(in.Take(8)));
            --left;
            continue;
        }
        const uint32_t lowDistance = in.Take(kLowDistanceBits);
        const uint32_t distance = lowDistance + in.Decode(t.Distances).Value;
        const PrefixCodeEntry& length = in.Decode(t.Lengths);
        const uint32_t matchLength = length.Value + (length.Tag ? in.Take(length.Tag) : 0);
        window.CopyMatch(distance, matchLength);
        left -= matchLength;  // a last match past the declared size is copied whole
    }
    window.Finish();
}

}  // namespace

int ExplodeDistanceLookupBits(int64_t compressedSize) {
    return compressedSize > kWideDistanceTableAbove ? 8 : 7;
}

void ExplodeEntry(ExtractState& state) {
    const bool threeTrees = (state.Flags & kFlagImplodeThreeTrees) != 0;
    const bool dictionary8K = (state.Flags & kFlagImplode8K) != 0;
    const int distanceBits = ExplodeDistanceLookupBits(state.CompressedLeft);
    auto tables = std::make_unique<ExplodeTables>(state);
    ExplodeTables& t = *tables;
    if (threeTrees)
        BuildCode(state, t.Literals, kLiteralSymbols, nullptr, nullptr, kLiteralLookupBits,
                  "literal");
    BuildCode(state, t.Lengths, kLengthSymbols,
              threeTrees ? kLengthBase3.values : kLengthBase2.values, kLengthExtraBits.values,
              kLengthLookupBits, "length");
    BuildCode(state, t.Distances, kLengthSymbols,
              dictionary8K ? kDistanceBase8K.values : kDistanceBase4K.values, nullptr, distanceBits,
              "distance");
    const int64_t left = state.UncompressedLeft;
    if (threeTrees)
        dictionary8K ? DecodeImploded<true, 7>(state, t, left)
                     : DecodeImploded<true, 6>(state, t, left);
    else
        dictionary8K ? DecodeImploded<false, 7>(state, t, left)
                     : DecodeImploded<false, 6>(state, t, left);
}

}  // namespace quarlen
