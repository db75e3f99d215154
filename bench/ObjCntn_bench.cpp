// Times filling a directory list the way the reader does (records in archive
// order into an owning TSortedZip, ByNone, dpError; once more with the records
// made beforehand) and plain appends to a
// TObjectList, at 10^5 and 10^6 items. The growth rule grows the block often;
// with an in-place realloc the cost stays linear, so t(10^6)/t(10^5) should be
// near 10.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "ObjCntn.h"
#include "ZipObj.h"

using namespace quarlen;

namespace {

constexpr int kRuns = 3;

// Best of kRuns; setup and teardown are not timed.
double BestMs(int32_t itemCount, const std::function<double(int32_t)>& run) {
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) best = std::min(best, run(itemCount));
    return best;
}

double ElapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double FillDirectoryList(int32_t itemCount) {
    TSortedZip list(dpError);
    list.SortMode = ByNone;
    list.OwnsObjects = true;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < itemCount; ++i) {
        auto* record = new TZipHeaderInfo;
        record->SetRelativeOffset(static_cast<uint64_t>(i) * 100);
        list.Add(record);
    }
    return ElapsedMs(start);
}

// The same list with the records made beforehand: the container's own cost,
// without the allocator's cost of the records.
double AddPreparedRecords(int32_t itemCount) {
    std::vector<TZipHeaderInfo*> records(static_cast<size_t>(itemCount));
    for (int32_t i = 0; i < itemCount; ++i) {
        records[static_cast<size_t>(i)] = new TZipHeaderInfo;
        records[static_cast<size_t>(i)]->SetRelativeOffset(static_cast<uint64_t>(i) * 100);
    }
    TSortedZip list(dpError);
    list.SortMode = ByNone;
    list.OwnsObjects = true;
    const auto start = std::chrono::steady_clock::now();
    for (TZipHeaderInfo* record : records) list.Add(record);
    return ElapsedMs(start);
}

double AppendPlain(int32_t itemCount) {
    static TObject item;
    TObjectList list;
    list.OwnsObjects = false;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < itemCount; ++i) list.Add(&item);
    return ElapsedMs(start);
}

void Report(const char* name, const std::function<double(int32_t)>& run) {
    const double small = BestMs(100000, run);
    const double large = BestMs(1000000, run);
    std::printf("%-28s 1e5: %9.2f ms  1e6: %9.2f ms  ratio: %.1f\n", name, small, large,
                large / small);
}

}  // namespace

int main() {
    Report("TSortedZip ByNone dpError", FillDirectoryList);
    Report("TSortedZip ByNone, Add only", AddPreparedRecords);
    Report("TObjectList::Add", AppendPlain);
    return 0;
}
