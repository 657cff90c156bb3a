/*
 * Holds the prepared form of a wildcard pattern to the plain matcher's answers. A pattern is
 * prepared first, as that fills the structure the quick check reads; a line is then put to the
 * check, and WildcardMatch tells whether a refusal was justified. A line let through proves
 * nothing unless the pattern's literal run decides alone. Listed cases, short patterns taken
 * exhaustively and seeded random ones go down this path, while the literal search is compared with
 * a std::string search over folded text.
 */
#include "match/PreparedWildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match/WildcardMatch.h"
#include "tests/match/RandomWildcards.h"
#include "tests/support/GuardedBuffer.h"

namespace {

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

uint16_t Match(const std::string& pattern, const std::string& line)
{
    return WildcardMatch(Bytes(pattern), int32_t(pattern.size()), 0, Bytes(line), int32_t(line.size()), 0);
}

bool CanMatch(const std::string& pattern, const std::string& line)
{
    PreparedWildcard prepared;
    PrepareWildcard(prepared, Bytes(pattern), int32_t(pattern.size()));
    return WildcardCanMatch(prepared, Bytes(line), uint32_t(line.size()), false);
}

// Each level of the recursion adds one byte to the prefix. A prefix passed in counts towards
// `length`: 7 letters, length 4 and a one-byte prefix give 7 * 7 * 7 = 343 strings. It must not be
// longer than `length`, or the equality test is never met and the recursion does not end.
void AllStrings(const std::string& alphabet, size_t length, std::vector<std::string>& out, std::string prefix = "")
{
    if (prefix.size() == length) {
        out.push_back(prefix);
        return;
    }
    for (char c : alphabet)
        AllStrings(alphabet, length, out, prefix + c);
}

struct RuleCase {
    const char* pattern;
    std::string line;
    bool canMatch;
};

TEST(PreparedWildcard, RulesOutLinesByLengthEndsAndLiteral)
{
    const std::vector<RuleCase> cases = {
        {"*the*", "no article here", false},
        {"*the*", "THE END", true},
        {"*the*", "tHe", true},
        {"*the*", "th e", false},
        {"abc", "abcd", false},  // longer than the pattern takes
        {"a@c", "a", false},  // shorter than it takes
        {"a@c", "abbc", false},
        {"x*", "yx", false},  // first byte fixed
        {"*.pdf", "x.pdf\r", false},  // last byte fixed
        {"*.pdf@", "x.pdf\r", true},  // '@' frees the end
        {"$*", "1abc", false},
        {"*%", "abc", false},
        {"#*", "", false},
        {"*%error%*", "an error, then", true},
        {"*%error%*", "an err or", false},
        {"*\xE9*", "\xC9", false},  // 0x80..0xFF are never folded
        {"*[*", "{", false},
        {"*@*", "", true},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(CanMatch(c.pattern, c.line), c.canMatch) << "'" << c.pattern << "' on '" << c.line << "'";
        // Only a refusal can be held against the matcher: a line let through may still be a miss.
        if (!c.canMatch) {
            EXPECT_EQ(Match(c.pattern, c.line), 0) << c.pattern;
        }
    }
}

// A line that WildcardMatch accepts must never be ruled out: every pattern
// of up to four bytes over the wildcards and two letters (so that literal
// runs of several bytes occur), against every short line.
class PreparedWildcardExhaustive : public ::testing::TestWithParam<int> {};

TEST_P(PreparedWildcardExhaustive, NeverRulesOutAMatch)
{
    const std::string patternBytes = "*@#$%ab";
    const std::string lineBytes = std::string("aAb1\r") + "\xE9";
    std::vector<std::string> patterns;
    // Parameters 0 to 3 take all patterns of that length, 1, 7, 49 and 343 of them; 4 to 10 fix
    // the first of four bytes, from '*' to 'b'.
    if (GetParam() < 4) {
        AllStrings(patternBytes, size_t(GetParam()), patterns);
    } else {
        AllStrings(patternBytes, 4, patterns, std::string(1, patternBytes[size_t(GetParam() - 4)]));
    }
    std::vector<std::string> lines;
    for (size_t length = 0; length <= 5; ++length)
        AllStrings(lineBytes, length, lines);
    int64_t wrong = 0;
    int64_t ruledOut = 0;
    int64_t misses = 0;
    for (const std::string& pattern : patterns) {
        PreparedWildcard prepared;
        PrepareWildcard(prepared, Bytes(pattern), int32_t(pattern.size()));
        for (const std::string& line : lines) {
            const bool can = WildcardCanMatch(prepared, Bytes(line), uint32_t(line.size()), false);
            const uint16_t matched = Match(pattern, line);
            misses += matched == 0;
            ruledOut += !can;
            // `++wrong` stands last behind the `&&`s, so it counts failures alone and goes on
            // counting past the ten that are printed.
            if (matched != 0 && !can && ++wrong <= 10) {
                ADD_FAILURE() << "pattern '" << pattern << "' ruled out the matching line '" << line << "'";
            }
            // A pattern that its literal run decides matches every line it lets through.
            if (prepared.literalDecides && can && matched == 0 && ++wrong <= 10) {
                ADD_FAILURE() << "pattern '" << pattern << "' let through the missed line '" << line << "'";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The prefilter must also do its job: most misses are ruled out.
    if (GetParam() > 0) {
        // With no wrong refusals, ruledOut counts a part of misses, so this asks for more than
        // half of them. A check that refused nothing would fail here.
        EXPECT_GT(ruledOut * 2, misses);
    }
}

INSTANTIATE_TEST_SUITE_P(AllShortPatterns, PreparedWildcardExhaustive, ::testing::Range(0, 4 + 7));

TEST(PreparedWildcard, LiteralDecidesOnlyARunBetweenTwoStars)
{
    // Runs of 273 and 272 bytes: the longer is looked for by its start alone.
    std::string longRun(275, 'a');
    longRun.front() = longRun.back() = '*';
    // Dropping the first byte leaves 274, and the star written over the next one leaves 272 a's
    // between the stars, one fewer than in longRun.
    std::string longestRun = longRun.substr(1);
    longestRun.front() = '*';
    // A deciding run has exactly one '*' on each side and no wildcard or newline inside. "**the*"
    // takes the same lines as "*the*", yet is expected not to decide.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"*the*", true},   {"*t*", true},     {"*<A b.*", true},  {"**", false},      {"*the", false},
        {"the*", false},   {"*th@e*", false}, {"*%the%*", false}, {"**the*", false},  {"*the**", false},
        {"*a\nb*", false}, {"*\n*", false},   {longRun, false},   {longestRun, true},
    };
    for (const auto& [pattern, decides] : cases) {
        PreparedWildcard prepared;
        PrepareWildcard(prepared, Bytes(pattern), int32_t(pattern.size()));
        EXPECT_EQ(prepared.literalDecides, decides) << pattern;
    }
}

TEST(PreparedWildcard, NeverRulesOutAMatchOnLongerCases)
{
    std::mt19937 random(41);
    const std::string literals = std::string("aAbB1 .\r\n<") + "\xE9\xC9";
    int64_t matches = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = RandomPattern(random, 1 + random() % 30, literals, {8, 13, 22});
        // Lines made from the pattern match now and then.
        const std::string line = LineFromPattern(random, pattern, literals, 25, 0);
        const uint16_t matched = Match(pattern, line);
        matches += matched;
        if (matched != 0) {
            ASSERT_TRUE(CanMatch(pattern, line)) << "pattern '" << pattern << "' line '" << line << "'";
        }
        // "*" + run + "*" now and then, whose run alone decides.
        std::string run(1, '*');
        // Takes up to four bytes; append stops at the line's end, so a short or empty line is
        // fine. Generated lines hold no wildcards, so these bytes are all literals.
        run.append(line, 0, random() % 5).push_back('*');
        PreparedWildcard prepared;
        PrepareWildcard(prepared, Bytes(run), int32_t(run.size()));
        if (prepared.literalDecides) {
            // The pattern serves as the text here. Equality binds both ways, since a deciding run
            // leaves nothing for the matcher to add.
            ASSERT_EQ(WildcardCanMatch(prepared, Bytes(pattern), uint32_t(pattern.size()), false),
                      Match(run, pattern) != 0)
                << "pattern '" << run << "' line '" << pattern << "'";
        }
    }
    EXPECT_GT(matches, 1000);
}

TEST(PreparedWildcard, FindLiteralAgreesWithAPlainFoldedSearch)
{
    // Texts end right before an unreadable page; lengths cross the 16- and
    // 32-byte compares.
    std::mt19937 random(43);
    auto lower = [](std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        }
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        // '@' and '`', '[' and '{', 0xC9 and 0xE9 differ by 32 just as a letter's two cases do, so
        // a search that folded more than A to Z would report hits the plain search does not.
        const std::string alphabet = std::string("aAbB@`[{\n") + "\xE9\xC9";
        std::string text;
        const size_t n = random() % 300;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string literal;
        const size_t r = 1 + random() % 5;
        // '@' is left out: in a pattern it is a wildcard and would split the run, while the length
        // check below expects all r bytes in one.
        for (size_t i = 0; i < r; ++i)
            literal += "aAbB`[{\xE9"[random() % 8];
        const std::string pattern = "*" + literal + "*";
        PreparedWildcard prepared;
        PrepareWildcard(prepared, Bytes(pattern), int32_t(pattern.size()));
        ASSERT_EQ(prepared.literalLength, int32_t(r));
        GuardedBuffer guarded(text);
        ASSERT_TRUE(guarded.valid());
        const std::string folded = lower(text);
        // Starts run from 0 to n + 1, so the text's end and one byte past it are asked for too;
        // both must give -1.
        const uint32_t from = uint32_t(random() % (n + 2));
        const size_t plain = from <= n ? folded.find(lower(literal), from) : std::string::npos;
        EXPECT_EQ(FindLiteral(prepared, guarded.data(), guarded.size(), from),
                  plain == std::string::npos ? -1 : int64_t(plain))
            << "round " << round;
    }
}

// The matcher takes patterns far longer than the prompts allow; their literal
// run may be longer than the room for it, and is then looked for by its
// start, and the answers stay those of WildcardMatch.
TEST(PreparedWildcard, LiteralRunLongerThanItsRoomIsLookedForByItsStart)
{
    for (size_t length : {size_t(272), size_t(273), size_t(600), size_t(1100)}) {
        const std::string literal(length, 'q');
        for (const std::string& pattern : {literal, "*" + literal + "*"}) {
            PreparedWildcard prepared;
            PrepareWildcard(prepared, Bytes(pattern), int32_t(pattern.size()));
            EXPECT_LE(prepared.literalLength, int32_t(sizeof prepared.literalLower));
            // An exact fit, a line only the starred pattern takes, and one neither takes. At
            // length 273 the last holds 272 q's and an 'x', so a start of the run can be found
            // although the whole run is absent.
            for (const std::string& line : {literal, "x" + literal, std::string(length - 1, 'q') + "x"}) {
                const uint16_t expected = Match(pattern, line);
                // The two calls make one answer: the full match is asked only if the quick check
                // has not refused, and must turn down the misses let through.
                EXPECT_EQ(WildcardCanMatch(prepared, Bytes(line), uint32_t(line.size()), false) &&
                              MatchPreparedWildcard(prepared, Bytes(line), int32_t(line.size())),
                          expected != 0)
                    << length << " " << pattern.size() << " " << line.size();
            }
        }
    }
}

}  // namespace
