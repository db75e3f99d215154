// The wildcard matcher: the pattern language with its result codes, the
// restricted star `*<...>`, and patterns built to make a naive matcher
// recurse without end or take exponential time.
#include "WildMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quarlen {
namespace {

struct MatchCase {
    const char* pattern;
    std::string text;
    bool matches;
};

// Patterns and paths as selection sees them; '\' separates folders.
const MatchCase kLanguageCases[] = {
    {"*.*", R"(images\page1.jpg)", true},
    {"*.*", R"(v1.0\readme)", true},
    {"*.*", "readme", false},
    {"*.*", R"(images\)", false},
    {"*", "", true},
    {"*", "readme", true},
    {"*", R"(images\sub\b.png)", true},
    {R"(images\*)", R"(images\)", true},
    {R"(images\*)", R"(images\a.jpg)", true},
    {R"(images\*)", R"(images\sub\b.png)", true},
    {"*.jpg", "a.jpg", true},
    {"*.jpg", R"(images\a.jpg)", true},
    {"images/*.jpg", R"(images\a.jpg)", false},
    {"abc*", "abc", true},
    {"abc**", "abc", false},
    {"abc?", "abc", false},
    {"a*?", "ab", true},
    {"*?*", "a", true},
    {"<a-c>x", "bx", true},
    {"<a-c>x", "dx", false},
    {"<!a-c>x", "dx", true},
    {"<!a-c>x", "bx", false},
    {"<^a-c>x", "dx", true},
    {"<c-a>x", "ax", false},
    {"<c-a>x", "bx", false},
    {"<c-a>x", "cx", false},
    {"<>x", "ax", false},
    {"<ab", "ax", false},
    {"<a->", "ax", false},
    {"", "", true},
    {"", "a", false},
    // Letters A..Z fold on both sides; other bytes compare as they are.
    {R"(IMAGES\*.JPG)", R"(images\A.jpg)", true},
    {"\xC9T\xC9.TXT", "\xC9t\xC9.txt", true},
    {"\xE9t\xE9.txt", "\xC9t\xC9.txt", false},
    // No escape character: brackets are literals.
    {"[a].txt", "[a].txt", true},
    {"[a].txt", "a.txt", false},
};

TEST(WildMatch, PatternLanguage) {
    for (const MatchCase& c : kLanguageCases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.matches);
        EXPECT_EQ(MatchPattern(c.pattern, c.text) == mrMatch, c.matches);
    }
}

struct CodeCase {
    const char* pattern;
    const char* text;
    int code;
};

const CodeCase kCodeCases[] = {
    {"abc", "abc", mrMatch},
    {"ab", "abc", mrPatternEnded},
    {"", "a", mrPatternEnded},
    {"abcd", "abc", mrTextEnded},
    {"abc?", "abc", mrTextEnded},
    {"abc**", "abc", mrTextEnded},
    {"*x", "abc", mrTextEnded},
    {"*?x", "a", mrTextEnded},
    {"*<>x", "ax", mrTextEnded},   // empty star class
    {"*<c-a>", "x", mrTextEnded},  // empty star range
    {"*<ab", "ax", mrTextEnded},   // unterminated star class
    {"<a-c>x", "dx", mrClassFailed},
    {"<!a-c>x", "bx", mrClassFailed},
    {"<c-a>x", "bx", mrClassFailed},
    {"abd", "abc", mrLiteralDiffers},
    {"images/*.jpg", R"(images\a.jpg)", mrLiteralDiffers},
    {"<>x", "ax", mrMalformedClass},
    {"<ab", "ax", mrMalformedClass},
    {"<ab", "zx", mrMalformedClass},
    {"<a->", "ax", mrMalformedClass},
    {"<a-", "ax", mrMalformedClass},
    {"<", "a", mrMalformedClass},
    {"<!", "a", mrMalformedClass},
    {"<!>", "a", mrMalformedClass},
    {"x*<a-c>y<", "xby", mrTextEnded},  // a failed tail makes the star fail
};

TEST(WildMatch, ResultCodes) {
    for (const CodeCase& c : kCodeCases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.code);
    }
}

TEST(WildMatch, StarDotStarNeedsADotSomewhereInThePath) {
    EXPECT_TRUE(WildcardMatch("*.*", R"(v1.0\readme)"));
    EXPECT_FALSE(WildcardMatch("*.*", "readme"));
    EXPECT_FALSE(WildcardMatch("*.*", R"(images\)"));
}

// The class of `*<...>` restricts every character its star absorbs; what a
// `?` or a later plain `*` takes is theirs.
const MatchCase kRestrictedStarCases[] = {
    {"*<a-z>", "abc", true},
    {"*<a-z>", "ab1", false},
    {"*<a-z>.txt", "abc.txt", true},
    {"*<a-z>.txt", "a1.txt", false},
    {"*<a-z>.txt", ".txt", true},
    {"*<a-z>.x", "a.b1.x", false},  // the restriction outlives a failed try at the first '.'
    {"*<a>?", "ab", true},
    {"*<a>?", "b", true},
    {"*<a>?", "bb", false},  // the star would have to absorb a 'b'
    {"*<a>??", "aaxy", true},
    {"*<a>*", "xyz", true},
    {R"(*<!\>.txt)", "a.txt", true},
    {R"(*<!\>.txt)", R"(d\a.txt)", false},
    {"*<0-9a-f>", "09af", true},
    {"*<0-9a-f>", "09ag", false},
    // A restriction belongs to its own star: the inner class does not leak
    // into the outer star's search.
    {"*x*<a>", "xbxa", true},
    {"*x*<a>", "xbxb", false},
};

TEST(WildMatch, RestrictedStarCoversEveryAbsorbedCharacter) {
    for (const MatchCase& c : kRestrictedStarCases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.matches);
    }
}

TEST(WildMatch, MatchAfterStarTakesTheStarsSetAsAnArgument) {
    TStarSet digits;
    for (char c = '0'; c <= '9'; ++c) digits.Members.set(static_cast<uint8_t>(c));
    EXPECT_EQ(MatchAfterStar(".txt", "123.txt", digits), mrMatch);
    EXPECT_EQ(MatchAfterStar(".txt", "12a.txt", digits), mrTextEnded);
    EXPECT_EQ(MatchAfterStar("", "123", digits), mrMatch);
    EXPECT_EQ(MatchAfterStar("*.txt", "12a.txt"), mrMatch);
    digits.Inverted = true;
    EXPECT_EQ(MatchAfterStar(".txt", "abc.txt", digits), mrMatch);
    EXPECT_EQ(MatchAfterStar(".txt", "a1c.txt", digits), mrTextEnded);
}

// Each of these would take exponential time or overflow the stack in a
// plain recursive matcher; here they end with a defined answer.
TEST(WildMatch, HostilePatternsEndWithADefinedAnswer) {
    std::string manyStars;
    for (int i = 0; i < 40; ++i) manyStars += "*a";
    const std::string as(300, 'a');
    EXPECT_FALSE(WildcardMatch(manyStars + "*b", as));
    EXPECT_TRUE(WildcardMatch(manyStars, as));
    EXPECT_TRUE(WildcardMatch(manyStars + "*", as + "b"));

    // A long literal tail tried at every position of a long text.
    EXPECT_FALSE(WildcardMatch("*" + std::string(5000, 'a') + "b", std::string(60000, 'a')));

    // Nesting deeper than any real pattern gives up instead of recursing.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "a*";
    EXPECT_EQ(MatchPattern(deep, std::string(200000, 'a')), mrTextEnded);
    std::string deepRestricted;
    for (int i = 0; i < 100000; ++i) deepRestricted += "*<a>a";
    EXPECT_EQ(MatchPattern(deepRestricted, std::string(200000, 'a')), mrTextEnded);
}

// Matching takes at most a small multiple of pattern length x text length
// steps, and twice the text takes at most about twice the steps: star
// searches that failed are not run again from a later position.
TEST(WildMatch, WorkGrowsLinearlyWithTheText) {
    struct Case {
        const char* pattern;
        const char* unit;  // the text repeats it
    };
    const Case cases[] = {
        {"*a*a*a*a*a*a*a*b", "a"}, {"*a*a*a*a*a*a*a*b", "ab"},     {"*ab*ab*ab*abc", "ab"},
        {"*a?*?a*<a-c>*b", "a"},   {"*<a-b>a*<a-b>a*<a-b>c", "a"}, {"*<a>*<a>*<a>b", "a"},
        {"*x*<!y>a*<!y>b", "xa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' unit '" + c.unit + "'");
        int64_t steps[2] = {};
        for (int i = 0; i < 2; ++i) {
            std::string text;
            while (text.size() < (i + 1) * 10000u) text += c.unit;
            MatchPatternCountingSteps(c.pattern, text, steps[i]);
            const auto cells =
                static_cast<int64_t>((std::strlen(c.pattern) + 1) * (text.size() + 1));
            EXPECT_LE(steps[i], 4 * cells);
        }
        EXPECT_LE(steps[1], steps[0] * 5 / 2);
    }
}

}  // namespace
}  // namespace quarlen
