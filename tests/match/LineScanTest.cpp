/*
 * Checks the two scanners of LineScan.h, CountMasterHits and ScanPatternGroup, on their hits and
 * on the counters they change. Tables of small texts first pin the rules one by one: which lines
 * are visited, the 960-byte limit, the order of the tests on a line and the exclusion of lines
 * holding '<' or '>'. Later tests write the same rules out plainly, as PlainLines, PlainMaster and
 * PlainGroup, and hold the scanners to them on random texts with fixed seeds. Several texts sit in
 * a GuardedBuffer, so that a read past their end shows as well. A change to a rule therefore has
 * to be made in the tables and in the plain scans alike.
 */
#include "match/LineScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counters/RunCounters.h"
#include "match/SearchAlgorithm.h"
#include "match/WildcardMatch.h"
#include "tests/match/ScanCapture.h"
#include "tests/support/GuardedBuffer.h"

namespace {

// The pointer borrows the string's own storage, so the string must outlive the scan and stay
// unchanged during it.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// GoogleTest builds a new fixture for each test, so `counters` is shared only by the scans within
// one test. Tests that check counts in a loop reset it before each case; otherwise the expected
// numbers would have to include the cases before.
class LineScan : public ::testing::Test {
protected:
    // ScanPatternGroup with the nested patterns as typed, into `counters`.
    uint32_t Scan(const uint8_t* text, uint32_t n, const char* mainPattern, const std::vector<std::string>& nested,
                  CapturingSink& sink, SearchAlgorithmId algorithm = SearchAlgorithmId::HorspoolBoyerMoore)
    {
        // Hits are emitted during the call below and captured as offsets from the text's start, so
        // the sink must know the text first.
        sink.text = text;
        // Slots beyond the given patterns keep their default and count as absent: with an empty
        // `nested` the tables expect no exact searches at all. Patterns beyond nestedPatternCount
        // are dropped by the loop's second bound without a failure.
        NestedPattern patterns[nestedPatternCount];
        for (size_t k = 0; k < nested.size() && k < size_t(nestedPatternCount); ++k)
            patterns[k] = {Bytes(nested[k]), uint32_t(nested[k].size())};
        return ScanPatternGroup(text, LinePattern(mainPattern), n, sink.Sink(), PrepareNested(patterns, algorithm),
                                counters);
    }

    // What the scans of a test count.
    ScanCounts counters;
};

// One text with one pattern and what the master scan must leave behind. `lines` includes visited
// lines that are too long to be tested, while the mask numbers cover only lines handed to the
// matcher. `hits` can be below `maskHits`, because a line with '<' or '>' is dropped after it
// matched, and above it for "*", which needs no matcher and leaves the mask numbers at 0.
struct MasterCase {
    const char* name;
    std::string text;
    const char* pattern;
    uint32_t hits;
    uint64_t lines;
    int64_t maskCalls;
    int64_t maskHits;
    uint64_t maskBytes;
};

// The next line is visited only while e + 1 < n - 1, with e the end of the current line and n the
// text's length. In "abc\nabc\n\n" n is 9 and the second line ends at 7, so 8 < 8 fails and the
// final empty line is not counted. With "x\n" as the tail instead, n is 10, 8 < 9 holds and "x"
// becomes the third line.
TEST_F(LineScan, CountMasterHitsWalksAndTestsLines)
{
    const std::string line960(960, 'k');
    const std::vector<MasterCase> cases = {
        {"three lines", "abc\nabc\nabc\n", "abc", 3, 3, 3, 3, 9},
        {"empty first line", "\nabc\nabc\n", "abc", 2, 3, 3, 2, 6},
        {"excluded after matching", "abc\nab<c\nabc\n", "ab*", 2, 3, 3, 3, 10},
        {"'>' excluded too", "ab>\nabc\n", "ab*", 1, 2, 2, 2, 6},
        {"final empty line not visited", "abc\nabc\n\n", "*", 2, 2, 0, 0, 0},
        {"line two bytes before the end", "abc\nabc\nx\n", "*", 3, 3, 0, 0, 0},
        {"byte after the last LF not visited", "abc\nx", "*", 1, 1, 0, 0, 0},
        {"byte after the last LF not visited, literal there", "abc\nx", "*x*", 0, 1, 1, 0, 3},
        {"final empty line not visited, literal before", "x\nabc\n\n", "*x*", 1, 2, 2, 1, 4},
        {"stretch without LF is a line", "abc\nabc", "abc", 2, 2, 2, 2, 6},
        {"text without LF", "abc", "abc", 1, 1, 1, 1, 3},
        {"one LF", "\n", "*", 1, 1, 0, 0, 0},
        {"empty text", "", "*", 0, 0, 0, 0, 0},
        {"960 bytes tested", line960 + "\n", "*", 1, 1, 0, 0, 0},
        {"961 bytes skipped", line960 + "k\n", "*", 0, 1, 0, 0, 0},
        {"961 bytes never reach the matcher", line960 + "k\nkk\n", "k*", 1, 2, 1, 1, 2},
        {"CR belongs to the line", "x.pdf\r\ny.pdf\n", "*.pdf", 1, 2, 2, 1, 11},
        {"all matches excluded", "<a>\n<b\n", "*", 0, 2, 0, 0, 0},
    };
    // "ab*" over "abc\nab<c\nabc\n" shows how the numbers relate: all three lines reach the
    // matcher and match, giving 3 calls, 3 hits and 3 + 4 + 3 = 10 bytes, but the middle one is
    // excluded, so the result is 2.
    for (const MasterCase& c : cases) {
        counters = {};
        EXPECT_EQ(CountMasterHits(Bytes(c.text), LinePattern(c.pattern), uint32_t(c.text.size()), counters), c.hits)
            << c.name;
        EXPECT_EQ(counters.linesEncountered, c.lines) << c.name;
        EXPECT_EQ(counters.maskCalls, c.maskCalls) << c.name;
        EXPECT_EQ(counters.maskHits, c.maskHits) << c.name;
        EXPECT_EQ(counters.maskBytes, c.maskBytes) << c.name;
        // The master scan takes no nested patterns, so the exact-search counter must stay
        // untouched.
        EXPECT_EQ(counters.exactSearchCalls, 0) << c.name;
    }
}

// Like MasterCase, but with nested patterns and the hits themselves. Each hit is the line's offset
// in the text and its bytes without the LF; a CR before the LF stays part of them. The number of
// hits doubles as the expected return value.
struct GroupCase {
    const char* name;
    std::string text;
    const char* mainPattern;
    std::vector<std::string> nested;
    std::vector<CapturedHit> hits;
    uint64_t lines;
    int64_t exactSearchCalls;
    int64_t maskCalls;
    int64_t maskHits;
};

// A line is searched for its nested patterns in order, stopping at the first one missing, and only
// a line holding them all reaches the main pattern. With "one", "two", "three" the line "one two
// three" costs 3 searches and "one three" costs 2, since "two" is missing: 5 in all. In "zz\nabc"
// the line "zz" lacks "b", so the matcher is called once, for "abc" alone.
TEST_F(LineScan, ScanPatternGroupTestsInOrderAndEmitsHits)
{
    const std::string line960(960, 'k');
    const std::vector<GroupCase> cases = {
        {"whole-line pattern, no nested",
         "abc\n\nx<y\nlast\n",
         "*",
         {},
         {{0, "abc"}, {4, ""}, {9, "last"}},
         4,
         0,
         0,
         0},
        {"second nested pattern missing",
         "alpha beta\nalpha\n",
         "*",
         {"alpha", "beta"},
         {{0, "alpha beta"}},
         2,
         4,
         0,
         0},
        {"first nested missing stops there", "beta\n", "*", {"alpha", "beta"}, {}, 1, 1, 0, 0},
        {"three nested patterns",
         "one two three\none three\n",
         "*",
         {"one", "two", "three"},
         {{0, "one two three"}},
         2,
         5,
         0,
         0},
        {"CRLF line with @", "x.pdf\r\n", "*.pdf@", {"pdf"}, {{0, "x.pdf\r"}}, 1, 1, 1, 1},
        {"CRLF line without @", "x.pdf\r\n", "*.pdf", {"pdf"}, {}, 1, 1, 1, 0},
        {"excluded byte after the match", "a<b\na>b\nab\n", "a*", {}, {{8, "ab"}}, 3, 0, 3, 3},
        {"nested pattern only across a line end", "ab\ncd\n", "*", {"b\nc"}, {}, 2, 2, 0, 0},
        {"960 bytes tested", line960 + "\n", "*", {"k"}, {{0, line960}}, 1, 1, 0, 0},
        {"961 bytes skipped", line960 + "k\n", "*", {"k"}, {}, 1, 0, 0, 0},
        {"stretch without LF", "zz\nabc", "abc", {"b"}, {{3, "abc"}}, 2, 2, 1, 1},
        {"byte after the last LF not visited", "abc\nx", "*", {"x"}, {}, 1, 1, 0, 0},
        {"nested pattern starting with the LF", "ab\ncd\n", "*", {"\nc"}, {}, 2, 2, 0, 0},
        {"nested pattern is case-sensitive", "Need\nneed\n", "*", {"need"}, {{5, "need"}}, 2, 2, 0, 0},
        {"empty text", "", "*", {"x"}, {}, 0, 0, 0, 0},
    };
    for (const GroupCase& c : cases) {
        counters = {};
        CapturingSink sink;
        const uint32_t hits = Scan(Bytes(c.text), uint32_t(c.text.size()), c.mainPattern, c.nested, sink);
        EXPECT_EQ(hits, c.hits.size()) << c.name;
        EXPECT_EQ(sink.hits, c.hits) << c.name;
        EXPECT_EQ(counters.linesEncountered, c.lines) << c.name;
        EXPECT_EQ(counters.exactSearchCalls, c.exactSearchCalls) << c.name;
        EXPECT_EQ(counters.maskCalls, c.maskCalls) << c.name;
        EXPECT_EQ(counters.maskHits, c.maskHits) << c.name;
    }
}

// Besides the walk over lines, each nested pattern is counted over the whole text by two
// statistics passes, which know neither line ends nor the 960-byte limit. "ab" occurs three times,
// once at the end of the long line, and "b\nc" once, hence 3 + 1 for both passes. Each pass reads
// the whole text once per pattern, hence twice its size in bytes.
TEST_F(LineScan, StatisticsPassesCountTheWholeText)
{
    // "ab" occurs inside lines, across a line end is impossible for it, but
    // "b\nc" only across one; long lines count as well.
    const std::string text = std::string(1000, 'a') + "b\nab\ncab\n";
    CapturingSink sink;
    // No line can contain an LF, so "b\nc" is never found in one and there are no hits, although
    // the statistics passes do count it.
    EXPECT_EQ(Scan(Bytes(text), uint32_t(text.size()), "*", {"ab", "b\nc"}, sink), 0u);
    EXPECT_EQ(counters.horspoolChunkCalls, 2);
    EXPECT_EQ(counters.karpRabinChunkCalls, 2);
    EXPECT_EQ(counters.horspoolChunkHits, 3 + 1);
    EXPECT_EQ(counters.karpRabinChunkHits, 3 + 1);
    EXPECT_EQ(counters.horspoolChunkBytes, 2 * text.size());
    EXPECT_EQ(counters.karpRabinChunkBytes, 2 * text.size());
    // Lines "ab" and "cab" hold "ab" but not "b\nc"; the long line is skipped.
    EXPECT_EQ(counters.linesEncountered, 3u);
    // The two short lines cost two searches each: "ab" is found, then "b\nc" is missing. The line
    // of 1001 bytes is visited but not searched.
    EXPECT_EQ(counters.exactSearchCalls, 4);
}

// With no bytes to read, the passes still count as one call each for the one pattern present,
// while no line is visited. A shortcut that returns early on an empty text would lose these calls.
TEST_F(LineScan, EmptyTextStillRunsTheStatisticsPasses)
{
    CapturingSink sink;
    const std::string nested = "x";
    const NestedPattern patterns[nestedPatternCount] = {{Bytes(nested), 1}};
    // The text pointer leads to the pattern's own "x" while the length is 0, so a scan that
    // ignored the length and read that byte would find a match and show it in the counts.
    EXPECT_EQ(ScanPatternGroup(Bytes(nested), LinePattern("*"), 0, sink.Sink(),
                               PrepareNested(patterns, SearchAlgorithmId::HorspoolBoyerMoore), counters),
              0u);
    EXPECT_EQ(counters.horspoolChunkCalls, 1);
    EXPECT_EQ(counters.karpRabinChunkCalls, 1);
    EXPECT_EQ(counters.horspoolChunkBytes, 0u);
    EXPECT_EQ(counters.horspoolChunkHits, 0);
    EXPECT_EQ(counters.karpRabinChunkHits, 0);
    EXPECT_EQ(counters.linesEncountered, 0u);
    EXPECT_TRUE(sink.hits.empty());
}

// Patterns longer than the last line, such as "line" against "qq" or "x", matter here as much as
// those that fit, because a search must not compare beyond the end in either case. The counters
// are not checked, so they are left to add up.
TEST_F(LineScan, ReadsNothingPastTheText)
{
    // Texts that end right before an unreadable page, with and without a
    // final LF; every algorithm searches the last line.
    struct GuardCase {
        std::string text;
        uint32_t masterHits;  // lines holding an 'e'
    };
    // In "line\nz" the single byte after the LF is not visited, so only "line" counts. "qq" after
    // the 2000-byte line is two bytes long and therefore is visited, right up to the guarded page.
    const std::vector<GuardCase> cases = {{"first\nsecond line", 1},
                                          {"first\nsecond line\n", 1},
                                          {"x", 0},
                                          {"line\nz", 1},
                                          {std::string(2000, 'q') + "\nqq", 0}};
    const SearchAlgorithmId algorithms[] = {SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,
                                            SearchAlgorithmId::QuickBoyerMoore, SearchAlgorithmId::SmithBoyerMoore,
                                            SearchAlgorithmId::KarpRabinVont};
    for (const GuardCase& c : cases) {
        GuardedBuffer guarded(c.text);
        ASSERT_TRUE(guarded.valid());
        EXPECT_EQ(CountMasterHits(guarded.data(), LinePattern("*e*"), guarded.size(), counters), c.masterHits);
        for (SearchAlgorithmId algorithm : algorithms) {
            for (const char* nested : {"e", "ne", "line", "zz", "qq"}) {
                CapturingSink sink;
                const uint32_t hits = Scan(guarded.data(), guarded.size(), "*", {nested}, sink, algorithm);
                // These checks hold for any correct set of hits, but would not notice a missing
                // one; the single scan after the loop pins an exact hit at the text's end.
                EXPECT_EQ(hits, sink.hits.size());
                for (const CapturedHit& hit : sink.hits)
                    EXPECT_NE(hit.bytes.find(nested), std::string::npos);
            }
        }
    }
    GuardedBuffer guarded(std::string("first\nsecond line"));
    CapturingSink sink;
    EXPECT_EQ(Scan(guarded.data(), guarded.size(), "*", {"line"}, sink), 1u);
    EXPECT_EQ(sink.hits, (std::vector<CapturedHit>{{6, "second line"}}));
}

// Of the 300 lines, the 200 whose number is not divisible by 3 hold both words. Each line is
// searched for "has", and those 200 also for "word", giving 300 + 200 searches and 200 matcher
// calls. Every seventh line ends in " <b>", which excludes it from the hits but changes none of
// these counts, since the exclusion comes last.
TEST_F(LineScan, EveryAlgorithmGivesTheSameHitsAndCounters)
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "line " + std::to_string(i) + (i % 3 ? " has the word" : " lacks it") + (i % 7 ? "\n" : " <b>\n");
    }
    const SearchAlgorithmId algorithms[] = {SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,
                                            SearchAlgorithmId::QuickBoyerMoore, SearchAlgorithmId::SmithBoyerMoore,
                                            SearchAlgorithmId::KarpRabinVont};
    std::vector<CapturedHit> first;
    for (SearchAlgorithmId algorithm : algorithms) {
        counters = {};
        CapturingSink sink;
        Scan(Bytes(text), uint32_t(text.size()), "*1*", {"has", "word"}, sink, algorithm);
        if (first.empty())
            first = sink.hits;
        EXPECT_EQ(sink.hits, first);
        EXPECT_EQ(counters.linesEncountered, 300u);
        EXPECT_EQ(counters.exactSearchCalls, 300 + 200);
        EXPECT_EQ(counters.maskCalls, 200);
    }
    // Without at least one hit the comparisons above would only have compared empty lists.
    EXPECT_FALSE(first.empty());
}

// The walk as plainly as it can be written: lines from offset 0, each up to
// the next LF or the end of the text, the next one only while e + 1 < n - 1.
std::vector<CapturedHit> PlainLines(const std::string& text)
{
    std::vector<CapturedHit> lines;
    // An empty text has no line, not one empty line. The loop could not handle it either:
    // text.size() - 1 would wrap around to the largest size_t and the walk would go on past the
    // end.
    if (text.empty())
        return lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back({start, text.substr(start, end - start)});
        // For "ab\n\n\n" the size is 5: after the line ending at 2, 3 < 4 holds and the empty line
        // at 3 is visited; after that one 4 < 4 fails, so the last LF gets no line of its own. A
        // line that runs to the text's end without an LF also stops here.
        if (!(end + 1 < text.size() - 1))
            return lines;
        start = end + 1;
    }
}

// With "*" and no nested patterns nothing but length and the bytes '<' and '>' decides, so the
// expected hits are the plain lines filtered by these two rules. This isolates the walk from the
// matcher and the searches.
TEST_F(LineScan, WalkAgreesWithAPlainWalkOnRandomTexts)
{
    std::mt19937 random(23);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int lines = int(random() % 60);
        for (int i = 0; i < lines; ++i) {
            const uint32_t kind = random() % 10;
            // One line in ten is empty and one in ten has 900 to 1099 bytes, on both sides of the
            // limit; the rest stay below 80 bytes.
            const size_t length = kind == 0 ? 0 : kind == 1 ? 900 + random() % 200 : random() % 80;
            for (size_t k = 0; k < length; ++k)
                text += "abc <>\r"[random() % 7 == 0 ? 3 + random() % 4 : random() % 3];
            if (i + 1 < lines || random() % 2)
                text += '\n';
        }
        std::vector<CapturedHit> expected;
        for (const CapturedHit& line : PlainLines(text)) {
            if (line.bytes.size() <= 960 && line.bytes.find_first_of("<>") == std::string::npos) {
                expected.push_back(line);
            }
        }
        GuardedBuffer guarded(text);
        ASSERT_TRUE(guarded.valid());
        counters = {};
        CapturingSink sink;
        EXPECT_EQ(Scan(guarded.data(), guarded.size(), "*", {}, sink), expected.size()) << "round " << round;
        EXPECT_EQ(sink.hits, expected) << "round " << round;
        EXPECT_EQ(counters.linesEncountered, PlainLines(text).size()) << "round " << round;
        // This scan comes last because it counts into the same `counters`, whose line count has to
        // be checked for the group scan alone.
        EXPECT_EQ(CountMasterHits(guarded.data(), LinePattern("*"), guarded.size(), counters), expected.size())
            << "round " << round;
    }
}

// The scanners as plainly as they can be written, line by line, with every
// counter they change; the matcher itself is WildcardMatch (its own tests
// hold it to the backtracking matcher).
struct PlainScan {
    uint32_t result = 0;
    // Filled by PlainGroup only; PlainMaster reports just the number in `result`, as the master
    // scan emits no hits.
    std::vector<CapturedHit> hits;
    ScanCounts counters;
};

// The pattern "*" accepts a line without calling the matcher and leaves the mask counters alone.
// For other patterns the line's full length is added to maskBytes whether or not it matches.
bool PlainWildcard(const std::string& pattern, const std::string& line, ScanCounts& counters)
{
    if (pattern == "*")
        return true;
    counters.maskCalls += 1;
    counters.maskBytes += line.size();
    const bool matched =
        WildcardMatch(Bytes(pattern), int32_t(pattern.size()), 0, Bytes(line), int32_t(line.size()), 0) != 0;
    counters.maskHits += matched ? 1 : 0;
    return matched;
}

// Searching on from at + 1 counts overlapping occurrences: "aa" is found twice in "aaa". The
// search runs over LFs as over other bytes.
uint32_t PlainCount(const std::string& text, const std::string& pattern)
{
    uint32_t count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

// The order of the steps is part of what is compared. A line counts as visited before its length
// is tested, and the matcher runs before the test for '<' and '>', so an excluded line still adds
// to the mask counters.
PlainScan PlainMaster(const std::string& text, const std::string& pattern)
{
    PlainScan scan;
    for (const CapturedHit& line : PlainLines(text)) {
        scan.counters.linesEncountered += 1;
        if (line.bytes.size() > 960)
            continue;
        if (!PlainWildcard(pattern, line.bytes, scan.counters))
            continue;
        if (line.bytes.find_first_of("<>") != std::string::npos)
            continue;
        scan.result += 1;
    }
    return scan;
}

// The statistics come first and depend only on the text and the nested patterns, not on the lines.
// On a line, the search that fails is counted too: with nested "a" and "b", the line "b" adds one
// exact search and no matcher call. The searching algorithm is not a parameter, since the expected
// outcome must be the same for all of them.
PlainScan PlainGroup(const std::string& text, const std::string& mainPattern, const std::vector<std::string>& nested)
{
    PlainScan scan;
    for (const std::string& pattern : nested) {
        scan.counters.horspoolChunkCalls += 1;
        scan.counters.horspoolChunkHits += PlainCount(text, pattern);
        scan.counters.horspoolChunkBytes += text.size();
        scan.counters.karpRabinChunkCalls += 1;
        scan.counters.karpRabinChunkHits += PlainCount(text, pattern);
        scan.counters.karpRabinChunkBytes += text.size();
    }
    for (const CapturedHit& line : PlainLines(text)) {
        scan.counters.linesEncountered += 1;
        if (line.bytes.size() > 960)
            continue;
        bool all = true;
        for (const std::string& pattern : nested) {
            scan.counters.exactSearchCalls += 1;
            if (line.bytes.find(pattern) == std::string::npos) {
                all = false;
                break;
            }
        }
        if (!all)
            continue;
        if (!PlainWildcard(mainPattern, line.bytes, scan.counters))
            continue;
        if (line.bytes.find_first_of("<>") != std::string::npos)
            continue;
        scan.result += 1;
        scan.hits.push_back(line);
    }
    return scan;
}

std::string RandomLineText(std::mt19937& random)
{
    // Lines of every kind: empty, around the 960-byte limit, long, short;
    // bytes that the matcher folds, never folds, or that exclude a line.
    const std::string bytes = std::string("aabbxAB <>\r\x80\xFF", 14) + std::string(1, '\0');
    std::string text;
    // About one text in eight may have up to 399 lines, the others at most 39. Zero lines are
    // possible and can give an empty text.
    const int lines = int(random() % (random() % 8 == 0 ? 400 : 40));
    for (int i = 0; i < lines; ++i) {
        const uint32_t kind = random() % 20;
        // The second kind gives 959, 960 or 961 bytes. A CR added before the LF belongs to the
        // line, so 960 bytes followed by "\r\n" make a line of 961, which is skipped.
        size_t length = kind == 0 ? 0 : kind == 1 ? 959 + random() % 3 : kind == 2 ? 1200 : random() % 60;
        for (size_t k = 0; k < length; ++k) {
            text += random() % 8 == 0 ? bytes[random() % bytes.size()] : "ab x"[random() % 4];
        }
        if (i + 1 < lines || random() % 2)
            text += random() % 5 == 0 ? "\r\n" : "\n";
    }
    if (random() % 6 == 0)
        text += "\n";
    // Both endings can be added to one text, so the byte may follow a run of LFs as well as an
    // ordinary line.
    if (random() % 6 == 0)
        text += std::string("\n") + "axb"[random() % 3];  // a byte after the last LF
    return text;
}

// Two times in three the pattern is cut from the text itself, so that it surely occurs there;
// random bytes alone would seldom be found at four bytes. The text must be longer than the
// pattern, which keeps the modulus above zero and the cut inside the text. Patterns have 1 to 4
// bytes and are never empty.
std::string RandomNested(std::mt19937& random, const std::string& text)
{
    const size_t m = 1 + random() % 4;
    if (random() % 3 != 0 && text.size() > m) {
        return text.substr(random() % (text.size() - m), m);  // may hold an LF
    }
    std::string pattern;
    for (size_t i = 0; i < m; ++i)
        pattern += "abx \n\x80"[random() % 6];
    return pattern;
}

// The test picks by std::size, so entries can be added freely. They are handled as C strings, so a
// pattern cannot hold a zero byte. "*" is the entry that bypasses the matcher and its counters.
const char* const mainPatterns[] = {"*",     "*b*",   "*ab*",      "*AB*x",   "a*",    "*x@",    "*\r",
                                    "#*a",   "$*",    "*%b%*",     "*a*b*",   "ab",    "*\x80*", "@",
                                    "*b x*", "*B@#*", "########*", "*bb*aa*", "*b\nx*"};

const SearchAlgorithmId everyAlgorithm[] = {SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,
                                            SearchAlgorithmId::QuickBoyerMoore, SearchAlgorithmId::SmithBoyerMoore,
                                            SearchAlgorithmId::KarpRabinVont};

// Each round makes one text, one main pattern and up to three nested patterns, then compares the
// master scan and the group scan under each algorithm with the plain scans. The seed is fixed, so
// the round named in a message leads to the same input on every run. The assertions end the test
// at the first difference.
TEST_F(LineScan, ScannersAgreeWithPlainLineByLineScansOnRandomTexts)
{
    std::mt19937 random(31);
    for (int round = 0; round < 400; ++round) {
        const std::string text = RandomLineText(random);
        GuardedBuffer guarded(text);
        ASSERT_TRUE(guarded.valid());
        const std::string mainPattern = mainPatterns[random() % std::size(mainPatterns)];
        std::vector<std::string> nested;
        const size_t present = random() % 4;
        for (size_t k = 0; k < present; ++k)
            nested.push_back(RandomNested(random, text));

        counters = {};
        const uint32_t masterHits =
            CountMasterHits(guarded.data(), LinePattern(mainPattern.c_str()), guarded.size(), counters);
        const PlainScan plainMaster = PlainMaster(text, mainPattern);
        ASSERT_EQ(masterHits, plainMaster.result) << "round " << round << " master '" << mainPattern << "'";
        ASSERT_EQ(CounterDifferences(counters, plainMaster.counters), "")
            << "round " << round << " master '" << mainPattern << "'";

        // Computed once per round, outside the loop, so all algorithms are held to the same
        // result, hits and counters.
        const PlainScan plainGroup = PlainGroup(text, mainPattern, nested);
        for (SearchAlgorithmId algorithm : everyAlgorithm) {
            counters = {};
            CapturingSink sink;
            const uint32_t hits = Scan(guarded.data(), guarded.size(), mainPattern.c_str(), nested, sink, algorithm);
            ASSERT_EQ(hits, plainGroup.result) << "round " << round << " algorithm " << int(algorithm);
            ASSERT_EQ(sink.hits, plainGroup.hits) << "round " << round << " algorithm " << int(algorithm);
            ASSERT_EQ(CounterDifferences(counters, plainGroup.counters), "")
                << "round " << round << " algorithm " << int(algorithm) << " main '" << mainPattern << "'";
        }
    }
}

}  // namespace
