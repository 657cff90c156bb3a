#include "match/ExactSearch.h"
#include "match/WindowSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counters/RunCounters.h"
#include "tests/support/GuardedBuffer.h"

namespace {

// Borrows the string's storage, so the string must stay alive and unchanged while the pointer is
// used. The length travels separately, which lets NUL bytes count as ordinary text.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Every way to ask for the first occurrence: the five searches, the dispatch
// under each algorithm, and the prepared form under each.
struct Finder {
    const char* name;
    int32_t (*find)(const uint8_t*, const uint8_t*, uint32_t, uint32_t);
};
const Finder finders[] = {
    {"FindBruteForce", FindBruteForce},           {"FindQuickBoyerMoore", FindQuickBoyerMoore},
    {"FindSmithBoyerMoore", FindSmithBoyerMoore}, {"FindHorspoolBoyerMoore", FindHorspoolBoyerMoore},
    {"FindKarpRabinVont", FindKarpRabinVont},
};
const SearchAlgorithmId algorithms[] = {
    SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,    SearchAlgorithmId::QuickBoyerMoore,
    SearchAlgorithmId::SmithBoyerMoore,    SearchAlgorithmId::KarpRabinVont, SearchAlgorithmId(9),
};

// Runs every find on one question; returns the names of those that differ.
std::string FindsThatDiffer(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, int32_t expected)
{
    std::string wrong;
    for (const Finder& finder : finders) {
        const int32_t got = finder.find(text, pattern, n, m);
        if (got != expected)
            wrong += std::string(finder.name) + "=" + std::to_string(got) + " ";
    }
    for (SearchAlgorithmId algorithm : algorithms) {
        const int32_t exact = FindExact(text, pattern, n, m, algorithm);
        if (exact != expected)
            wrong += "FindExact/" + std::to_string(int(algorithm)) + "=" + std::to_string(exact) + " ";
        PreparedPattern prepared;
        PreparePattern(prepared, pattern, m, algorithm);
        const int32_t found = FindPrepared(prepared, text, n);
        if (found != expected)
            wrong += "FindPrepared/" + std::to_string(int(algorithm)) + "=" + std::to_string(found) + " ";
    }
    return wrong;
}

// Turns npos into -1, the finds' answer for no occurrence.
int32_t PlainFind(const std::string& text, const std::string& pattern)
{
    const size_t at = text.find(pattern);
    return at == std::string::npos ? -1 : int32_t(at);
}

uint32_t PlainCount(const std::string& text, const std::string& pattern)
{
    uint32_t count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

class ExactSearch : public ::testing::Test {
protected:
    // What the counts of a test count.
    ScanCounts counts;
};

struct SearchCase {
    std::string text;
    std::string pattern;
    // First occurrence, or -1 when there is none.
    int32_t offset;
    uint32_t count;
};

TEST_F(ExactSearch, AnswersTheListedCases)
{
    const std::vector<SearchCase> cases = {
        {"hello world", "world", 6, 1},
        {"hello world", "o", 4, 2},
        {"aaaa", "aa", 0, 3},
        {"ababa", "aba", 0, 2},
        {"abcabc", "cab", 2, 1},
        {"the cat sat", "at", 5, 2},
        {"abc", "abcd", -1, 0},
        {"whole", "whole", 0, 1},
        {"\x78\xE9\x61", "\xE9\x61", 1, 1},
        {std::string("a\0b\0b", 5), std::string("\0b", 2), 1, 2},
        {"", "a", -1, 0},
        {"abcdefgh", "h", 7, 1},
        {"abcdefgh", "gx", -1, 0},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab", "ab", 48, 1},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaa", 0, 69},
    };
    for (const SearchCase& c : cases) {
        const auto n = uint32_t(c.text.size());
        const auto m = uint32_t(c.pattern.size());
        EXPECT_EQ(FindsThatDiffer(Bytes(c.text), Bytes(c.pattern), n, m, c.offset), "")
            << "'" << c.pattern << "' in '" << c.text << "'";
        const ScanCounts before = counts;
        EXPECT_EQ(CountHorspoolBoyerMoore(Bytes(c.text), Bytes(c.pattern), n, m, counts), c.count) << c.pattern;
        EXPECT_EQ(CountKarpRabinVont(Bytes(c.text), Bytes(c.pattern), n, m, counts), c.count) << c.pattern;
        EXPECT_EQ(counts.horspoolChunkCalls, before.horspoolChunkCalls + 1);
        EXPECT_EQ(counts.karpRabinChunkCalls, before.karpRabinChunkCalls + 1);
    }
}

TEST_F(ExactSearch, FindsTouchNoCounter)
{
    const std::string text = "one two three";
    const std::string pattern = "two";
    FindsThatDiffer(Bytes(text), Bytes(pattern), uint32_t(text.size()), uint32_t(pattern.size()), 4);
    EXPECT_EQ(counts.horspoolChunkCalls, 0);
    EXPECT_EQ(counts.karpRabinChunkCalls, 0);
}

TEST_F(ExactSearch, ReadsNothingPastTextOrPattern)
{
    // Texts and patterns both end right before an unreadable page. The texts
    // are long enough for the wide compares and end in a near miss.
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        const size_t m = 1 + random() % 12;
        std::string pattern;
        for (size_t i = 0; i < m; ++i)
            pattern += char("ab\x00\xF0"[random() % 4]);
        std::string text;
        const size_t n = random() % 200;
        for (size_t i = 0; i < n; ++i)
            text += char("ab\x00\xF0"[random() % 4]);
        if (round % 3 == 0 && n >= m - 1) {
            // The text ends with all of the pattern but its last byte.
            text.replace(n - (m - 1), m - 1, pattern.substr(0, m - 1));
        }
        GuardedBuffer guardedText(text);
        GuardedBuffer guardedPattern(pattern);
        ASSERT_TRUE(guardedText.valid() && guardedPattern.valid());
        const auto nn = uint32_t(text.size());
        const auto mm = uint32_t(pattern.size());
        EXPECT_EQ(FindsThatDiffer(guardedText.data(), guardedPattern.data(), nn, mm, PlainFind(text, pattern)), "");
        EXPECT_EQ(CountHorspoolBoyerMoore(guardedText.data(), guardedPattern.data(), nn, mm, counts),
                  PlainCount(text, pattern));
        EXPECT_EQ(CountKarpRabinVont(guardedText.data(), guardedPattern.data(), nn, mm, counts),
                  PlainCount(text, pattern));
    }
}

TEST_F(ExactSearch, AgreesWithAPlainSearchOnRandomTexts)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        // Small alphabets give many partial and overlapping matches; bytes
        // from the top half and NUL must index every table like any other.
        const std::string alphabet = round % 2 ? std::string("ab\0\x80\xFF", 5) : std::string("abcdefgh\xE9 ");
        const size_t n = random() % (round % 50 == 0 ? 5000 : 300);
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string pattern;
        const size_t m = 1 + random() % 9;
        if (n > m && random() % 2) {
            pattern = text.substr(random() % (n - m), m);
        } else {
            for (size_t i = 0; i < m; ++i)
                pattern += alphabet[random() % alphabet.size()];
        }
        const auto nn = uint32_t(text.size());
        const auto mm = uint32_t(pattern.size());
        ASSERT_EQ(FindsThatDiffer(Bytes(text), Bytes(pattern), nn, mm, PlainFind(text, pattern)), "")
            << "round " << round;
        const uint32_t count = PlainCount(text, pattern);
        ASSERT_EQ(CountHorspoolBoyerMoore(Bytes(text), Bytes(pattern), nn, mm, counts), count) << "round " << round;
        ASSERT_EQ(CountKarpRabinVont(Bytes(text), Bytes(pattern), nn, mm, counts), count) << "round " << round;
    }
    EXPECT_EQ(counts.horspoolChunkCalls, 3000);
    EXPECT_EQ(counts.karpRabinChunkCalls, 3000);
}

TEST_F(ExactSearch, CountsPatternsAroundTheLongestByteWideShift)
{
    // Shifts of up to 255 fit a byte; longer patterns shift further. Texts of
    // several thousand windows per walk, the pattern planted overlapping
    // itself and cut at each end.
    std::mt19937 random(5);
    for (size_t m : {254u, 255u, 256u, 300u}) {
        std::string pattern;
        for (size_t i = 0; i < m; ++i)
            pattern += char("abc"[random() % 3]);
        std::string text;
        while (text.size() < 40000) {
            text += random() % 4 ? pattern : pattern.substr(random() % m);
            text += char("abcx"[random() % 4]);
        }
        const auto nn = uint32_t(text.size());
        const auto mm = uint32_t(m);
        const uint32_t count = PlainCount(text, pattern);
        EXPECT_GT(count, 50u);
        ScanCounts counters{};
        EXPECT_EQ(CountHorspoolBoyerMoore(Bytes(text), Bytes(pattern), nn, mm, counters), count) << m;
        EXPECT_EQ(CountKarpRabinVont(Bytes(text), Bytes(pattern), nn, mm, counters), count) << m;
    }
}

TEST_F(ExactSearch, CountsLongTextsAndLanesFullManyTimesOver)
{
    // Texts of hundreds of thousands of windows: the first half crawls with
    // the pattern's own bytes, the second half mostly holds other bytes.
    // Pattern lengths on both sides of the count's whole compare (up to 8
    // bytes); texts that end inside a 16-byte block; texts of the pattern's
    // byte alone, every window an occurrence, more than a byte-wide lane of
    // the count holds before its lanes are summed.
    std::mt19937 random(17);
    for (size_t m : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 12u}) {
        std::string pattern;
        for (size_t i = 0; i < m; ++i)
            pattern += "ab"[random() % 2];
        std::string text;
        const size_t half = 150000 + random() % 16;
        while (text.size() < half)
            text += random() % 3 ? char("ab"[random() % 2]) : pattern[random() % m];
        while (text.size() < 2 * half)
            text += random() % 50 ? char("xyz"[random() % 3]) : pattern[0];
        for (size_t at = random() % 64; at + m <= text.size(); at += 1 + random() % 20000)
            text.replace(at, m, pattern);
        ScanCounts counters{};
        EXPECT_EQ(CountHorspoolBoyerMoore(Bytes(text), Bytes(pattern), uint32_t(text.size()), uint32_t(m), counters),
                  PlainCount(text, pattern))
            << m;
    }
    for (size_t n : {4080u, 4097u, 100003u}) {
        const std::string same(n, 'a');
        ScanCounts counters{};
        for (const std::string pattern : {"a", "aa", "aaaaaaaa", "aaaaaaaaa"}) {
            EXPECT_EQ(
                CountHorspoolBoyerMoore(Bytes(same), Bytes(pattern), uint32_t(n), uint32_t(pattern.size()), counters),
                n - pattern.size() + 1)
                << n << " " << pattern;
        }
    }
}

TEST_F(ExactSearch, CountsOccurrencesAcrossBlockEndsAmongNearMisses)
{
    // Texts in blocks of 4096 windows, bare, with a few candidates and with
    // many (near misses that agree in the first, second and last byte).
    // Occurrences straddle 64-window and block ends, start in the last
    // window of a block or of the text, overlap themselves.
    std::mt19937 random(23);
    for (const std::string pattern : {"ab", "aba", "abca", "abcdefa", "abcdefgha", "abcabcabcabca"}) {
        const size_t m = pattern.size();
        std::string nearMiss = pattern;
        if (m >= 4)
            nearMiss[2] = 'z';
        for (int round = 0; round < 4; ++round) {
            std::string text(5 * 4096 + random() % 200, 'x');
            for (size_t group = 0; group < 5; ++group) {
                const size_t kind = (group + size_t(round)) % 3;  // bare, sparse, dense
                const size_t step = kind == 2 ? 23 : 1500;
                for (size_t at = group * 4096 + random() % 64; kind != 0 && at + m <= (group + 1) * 4096;
                     at += step + random() % 40) {
                    text.replace(at, m, random() % 3 ? pattern : nearMiss);
                }
            }
            for (size_t end : {size_t(64), size_t(4096), size_t(3 * 4096), text.size()}) {
                for (size_t back : {size_t(1), m / 2, m - 1, m}) {
                    if (back <= end && end - back + m <= text.size())
                        text.replace(end - back, m, pattern);
                }
            }
            ScanCounts counters{};
            EXPECT_EQ(
                CountHorspoolBoyerMoore(Bytes(text), Bytes(pattern), uint32_t(text.size()), uint32_t(m), counters),
                PlainCount(text, pattern))
                << pattern << " round " << round;
        }
    }
}

TEST_F(ExactSearch, WindowKernelHandsOutEveryOccurrenceInOrderFromAnyStart)
{
    // The line scanner asks for the first occurrence at or after a line's
    // start and jumps ahead past the line's end; long texts cross many
    // compares of 32 windows, short ones end inside the first. Patterns of up
    // to 11 bytes, the longer ones often taken from the text, with near
    // misses planted. The text ends at the end of readable memory.
    std::mt19937 random(29);
    for (int round = 0; round < 300; ++round) {
        const std::string alphabet = round % 2 ? std::string("ab\0\n\xFF", 5) : std::string("abcdefgh ");
        const size_t n = random() % (round % 5 == 0 ? 30000 : 400);
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string pattern;
        const size_t m = 1 + random() % 11;
        for (size_t i = 0; i < m; ++i)
            pattern += alphabet[random() % alphabet.size()];
        if (m > 4 && m <= n && random() % 2)
            pattern = text.substr(random() % (n - m + 1), m);
        // Copies, and near misses that differ in one byte inside the window.
        for (int plant = 0; m > 4 && m <= n && plant < 20; ++plant) {
            std::string copy = pattern;
            if (plant % 2)
                copy[2 + random() % (m - 4)] ^= 1;
            text.replace(random() % (n - m + 1), m, copy);
        }
        GuardedBuffer guarded(text);
        ASSERT_TRUE(guarded.valid());
        for (uint32_t from = 0; from + m <= n;) {
            const size_t plain = text.find(pattern, from);
            const int32_t expected = plain == std::string::npos ? -1 : int32_t(plain);
            const int32_t got = FirstExactWindow(guarded.data(), Bytes(pattern), uint32_t(n), uint32_t(m), from);
            ASSERT_EQ(got, expected) << "round " << round << " from " << from;
            if (got < 0)
                break;
            from = uint32_t(got) + 1 + (random() % 3 == 0 ? uint32_t(random() % 50) : 0);
        }
    }
}

TEST_F(ExactSearch, PreparedPatternTakesTheSelectedAlgorithm)
{
    const std::string pattern = "needle";
    for (SearchAlgorithmId algorithm : algorithms) {
        PreparedPattern prepared;
        PreparePattern(prepared, Bytes(pattern), uint32_t(pattern.size()), algorithm);
        const bool known = int(algorithm) >= 1 && int(algorithm) <= 4;
        EXPECT_EQ(prepared.algorithm, known ? algorithm : SearchAlgorithmId::HorspoolBoyerMoore);
    }
}

}  // namespace
