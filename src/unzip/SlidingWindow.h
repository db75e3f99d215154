// The circular history of the LZ77-style older methods (Reducing, Imploding).
// It doubles as the staging area of the output: a full window is handed to
// the output block in one move. Until the window has wrapped once, positions
// not yet written belong to no output of this entry and read as zeros, so a
// distance reaching before the start of the output yields zeros.
#pragma once

#include <cstdint>

#include "ExtractState.h"

namespace quarlen {

class SlidingWindow {
  public:
    // Large enough for both methods' longest distance (8 KiB).
    static constexpr uint32_t kSize = 32768;
    static constexpr uint32_t kMask = kSize - 1;

    explicit SlidingWindow(ExtractState& state) : FState(state) {}

    void PutByte(uint8_t b) {
        FBytes[FPosition++] = b;
        if (FPosition == kSize) WindowToOutput();
    }
    // Appends length bytes copied from distance (1..kSize-1) bytes back;
    // an overlapping source repeats the latest bytes.
    void CopyMatch(uint32_t distance, uint32_t length);
    // Hands the bytes since the last hand-over to the output, then flushes.
    void Finish();

  private:
    void WindowToOutput();

    ExtractState& FState;
    uint32_t FPosition = 0;
    bool FFirstPass = true;
    uint8_t FBytes[kSize];
};

}  // namespace quarlen
