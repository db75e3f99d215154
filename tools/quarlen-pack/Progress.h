// A percentage on stderr for long runs, shown only when stderr is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen::pack {

class Progress {
  public:
    // Large jobs only: a small publication packs before a figure could be read.
    static constexpr uint64_t kMinShownBytes = 16 * 1024 * 1024;

    Progress(const std::string& label, uint64_t totalBytes);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Both are the long loops' regular stops: they throw Interrupted after a
    // signal.
    void Add(uint64_t doneBytes);
    void ShowPercent(int percent);

  private:
    std::string FLabel;
    uint64_t FTotal;
    uint64_t FDone = 0;
    int FShown = -1;
    bool FEnabled;
};

}  // namespace quarlen::pack
