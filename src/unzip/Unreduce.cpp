// Methods 2-5, Reducing with factors 1-4: bytes coded with follower sets
// (for each byte value, up to 63 likely successors addressed by a short
// index), and that byte stream itself a run coding in which 144 (DLE) starts
// a length/distance pair into the last 4 KiB at most. Decoding stops when the
// declared size is reached.
#include <memory>
#include <string>

#include "BitReader.h"
#include "OlderMethods.h"
#include "SlidingWindow.h"
#include "ZipErrors.h"

namespace quarlen {

namespace {

constexpr uint8_t kEscape = 144;  // DLE
constexpr int kMaxFollowers = 64;
// Symbols a decoder may take past the end of the data (zero bits) before the
// stream counts as cut short.
constexpr int kPaddingAllowance = 64;

// Index width for a set of n followers.
constexpr uint8_t kFollowerIndexBits[kMaxFollowers] = {
    8, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

struct ReduceTables {
    explicit ReduceTables(ExtractState& state) : Window(state) {}
    uint8_t FollowerCount[256];
    uint8_t FollowerSets[256][kMaxFollowers];
    SlidingWindow Window;
};

[[noreturn]] void Damaged(const std::string& what) {
    throw EZCompressionError("Reduced data is damaged: " + what);
}

// The sets come first, the one of byte 255 first.
void LoadFollowerSets(ExtractState& state, ReduceTables& t) {
    for (int x = 255; x >= 0; --x) {
        t.FollowerCount[x] = static_cast<uint8_t>(ReadBits(state, 6));
        for (int i = 0; i < t.FollowerCount[x]; ++i)
            t.FollowerSets[x][i] = static_cast<uint8_t>(ReadBits(state, 8));
    }
}

uint8_t NextSymbol(ExtractState& state, const ReduceTables& t, uint8_t lastChar) {
    const int count = t.FollowerCount[lastChar];
    if (count == 0 || ReadBits(state, 1)) return static_cast<uint8_t>(ReadBits(state, 8));
    const uint32_t index = ReadBits(state, kFollowerIndexBits[count]);
    if (index >= static_cast<uint32_t>(count))
        Damaged("a follower index " + std::to_string(index) + " is past the " +
                std::to_string(count) + " followers of byte " + std::to_string(lastChar));
    return t.FollowerSets[lastChar][index];
}

}  // namespace

void UnreduceEntry(ExtractState& state) {
    const int factor = state.Method - 1;  // 1..4
    if (factor < 1 || factor > 4)
        Damaged("method " + std::to_string(state.Method) + " is no Reducing");
    const uint32_t lengthMask = 0xFFu >> factor;  // 127, 63, 31, 15
    const unsigned distanceShift = 8 - factor;    // 7, 6, 5, 4
    auto tables = std::make_unique<ReduceTables>(state);
    ReduceTables& t = *tables;
    LoadFollowerSets(state, t);

    int64_t left = state.UncompressedLeft;
    uint8_t lastChar = 0;
    int escapeState = 0;
    uint32_t v = 0, length = 0;
    int padding = 0;
    while (left > 0) {
        const uint8_t c = NextSymbol(state, t, lastChar);
        if (state.EndOfInput && ++padding > kPaddingAllowance)
            Damaged("the data ends before the declared size is reached");
        switch (escapeState) {
            case 0:
                if (c == kEscape) {
                    escapeState = 1;
                } else {
                    t.Window.PutByte(c);
                    --left;
                }
                break;
            case 1:
                if (c == 0) {
                    t.Window.PutByte(kEscape);
                    --left;
                    escapeState = 0;
                } else {
                    v = c;
                    length = v & lengthMask;
                    escapeState = length == lengthMask ? 2 : 3;
                }
                break;
            case 2:
                length += c;
                escapeState = 3;
                break;
            default: {
                const uint32_t distance = ((v >> distanceShift) << 8) + c + 1;
                t.Window.CopyMatch(distance, length + 3);
                left -= length + 3;  // a last match past the declared size is copied whole
                escapeState = 0;
                break;
            }
        }
        lastChar = c;
    }
    t.Window.Finish();
}

}  // namespace quarlen
