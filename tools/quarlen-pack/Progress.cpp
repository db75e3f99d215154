/*
 * Keeps a running percentage on stderr that overwrites itself with carriage returns and redraws
 * only when the whole percent changes. It stays off for jobs under kMinShownBytes or when stderr
 * is not a terminal. Each update first checks for a pending interrupt.
 */
#include "Progress.h"

#include "Interrupt.h"

#include <unistd.h>

#include <cstdio>

namespace quarlen::pack {

Progress::Progress(const std::string& label, uint64_t totalBytes)
    : FLabel(label),
      FTotal(totalBytes),
      FEnabled(totalBytes >= kMinShownBytes && isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    // FShown is still -1 when nothing was drawn, so nothing is blanked. The 20 extra columns cover
    // the "quarlen-pack: " prefix, the space and the four-column percent.
    if (FEnabled && FShown >= 0)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(FLabel.size()) + 20, "");
}

void Progress::Add(uint64_t doneBytes) {
    StopIfInterrupted();
    FDone += doneBytes;
    // For example, 8 MiB done of 32 MiB shows 25. Bytes past the total clamp at 100, and a zero
    // total shows nothing.
    if (FTotal > 0) ShowPercent(static_cast<int>(FDone >= FTotal ? 100 : FDone * 100 / FTotal));
}

void Progress::ShowPercent(int percent) {
    StopIfInterrupted();
    if (!FEnabled || percent == FShown) return;
    FShown = percent;
    std::fprintf(stderr, "\rquarlen-pack: %s %3d%%", FLabel.c_str(), percent);
    std::fflush(stderr);
}

}  // namespace quarlen::pack
