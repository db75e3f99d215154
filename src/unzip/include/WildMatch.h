// The wildcard matcher that selects entries by their stored path: `*` (any
// run, across '\'), `?` (one character), `<...>` classes with ranges and
// `!`/`^` negation, and `*<...>`, a star restricted to a class. Matching is
// anchored at both ends and folds only A..Z.
//
// The restriction of a `*<...>` lives in a TStarSet owned by the call that
// read it, not in shared state, so the matcher is re-entrant. Hostile
// patterns cannot blow the stack or take more than pattern x text steps:
// failed sub-matches and failed star searches are remembered, nesting of
// stars is capped and the work per call has a budget; a pattern that exceeds
// a limit simply does not match.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace quarlen {

// Results of MatchPattern; only mrMatch counts as a match.
enum TMatchResult : int {
    mrMatch = 1,           // the pattern matches the whole text
    mrPatternEnded = 2,    // the pattern ended before the text
    mrTextEnded = 3,       // the text ended before the pattern, or a `*` found no place
    mrClassFailed = 4,     // a character failed a class test
    mrLiteralDiffers = 5,  // a literal character differed
    mrMalformedClass = 6,  // unterminated or empty class, or a range without an end
};

// The characters a `*<...>` may absorb. Empty means an unrestricted `*`.
struct TStarSet {
    std::bitset<256> Members;
    bool Inverted = false;

    bool Empty() const { return Members.none(); }
    bool Allows(uint8_t c) const { return Members.test(c) != Inverted; }
};

// Limits that real patterns never come near (they hold a few stars and are
// matched against paths of at most 64 KiB).
inline constexpr int kMaxStarNesting = 256;
inline constexpr int64_t kMatchStepBudget = int64_t{1} << 24;

// Matches pattern against text after folding A..Z on both; a TMatchResult.
int MatchPattern(const std::string& pattern, const std::string& text);

// MatchPattern that also tells the units of work it took (each a bounded
// amount of it): for tests and benchmarks that check that matching stays
// within a small multiple of pattern length x text length.
int MatchPatternCountingSteps(const std::string& pattern, const std::string& text, int64_t& steps);

// Matches the rest of a pattern that starts at a `*` (or just behind the
// class of a `*<...>`, whose set is starSet) against the not yet matched
// text, which is never empty. Returns mrMatch or mrTextEnded.
int MatchAfterStar(const std::string& pattern, const std::string& text,
                   const TStarSet& starSet = {});

// True when pattern matches the whole of text.
bool WildcardMatch(const std::string& pattern, const std::string& text);

}  // namespace quarlen
