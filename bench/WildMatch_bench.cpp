// Matching many-star patterns against long names: 2000 names of 30 KB
// against '*a*a*a*a*a*a*a*b' and a few other patterns; prints the time and
// the matcher's steps per name.
// Usage: WildMatch_bench [NAMES] [NAME_LENGTH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WildMatch.h"

int main(int argc, char** argv) {
    const int names = argc > 1 ? std::atoi(argv[1]) : 2000;
    const size_t length = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30000;
    std::vector<std::string> texts;
    for (int i = 0; i < names; ++i)
        texts.push_back(std::string(length, 'a') + "\\" + std::to_string(i) + ".txt");
    for (const char* pattern : {"*a*a*a*a*a*a*a*b", "*.txt", "*<a-z>*\\1*", "*a?a*<!b>*b"}) {
        int64_t steps = 0;
        int matched = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& text : texts) {
            int64_t taken = 0;
            matched += quarlen::MatchPatternCountingSteps(pattern, text, taken) == quarlen::mrMatch;
            steps += taken;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%-20s %d names of %zu bytes: %.3f s, %d matched, %lld steps per name\n",
                    pattern, names, length, took.count(), matched,
                    static_cast<long long>(steps / std::max(names, 1)));
    }
}
