/*
 * Checks WildcardMatch against listed answers and against ReferenceWildcardMatch, a backtracking
 * matcher that gets the same arguments. Short patterns and lines are compared exhaustively; longer
 * ones are drawn from fixed seeds, with lines built from the pattern so that matches are not too
 * rare to test anything. Pattern lengths are chosen to reach the matcher's different ways of
 * tracking positions. Cases too costly for backtracking, and lines placed before an unreadable
 * page, are checked against fixed answers instead.
 */
#include "match/WildcardMatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/match/RandomWildcards.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/ReferenceWildcardMatch.h"

namespace {

uint16_t Match(const std::string& pattern, const std::string& line)
{
    return WildcardMatch(reinterpret_cast<const uint8_t*>(pattern.data()), int32_t(pattern.size()), 0,
                         reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()), 0);
}

uint16_t Reference(const std::string& pattern, const std::string& line)
{
    return ReferenceWildcardMatch(reinterpret_cast<const uint8_t*>(pattern.data()), int32_t(pattern.size()), 0,
                                  reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()), 0);
}

struct MatchCase {
    const char* pattern;
    std::string line;
    uint16_t expected;
};

TEST(WildcardMatch, AnswersTheListedCases)
{
    const std::string e9 = "\xE9";
    // In "*%take@%$$@" on "is taken by\r" the star takes "is", '%' the space, '@' the 'n', '%' the
    // next space, "$$" takes "by" and the last '@' the '\r'. On "is taken\r" the second '%' can
    // take only the '\r', which leaves nothing for "$$", so the answer is 0.
    const std::vector<MatchCase> cases = {
        {"abc", "abc", 1},
        {"abc", "ABC", 1},
        {"ABC", "abc", 1},
        {"abc", "abcd", 0},
        {"abc", "xabc", 0},
        {"", "", 1},
        {"", "a", 0},
        {"*", "", 1},
        {"*", "anything at all", 1},
        {"@", "", 1},
        {"@", "x", 1},
        {"@", "xy", 0},
        {"#", "", 0},
        {"#", "x", 1},
        {"#", "xy", 0},
        {"$", "a", 1},
        {"$", "Z", 1},
        {"$", "1", 0},
        {"$", e9, 0},
        {"%", "1", 1},
        {"%", e9, 1},
        {"%", "a", 0},
        {"%", "", 0},
        {"a@c", "ac", 1},
        {"a@c", "abc", 1},
        {"a@c", "abbc", 0},
        {"*.pdf@", "x.pdf\r", 1},
        {"*.pdf", "x.pdf\r", 0},
        {"*.pdf@", "x.pdf", 1},
        {"*.pdf", "x.PDF", 1},
        {"########%", "NEW YORK\r", 1},
        {"$$$$$$$$@", "Printing\r", 1},
        {"*%take@%$$@", "is taken by\r", 1},
        {"*%take@%$$@", "... would take it\r", 1},
        {"*%take@%$$@", "is taken\r", 0},
        {"\xE9", "\xC9", 0},
        {"\xC9", "\xE9", 0},
        {"[", "{", 0},
        {"{", "[", 0},
        {"`", "@", 0},
        {"*%love%*", "All you need is love, love.", 1},
        {"*%love%*", "gloves", 0},
        {"*a*a*a*a*a*a*a*a*a*b", std::string(960, 'a'), 0},
        {"*a*a*a*a*a*a*a*a*a*b", std::string(959, 'a') + "b", 1},
        {"*a*a*a*a*a*a*a*a*a*b", std::string(960, 'a') + "b", 1},
        {"**@@**", "", 1},
        {"@@", "xyz", 0},
        {"a*", "a", 1},
        {"*a", "ba", 1},
        {"*a", "ab", 0},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Match(c.pattern, c.line), c.expected) << "pattern '" << c.pattern << "' line '" << c.line << "'";
    }
}

TEST(WildcardMatch, PathologicalPatternsEndAtOnce)
{
    // Two and three 64-bit words of pattern positions, and a pattern long
    // enough to be walked against line positions instead.
    std::string wide;
    // Sixty "*a" and a 'b' make 121 bytes. A line of a's alone can be split among the stars in a
    // vast number of ways, all of which fail for want of the 'b', so trying them one by one would
    // not end in reasonable time.
    for (int i = 0; i < 60; ++i)
        wide += "*a";
    wide += "b";
    EXPECT_EQ(Match(wide, std::string(960, 'a')), 0);
    EXPECT_EQ(Match(wide, std::string(959, 'a') + "B"), 1);

    std::string huge;
    for (int i = 0; i < 600; ++i)
        huge += "*a";
    huge += "b";
    EXPECT_EQ(Match(huge, std::string(5000, 'a')), 0);
    EXPECT_EQ(Match(huge, std::string(4999, 'a') + "b"), 1);
    // The pattern needs 600 a's before its 'b', and this line has 598.
    EXPECT_EQ(Match(huge, std::string(598, 'a') + "b"), 0);
}

TEST(WildcardMatch, HandlesLinesBeyondAnyCallersLimit)
{
    const std::string line = std::string(1 << 21, 'q') + "x";
    EXPECT_EQ(Match("*x", line), 1);
    EXPECT_EQ(Match("*y", line), 0);
    EXPECT_EQ(Match("*a*a*a*a*b", line), 0);
    // A long pattern against a line longer than the static set of positions.
    const std::string longPattern = std::string(1100, '*') + "x";
    EXPECT_EQ(Match(longPattern, line), 1);
    EXPECT_EQ(Match(longPattern + "@", line), 1);
    // The only 'x' is the line's last byte, so '#' finds nothing left to take, while the '@' above
    // may take nothing.
    EXPECT_EQ(Match(longPattern + "#", line), 0);
}

TEST(WildcardMatch, ReadsNothingPastTheLine)
{
    struct GuardCase {
        const char* pattern;
        std::string line;
        uint16_t expected;
    };
    // Several patterns still want a byte when the line is used up, such as "abc#" on "abc". A
    // matcher that looked at the next byte before checking the length would touch the unreadable
    // page.
    const std::vector<GuardCase> cases = {
        {"*", "", 1},
        {"#", "", 0},
        {"abc", "abc", 1},
        {"abc#", "abc", 0},
        {"*b", "abc", 0},
        {"@@@@", "abc", 1},
        {"*%*", "abc", 0},
        {"$$$$", "abc", 0},
        {"*a*a*a*a*b", std::string(960, 'a'), 0},
        {"*a", std::string(960, 'a'), 1},
        {"*a@", std::string(960, 'a'), 1},
        {"*a#", std::string(960, 'a'), 1},
    };
    for (const GuardCase& c : cases) {
        GuardedBuffer line(c.line);
        ASSERT_TRUE(line.valid());
        EXPECT_EQ(WildcardMatch(reinterpret_cast<const uint8_t*>(c.pattern), int32_t(std::strlen(c.pattern)), 0,
                                line.data(), int32_t(line.size()), 0),
                  c.expected)
            << c.pattern << " against " << c.line.size() << " bytes";
    }
}

// Every pattern over the wildcards and a few literals, against every short
// line; one test per pattern length and first byte so they run side by side.
const std::string patternBytes = std::string("*@#$%aA1") + "\xE9";
const std::string lineBytes = std::string("aAb1\r") + "\xE9";

// A given prefix counts towards `length` and must not exceed it, or the recursion never reaches
// its end.
void AllStrings(const std::string& alphabet, size_t length, std::vector<std::string>& out, std::string prefix = "")
{
    if (prefix.size() == length) {
        out.push_back(prefix);
        return;
    }
    for (char c : alphabet)
        AllStrings(alphabet, length, out, prefix + c);
}

const std::vector<std::string>& AllLines()
{
    // Built once, on the first call, and then shared by the parameters that run in the same
    // process. The first call comes from a test body, when lineBytes has already been initialised.
    // Six bytes at lengths 0 to 5 give 1 + 6 + 36 + 216 + 1296 + 7776 = 9331 lines.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        for (size_t length = 0; length <= 5; ++length)
            AllStrings(lineBytes, length, all);
        return all;
    }();
    return lines;
}

class WildcardMatchExhaustive : public ::testing::TestWithParam<int> {};

TEST_P(WildcardMatchExhaustive, AgreesWithTheBacktrackingMatcher)
{
    // Parameter 0..3: all patterns of that length; 4 + k: patterns of length 4
    // that start with patternBytes[k].
    std::vector<std::string> patterns;
    if (GetParam() < 4) {
        AllStrings(patternBytes, size_t(GetParam()), patterns);
    } else {
        AllStrings(patternBytes, 4, patterns, std::string(1, patternBytes[size_t(GetParam() - 4)]));
    }
    const std::vector<std::string>& lines = AllLines();
    int64_t mismatches = 0;
    int64_t matches = 0;
    for (const std::string& pattern : patterns) {
        for (const std::string& line : lines) {
            const uint16_t expected = Reference(pattern, line);
            matches += expected;
            // The count rises only on a mismatch and continues past the ten that are printed.
            if (Match(pattern, line) != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "pattern '" << pattern << "' line '" << line << "' expected " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(matches, 0);
}

// The end is exclusive and the 9 is the size of patternBytes, so parameter 12 picks its last byte,
// 0xE9. A byte added there needs a larger range, or patterns that start with it go untested.
INSTANTIATE_TEST_SUITE_P(AllShortPatterns, WildcardMatchExhaustive, ::testing::Range(0, 4 + 9));

TEST(WildcardMatch, AgreesWithTheBacktrackingMatcherOnLongerCases)
{
    std::mt19937 random(17);
    const std::string literals = std::string("aAbB1 .\r") + "\xE9\xC9";
    int64_t matches = 0;
    for (int round = 0; round < 20000; ++round) {
        // Mostly bytes that consume one line byte, with a few stars and '@'s,
        // so that the backtracking reference stays quick. Pattern lengths
        // cross the one-word and many-word forms of the position set.
        const size_t patternLength = random() % (round % 10 == 0 ? 200 : 40);
        // Of 100 draws, 3 give '*', 5 '@', 12 a class byte and 80 a literal.
        const std::string pattern = RandomPattern(random, patternLength, literals, {3, 8, 20});
        // Lines built from the pattern itself match now and then.
        const std::string line = LineFromPattern(random, pattern, literals, 20, 30);
        const uint16_t expected = Reference(pattern, line);
        matches += expected;
        ASSERT_EQ(Match(pattern, line), expected) << "pattern '" << pattern << "' line '" << line << "'";

        // The same question asked from inside both strings.
        const int32_t p = int32_t(random() % (pattern.size() + 1));
        const int32_t t = int32_t(random() % (line.size() + 1));
        const auto* pb = reinterpret_cast<const uint8_t*>(pattern.data());
        const auto* lb = reinterpret_cast<const uint8_t*>(line.data());
        const auto pn = int32_t(pattern.size());
        const auto ln = int32_t(line.size());
        ASSERT_EQ(WildcardMatch(pb, pn, p, lb, ln, t), ReferenceWildcardMatch(pb, pn, p, lb, ln, t))
            << "pattern '" << pattern << "' from " << p << " line '" << line << "' from " << t;
    }
    EXPECT_GT(matches, 1000);
}

TEST(WildcardMatch, StarsAroundACoreAgreeWithTheBacktrackingMatcher)
{
    // "*core*", "core*" and "*core" (stars repeated too) with cores up to 70
    // bytes, past the 64 one-byte positions that the quick forms take.
    std::mt19937 random(19);
    // '@' is left out, so each core byte takes exactly one line byte.
    const std::string coreBytes = std::string("#$%aAb1 ") + "\xE9";
    const std::string lineBytes = std::string("aAbB1 \r") + "\xE9";
    int64_t matches = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string core;
        const size_t coreLength = 1 + random() % (round % 20 == 0 ? 70 : 5);
        for (size_t i = 0; i < coreLength; ++i)
            core += coreBytes[random() % coreBytes.size()];
        const std::string stars[] = {"", "*", "**"};
        std::string before = stars[random() % 3];
        const std::string after = stars[random() % 3];
        // Without a star on either side the pattern would be a bare core, which is not the form
        // under test.
        if (before.empty() && after.empty())
            before = "*";
        const std::string pattern = before + core + after;
        std::string line = RandomString(random, lineBytes, random() % 12);
        // A core "#$a" puts " ka" into the line. Random bytes on both sides then decide whether a
        // pattern with a star on one side only still matches.
        for (char x : core)
            line += x == '#' || x == '%' ? ' ' : x == '$' ? 'k' : x;  // the core fits here
        line += RandomString(random, lineBytes, random() % 12);
        // 'Z' still fits '#' and '$' but breaks '%' and every literal a core can hold; outside the
        // core it may change nothing. The core has at least one byte, so the modulus is not zero.
        if (random() % 3 == 0)
            line[random() % line.size()] = 'Z';
        const uint16_t expected = Reference(pattern, line);
        matches += expected;
        ASSERT_EQ(Match(pattern, line), expected) << "pattern '" << pattern << "' line '" << line << "'";
    }
    EXPECT_GT(matches, 500);
}

TEST(WildcardMatch, LongPatternsAgreeWithTheBacktrackingMatcher)
{
    // Over a thousand pattern bytes take the line-position form.
    std::mt19937 random(5);
    int64_t matches = 0;
    for (int round = 0; round < 200; ++round) {
        std::string pattern;
        std::string line;
        // Each pass adds one pattern byte, so the pattern ends at exactly 1100, and adds to the
        // line only bytes which that pattern byte accepts.
        while (pattern.size() < 1100) {
            const uint32_t pick = random() % 100;
            if (pick < 1) {
                pattern += '*';
                line += std::string(random() % 5, 'z');
            } else if (pick < 5) {
                pattern += '@';
                if (random() % 2)
                    line += 'y';
            } else if (pick < 15) {
                pattern += '$';
                line += 'k';
            } else if (pick < 20) {
                pattern += '%';
                line += '-';
            } else {
                const char c = "abAB1\xE9"[random() % 6];
                pattern += c;
                line += c;
            }
        }
        // Even rounds keep a line that fits by construction. In odd rounds the '!' breaks a '$' or
        // a literal, but not a '%' or a byte taken by '*' or '@', so the reference has to say
        // which it was.
        if (round % 2)
            line[random() % line.size()] = '!';
        const uint16_t expected = Reference(pattern, line);
        matches += expected;
        ASSERT_EQ(Match(pattern, line), expected) << "round " << round;
    }
    // The 100 even rounds match by construction, so a lower count means that the lines no longer
    // follow their patterns.
    EXPECT_GT(matches, 50);
}

}  // namespace
