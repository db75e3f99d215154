// The wildcard matcher. One TMatcher holds the lowercased pattern and text
// of a top-level call; every sub-match works on positions into them, so a
// sub-match is a pure function of (pattern position, text position) and its
// failure can be remembered. So is the search of a star for a place where the
// rest of the pattern matches: a search that failed from text position u has
// failed from every later position it passed too, so each star tries each
// text position at most once and matching stays within pattern x text steps.
// A search that failed all the way to the end of the text ends the whole
// match: every search around it could only go on to later positions, which
// bring this star to later positions still (what lies between two stars takes
// one character per element). With plain stars this is the classic matcher
// that backtracks to the last star only, linear for most texts.
//
// The rule for `*<...>`: the class restricts every character the star
// absorbs, for the whole of the search for a place where the rest of the
// pattern matches. Characters taken by a `?` (or by a later plain `*`) after
// the class belong to those elements, not to the restricted star, so
// `*<a>?` matches "ab" but not "bb", and `*<a-z>.x` does not match "a.b1.x".
#include "WildMatch.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "SysUtils.h"

namespace quarlen {
namespace {

// Larger pattern x text products go without memo; the step budget still
// bounds them.
constexpr size_t kMaxMemoBits = size_t{1} << 26;

class TMatcher {
  public:
    TMatcher(const std::string& pattern, const std::string& text)
        : P(LowerCase(pattern)),
          T(LowerCase(text)),
          FBudget(kMatchStepBudget + 2 * static_cast<int64_t>(P.size())),
          FSteps(FBudget) {}

    // The matching of P from p against T from t, with a fresh star state.
    int MatchFrom(size_t p, size_t t);
    int AfterStar(size_t r, size_t u, const TStarSet& star);
    int64_t StepsTaken() const { return FBudget - FSteps; }

  private:
    int ClassTest(size_t& p, uint8_t c);
    TStarSet ReadStarSet(size_t& p) const;
    int AfterPlainStar(size_t r, size_t u);
    int AfterRestrictedStar(size_t r, size_t u, const TStarSet& star);
    bool SubMatches(size_t p, size_t t);

    // The text positions [From, To] from which the search for a place for
    // the rest of the pattern at r is known to fail: the search from From
    // tried every position up to To and stopped there.
    struct TFailedSearch {
        size_t From = SIZE_MAX;
        size_t To = 0;
        bool Covers(size_t u) const { return From <= u && u <= To; }
    };
    TFailedSearch& FailedSearch(size_t r) {
        if (FFailedSearches.empty()) FFailedSearches.resize(P.size() + 1);
        return FFailedSearches[r];
    }

    // Counts one unit of work; false once a limit was hit or a search failed
    // to the end of the text, after which every search gives up and the
    // top-level call returns mrTextEnded.
    bool Step() {
        if (FExhausted || --FSteps < 0) FExhausted = true;
        return !FExhausted;
    }

    const std::string P;
    const std::string T;
    const int64_t FBudget;
    int64_t FSteps;
    bool FExhausted = false;
    int FDepth = 0;
    std::vector<bool> FFailed;                   // (p, t) sub-matches known not to match
    std::vector<TFailedSearch> FFailedSearches;  // by the pattern position searched for
};

int TMatcher::MatchFrom(size_t p, size_t t) {
    const size_t n = P.size();
    const size_t m = T.size();
    if (n - p == 1 && P[p] == '*') return mrMatch;
    while (p < n) {
        if (!Step()) return mrTextEnded;
        if (t >= m) return (P[p] == '*' && p == n - 1) ? mrMatch : mrTextEnded;
        const char c = P[p];
        if (c == '*') {
            TStarSet star;
            if (p + 1 < n && P[p + 1] == '<') {
                star = ReadStarSet(p);
                if (star.Empty()) return mrTextEnded;
            }
            return AfterStar(p, t, star);
        }
        if (c == '<') {
            const int result = ClassTest(p, static_cast<uint8_t>(T[t]));
            if (result != 0) return result;
            ++t;
            continue;
        }
        if (c != '?' && c != T[t]) return mrLiteralDiffers;
        ++p;
        ++t;
    }
    return t < m ? mrPatternEnded : mrMatch;
}

// p is on '<'. Returns 0 with p behind the class's '>' when c passes, else
// mrClassFailed or mrMalformedClass.
int TMatcher::ClassTest(size_t& p, uint8_t c) {
    const size_t n = P.size();
    if (++p >= n) return mrMalformedClass;
    bool negated = false;
    if (P[p] == '!' || P[p] == '^') {
        negated = true;
        if (++p >= n) return mrMalformedClass;
    }
    if (P[p] == '>') return mrMalformedClass;
    bool member = false;
    while (!member && P[p] != '>') {
        if (!Step()) return mrTextEnded;
        const uint8_t lo = static_cast<uint8_t>(P[p]);
        uint8_t hi = lo;
        bool isRange = false;
        if (++p >= n) return mrMalformedClass;
        if (P[p] == '-') {
            if (++p >= n || P[p] == '>') return mrMalformedClass;
            hi = static_cast<uint8_t>(P[p]);
            isRange = true;
            if (++p >= n) return mrMalformedClass;
        }
        member = isRange ? (lo <= c && c <= hi) : c == lo;
    }
    if (member == negated) return mrClassFailed;
    if (member)
        while (p < n && P[p] != '>') ++p;
    if (p >= n) return mrMalformedClass;
    ++p;
    return 0;
}

// p is on the '*' of "*<"; leaves p behind the class's '>'. An unterminated
// class comes out empty.
TStarSet TMatcher::ReadStarSet(size_t& p) const {
    const size_t n = P.size();
    TStarSet set;
    p += 2;
    if (p >= n) return set;
    if (P[p] == '^' || P[p] == '!') {
        set.Inverted = true;
        ++p;
    }
    for (;;) {
        if (p >= n) {
            set.Members.reset();
            return set;
        }
        if (P[p] == '>') {
            ++p;
            return set;
        }
        if (p + 2 < n && P[p + 1] == '-') {
            const unsigned lo = static_cast<uint8_t>(P[p]);
            const unsigned hi = static_cast<uint8_t>(P[p + 2]);
            for (unsigned c = lo; c <= hi; ++c) set.Members.set(c);
            p += 2;
        } else {
            set.Members.set(static_cast<uint8_t>(P[p]));
        }
        ++p;
    }
}

int TMatcher::AfterStar(size_t r, size_t u, const TStarSet& star) {
    return star.Empty() ? AfterPlainStar(r, u) : AfterRestrictedStar(r, u, star);
}

int TMatcher::AfterPlainStar(size_t r, size_t u) {
    const size_t n = P.size();
    const size_t m = T.size();
    const size_t start = r;
    // A run of '*' and '?': the '?'s take the next characters (with a plain
    // star it does not matter which ones they take).
    while (r < n && (P[r] == '*' || P[r] == '?')) {
        if (P[r] == '?') {
            if (u >= m) return mrTextEnded;
            ++u;
        }
        ++r;
    }
    if (start < n && r >= n) return mrMatch;
    if (start == n) return mrMatch;
    for (; u < m; ++u) {
        if (!Step()) return mrTextEnded;
        if ((P[r] == T[u] || P[r] == '<') && SubMatches(r, u)) return mrMatch;
    }
    FExhausted = true;  // failed to the end of the text: nothing matches
    return mrTextEnded;
}

// The star absorbs T[u..v) for growing v, each absorbed character allowed by
// the set, and the rest of the pattern (whatever it starts with) is tried at
// every v.
int TMatcher::AfterRestrictedStar(size_t r, size_t u, const TStarSet& star) {
    const size_t n = P.size();
    const size_t m = T.size();
    TFailedSearch& known = FailedSearch(r);
    if (known.Covers(u)) return mrTextEnded;
    for (size_t v = u;; ++v) {
        // The search from known.From went on from here through the same
        // allowed characters, and failed.
        if (v == known.From) {
            known.From = u;
            return mrTextEnded;
        }
        if (!Step()) return mrTextEnded;
        if (r >= n) {
            if (v >= m) return mrMatch;
        } else {
            const bool worthTrying =
                v >= m || P[r] == '*' || P[r] == '?' || P[r] == '<' || P[r] == T[v];
            if (worthTrying && SubMatches(r, v)) return mrMatch;
        }
        if (v >= m) {
            FExhausted = true;  // failed to the end of the text: nothing matches
            return mrTextEnded;
        }
        if (!star.Allows(static_cast<uint8_t>(T[v]))) {
            known = {u, v};
            return mrTextEnded;
        }
    }
}

bool TMatcher::SubMatches(size_t p, size_t t) {
    const size_t width = T.size() + 1;
    const bool memo = (P.size() + 1) <= kMaxMemoBits / width;
    if (memo) {
        if (FFailed.empty()) FFailed.resize((P.size() + 1) * width);
        if (FFailed[p * width + t]) return false;
    }
    if (FDepth >= kMaxStarNesting) FExhausted = true;
    if (FExhausted) return false;
    ++FDepth;
    const bool matched = MatchFrom(p, t) == mrMatch;
    --FDepth;
    // A failure under an exhausted budget is not a real answer, but nothing
    // matches any more from then on, so remembering it does no harm.
    if (!matched && memo) FFailed[p * width + t] = true;
    return matched;
}

}  // namespace

int MatchPattern(const std::string& pattern, const std::string& text) {
    return TMatcher(pattern, text).MatchFrom(0, 0);
}

int MatchPatternCountingSteps(const std::string& pattern, const std::string& text, int64_t& steps) {
    TMatcher matcher(pattern, text);
    const int result = matcher.MatchFrom(0, 0);
    steps = matcher.StepsTaken();
    return result;
}

int MatchAfterStar(const std::string& pattern, const std::string& text, const TStarSet& starSet) {
    return TMatcher(pattern, text).AfterStar(0, 0, starSet);
}

bool WildcardMatch(const std::string& pattern, const std::string& text) {
    return MatchPattern(pattern, text) == mrMatch;
}

}  // namespace quarlen
